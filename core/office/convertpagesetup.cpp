// Page orientation of office packages, and the patched copies that make LibreOffice print them
// in the wanted orientation (spreadsheets fitted to the page width). The edits are textual.

#include "convertservice.h"

#include "inputfile.h"
#include "tempfolder.h"
#include "textutil.h"
#include "zippackage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

// One gibibyte (1 << 30 = 1,073,741,824 bytes), the single limit passed both when one entry is
// read and when a whole package is unpacked.
constexpr qint64 maxUnpackedBytes = qint64(1) << 30;

using Orientation = ConvertService::PageOrientation;

// Reads a whole entry of the unpacked copy, giving nothing on an open or read error rather than
// partial text; unlike readZipEntry it does not check the bytes, so QString::fromUtf8 turns
// invalid sequences into replacement characters.
std::optional<QString> readUtf8File(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

void writeUtf8File(const QString &path, const QString &text)
{
    // An entry of our working copy, replaced; a failed write leaves it as it was unpacked.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0)
        file.commit();
}

// Replaces every match of the regular expression, which is compiled again on each call; the copy
// taken by value is what gets edited and returned.
QString replaceAll(QString text, const QString &pattern, const QString &with)
{
    return text.replace(QRegularExpression(pattern), with);
}

} // namespace

// Gives nothing both when the entry cannot be read within the size limit and when its bytes are
// not valid UTF-8, so every parser below works only on well-formed text.
std::optional<QString> ConvertService::readZipEntry(const QString &file, const QString &entry)
{
    const std::optional<QByteArray> bytes = ::readZipEntry(file, entry, maxUnpackedBytes);
    if (!bytes || !isValidUtf8(*bytes))
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

// The landscape word is checked first, so a sheet that names both orientations counts as
// landscape.
std::optional<Orientation> ConvertService::parseXLSXOrientation(const QString &xml)
{
    if (xml.contains(uR"(orientation="landscape")"))
        return Orientation::landscape;
    if (xml.contains(uR"(orientation="portrait")"))
        return Orientation::portrait;
    return Orientation::landscape;
}

// Unlike the spreadsheet parser, this gives nothing when neither word appears, and
// detectOrientation then falls back to portrait.
std::optional<Orientation> ConvertService::parseODSOrientation(const QString &xml)
{
    if (xml.contains(uR"(print-orientation="landscape")"))
        return Orientation::landscape;
    if (xml.contains(uR"(print-orientation="portrait")"))
        return Orientation::portrait;
    return std::nullopt;
}

// When InputFile::check tests true, portrait is returned without opening the package.
Orientation ConvertService::detectOrientation(const QString &file)
{
    if (InputFile::check(file))
        return Orientation::portrait;
    const QString extension = QFileInfo(file).suffix().toLower();
    if (extension == u"xlsx" || extension == u"xlsm") {
        // Only the first worksheet's part is read, so the other sheets have no say in the answer.
        const std::optional<QString> xml = readZipEntry(file, u"xl/worksheets/sheet1.xml"_qs);
        return xml ? parseXLSXOrientation(*xml).value_or(Orientation::portrait) : Orientation::portrait;
    }
    if (extension == u"docx" || extension == u"dotx") {
        const std::optional<QString> xml = readZipEntry(file, u"word/document.xml"_qs);
        // One landscape attribute anywhere in the body, in any section, is enough to report
        // landscape.
        return xml && xml->contains(uR"(w:orient="landscape")") ? Orientation::landscape
                                                                : Orientation::portrait;
    }
    if (extension == u"ods" || extension == u"odt" || extension == u"ott") {
        const std::optional<QString> xml = readZipEntry(file, u"styles.xml"_qs);
        return xml ? parseODSOrientation(*xml).value_or(Orientation::portrait) : Orientation::portrait;
    }
    // Presentation formats are taken as landscape without reading them.
    if (extension == u"ppt" || extension == u"pptx" || extension == u"odp")
        return Orientation::landscape;
    return Orientation::portrait;
}

std::optional<ConvertService::Preparation> ConvertService::prepareForConversion(const QString &file,
                                                                                PageOrientation orientation)
{
    // Automatic, like any format not listed below, gives no preparation, so the file is left as it
    // is.
    if (orientation == Orientation::automatic)
        return std::nullopt;
    const QString extension = QFileInfo(file).suffix().toLower();
    if (extension == u"xlsx" || extension == u"xlsm")
        return modifyZipDocument(file, orientation, &ConvertService::modifyXLSXSheets);
    if (extension == u"docx" || extension == u"dotx")
        return modifyZipDocument(file, orientation, &ConvertService::modifyDOCXDocument);
    if (extension == u"ods" || extension == u"odt" || extension == u"ott")
        return modifyZipDocument(file, orientation, &ConvertService::modifyODSStyles);
    return std::nullopt;
}

std::optional<ConvertService::Preparation>
ConvertService::modifyZipDocument(const QString &file, PageOrientation orientation, const Modifier &modifier)
{
    // The shared pointer travels inside the returned Preparation, so the temporary folder, and the
    // patched copy in it, lasts as long as the Preparation is held.
    auto work = std::make_shared<TempDirectory>(u"convert"_qs);
    const QString contents = work->filePath(u"contents"_qs);
    // The copy keeps the original file name but sits beside the contents folder, not inside it, so
    // it is never packed into itself.
    const QString output = work->filePath(QFileInfo(file).fileName());
    // Steps run in a fixed order: unpack, edit, then list and repack. Any failing step returns
    // nothing, and no partial copy is handed back.
    if (!work->isValid() || !createPrivateDirectory(contents))
        return std::nullopt;
    if (!unpackZip(file, contents, maxUnpackedBytes))
        return std::nullopt;
    if (!modifier(contents, orientation == Orientation::landscape))
        return std::nullopt;
    // Hidden and system entries are listed too, so every unpacked entry is packed again.
    const QStringList names = QDir(contents).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    if (!packZip(contents, names, output))
        return std::nullopt;
    return Preparation{output, std::move(work)};
}

bool ConvertService::modifyXLSXSheets(const QString &contents, bool landscape)
{
    // A package without the worksheets folder is the only failure here; a sheet that cannot be
    // read is skipped and the rest are still edited.
    const QDir sheets(contents + u"/xl/worksheets");
    if (!sheets.exists())
        return false;
    const QString orient = landscape ? u"landscape"_qs : u"portrait"_qs;
    const QStringList entries = sheets.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &entry : entries) {
        // Entries that are not .xml, such as the relationships folder, are passed over.
        if (!entry.endsWith(u".xml"))
            continue;
        const QString path = sheets.filePath(entry);
        std::optional<QString> xml = readUtf8File(path);
        if (!xml)
            continue;
        // Each sheet gets three edits in turn: it is fitted to the page, then given the wanted
        // orientation with one page wide, then given fixed margins.
        writeUtf8File(path, ensureMargins(ensurePageSetup(ensureFitToPage(*xml), orient)));
    }
    modifyXLSXFontSize(contents, 10);
    return true;
}

