#include "pdftowordviewmodel.h"

#include "convertservice.h"
#include "docxwriter.h"
#include "naming.h"
#include "outputfolder.h"
#include "panelhelper.h"
#include "pdfdocument.h"
#include "textutil.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace {

PdfToWordViewModel::Outcome failure(const QString &message)
{
    return {false, std::nullopt, message};
}

QString docxTarget(const QString &file, const QString &outDir)
{
    return uniquePath(QDir(outDir).filePath(QFileInfo(file).completeBaseName() + u".docx"));
}

} // namespace

PdfToWordViewModel::PdfToWordViewModel(QObject *parent)
    : QObject(parent), m_isLibreOfficeInstalled(ConvertService::isSofficeAvailable())
{
    connect(this, &PdfToWordViewModel::filesChanged, this, &PdfToWordViewModel::canProcessChanged);
    connect(this, &PdfToWordViewModel::isProcessingChanged, this, &PdfToWordViewModel::canProcessChanged);
}

QUrl PdfToWordViewModel::libreOfficeDownloadURL()
{
    return ConvertService::libreOfficeDownloadURL();
}

void PdfToWordViewModel::setFiles(const QList<QUrl> &files)
{
    if (files == m_files)
        return;
    m_files = files;
    emit filesChanged();
}

void PdfToWordViewModel::setUseCustomOutputDir(bool use)
{
    m_useCustomOutputDir = use;
    emit optionsChanged();
}

void PdfToWordViewModel::setOutputDir(const QUrl &folder)
{
    m_outputDir = folder;
    emit optionsChanged();
}

void PdfToWordViewModel::addFiles(const QList<QUrl> &urls)
{
    QList<QUrl> files = m_files;
    if (m_resultMessage) {
        files.clear();
        m_lastOutputURLs.clear();
        setResult(std::nullopt, false);
    }
    for (const QUrl &url : urls) {
        if (QFileInfo(url.toLocalFile()).suffix().toLower() == u"pdf" && !files.contains(url))
            files.append(url);
    }
    setFiles(files);
}

QString PdfToWordViewModel::resolveOutputDir() const
{
    return OutputFolder::resolve(m_useCustomOutputDir, m_outputDir, m_files.value(0));
}

void PdfToWordViewModel::convert()
{
    if (!canProcess())
        return;
    m_isProcessing = true;
    emit isProcessingChanged();
    m_lastOutputURLs.clear();
    setResult(std::nullopt, false);
    m_progressDone = 0;
    m_progressTotal = int(m_files.size());
    emit progressChanged();
    convertNext(0, resolveOutputDir(), ConvertService::findSoffice(), 0, std::nullopt);
}

void PdfToWordViewModel::convertNext(int index, const QString &folder, const std::optional<QString> &soffice,
                                     int successes, std::optional<QString> latestError)
{
    if (index >= m_files.size()) {
        if (successes == m_files.size())
            setResult(u"Przekonwertowano " + QString::number(successes) + u" plik(ów) na Word", false);
        else
            setResult(latestError.value_or(u"Konwersja nie powiodła się"_qs), true);
        m_isProcessing = false;
        emit isProcessingChanged();
        emit finished();
        return;
    }
    auto *watcher = new QFutureWatcher<Outcome>(this);
    connect(watcher, &QFutureWatcher<Outcome>::finished, this, [=, this]() mutable {
        const Outcome outcome = watcher->result();
        watcher->deleteLater();
        if (outcome.success && outcome.url) {
            m_lastOutputURLs.append(*outcome.url);
            ++successes;
        } else {
            latestError = outcome.error;
        }
        m_progressDone = index + 1;
        emit progressChanged();
        convertNext(index + 1, folder, soffice, successes, latestError);
    });
    const QString path = m_files[index].toLocalFile();
    watcher->setFuture(QtConcurrent::run([path, folder, soffice] {
        return soffice ? convertWithLibreOffice(*soffice, path, folder) : convertNative(path, folder);
    }));
}

