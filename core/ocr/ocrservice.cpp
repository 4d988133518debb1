#include "ocrservice.h"

#include "atomicfile.h"
#include "docxwriter.h"
#include "filenames.h"
#include "inputfile.h"
#include "naming.h"
#include "parallel.h"
#include "pdfdocument.h"
#include "pictures.h"
#include "searchablepdf.h"
#include "tempfolder.h"
#include "tesseractengine.h"
#include "writeproblem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <limits>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr double pdfScale = 3.0;
// The largest page drawn for recognition: twice A0 (at pdfScale, 600 MB as a picture).
constexpr double maxPageSide = 20000;
constexpr double maxPagePixels = 150e6;
constexpr int pdfDotsPerInch = 216;

OCRService::Result failure(const QString &input, const QString &message)
{
    return {input, std::nullopt, false, message};
}

using PageWanted = std::function<bool(const PdfDocument &document, int index)>;
using PageWork = std::function<bool(TesseractEngine &engine, int index, const QImage &page, QString *error)>;

// Draws the pages of a PDF that `wanted` picks (all when it is empty) and hands each to `work`,
// one bitmap per worker at a time, pages on as many workers as there are cores. False, with the
// reason, when the file cannot be opened or a page cannot be drawn or read. `pageCount` gets the
// number of pages.
bool forEachPdfPage(const QString &path, EnginePool &engines, const PageWanted &wanted, const PageWork &work,
                    int *pageCount, QString *error)
{
    int pages = 0;
    {
        PdfDocument::OpenFailure why = PdfDocument::OpenFailure::damaged;
        const std::unique_ptr<PdfDocument> document = PdfDocument::open(path, false, &why);
        if (!document) {
            *error = PdfDocument::failureText(why);
            return false;
        }
        pages = document->pageCount();
    }
    *pageCount = pages;
    engines.startFile(pages);

    // Each worker its own document (Poppler is not shared between threads) and engine.
    struct Worker
    {
        EnginePool *engines = nullptr;
        std::unique_ptr<PdfDocument> document;
        std::unique_ptr<TesseractEngine> engine;
        ~Worker()
        {
            if (engine)
                engines->give(std::move(engine));
        }
    };
    // What became of a page: read, left out, or the reason it could not be.
    struct Page
    {
        bool done = false;
        QString error;
    };
    Parallel::Steps<int, Page, std::unique_ptr<Worker>> steps;
    steps.makeState = [&] {
        auto worker = std::make_unique<Worker>();
        worker->engines = &engines;
        worker->document = PdfDocument::open(path, false);
        worker->engine = engines.take();
        return worker;
    };
    steps.produce = [](int index) { return std::optional(index); };
    steps.work = [&](std::unique_ptr<Worker> &worker, int &index) -> Page {
        const PdfDocument *document = worker->document.get();
        if (!document)
            return {false, u"nie można narysować strony "_qs + QString::number(index + 1)};
        if (wanted && !wanted(*document, index))
            return {true, {}};
        const std::optional<QRectF> box = document->mediaBox(index);
        // A page left out would be a shorter document reported as done.
        if (!box || box->isEmpty())
            return {false, u"nie można narysować strony "_qs + QString::number(index + 1)};
        // A page box of metres would be drawn (if at all) as gigabytes, or Poppler cuts it to a
        // blank piece: named instead of read as a page without text.
        const double width = box->width() * pdfScale;
        const double height = box->height() * pdfScale;
        if (width > maxPageSide || height > maxPageSide || width * height > maxPagePixels)
            return {false, u"nie można narysować strony "_qs + QString::number(index + 1) + u" — ma " +
                               QString::number(qRound(box->width() / 72 * 2.54)) + u" × " +
                               QString::number(qRound(box->height() / 72 * 2.54)) +
                               u" cm, za dużo do rozpoznania"};
        QImage page = document->render(index, pdfScale);
        // Poppler draws a page with an empty box at a size of its own choosing: not this page.
        if (page.isNull())
            return {false, u"nie można narysować strony "_qs + QString::number(index + 1)};
        // Three times the media box, truncated, on white.
        const QSize size{int(width), int(height)};
        if (page.size() != size && size.width() > 0 && size.height() > 0 && page.width() >= size.width() &&
            page.height() >= size.height())
            page = page.copy(0, 0, size.width(), size.height());
        Page result;
        result.done = work(*worker->engine, index, page, &result.error);
        return result;
    };
    QString firstError;
    steps.deliver = [&](int, Page &page) {
        if (!page.done) {
            firstError = page.error;
            return false;
        }
        engines.pageFinished();
        return true;
    };
    const bool done = Parallel::run(pages, std::min(OCRService::workerCount(), std::max(pages, 1)), steps);
    if (!done && error)
        *error = firstError;
    return done;
}