QString ConvertService::ensureFitToPage(const QString &xml)
{
    QString text = xml;
    // When sheetPr exists, only the first case that applies is used. For example, <sheetPr/>
    // becomes <sheetPr><pageSetUpPr fitToPage="1"/></sheetPr>. When no case applies, the text
    // comes back unchanged.
    if (text.contains(u"<sheetPr")) {
        if (text.contains(u"fitToPage="))
            return text.replace(uR"(fitToPage="0")"_qs, uR"(fitToPage="1")"_qs);
        if (text.contains(u"<pageSetUpPr"))
            return text.replace(u"<pageSetUpPr"_qs, uR"(<pageSetUpPr fitToPage="1")"_qs);
        if (text.contains(u"</sheetPr>"))
            return text.replace(u"</sheetPr>"_qs, uR"(<pageSetUpPr fitToPage="1"/></sheetPr>)"_qs);
        if (text.contains(u"<sheetPr/>"))
            return text.replace(u"<sheetPr/>"_qs, uR"(<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr>)"_qs);
        return text;
    }
    // With no sheetPr at all, a new one goes right after the opening worksheet tag.
    const QRegularExpressionMatch match = QRegularExpression(u"<worksheet[^>]*>"_qs).match(text);
    if (match.hasMatch())
        text.insert(match.capturedEnd(), uR"(
<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr>)"_qs);
    return text;
}

