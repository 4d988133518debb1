#include "ocrservice.h"

#include "atomicfile.h"
#include "docxwriter.h"
#include "inputfile.h"
#include "naming.h"
#include "pdfdocument.h"
#include "searchablepdf.h"
#include "writeproblem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QThread>

#include <leptonica/allheaders.h>
#include <libheif/heif.h>
#include <tesseract/baseapi.h>
#include <tesseract/renderer.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr double pdfScale = 3.0;
constexpr int pdfDotsPerInch = 216;

OCRService::Result failure(const QString &input, const QString &message)
{
    return {input, std::nullopt, false, message};
}

struct PixDeleter
{
    void operator()(Pix *pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// An 8-bit grey Leptonica image of `image`, on white where it is transparent.
PixPtr toGreyPix(const QImage &image)
{
    QImage grey = image;
    if (grey.hasAlphaChannel()) {
        const QImage premultiplied = grey.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage white(grey.size(), QImage::Format_RGB32);
        for (int y = 0; y < grey.height(); ++y) {
            // Premultiplied source over white.
            const auto *in = reinterpret_cast<const QRgb *>(premultiplied.constScanLine(y));
            auto *out = reinterpret_cast<QRgb *>(white.scanLine(y));
            for (int x = 0; x < grey.width(); ++x) {
                const int a = qAlpha(in[x]);
                out[x] = qRgb(qRed(in[x]) + 255 - a, qGreen(in[x]) + 255 - a, qBlue(in[x]) + 255 - a);
            }
        }
        grey = white;
    }
    grey = grey.convertToFormat(QImage::Format_Grayscale8);
    PixPtr pix(pixCreate(grey.width(), grey.height(), 8));
    if (!pix)
        return nullptr;
    l_uint32 *data = pixGetData(pix.get());
    const int wpl = pixGetWpl(pix.get());
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *in = grey.constScanLine(y);
        l_uint32 *line = data + y * wpl;
        for (int x = 0; x < grey.width(); ++x)
            SET_DATA_BYTE(line, x, in[x]);
    }
    return pix;
}

// Whether neighbouring pixels of the page differ by more than a few grey levels as a rule: on a
// clean page most neighbours are equal paper, on a grainy one they differ everywhere.
bool isGrainy(Pix *grey)
{
    const int width = pixGetWidth(grey);
    const int height = pixGetHeight(grey);
    const l_uint32 *data = pixGetData(grey);
    const int wpl = pixGetWpl(grey);
    std::array<qint64, 256> histogram{};
    qint64 count = 0;
    for (int y = 0; y < height; y += 4) {
        const l_uint32 *line = data + y * wpl;
        for (int x = 0; x + 1 < width; x += 2) {
            ++histogram[size_t(std::abs(int(GET_DATA_BYTE(line, x)) - int(GET_DATA_BYTE(line, x + 1))))];
            ++count;
        }
    }
    qint64 seen = 0;
    for (int difference = 0; difference < 256; ++difference) {
        seen += histogram[size_t(difference)];
        if (seen * 2 >= count)
            return difference > 4;
    }
    return false;
}

// Scans come slightly turned, and Tesseract then drops whole blocks of text. Finds the skew on
// a black and white copy and turns the page back, filling the corners with the paper's own grey
// (black or white corners would pull the engine's threshold off the paper). Nothing when the page
// is straight or no skew can be told.
PixPtr deskewed(Pix *grey, float *degrees = nullptr)
{
    l_uint32 paper = 255;
    // The median grey of a page of text is its paper.
    if (pixGetRankValue(grey, 4, 0.5f, &paper) != 0)
        paper = 255;
    const PixPtr binary(pixConvertTo1(grey, std::max(40, int(paper) * 3 / 4)));
    l_float32 angle = 0;
    l_float32 confidence = 0;
    if (!binary || pixFindSkew(binary.get(), &angle, &confidence) != 0)
        return nullptr;
    if (confidence < 3.0f || std::abs(angle) < 0.1f)
        return nullptr;
    PixPtr turned(pixRotateAMGray(grey, angle * float(M_PI) / 180.0f, l_uint8(paper)));
    if (turned && degrees)
        *degrees = angle;
    return turned;
}

// One Tesseract engine per worker, made when first needed and reused for the batch.
class Engine
{
public:
    bool init(QString *error)
    {
        if (m_ready)
            return true;
        // Its diagnostics ("Estimating resolution ...") are not for the user's terminal.
        m_api.SetVariable("debug_file", "/dev/null");
        if (m_api.Init(nullptr, "pol+eng", tesseract::OEM_DEFAULT) != 0) {
            if (error)
                *error = u"nie można wczytać danych języków pol+eng programu Tesseract"_qs;
            return false;
        }
        m_api.SetVariable("debug_file", "/dev/null");
        m_api.SetPageSegMode(tesseract::PageSegMode(OCRService::pageSegmentationMode));
        m_ready = true;
        return true;
    }