PdfToWordViewModel::Outcome PdfToWordViewModel::convertWithLibreOffice(const QString &soffice, const QString &file,
                                                                       const QString &outDir,
                                                                       std::chrono::seconds timeLimit)
{
    ConvertService::SofficeRun run;
    run.soffice = soffice;
    run.arguments = {u"--infilter=writer_pdf_import"_qs, u"--convert-to"_qs, u"docx"_qs};
    run.source = QFileInfo(file).absoluteFilePath();
    run.producedName = QFileInfo(file).completeBaseName() + u".docx";
    run.targetPath = docxTarget(file, outDir);
    run.timeLimit = timeLimit;
    run.missingOutputMessage = u"Plik DOCX nie został utworzony"_qs;
    run.moveFailedMessage = u"Nie udało się przenieść pliku: "_qs;
    const ConvertService::Result result = ConvertService::runSoffice(file, run);
    if (!result.success)
        return failure(result.error.value_or(u"Konwersja nie powiodła się"_qs));
    return {true, QUrl::fromLocalFile(*result.output), std::nullopt};
}

std::optional<QStringList> PdfToWordViewModel::extractParagraphs(const QString &file, bool *opened)
{
    const std::unique_ptr<PdfDocument> document = PdfDocument::open(file, false);
    if (opened)
        *opened = document != nullptr;
    if (!document)
        return std::nullopt;
    QStringList paragraphs;
    const int pages = document->pageCount();
    for (int index = 0; index < pages; ++index) {
        const std::optional<QString> text = document->text(index);
        if (!text || text->isEmpty())
            continue;
        // A break only between pages with text: a page without text adds none, and a document
        // whose last pages are empty does not end on a blank page.
        if (!paragraphs.isEmpty())
            paragraphs.append(pageBreakMarker.toString());
        for (const QStringView line : QStringView(*text).split(u'\n'))
            paragraphs.append(trimmedBlanks(line).toString());
    }
    if (paragraphs.isEmpty())
        return std::nullopt;
    return paragraphs;
}

PdfToWordViewModel::Outcome PdfToWordViewModel::convertNative(const QString &file, const QString &outDir)
{
    const QString name = QFileInfo(file).fileName();
    bool opened = false;
    const std::optional<QStringList> paragraphs = extractParagraphs(file, &opened);
    if (!opened)
        return failure(u"Nie można otworzyć: " + name);
    if (!paragraphs)
        return failure(u"Nie znaleziono tekstu w pliku (skan? użyj OCR): " + name);
    const QString target = docxTarget(file, outDir);
    if (!writeDocx(*paragraphs, target))
        return failure(u"Nie udało się utworzyć pliku DOCX"_qs);
    return {true, QUrl::fromLocalFile(target), std::nullopt};
}

void PdfToWordViewModel::chooseOutputDir()
{
    const QUrl folder = PanelHelper::chooseDirectory();
    if (!folder.isEmpty())
        setOutputDir(folder);
}

void PdfToWordViewModel::dismissResult()
{
    m_lastOutputURLs.clear();
    setResult(std::nullopt, false);
    setFiles({});
}

void PdfToWordViewModel::refreshLibreOffice()
{
    const bool installed = ConvertService::isSofficeAvailable();
    if (installed == m_isLibreOfficeInstalled)
        return;
    m_isLibreOfficeInstalled = installed;
    emit isLibreOfficeInstalledChanged();
}

void PdfToWordViewModel::setResult(std::optional<QString> message, bool isError)
{
    m_resultMessage = std::move(message);
    m_resultIsError = isError;
    emit resultChanged();
}

QString PdfToWordViewModel::buildDocumentXML(const QStringList &paragraphs)
{
    QString xml;
    for (const QString &paragraph : paragraphs) {
        if (paragraph == pageBreakMarker)
            xml += u"<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>\n";
        else
            xml += u"<w:p><w:r><w:t xml:space=\"preserve\">" + escapeXML(paragraph) + u"</w:t></w:r></w:p>\n";
    }
    return xml;
}

bool PdfToWordViewModel::writeDocx(const QStringList &paragraphs, const QString &outputPath)
{
    return DocxWriter::write(buildDocumentXML(paragraphs), DocxWriter::Styles::compact,
                             DocxWriter::Head::extended, outputPath);
}