QString ConvertService::ensurePageSetup(const QString &xml, const QString &orient)
{
    // fitToHeight="0" leaves the page count free while fitToWidth="1" squeezes all columns onto
    // one page width.
    const QString attributes = uR"(orientation=")" + orient + uR"(" fitToWidth="1" fitToHeight="0")";
    QString text = xml;
    // The match is case-sensitive, so <pageSetUpPr is not taken for <pageSetup. Old orientation
    // and fit values are stripped first, so they are not repeated. For example, <pageSetup
    // orientation="portrait"/> with landscape becomes <pageSetup orientation="landscape"
    // fitToWidth="1" fitToHeight="0" />, give or take spaces.
    if (text.contains(u"<pageSetup")) {
        text.remove(uR"(orientation="portrait")"_qs);
        text.remove(uR"(orientation="landscape")"_qs);
        text = replaceAll(text, uR"(fitToWidth="\d+")"_qs, QString());
        text = replaceAll(text, uR"(fitToHeight="\d+")"_qs, QString());
        return text.replace(u"<pageSetup"_qs, u"<pageSetup " + attributes);
    }
    if (text.contains(u"</worksheet>"))
        return text.replace(u"</worksheet>"_qs, u"<pageSetup " + attributes + u"/>\n</worksheet>");
    return text;
}

QString ConvertService::ensureMargins(const QString &xml)
{
    const QString margins =
        uR"(<pageMargins left="0.4" right="0.4" top="0.5" bottom="0.5" header="0.3" footer="0.3"/>)"_qs;
    QString text = xml;
    // The pattern spans the whole element up to its closing bracket, so the old margins are
    // replaced, not merged.
    if (text.contains(u"<pageMargins"))
        return replaceAll(text, u"<pageMargins[^/]*/?>"_qs, margins);
    if (text.contains(u"</worksheet>"))
        return text.replace(u"</worksheet>"_qs, margins + u"\n</worksheet>");
    return text;
}