    std::optional<QString> recognize(const QImage &image, int dotsPerInch, QString *error)
    {
        if (!read(image, dotsPerInch, nullptr, error))
            return std::nullopt;
        QStringList lines;
        std::unique_ptr<tesseract::ResultIterator> it(m_api.GetIterator());
        if (it && !it->Empty(tesseract::RIL_TEXTLINE)) {
            do {
                const std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                if (!text)
                    continue;
                QString line = QString::fromUtf8(text.get());
                while (line.endsWith(u'\n'))
                    line.chop(1);
                if (!line.trimmed().isEmpty())
                    lines.append(line);
            } while (it->Next(tesseract::RIL_TEXTLINE));
        }
        m_api.Clear();
        return lines.join(u'\n');
    }

    // Recognises the page and writes its words as an invisible text layer: a one-page PDF
    // "`base`.pdf" whose page is the picture's size at `dotsPerInch`. `degrees` gets the turn
    // that straightened the picture first (0 when none), for the layer to be turned back.
    bool recognizeLayer(const QImage &image, int dotsPerInch, const QString &base, float *degrees,
                        QString *error)
    {
        *degrees = 0;
        if (!read(image, dotsPerInch, degrees, error))
            return false;
        tesseract::TessPDFRenderer renderer(QFile::encodeName(base).constData(), m_api.GetDatapath(), true);
        const bool written = renderer.happy() && renderer.BeginDocument("") && renderer.AddImage(&m_api) &&
                             renderer.EndDocument();
        m_api.Clear();
        if (!written && error)
            *error = u"nie można zapisać warstwy tekstu"_qs;
        return written;
    }

