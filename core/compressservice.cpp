#include "compressservice.h"

#include "docxwriter.h"
#include "naming.h"
#include "pdfdocument.h"
#include "plural.h"
#include "writeproblem.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QLocale>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace CompressionLevels {

QString rawValue(CompressionLevel level)
{
    switch (level) {
    case CompressionLevel::low:
        return u"Niska"_qs;
    case CompressionLevel::medium:
        return u"Średnia"_qs;
    case CompressionLevel::high:
        break;
    }
    return u"Wysoka"_qs;
}

int dotsPerInch(CompressionLevel level)
{
    return level == CompressionLevel::low ? 72 : level == CompressionLevel::medium ? 150 : 300;
}

double factor(CompressionLevel level)
{
    return level == CompressionLevel::low ? 0.3 : level == CompressionLevel::medium ? 0.5 : 0.7;
}

} // namespace CompressionLevels

namespace {

// One page as a JPEG: the visible part of the page, upright as stored (the new page gets the
// source's /Rotate back), at `scale`, on white. Empty on failure.
QByteArray renderJpeg(const PdfDocument &document, int index, double scale, int quality)
{
    const std::optional<QRectF> media = document.mediaBox(index);
    if (!media)
        return {};
    const QRectF visible = document.cropBox(index).value_or(*media).intersected(*media);
    const QSize pixels(int(visible.width() * scale), int(visible.height() * scale));
    if (pixels.isEmpty())
        return {};
    const QImage image = document.render(index, scale, true);
    if (image.isNull() || image.width() < pixels.width() || image.height() < pixels.height())
        return {};
    // The renderer rounds up; the page's pixels are its size truncated. A view of the same
    // memory avoids a second full-page bitmap (35 MB for A4 at 300 dpi).
    const QImage exact(image.constBits(), pixels.width(), pixels.height(), image.bytesPerLine(),
                       image.format());
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    return writer.write(exact) ? jpeg : QByteArray();
}

} // namespace

QStringList CompressService::levelNames()
{
    return {CompressionLevels::rawValue(CompressionLevel::low),
            CompressionLevels::rawValue(CompressionLevel::medium),
            CompressionLevels::rawValue(CompressionLevel::high)};
}

double CompressService::saving(qint64 before, qint64 after)
{
    return before < 1 ? 0.0 : (1.0 - double(after) / double(before)) * 100.0;
}

QString CompressService::summary(const QList<CompressFileInfo> &rows, bool *isError)
{
    qsizetype successes = 0;
    qint64 before = 0;
    qint64 after = 0;
    for (const CompressFileInfo &row : rows) {
        if (row.outputURL)
            ++successes;
        before += row.originalSize;
        after += row.compressedSize.value_or(0);
    }
    *isError = successes != rows.size();
    if (*isError) {
        for (const CompressFileInfo &row : rows) {
            if (!row.outputURL)
                return row.error.value_or(u"Kompresja nie powiodła się"_qs);
        }
    }
    return u"Skompresowano " + Plural::files(successes) + u" — oszczędność " +
           QString::asprintf("%.0f", saving(before, after)) + u'%';
}

QString CompressService::formatSize(qint64 bytes)
{
    // Qt's own words below a kilobyte read "0 bajty".
    if (bytes < 1000)
        return Plural::bytes(bytes);
    return QLocale(QLocale::Polish, QLocale::Poland).formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

CompressService::FileResult CompressService::compressFile(const QString &path, const QString &folder,
                                                          CompressionLevel level,
                                                          const std::function<void(int, int)> &pageDone)
{
    const QString name = QFileInfo(path).fileName();
    PdfDocument::OpenFailure why = PdfDocument::OpenFailure::damaged;
    const std::unique_ptr<PdfDocument> document = PdfDocument::open(path, true, &why);
    if (!document)
        return {false, std::nullopt, std::nullopt, PdfDocument::cannotOpen(path, why)};
    const FileResult failed{false, std::nullopt, std::nullopt, u"Kompresja nie powiodła się: " + name};
    // Known before every page is drawn for an output that cannot be saved.
    if (const std::optional<QString> problem = WriteProblem::ofFolder(folder))
        return {false, std::nullopt, std::nullopt, *failed.error + u" — " + *problem};
    const QString output =
        uniquePath(folder + u'/' + fittedName(QFileInfo(path).completeBaseName(), u"_skompresowany.pdf"_qs));

    const int pages = document->pageCount();
    const double scale = CompressionLevels::dotsPerInch(level) / 72.0;
    const int quality = int(CompressionLevels::factor(level) * 100 + 0.5);

    // Workers render pages in any order, each with a document of its own and one bitmap at a
    // time; this thread adds the JPEGs to the output strictly in page order.
    std::mutex mutex;
    std::condition_variable ready;
    std::vector<std::optional<QByteArray>> jpegs(size_t(std::max(pages, 0)));
    int next = 0;
    // Up to one worker per core, but no more bitmaps alive at once than fit a fixed budget
    // (two A4 pages at 300 dpi), so that a long file needs about the memory of a short one.
    constexpr double bitmapBudget = 96.0 * 1024 * 1024;
    const double bitmapBytes = 595.0 * scale * 842.0 * scale * 4;
    const int workerCount = std::clamp(std::min(QThread::idealThreadCount(), int(bitmapBudget / bitmapBytes)),
                                       1, std::max(pages, 1));
    std::vector<std::thread> workers;
    for (int w = 0; w < workerCount && pages > 0; ++w) {
        workers.emplace_back([&] {
            const std::unique_ptr<PdfDocument> own = PdfDocument::open(path);
            while (true) {
                int index;
                {
                    std::lock_guard lock(mutex);
                    index = next++;
                }
                if (index >= pages)
                    return;
                QByteArray jpeg = own ? renderJpeg(*own, index, scale, quality) : QByteArray();
                std::lock_guard lock(mutex);
                jpegs[size_t(index)] = std::move(jpeg);
                ready.notify_all();
            }
        });
    }

    TempDirectory spool(u"compress"_qs);
    PdfWriter writer;
    if (spool.isValid())
        writer.spoolImagesTo(spool.path());
    // A page that cannot be drawn fails the file: a shorter output is never a success.
    std::optional<int> undrawn;
    for (int index = 0; index < pages; ++index) {
        QByteArray jpeg;
        {
            std::unique_lock lock(mutex);
            ready.wait(lock, [&] { return jpegs[size_t(index)].has_value(); });
            jpeg = std::move(*jpegs[size_t(index)]);
            jpegs[size_t(index)] = QByteArray();
        }
        const std::optional<QRectF> media = document->mediaBox(index);
        bool added = false;
        if (!jpeg.isEmpty() && media) {
            const QRectF crop = document->cropBox(index).value_or(*media).intersected(*media);
            added = writer.addJpegPage(jpeg, *media, document->rotation(index),
                                       crop == *media ? std::nullopt : std::optional(crop));
        }
        if (!added && !undrawn)
            undrawn = index + 1;
        if (pageDone)
            pageDone(index + 1, pages);
    }
    for (std::thread &worker : workers)
        worker.join();

    if (undrawn && writer.pageCount() > 0)
        return {false, std::nullopt, std::nullopt,
                *failed.error + u" — nie można narysować strony " + QString::number(*undrawn)};
    if (writer.pageCount() < 1)
        return failed;
    WriteProblem::clear();
    if (!writer.write(output))
        return {false, std::nullopt, std::nullopt, WriteProblem::withReason(*failed.error, folder)};
    return {true, output, QFileInfo(output).size(), std::nullopt};
}