// Recognises the pages of a PDF; texts in page order. Nothing, with the reason, when the file
// cannot be opened or a page cannot be drawn or read.
std::optional<QStringList> recognizePdf(const QString &path, EnginePool &engines, QString *error)
{
    std::vector<std::optional<QString>> texts;
    std::mutex mutex;
    int pageCount = 0;
    const bool done = forEachPdfPage(
        path, engines, {},
        [&](TesseractEngine &engine, int index, const QImage &page, QString *pageError) {
            std::optional<QString> text = engine.recognize(page, pdfDotsPerInch, pageError);
            if (!text)
                return false;
            const std::lock_guard lock(mutex);
            if (texts.size() <= size_t(index))
                texts.resize(size_t(index) + 1);
            texts[size_t(index)] = std::move(text);
            return true;
        },
        &pageCount, error);
    if (!done)
        return std::nullopt;
    QStringList pages;
    for (std::optional<QString> &text : texts) {
        if (text)
            pages.append(std::move(*text));
    }
    return pages;
}

// Recognises the pages of a PDF that carry no text yet into text layers in `folder`; the
// layers in page order. Nothing, with the reason, as recognizePdf.
std::optional<std::vector<SearchablePdf::Layer>> recognizePdfLayers(const QString &path, EnginePool &engines,
                                                                    const QString &folder, QString *error)
{
    std::vector<std::optional<SearchablePdf::Layer>> layers;
    std::mutex mutex;
    int pageCount = 0;
    const bool done = forEachPdfPage(
        path, engines,
        // A page that has text (an earlier recognition, a born-digital page) keeps it alone.
        [](const PdfDocument &document, int index) {
            return document.text(index).value_or(QString()).trimmed().isEmpty();
        },
        [&](TesseractEngine &engine, int index, const QImage &page, QString *pageError) {
            const QString base = folder + u"/strona-" + QString::number(index);
            float degrees = 0;
            if (!engine.recognizeLayer(page, pdfDotsPerInch, base, &degrees, pageError))
                return false;
            const std::lock_guard lock(mutex);
            if (layers.size() <= size_t(index))
                layers.resize(size_t(index) + 1);
            layers[size_t(index)] = SearchablePdf::Layer{index, base + u".pdf", degrees};
            return true;
        },
        &pageCount, error);
    if (!done)
        return std::nullopt;
    std::vector<SearchablePdf::Layer> ordered;
    for (std::optional<SearchablePdf::Layer> &layer : layers) {
        if (layer)
            ordered.push_back(std::move(*layer));
    }
    return ordered;
}

OCRService::Result recognizeToPdf(const QString &file, const QString &extension, const QString &folder,
                                  EnginePool &engines, Signatures::SignedInput signedInput);

OCRService::Result recognizeOne(const QString &file, const std::optional<QString> &outdir,
                                EnginePool &engines, OCRService::Output output,
                                Signatures::SignedInput signedInput)
{
    const QFileInfo info(file);
    const qsizetype dot = info.fileName().lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : info.fileName().mid(dot + 1).toLower();
    if (!OCRService::supportedExtensions().contains(extension))
        return failure(file, u"Nieobsługiwany format: ." + extension);
    if (!info.exists())
        return failure(file, u"Plik nie istnieje"_qs);
    if (const std::optional<InputFile::Problem> problem = InputFile::check(file))
        return failure(file, InputFile::text(*problem));
    // Known before the recognition, which takes seconds a page.
    const QString folder = outdir ? *outdir : FileNames::folderOf(file);
    const QString kind = output == OCRService::Output::word ? u".docx"_qs : u".pdf"_qs;
    if (const std::optional<QString> problem = WriteProblem::ofFolder(folder))
        return failure(file, u"Nie udało się utworzyć pliku " + kind + u" — " + *problem);
    if (output == OCRService::Output::searchablePdf)
        return recognizeToPdf(file, extension, folder, engines, signedInput);

    QStringList pages;
    QString error;
    if (extension == u"pdf") {
        const std::optional<QStringList> texts = recognizePdf(file, engines, &error);
        if (!texts)
            return failure(file, u"Błąd OCR: " + error);
        if (texts->isEmpty())
            return failure(file, u"Brak stron do rozpoznania"_qs);
        pages = *texts;
    } else {
        // Pictures one at a time: a multi-page TIFF gives a page per picture.
        std::unique_ptr<TesseractEngine> engine = engines.take();
        bool recognised = true;
        const bool read = Pictures::forEach(file, [&](const Pictures::Frame &frame) {
            if (frame.index == 0)
                engines.startFile(frame.count);
            const std::optional<QString> text =
                engine->recognize(frame.image, Pictures::dotsPerInch(frame.image), &error);
            if (!text)
                return recognised = false;
            pages.append(*text);
            engines.pageFinished();
            return true;
        });
        engines.give(std::move(engine));
        if (!recognised)
            return failure(file, u"Błąd OCR: " + error);
        if (!read)
            return failure(file, u"Nie udało się wczytać obrazu"_qs);
    }

    const QString document =
        uniquePath(QDir(folder).filePath(fittedName(info.completeBaseName(), u".docx"_qs)));
    WriteProblem::clear();
    const std::optional<QString> written = OCRService::generateDOCX(pages, document);
    if (!written)
        return failure(file, WriteProblem::withReason(u"Nie udało się utworzyć pliku .docx"_qs, folder));
    return {file, *written, true, std::nullopt};
}