    ~Engine() { m_api.End(); }

private:
    // Prepares the picture as for every route (grain, skew) and runs the recognition; the
    // results stay in the engine until Clear().
    bool read(const QImage &image, int dotsPerInch, float *degrees, QString *error)
    {
        if (!init(error))
            return false;
        PixPtr pix = toGreyPix(image);
        if (!pix) {
            if (error)
                *error = u"brak pamięci na obraz strony"_qs;
            return false;
        }
        // Grain of the paper and the scanner splits the ink into specks when the page is made
        // black and white; a 3 x 3 mean takes most of it away. Clean pages and small pictures
        // are left alone: the mean softens their letters a little.
        if (pixGetWidth(pix.get()) >= 1200 && pixGetHeight(pix.get()) >= 1200 && isGrainy(pix.get())) {
            if (PixPtr smooth{pixBlockconv(pix.get(), 1, 1)})
                pix = std::move(smooth);
        }
        PixPtr straight = deskewed(pix.get(), degrees);
        Pix *page = straight ? straight.get() : pix.get();
        m_api.SetImage(page);
        // A text layer's page size comes from the picture that was read (the engine owns a clone).
        if (degrees)
            m_api.SetInputImage(pixClone(page));
        if (dotsPerInch >= 70 && dotsPerInch <= 2400)
            m_api.SetSourceResolution(dotsPerInch);
        if (m_api.Recognize(nullptr) != 0) {
            if (error)
                *error = u"rozpoznawanie strony nie powiodło się"_qs;
            m_api.Clear();
            return false;
        }
        return true;
    }
    tesseract::TessBaseAPI m_api;
    bool m_ready = false;
};

// The engines of one batch: each worker takes one, returns it, and the next file reuses it.
class EnginePool
{
public:
    std::unique_ptr<Engine> take()
    {
        const std::lock_guard lock(m_mutex);
        if (m_free.empty())
            return std::make_unique<Engine>();
        std::unique_ptr<Engine> engine = std::move(m_free.back());
        m_free.pop_back();
        return engine;
    }
    // Pages of the file at hand: `pages` to go through, counted as each is finished (in any
    // order, on any worker) and reported in turn.
    void startFile(int pages)
    {
        const std::lock_guard lock(m_mutex);
        m_pagesDone = 0;
        m_pages = pages;
        if (m_pageDone && pages > 0)
            m_pageDone(0, pages);
    }
    void pageFinished()
    {
        const std::lock_guard lock(m_mutex);
        ++m_pagesDone;
        if (m_pageDone)
            m_pageDone(m_pagesDone, m_pages);
    }
    OCRService::PageProgress m_pageDone;

