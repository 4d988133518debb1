/*
 * Converts office documents, web pages and text files to PDF, one file at a time. convert rejects
 * a file before any conversion if its extension is unsupported, it is missing, it fails
 * InputFile::check, it needs a password, or its target folder cannot be written. It then hands a
 * Run to LibreOffice::convert, using a page-patched copy where needed. Without soffice it falls
 * back to convertNative for the native extensions. inputFilter chooses LibreOffice's reading
 * options for txt and csv, and convertBatch calls convert for each file in turn.
 */
#include "convertservice.h"

#include "filenames.h"
#include "inputfile.h"
#include "officepassword.h"
#include "settings.h"
#include "tempfolder.h"
#include "textutil.h"
#include "writeproblem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The notice field keeps its default of nullopt.
ConvertService::Result failure(const QString &input, const QString &message)
{
    return {input, std::nullopt, false, message};
}

// The separator of a CSV file, from its first lines: the most frequent of ";", "," and tab
// outside quotes, "," when none is seen.
int csvSeparator(const QByteArray &head)
{
    // Only newlines outside quotes are counted, and the scan stops at the tenth. For example,
    // "a;b;c\n1;2;3\n" gives 4 semicolons, 0 commas and 0 tabs, so the semicolon branch wins.
    int semicolons = 0, commas = 0, tabs = 0, lines = 0;
    bool quoted = false;
    for (const char c : head) {
        // A doubled quote toggles the state twice, so an escaped quote inside a field leaves the
        // scan inside quotes.
        if (c == '"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == ';')
            ++semicolons;
        else if (c == ',')
            ++commas;
        else if (c == '\t')
            ++tabs;
        else if (c == '\n' && ++lines == 10)
            break;
    }
    // Semicolons win a tie with tabs but not with commas. Tabs need strictly more than both
    // others. Equal counts, including all zero, reach the last return.
    if (semicolons > commas && semicolons >= tabs)
        return 59;
    if (tabs > commas && tabs > semicolons)
        return 9;
    return 44;
}

} // namespace

// Built once on first use and returned by reference; convert checks the lowercased suffix against
// this list.
const QStringList &ConvertService::supportedExtensions()
{
    static const QStringList list{u"docx"_qs, u"dotx"_qs, u"doc"_qs,  u"dot"_qs,  u"rtf"_qs, u"odt"_qs,
                                  u"ott"_qs,  u"xls"_qs,  u"xlsx"_qs, u"xlsm"_qs, u"ods"_qs, u"ppt"_qs,
                                  u"pptx"_qs, u"odp"_qs,  u"html"_qs, u"htm"_qs,  u"txt"_qs, u"csv"_qs};
    return list;
}

const QStringList &ConvertService::nativeExtensions()
{
    static const QStringList list{u"docx"_qs, u"doc"_qs, u"rtf"_qs, u"html"_qs, u"htm"_qs, u"txt"_qs};
    return list;
}

const QStringList &ConvertService::spreadsheetExtensions()
{
    static const QStringList list{u"xlsx"_qs, u"xlsm"_qs, u"xls"_qs, u"ods"_qs, u"csv"_qs};
    return list;
}

std::optional<QString> ConvertService::customSofficePath()
{
    return Settings().customSofficePath();
}

void ConvertService::setCustomSofficePath(const std::optional<QString> &path)
{
    Settings().setCustomSofficePath(path);
}

std::optional<QString> ConvertService::inputFilter(const QString &file)
{
    // The suffix is lowercased, so "DATA.CSV" counts as csv.
    const QString extension = QFileInfo(file).suffix().toLower();
    if (extension != u"txt" && extension != u"csv")
        return std::nullopt;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The whole file is read for the UTF-8 test, but only its first 64 KiB is scanned for the
    // separator.
    const QByteArray bytes = in.readAll();
    const bool utf8 = isValidUtf8(bytes);
    // UTF-8 text needs no filter, so only other text gets one.
    if (extension == u"txt")
        return utf8 ? std::nullopt : std::optional<QString>(u"Text (encoded):MS_1250,LF,,,"_qs);
    // For example, a UTF-8 csv yields "CSV:" followed by the separator number and ",34,76,1".
    return u"CSV:" + QString::number(csvSeparator(bytes.left(64 * 1024))) + u",34," +
           (utf8 ? u"76"_qs : u"33"_qs) + u",1";
}