void ConvertService::modifyXLSXFontSize(const QString &contents, int size)
{
    const QString path = contents + u"/xl/styles.xml";
    const std::optional<QString> xml = readUtf8File(path);
    if (!xml)
        return;
    // Every font size in the styles becomes the given size. For example, <sz val="11" or <sz
    // val="10.5" both become <sz val="10".
    writeUtf8File(
        path, replaceAll(*xml, uR"(<sz val="\d+\.?\d*")"_qs, uR"(<sz val=")" + QString::number(size) + u'"'));
}

bool ConvertService::modifyDOCXDocument(const QString &contents, bool landscape)
{
    const QString path = contents + u"/word/document.xml";
    std::optional<QString> xml = readUtf8File(path);
    if (!xml)
        return false;
    QString &text = *xml;
    if (landscape) {
        // The orient attribute is added only when the page-size tag exists and no orient attribute
        // is present anywhere in the body.
        if (text.contains(uR"(w:orient="portrait")"))
            text.replace(uR"(w:orient="portrait")"_qs, uR"(w:orient="landscape")"_qs);
        else if (text.contains(u"<w:pgSz") && !text.contains(u"w:orient="))
            text.replace(u"<w:pgSz"_qs, uR"(<w:pgSz w:orient="landscape")"_qs);
        swapDOCXPageDimensions(text, true);
    } else {
        // The attribute is switched to portrait and then, where a space leads it, removed. What
        // stays is mostly the page dimensions, which the next call sets.
        if (text.contains(uR"(w:orient="landscape")")) {
            text.replace(uR"(w:orient="landscape")"_qs, uR"(w:orient="portrait")"_qs);
            text.remove(uR"( w:orient="portrait")"_qs);
        }
        swapDOCXPageDimensions(text, false);
    }
    writeUtf8File(path, text);
    return true;
}

void ConvertService::swapDOCXPageDimensions(QString &xml, bool toLandscape)
{
    // Only the first page-size tag is read; the replacement below then changes every identical
    // copy of it.
    const QRegularExpressionMatch tag = QRegularExpression(u"<w:pgSz[^>]*>"_qs).match(xml);
    if (!tag.hasMatch())
        return;
    const QString oldTag = tag.captured();
    const QRegularExpressionMatch width = QRegularExpression(uR"re(w:w="(\d+)")re"_qs).match(oldTag);
    const QRegularExpressionMatch height = QRegularExpression(uR"re(w:h="(\d+)")re"_qs).match(oldTag);
    if (!width.hasMatch() || !height.hasMatch())
        return;
    bool widthOk = false;
    bool heightOk = false;
    const qlonglong w = width.captured(1).toLongLong(&widthOk);
    const qlonglong h = height.captured(1).toLongLong(&heightOk);
    if (!widthOk || !heightOk)
        return;
    // Nothing changes when the page already has the wanted shape. Example: w=12240, h=15840 and
    // toLandscape true gives 15840 < 12240 false, so the two values are swapped to w=15840,
    // h=12240.
    if ((h < w) == toLandscape)
        return;
    QString newTag = oldTag;
    newTag.replace(uR"(w:w=")" + width.captured(1) + u'"', uR"(w:w=")" + height.captured(1) + u'"');
    newTag.replace(uR"(w:h=")" + height.captured(1) + u'"', uR"(w:h=")" + width.captured(1) + u'"');
    xml.replace(oldTag, newTag);
}

bool ConvertService::modifyODSStyles(const QString &contents, bool landscape)
{
    const QString path = contents + u"/styles.xml";
    std::optional<QString> xml = readUtf8File(path);
    if (!xml)
        return false;
    if (landscape)
        xml->replace(uR"(print-orientation="portrait")"_qs, uR"(print-orientation="landscape")"_qs);
    else
        xml->replace(uR"(print-orientation="landscape")"_qs, uR"(print-orientation="portrait")"_qs);
    matchODFPageSizes(*xml, landscape);
    writeUtf8File(path, *xml);
    return true;
}

void ConvertService::matchODFPageSizes(QString &xml, bool landscape)
{
    // LibreOffice lays a page out by its size, not by the orientation word: without this the
    // chosen orientation would not show.
    static const QRegularExpression tagPattern(u"<style:page-layout-properties[^>]*>"_qs);
    static const QRegularExpression widthPattern(uR"re(fo:page-width="([\d.]+)([a-z]*)")re"_qs);
    static const QRegularExpression heightPattern(uR"re(fo:page-height="([\d.]+)([a-z]*)")re"_qs);
    // The result is rebuilt piece by piece. The match offsets refer to the untouched text, while
    // an edited tag may change length, so the unmatched gaps are copied from the original between
    // edited tags.
    QString result;
    qsizetype copied = 0;
    for (auto it = tagPattern.globalMatch(xml); it.hasNext();) {
        const QRegularExpressionMatch tag = it.next();
        QString text = tag.captured();
        const QRegularExpressionMatch width = widthPattern.match(text);
        const QRegularExpressionMatch height = heightPattern.match(text);
        if (width.hasMatch() && height.hasMatch()) {
            // Sizes are compared only when both carry the same unit; 21cm against 297mm is left
            // alone. Example for landscape: width 21cm and height 29.7cm gives 29.7 < 21 false,
            // which differs from true, so they are swapped.
            if (width.captured(2) == height.captured(2) &&
                (height.captured(1).toDouble() < width.captured(1).toDouble()) != landscape) {
                const QString newWidth = u"fo:page-width=\"" + height.captured(1) + height.captured(2) + u'"';
                const QString newHeight = u"fo:page-height=\"" + width.captured(1) + width.captured(2) + u'"';
                text.replace(width.capturedStart(), width.capturedLength(), newWidth);
                // Height is matched again because writing the new width moved its position within
                // the tag.
                const QRegularExpressionMatch moved = heightPattern.match(text);
                text.replace(moved.capturedStart(), moved.capturedLength(), newHeight);
            }
        } else if (landscape && !width.hasMatch() && !height.hasMatch()) {
            // No size of its own means the default paper, upright; A4 is the paper here.
            text.insert(qsizetype(QStringView(u"<style:page-layout-properties").size()),
                        uR"( fo:page-width="29.7cm" fo:page-height="21cm")"_qs);
        }
        // Copies the original text between the last edited tag and this one.
        result += QStringView(xml).mid(copied, tag.capturedStart() - copied);
        result += text;
        copied = tag.capturedEnd();
    }
    // The tail after the last tag is copied unchanged.
    result += QStringView(xml).mid(copied);
    xml = result;
}
