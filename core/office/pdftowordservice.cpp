/*
 * Turns a PDF into a Word document by one of two routes: LibreOffice's PDF import, run through
 * LibreOffice::convert, or a native path that extracts each page's text, builds WordprocessingML
 * paragraphs from it and hands them to DocxWriter. Both routes first open the PDF themselves and
 * check that the output folder is writable, so a locked or damaged file or an unusable folder
 * fails with a known reason before any work. Both name the output with a free .docx path in that
 * folder.
 */
#include "pdftowordservice.h"

#include "docxwriter.h"
#include "libreoffice.h"
#include "naming.h"
#include "pdfdocument.h"
#include "textutil.h"
#include "writeproblem.h"

#include <QDir>
#include <QFileInfo>

namespace {

PdfToWordService::Outcome failure(const QString &message)
{
    return {false, std::nullopt, message};
}

QString docxTarget(const QString &file, const QString &outDir)
{
    return uniquePath(QDir(outDir).filePath(fittedName(QFileInfo(file).completeBaseName(), u".docx"_qs)));
}

} // namespace

PdfToWordService::Outcome PdfToWordService::convertWithLibreOffice(const QString &soffice,
                                                                   const QString &file, const QString &outDir,
                                                                   std::chrono::seconds timeLimit)
{
    // LibreOffice would wait on a FIFO and fail obscurely on a locked PDF: why is known here.
    PdfDocument::OpenFailure why = PdfDocument::OpenFailure::damaged;
    // Only the open's success and failure reason are used; the document is released at once.
    if (!PdfDocument::open(file, false, &why))
        return failure(PdfDocument::cannotOpen(file, why));
    if (const std::optional<QString> problem = WriteProblem::ofFolder(outDir))
        return failure(u"Nie udało się utworzyć pliku DOCX — " + *problem);
    LibreOffice::Run run;
    run.soffice = soffice;
    run.inputFilter = u"writer_pdf_import"_qs;
    run.convertTo = u"docx"_qs;
    run.source = QFileInfo(file).absoluteFilePath();
    // The name LibreOffice gives its output, after the source's base name; the target below is a
    // free, fitted name that may differ from it.
    run.producedName = QFileInfo(file).completeBaseName() + u".docx";
    run.targetPath = docxTarget(file, outDir);
    run.timeLimit = timeLimit;
    run.missingOutputMessage = u"Plik DOCX nie został utworzony"_qs;
    run.moveFailedMessage = u"Nie udało się przenieść pliku: "_qs;
    if (const std::optional<QString> error = LibreOffice::convert(run))
        return failure(*error);
    return {true, QUrl::fromLocalFile(run.targetPath), std::nullopt};
}

std::optional<QStringList> PdfToWordService::extractParagraphs(const QString &file, bool *opened,
                                                               QString *reason)
{
    PdfDocument::OpenFailure why = PdfDocument::OpenFailure::damaged;
    const std::unique_ptr<PdfDocument> document = PdfDocument::open(file, false, &why);
    // Set whether or not text is found, so that a caller can tell a file that cannot be opened
    // from one without text.
    if (opened)
        *opened = document != nullptr;
    if (!document && reason)
        *reason = PdfDocument::failureText(why);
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
        // Every line becomes a paragraph, empty ones too, so a page "a\nb", then an empty page,
        // then "c" give a, b, marker, c.
        for (const QStringView line : QStringView(*text).split(u'\n'))
            paragraphs.append(trimmedBlanks(line).toString());
    }
    // Opened but without any text, as a scan would be: nothing, with opened still true.
    if (paragraphs.isEmpty())
        return std::nullopt;
    return paragraphs;
}

PdfToWordService::Outcome PdfToWordService::convertNative(const QString &file, const QString &outDir)
{
    const QString name = QFileInfo(file).fileName();
    bool opened = false;
    QString reason;
    const std::optional<QStringList> paragraphs = extractParagraphs(file, &opened, &reason);
    if (!opened)
        return failure(u"Nie można otworzyć: " + name + u" — " + reason);
    if (!paragraphs)
        return failure(u"Nie znaleziono tekstu w pliku (skan? użyj OCR): " + name);
    if (const std::optional<QString> problem = WriteProblem::ofFolder(outDir))
        return failure(u"Nie udało się utworzyć pliku DOCX — " + *problem);
    const QString target = docxTarget(file, outDir);
    // Cleared just before the write, so that withReason reports only this write's problem.
    WriteProblem::clear();
    const std::optional<QString> written = writeDocx(*paragraphs, target);
    if (!written)
        return failure(WriteProblem::withReason(u"Nie udało się utworzyć pliku DOCX"_qs, outDir));
    return {true, QUrl::fromLocalFile(*written), std::nullopt};
}

QString PdfToWordService::buildDocumentXML(const QStringList &paragraphs)
{
    QString xml;
    for (const QString &paragraph : paragraphs) {
        // Matched by value: the marker becomes a page break, and anything else is escaped into a
        // run that keeps its spaces.
        if (paragraph == pageBreakMarker)
            xml += u"<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>\n";
        else
            xml += u"<w:p><w:r><w:t xml:space=\"preserve\">" + escapeXML(paragraph) + u"</w:t></w:r></w:p>\n";
    }
    return xml;
}

std::optional<QString> PdfToWordService::writeDocx(const QStringList &paragraphs, const QString &outputPath)
{
    // Returns the written path from DocxWriter, which convertNative turns into the result URL.
    return DocxWriter::write(buildDocumentXML(paragraphs), DocxWriter::Styles::compact,
                             DocxWriter::Head::extended, outputPath);
}