ConvertService::Result ConvertService::convert(const QString &file, const std::optional<QString> &outdir,
                                               PageOrientation orientation, std::chrono::seconds timeLimit,
                                               const Office &office)
{
    const QFileInfo info(file);
    const QString extension = info.suffix().toLower();
    // The extension is checked before existence, so an unsupported missing file reports the
    // format.
    if (!supportedExtensions().contains(extension))
        return failure(file, u"Nieobsługiwany format: ." + extension);
    if (!info.exists())
        return failure(file, u"Plik nie istnieje"_qs);
    // Never read a FIFO or a device (it would wait for good), nor convert nothing into a blank PDF.
    if (const std::optional<InputFile::Problem> problem = InputFile::check(file))
        return failure(file, InputFile::text(*problem));
    if (OfficePassword::isRequired(file))
        return failure(file, u"Plik jest chroniony hasłem"_qs);
    // Without outdir, the PDF goes beside the input file.
    const QString targetDir = outdir ? *outdir : FileNames::folderOf(file);
    // Known before LibreOffice spends seconds on a file that cannot be saved.
    if (const std::optional<WriteProblem::Cause> cause = WriteProblem::causeInFolder(targetDir))
        return failure(file, *cause == WriteProblem::Cause::noPermission
                                 ? QString(u"Brak uprawnień do zapisu w katalogu: " + targetDir)
                                 : QString(WriteProblem::text(*cause) + u": " + targetDir));

    if (const std::optional<QString> soffice = office.findSoffice()) {
        std::optional<Preparation> prepared;
        // Spreadsheets are always prepared, with automatic turned into landscape. Other documents
        // are prepared only for a chosen orientation. When prepareForConversion gives nothing, the
        // original file is converted.
        if (spreadsheetExtensions().contains(extension)) {
            prepared = prepareForConversion(
                file, orientation == PageOrientation::automatic ? PageOrientation::landscape : orientation);
        } else if (orientation != PageOrientation::automatic) {
            prepared = prepareForConversion(file, orientation);
        }
        LibreOffice::Run run;
        run.soffice = *soffice;
        run.inputFilter = inputFilter(file);
        run.convertTo = u"pdf"_qs;
        run.source = prepared ? prepared->filePath : info.absoluteFilePath();
        // The name comes from completeBaseName, so "a.b.xlsx" becomes "a.b.pdf".
        run.producedName = info.completeBaseName() + u".pdf";
        run.targetPath = QDir(targetDir).filePath(run.producedName);
        run.timeLimit = timeLimit;
        run.keptRunning = office.keptRunning;
        run.idleTime = office.idleTime;
        run.missingOutputMessage = u"Plik PDF nie został utworzony"_qs;
        run.moveFailedMessage = u"Nie udało się zapisać PDF: "_qs;
        Trash::Place placed;
        const std::optional<QString> error = LibreOffice::convert(run, &placed);
        // Dropping the Preparation here releases its copy and working folder before the result is
        // returned.
        prepared.reset();
        if (error)
            return failure(file, *error);
        // The path and notice are the ones LibreOffice::convert filled into placed.
        return {file, placed.path, true, std::nullopt, placed.notice};
    }
    // Without soffice, only the native extensions can be converted; the rest fail with a message
    // asking for LibreOffice.
    if (nativeExtensions().contains(extension))
        return convertNative(file, targetDir);
    return failure(file, u"Format ." + extension + u" wymaga LibreOffice do konwersji");
}

QList<ConvertService::Result>
ConvertService::convertBatch(const QStringList &files, const std::optional<QString> &outdir,
                             PageOrientation orientation, const Progress &progress,
                             std::chrono::seconds timeLimit, const Office &office)
{
    QList<Result> results;
    results.reserve(files.size());
    // Files are converted in order, and a failure does not stop the batch. Results keep the input
    // order.
    for (const QString &file : files) {
        results.append(convert(file, outdir, orientation, timeLimit, office));
        // done counts the results so far, starting at 1 after the first file, and the latest
        // result is passed along.
        if (progress)
            progress(int(results.size()), int(files.size()), results.last());
    }
    return results;
}