// The picture pages of an image file with their text layers, into `folder`: the PDF of the
// pictures (each page the picture's size at its resolution, 300 dpi when it has none; a JPEG file
// stored as it is, other pictures losslessly) and its layers. Nothing, with the reason, when a
// picture cannot be read or recognised.
std::optional<std::pair<QString, std::vector<SearchablePdf::Layer>>>
recognizeImageLayers(const QString &file, const QString &extension, EnginePool &engines,
                     const QString &folder, QString *error)
{
    // Pictures go to a spool file as they are read: a long TIFF costs disk, not memory.
    PdfWriter writer;
    writer.spoolImagesTo(folder);
    std::vector<SearchablePdf::Layer> layers;
    std::unique_ptr<TesseractEngine> engine = engines.take();
    QString failed;
    const bool read = Pictures::forEach(file, [&](const Pictures::Frame &frame) {
        if (frame.index == 0)
            engines.startFile(frame.count);
        const QImage &image = frame.image;
        const int found = Pictures::dotsPerInch(image);
        const int dotsPerInch = found >= 70 && found <= 2400 ? found : 300;
        const QRectF page(0, 0, image.width() * 72.0 / dotsPerInch, image.height() * 72.0 / dotsPerInch);
        const QString base = folder + u"/obraz-" + QString::number(frame.index);
        float degrees = 0;
        QString pageError;
        if (!engine->recognizeLayer(image, dotsPerInch, base, &degrees, &pageError)) {
            failed = u"Błąd OCR: " + pageError;
            return false;
        }
        layers.push_back({frame.index, base + u".pdf", degrees});
        // A JPEG goes in as it is, unless the file asks for it to be turned for showing.
        bool added = false;
        if ((extension == u"jpg" || extension == u"jpeg") && frame.count == 1 && !frame.turnedForShowing) {
            QFile bytes(file);
            added = bytes.open(QIODevice::ReadOnly) && writer.addJpegPage(bytes.readAll(), page);
        }
        if (!added && !writer.addPicturePage(image, page)) {
            failed = u"Nie udało się utworzyć pliku .pdf"_qs;
            return false;
        }
        engines.pageFinished();
        return true;
    });
    engines.give(std::move(engine));
    if (!read) {
        *error = failed.isEmpty() ? u"Nie udało się wczytać obrazu"_qs : failed;
        return std::nullopt;
    }
    const QString pictures = folder + u"/obrazy.pdf";
    if (!writer.write(pictures)) {
        *error = u"Nie udało się utworzyć pliku .pdf"_qs;
        return std::nullopt;
    }
    return std::pair(pictures, std::move(layers));
}

