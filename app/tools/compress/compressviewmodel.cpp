#include "compressviewmodel.h"
#include "outputfolder.h"

#include "docxwriter.h"
#include "filetypes.h"
#include "naming.h"
#include "panelhelper.h"
#include "pdfdocument.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageWriter>
#include <QLocale>
#include <QtConcurrent/QtConcurrentRun>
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

CompressViewModel::CompressFunction &defaultCompress()
{
    static CompressViewModel::CompressFunction compress;
    return compress;
}

QString fileName(const QUrl &url)
{
    return QFileInfo(url.toLocalFile()).fileName();
}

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

CompressViewModel::CompressViewModel(QObject *parent)
    : CompressViewModel(defaultCompress() ? defaultCompress()
                                          : CompressFunction([](const QString &path, const QString &folder,
                                                                CompressionLevel level) {
                                                return compressFile(path, folder, level);
                                            }),
                        parent)
{}

CompressViewModel::CompressViewModel(CompressFunction compress, QObject *parent)
    : QObject(parent), m_compress(std::move(compress))
{
    connect(this, &CompressViewModel::filesChanged, this, &CompressViewModel::canProcessChanged);
    connect(this, &CompressViewModel::isProcessingChanged, this, &CompressViewModel::canProcessChanged);
}

void CompressViewModel::setDefaultCompress(CompressFunction compress)
{
    defaultCompress() = std::move(compress);
}

void CompressViewModel::setFiles(const QList<QUrl> &files)
{
    if (files == m_files)
        return;
    m_files = files;
    emit filesChanged();
}

void CompressViewModel::setCompressionLevel(CompressionLevel level)
{
    if (level == m_level)
        return;
    m_level = level;
    emit optionsChanged();
}

void CompressViewModel::setCompressionLevelIndex(int index)
{
    if (index >= 0 && index <= 2)
        setCompressionLevel(CompressionLevel(index));
}

QStringList CompressViewModel::levelNames()
{
    return {CompressionLevels::rawValue(CompressionLevel::low),
            CompressionLevels::rawValue(CompressionLevel::medium),
            CompressionLevels::rawValue(CompressionLevel::high)};
}

void CompressViewModel::addFiles(const QList<QUrl> &urls)
{
    QList<QUrl> files = m_files;
    if (m_resultMessage) {
        files.clear();
        m_lastOutputURLs.clear();
        m_fileInfos.clear();
        setResult(std::nullopt, false);
    }
    for (const QUrl &url : urls) {
        if (lowerExtension(url) == u"pdf" && !files.contains(url))
            files.append(url);
    }
    setFiles(files);
}

void CompressViewModel::chooseOutputDir()
{
    const QUrl folder = PanelHelper::chooseDirectory();
    if (folder.isEmpty())
        return;
    m_outputDir = folder;
    emit optionsChanged();
}

QString CompressViewModel::resolveOutputDir() const
{
    return OutputFolder::resolve(m_useCustomOutputDir, m_outputDir, m_files.value(0));
}

void CompressViewModel::compress()
{
    if (!canProcess())
        return;
    m_isProcessing = true;
    emit isProcessingChanged();
    m_lastOutputURLs.clear();
    m_fileInfos.clear();
    setResult(std::nullopt, false);
    emit resultChanged();
    m_progressDone = 0;
    m_progressTotal = int(m_files.size());
    emit progressChanged();
    compressNext(0, resolveOutputDir(), m_level, {});
}

void CompressViewModel::compressNext(int index, const QString &folder, CompressionLevel level,
                                     QList<CompressFileInfo> rows)
{
    if (index >= m_files.size()) {
        m_fileInfos = rows;
        bool isError = false;
        const QString message = summary(rows, &isError);
        setResult(message, isError);
        m_isProcessing = false;
        emit isProcessingChanged();
        emit finished();
        return;
    }
    const QUrl url = m_files[index];
    CompressFileInfo row;
    row.url = url;
    row.originalSize = std::max<qint64>(QFileInfo(url.toLocalFile()).size(), 0);

    auto *watcher = new QFutureWatcher<FileResult>(this);
    connect(watcher, &QFutureWatcher<FileResult>::finished, this, [=, this]() mutable {
        const FileResult result = watcher->result();
        watcher->deleteLater();
        if (result.success && result.output) {
            const QUrl output = QUrl::fromLocalFile(*result.output);
            m_lastOutputURLs.append(output);
            row.outputURL = output;
            row.compressedSize = result.size.value_or(0);
        } else {
            row.error = result.error;
        }
        rows.append(row);
        m_progressDone = index + 1;
        emit progressChanged();
        compressNext(index + 1, folder, level, rows);
    });
    watcher->setFuture(QtConcurrent::run([compress = m_compress, path = url.toLocalFile(), folder, level] {
        return compress(path, folder, level);
    }));
}

