/*
 * Chooses a reader by lower-cased file extension; the simpler HTML and plain-text readers also
 * live here. read() opens the file and refuses anything above the shared input limit. DOCX goes
 * through the ZIP extractor to readDocx, while every other format is read fully into memory first.
 * Unknown extensions fall back to plain text, which cannot fail.
 */
#include "documentreaders.h"

#include "documentbuilder.h"
#include "textutil.h"
#include "zippackage.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringConverter>
#include <QUrl>

namespace {

// The same bound as any office package's entry: far above a real document's text.
constexpr qint64 maxDocumentXmlBytes = qint64(1) << 30;

} // namespace

namespace DocumentReaders {

using namespace detail;

void readHtml(const QByteArray &html, QTextDocument &document)
{
    document.setDefaultFont(baseFont());
    QString text;
    const QRegularExpression charset(uR"(charset\s*=\s*["']?([A-Za-z0-9_-]+))"_qs);
    // Only the first 2048 bytes are searched for a charset declaration, read as Latin-1 so that
    // every byte maps to one character. The name is lower-cased before it is compared.
    const QString declared = charset.match(QString::fromLatin1(html.left(2048))).captured(1).toLower();
    // A page that declares windows-1252 or iso-8859-1 but is valid UTF-8 is decoded as UTF-8. A
    // byte-order mark selects UTF-16, and everything else goes through decodePolishText.
    if (declared == u"windows-1250" || declared == u"cp1250" || declared == u"x-cp1250")
        text = decodeWindows1250(html);
    else if (declared == u"windows-1252" || declared == u"iso-8859-1")
        text = isValidUtf8(html) ? QString::fromUtf8(html) : decodeWindows1252(html);
    else if (html.startsWith("\xFF\xFE") || html.startsWith("\xFE\xFF"))
        text = QStringDecoder(QStringDecoder::Utf16)(html);
    else
        text = decodePolishText(html);
    document.setHtml(text);
}

void readPlainText(const QByteArray &text, QTextDocument &document)
{
    document.setDefaultFont(baseFont());
    document.setPlainText(decodePolishText(text));
}

bool read(const QString &path, QTextDocument &document, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (file.size() > maxInputBytes) {
        if (error)
            *error = u"plik jest zbyt duży"_qs;
        return false;
    }
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == u"docx") {
        // The file is closed and the entry is read by path; the size check above has already
        // covered the whole package.
        file.close();
        const std::optional<QByteArray> xml =
            readZipEntry(path, u"word/document.xml"_qs, maxDocumentXmlBytes);
        if (!xml || !isValidUtf8(*xml)) {
            if (error)
                *error = u"to nie jest dokument Word (DOCX)"_qs;
            return false;
        }
        return readDocx(*xml, document, error);
    }
    const QByteArray bytes = file.readAll();
    if (extension == u"rtf")
        return readRtf(bytes, document, error);
    if (extension == u"doc")
        return readDoc(bytes, document, error);
    if (extension == u"html" || extension == u"htm") {
        // Relative links and images resolve against the HTML file's folder; the trailing slash
        // makes it a directory URL.
        document.setBaseUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath() + u'/'));
        readHtml(bytes, document);
        return true;
    }
    readPlainText(bytes, document);
    return true;
}

} // namespace DocumentReaders