OCRService::Result recognizeToPdf(const QString &file, const QString &extension, const QString &folder,
                                  EnginePool &engines, Signatures::SignedInput signedInput)
{
    // Known before the recognition, which takes seconds a page.
    QStringList notes;
    bool removeSignatures = false;
    if (extension == u"pdf") {
        if (const std::unique_ptr<PdfDocument> document = PdfDocument::open(file)) {
            if (const QList<Signatures::Signature> signatures = document->signatures();
                !signatures.isEmpty()) {
                if (signedInput == Signatures::SignedInput::refuse)
                    return failure(file,
                                   Signatures::refusal(file, signatures, Signatures::Change::textLayer));
                removeSignatures = true;
                notes.append(Signatures::removedNote(file, signatures));
            }
        }
        notes += Signatures::detachedNotes(file);
    }
    TempDirectory work(u"ocr"_qs);
    if (!work.isValid())
        return failure(file, u"Nie udało się utworzyć pliku .pdf"_qs);
    QString source = file;
    std::vector<SearchablePdf::Layer> layers;
    QString error;
    if (extension == u"pdf") {
        std::optional<std::vector<SearchablePdf::Layer>> found =
            recognizePdfLayers(file, engines, work.path(), &error);
        if (!found)
            return failure(file, u"Błąd OCR: " + error);
        layers = std::move(*found);
    } else {
        auto found = recognizeImageLayers(file, extension, engines, work.path(), &error);
        if (!found)
            return failure(file, error);
        source = found->first;
        layers = std::move(found->second);
    }
    const QFileInfo info(file);
    const QString output =
        uniquePath(QDir(folder).filePath(fittedName(info.completeBaseName(), u"_OCR.pdf"_qs)));
    AtomicFile target(output);
    WriteProblem::clear();
    if (!target.open() || !SearchablePdf::overlay(source, layers, target.tempPath(), removeSignatures) ||
        !target.commit())
        return failure(file, WriteProblem::withReason(u"Nie udało się utworzyć pliku .pdf"_qs, folder));
    return {file, output, true, std::nullopt, notes};
}

QList<OCRService::Result> recognizeWith(const QStringList &files, const std::optional<QString> &outdir,
                                        const OCRService::Progress &progress, EnginePool &engines,
                                        OCRService::Output output, Signatures::SignedInput signedInput)
{
    QList<OCRService::Result> results;
    for (const QString &file : files) {
        results.append(recognizeOne(file, outdir, engines, output, signedInput));
        if (progress)
            progress(int(results.size()), int(files.size()), results.last());
    }
    return results;
}

} // namespace

const QStringList &OCRService::supportedExtensions()
{
    static const QStringList list{u"pdf"_qs,  u"jpg"_qs, u"jpeg"_qs, u"png"_qs,
                                  u"tiff"_qs, u"tif"_qs, u"bmp"_qs,  u"heic"_qs};
    return list;
}

int OCRService::workerCount()
{
    return Parallel::threadsFor(std::numeric_limits<int>::max());
}

OCRService::Result OCRService::recognize(const QString &file, const std::optional<QString> &outdir,
                                         Output output, Signatures::SignedInput signedInput)
{
    EnginePool engines;
    return recognizeOne(file, outdir, engines, output, signedInput);
}

QList<OCRService::Result> OCRService::recognizeBatch(const QStringList &files,
                                                     const std::optional<QString> &outdir,
                                                     const Progress &progress, Output output,
                                                     const PageProgress &pageProgress,
                                                     Signatures::SignedInput signedInput)
{
    EnginePool engines(pageProgress);
    return recognizeWith(files, outdir, progress, engines, output, signedInput);
}

QList<QImage> OCRService::loadImages(const QString &path)
{
    QList<QImage> images;
    if (!Pictures::forEach(path, [&](const Pictures::Frame &frame) {
            images.append(frame.image);
            return true;
        }))
        return {};
    return images;
}

std::optional<QString> OCRService::recognizeText(const QImage &image, int dotsPerInch, QString *error)
{
    TesseractEngine engine;
    return engine.recognize(image, dotsPerInch, error);
}

QString OCRService::buildDocumentXML(const QStringList &pages)
{
    QString xml;
    for (qsizetype page = 0; page < pages.size(); ++page) {
        if (page > 0)
            xml += u"    <w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>\n";
        for (QStringView line : QStringView(pages[page]).split(u'\n')) {
            const QString text = escapeXML(line.toString());
            if (text.isEmpty())
                xml += u"    <w:p/>\n";
            else
                xml += u"    <w:p><w:r><w:t xml:space=\"preserve\">" + text + u"</w:t></w:r></w:p>\n";
        }
    }
    return xml;
}

std::optional<QString> OCRService::generateDOCX(const QStringList &pages, const QString &outputPath)
{
    return DocxWriter::write(buildDocumentXML(pages), DocxWriter::Styles::plain, DocxWriter::Head::standard,
                             outputPath);
}

void limitOpenMPThreads(char **argv)
{
    if (std::getenv("OMP_THREAD_LIMIT"))
        return;
    ::setenv("OMP_THREAD_LIMIT", "1", 1);
    ::execv("/proc/self/exe", argv);
}