void CompressViewModel::dismissResult()
{
    m_lastOutputURLs.clear();
    m_fileInfos.clear();
    setResult(std::nullopt, false);
    emit resultChanged();
    setFiles({});
}

double CompressViewModel::saving(qint64 before, qint64 after)
{
    return before < 1 ? 0.0 : (1.0 - double(after) / double(before)) * 100.0;
}

QString CompressViewModel::summary(const QList<CompressFileInfo> &rows, bool *isError)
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
    return u"Skompresowano " + QString::number(successes) + u" plik(ów) — oszczędność " +
           QString::asprintf("%.0f", saving(before, after)) + u'%';
}

QString CompressViewModel::formatSize(qint64 bytes)
{
    return QLocale(QLocale::Polish, QLocale::Poland).formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QVariantList CompressViewModel::fileInfoRows() const
{
    QVariantList rows;
    for (const CompressFileInfo &info : m_fileInfos) {
        QVariantMap row;
        row[u"name"_qs] = fileName(info.url);
        row[u"originalSize"_qs] = formatSize(info.originalSize);
        if (info.compressedSize) {
            row[u"compressedSize"_qs] = formatSize(*info.compressedSize);
            // A file that grew shows its growth with a plus rather than as "(--12%)".
            const double value = saving(info.originalSize, *info.compressedSize);
            row[u"saving"_qs] = info.originalSize < 1 ? QString()
                                : value >= 0          ? u"(-" + QString::asprintf("%.0f", value) + u"%)"
                                                      : u"(+" + QString::asprintf("%.0f", -value) + u"%)";
        }
        row[u"error"_qs] = info.error.value_or(QString());
        rows.append(row);
    }
    return rows;
}

void CompressViewModel::setResult(std::optional<QString> message, bool isError)
{
    m_resultMessage = std::move(message);
    m_resultIsError = isError;
    emit resultChanged();
}

CompressViewModel::FileResult CompressViewModel::compressFile(const QString &path, const QString &folder,
                                                              CompressionLevel level,
                                                              const std::function<void(int, int)> &pageDone)
{
    const QString name = QFileInfo(path).fileName();
    const std::unique_ptr<PdfDocument> document = PdfDocument::open(path);
    if (!document)
        return {false, std::nullopt, std::nullopt, u"Nie można otworzyć: " + name};
    const FileResult failed{false, std::nullopt, std::nullopt, u"Kompresja nie powiodła się: " + name};
    const QString output =
        uniquePath(folder + u'/' + QFileInfo(path).completeBaseName() + u"_skompresowany.pdf");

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
    for (int index = 0; index < pages; ++index) {
        QByteArray jpeg;
        {
            std::unique_lock lock(mutex);
            ready.wait(lock, [&] { return jpegs[size_t(index)].has_value(); });
            jpeg = std::move(*jpegs[size_t(index)]);
            jpegs[size_t(index)] = QByteArray();
        }
        const std::optional<QRectF> media = document->mediaBox(index);
        if (!jpeg.isEmpty() && media) {
            const QRectF crop = document->cropBox(index).value_or(*media).intersected(*media);
            writer.addJpegPage(jpeg, *media, document->rotation(index),
                               crop == *media ? std::nullopt : std::optional(crop));
        }
        if (pageDone)
            pageDone(index + 1, pages);
    }
    for (std::thread &worker : workers)
        worker.join();

    if (writer.pageCount() < 1 || !writer.write(output))
        return failed;
    return {true, output, QFileInfo(output).size(), std::nullopt};
}