    void give(std::unique_ptr<Engine> engine)
    {
        const std::lock_guard lock(m_mutex);
        m_free.push_back(std::move(engine));
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Engine>> m_free;
    int m_pages = 0;
    int m_pagesDone = 0;
};

int imageDotsPerInch(const QImage &image)
{
    return qRound(image.dotsPerMeterX() * 0.0254);
}

QImage loadHeic(const QString &path)
{
    heif_context *context = heif_context_alloc();
    QImage result;
    heif_image_handle *handle = nullptr;
    heif_image *image = nullptr;
    if (heif_context_read_from_file(context, QFile::encodeName(path).constData(), nullptr).code ==
            heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok &&
        heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code ==
            heif_error_Ok) {
        int stride = 0;
        const uint8_t *data = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
        const int width = heif_image_get_width(image, heif_channel_interleaved);
        const int height = heif_image_get_height(image, heif_channel_interleaved);
        if (data && width > 0 && height > 0)
            result = QImage(data, width, height, stride, QImage::Format_RGB888).copy();
    }
    if (image)
        heif_image_release(image);
    if (handle)
        heif_image_handle_release(handle);
    heif_context_free(context);
    return result;
}

using PageWanted = std::function<bool(const PdfDocument &document, int index)>;
using PageWork = std::function<bool(Engine &engine, int index, const QImage &page, QString *error)>;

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
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    QString firstError;
    const auto worker = [&] {
        // Each worker its own document (Poppler is not shared between threads) and engine.
        const std::unique_ptr<PdfDocument> document = PdfDocument::open(path, false);
        std::unique_ptr<Engine> engine = engines.take();
        for (int index; document && !failed && (index = next++) < pages;) {
            if (wanted && !wanted(*document, index)) {
                engines.pageFinished();
                continue;
            }
            QImage page = document->render(index, pdfScale);
            const std::optional<QRectF> box = document->mediaBox(index);
            // A page left out would be a shorter document reported as done.
            // Poppler draws a page with an empty box at a size of its own choosing: not this page.
            if (page.isNull() || !box || box->isEmpty()) {
                const std::lock_guard lock(errorMutex);
                if (!failed.exchange(true))
                    firstError = u"nie można narysować strony " + QString::number(index + 1);
                break;
            }
            // Three times the media box, truncated, on white.
            const QSize size(int(box->width() * pdfScale), int(box->height() * pdfScale));
            if (page.size() != size && size.width() > 0 && size.height() > 0 &&
                page.width() >= size.width() && page.height() >= size.height())
                page = page.copy(0, 0, size.width(), size.height());
            QString pageError;
            const bool done = work(*engine, index, page, &pageError);
            page = QImage();
            if (done)
                engines.pageFinished();
            if (!done) {
                const std::lock_guard lock(errorMutex);
                if (!failed.exchange(true))
                    firstError = pageError;
                break;
            }
        }
        engines.give(std::move(engine));
    };
    const int workers = std::min(OCRService::workerCount(), std::max(pages, 1));
    std::vector<std::thread> threads;
    for (int i = 1; i < workers; ++i)
        threads.emplace_back(worker);
    worker();
    for (std::thread &thread : threads)
        thread.join();
    if (failed && error)
        *error = firstError;
    return !failed;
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
        [&](Engine &engine, int index, const QImage &page, QString *pageError) {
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
        [&](Engine &engine, int index, const QImage &page, QString *pageError) {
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

// Whether every page of a TIFF lies within the file. A file cut short keeps its first pages
// readable while the chain to the next page, or a page's strips, points past its end, and the
// reader then reports fewer pages rather than an error. Files that are not classic TIFF pass.
bool tiffComplete(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    const uchar *data = size >= 8 ? file.map(0, size) : nullptr;
    if (!data)
        return size >= 8;
    const bool little = data[0] == 'I' && data[1] == 'I';
    if (!little && !(data[0] == 'M' && data[1] == 'M'))
        return true;
    const auto u16 = [&](qint64 at) -> std::optional<quint32> {
        if (at < 0 || at + 2 > size)
            return std::nullopt;
        return little ? quint32(data[at] | data[at + 1] << 8) : quint32(data[at] << 8 | data[at + 1]);
    };
    const auto u32 = [&](qint64 at) -> std::optional<quint32> {
        const auto low = u16(little ? at : at + 2);
        const auto high = u16(little ? at + 2 : at);
        if (!low || !high)
            return std::nullopt;
        return *high << 16 | *low;
    };
    if (u16(2) != 42u)
        return true; // BigTIFF and others: no opinion
    std::optional<quint32> ifd = u32(4);
    for (int pages = 0; ifd && *ifd != 0; ++pages) {
        const std::optional<quint32> count = u16(*ifd);
        if (!count || pages > 100000)
            return false;
        // Offsets (strips or tiles) and their byte counts, tag by tag.
        QHash<quint32, std::vector<quint32>> values;
        for (quint32 i = 0; i < *count; ++i) {
            const qint64 entry = qint64(*ifd) + 2 + 12 * qint64(i);
            const auto tag = u16(entry), type = u16(entry + 2), n = u32(entry + 4);
            if (!tag || !type || !n)
                return false;
            if (*tag != 273 && *tag != 279 && *tag != 324 && *tag != 325)
                continue;
            const int width = *type == 3 ? 2 : 4;
            const qint64 at =
                qint64(*n) * width <= 4 ? entry + 8 : qint64(u32(entry + 8).value_or(quint32(-1)));
            for (quint32 k = 0; k < *n; ++k) {
                const auto value = width == 2 ? u16(at + 2 * qint64(k)) : u32(at + 4 * qint64(k));
                if (!value)
                    return false;
                values[*tag].push_back(*value);
            }
        }
        for (const auto &[offsets, counts] : {std::pair(273u, 279u), std::pair(324u, 325u)}) {
            const std::vector<quint32> &starts = values[offsets];
            const std::vector<quint32> &lengths = values[counts];
            for (size_t k = 0; k < std::min(starts.size(), lengths.size()); ++k) {
                if (qint64(starts[k]) + lengths[k] > size)
                    return false;
            }
        }
        ifd = u32(qint64(*ifd) + 2 + 12 * qint64(*count));
    }
    return ifd.has_value();
}

// A TIFF file (by its name) with pages that cannot all be read.
bool tiffCutShort(const QString &path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    return (extension == u"tif" || extension == u"tiff") && !tiffComplete(path);
}

OCRService::Result recognizeToPdf(const QString &file, const QString &extension, const QString &folder,
                                  EnginePool &engines);

OCRService::Result recognizeOne(const QString &file, const std::optional<QString> &outdir,
                                EnginePool &engines, OCRService::Output output)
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
    const QString folder = outdir ? *outdir : info.absolutePath();
    const QString kind = output == OCRService::Output::word ? u".docx"_qs : u".pdf"_qs;
    if (const std::optional<QString> problem = WriteProblem::ofFolder(folder))
        return failure(file, u"Nie udało się utworzyć pliku " + kind + u" — " + *problem);
    if (output == OCRService::Output::searchablePdf)
        return recognizeToPdf(file, extension, folder, engines);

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
        QImageReader reader(file);
        reader.setAutoTransform(true);
        const bool heic = extension == u"heic";
        // A picture that cannot be read fails the file, also after others: never fewer pages.
        if (tiffCutShort(file))
            return failure(file, u"Nie udało się wczytać obrazu"_qs);
        std::unique_ptr<Engine> engine = engines.take();
        bool unreadable = false;
        const int frames = heic ? 1 : std::max(1, reader.imageCount());
        engines.startFile(frames);
        for (int frame = 0; frame < frames && !unreadable; ++frame) {
            QImage image;
            if (frame == 0 || reader.jumpToImage(frame))
                image = heic ? loadHeic(file) : reader.read();
            if (image.isNull()) {
                unreadable = true;
                break;
            }
            const std::optional<QString> text = engine->recognize(image, imageDotsPerInch(image), &error);
            if (!text) {
                engines.give(std::move(engine));
                return failure(file, u"Błąd OCR: " + error);
            }
            pages.append(*text);
            engines.pageFinished();
        }
        engines.give(std::move(engine));
        if (unreadable)
            return failure(file, u"Nie udało się wczytać obrazu"_qs);
    }

    const QString document =
        uniquePath(QDir(folder).filePath(fittedName(info.completeBaseName(), u".docx"_qs)));
    WriteProblem::clear();
    if (!OCRService::generateDOCX(pages, document))
        return failure(file, WriteProblem::withReason(u"Nie udało się utworzyć pliku .docx"_qs, folder));
    return {file, document, true, std::nullopt};
}

// The picture pages of an image file with their text layers, into `folder`: the PDF of the
// pictures (each page the picture's size at its resolution, 300 dpi when it has none; a JPEG file
// stored as it is, other pictures losslessly) and its layers. Nothing, with the reason, when a
// picture cannot be read or recognised.
std::optional<std::pair<QString, std::vector<SearchablePdf::Layer>>>
recognizeImageLayers(const QString &file, const QString &extension, EnginePool &engines,
                     const QString &folder, QString *error)
{
    const bool heic = extension == u"heic";
    if (tiffCutShort(file)) {
        *error = u"Nie udało się wczytać obrazu"_qs;
        return std::nullopt;
    }
    QImageReader reader(file);
    reader.setAutoTransform(true);
    const int frames = heic ? 1 : std::max(1, reader.imageCount());
    // Pictures go to a spool file as they are read: a long TIFF costs disk, not memory.
    PdfWriter writer;
    writer.spoolImagesTo(folder);
    std::vector<SearchablePdf::Layer> layers;
    std::unique_ptr<Engine> engine = engines.take();
    const auto fail =
        [&](const QString &why) -> std::optional<std::pair<QString, std::vector<SearchablePdf::Layer>>> {
        engines.give(std::move(engine));
        *error = why;
        return std::nullopt;
    };
    engines.startFile(frames);
    for (int frame = 0; frame < frames; ++frame) {
        QImage image;
        if (frame == 0 || reader.jumpToImage(frame))
            image = heic ? loadHeic(file) : reader.read();
        if (image.isNull())
            return fail(u"Nie udało się wczytać obrazu"_qs);
        const int found = imageDotsPerInch(image);
        const int dotsPerInch = found >= 70 && found <= 2400 ? found : 300;
        const QRectF page(0, 0, image.width() * 72.0 / dotsPerInch, image.height() * 72.0 / dotsPerInch);
        const QString base = folder + u"/obraz-" + QString::number(frame);
        float degrees = 0;
        QString pageError;
        if (!engine->recognizeLayer(image, dotsPerInch, base, &degrees, &pageError))
            return fail(u"Błąd OCR: " + pageError);
        layers.push_back({frame, base + u".pdf", degrees});
        // A JPEG goes in as it is, unless the file asks for it to be turned for showing.
        bool added = false;
        if ((extension == u"jpg" || extension == u"jpeg") && frames == 1 &&
            reader.transformation() == QImageIOHandler::TransformationNone) {
            QFile bytes(file);
            added = bytes.open(QIODevice::ReadOnly) && writer.addJpegPage(bytes.readAll(), page);
        }
        if (!added && !writer.addPicturePage(image, page))
            return fail(u"Nie udało się utworzyć pliku .pdf"_qs);
        engines.pageFinished();
    }
    engines.give(std::move(engine));
    const QString pictures = folder + u"/obrazy.pdf";
    if (!writer.write(pictures)) {
        *error = u"Nie udało się utworzyć pliku .pdf"_qs;
        return std::nullopt;
    }
    return std::pair(pictures, std::move(layers));
}

OCRService::Result recognizeToPdf(const QString &file, const QString &extension, const QString &folder,
                                  EnginePool &engines)
{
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
    if (!target.open() || !SearchablePdf::overlay(source, layers, target.tempPath()) || !target.commit())
        return failure(file, WriteProblem::withReason(u"Nie udało się utworzyć pliku .pdf"_qs, folder));
    return {file, output, true, std::nullopt};
}

QList<OCRService::Result> recognizeWith(const QStringList &files, const std::optional<QString> &outdir,
                                        const OCRService::Progress &progress, EnginePool &engines,
                                        OCRService::Output output)
{
    QList<OCRService::Result> results;
    for (const QString &file : files) {
        results.append(recognizeOne(file, outdir, engines, output));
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
    return std::max(1, QThread::idealThreadCount());
}

OCRService::Result OCRService::recognize(const QString &file, const std::optional<QString> &outdir,
                                         Output output)
{
    EnginePool engines;
    return recognizeOne(file, outdir, engines, output);
}

QList<OCRService::Result> OCRService::recognizeBatch(const QStringList &files,
                                                     const std::optional<QString> &outdir,
                                                     const Progress &progress, Output output,
                                                     const PageProgress &pageProgress)
{
    EnginePool engines;
    engines.m_pageDone = pageProgress;
    return recognizeWith(files, outdir, progress, engines, output);
}

QList<QImage> OCRService::loadImages(const QString &path)
{
    if (QFileInfo(path).suffix().toLower() == u"heic") {
        const QImage image = loadHeic(path);
        return image.isNull() ? QList<QImage>() : QList<QImage>{image};
    }
    if (tiffCutShort(path))
        return {};
    QList<QImage> images;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const int frames = std::max(1, reader.imageCount());
    for (int frame = 0; frame < frames; ++frame) {
        // A page that cannot be read (a file cut short) fails the whole file: never fewer pages.
        if (frame > 0 && !reader.jumpToImage(frame))
            return {};
        const QImage image = reader.read();
        if (image.isNull())
            return {};
        images.append(image);
    }
    return images;
}

std::optional<QString> OCRService::recognizeText(const QImage &image, int dotsPerInch, QString *error)
{
    Engine engine;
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

bool OCRService::generateDOCX(const QStringList &pages, const QString &outputPath)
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
