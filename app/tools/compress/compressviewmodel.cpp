/*
 * Compresses the listed PDFs one after another on a worker thread and turns the per-file results
 * into the rows, outputs and message the screen shows. compress() first lets the signature check
 * hold the run back, then hands copies of the paths and options to the worker, which reports
 * progress after each file. Back on the main thread the rows are sorted into written outputs,
 * unchanged inputs and failures. fileInfoRows() later formats the stored rows for display.
 */
#include "compressviewmodel.h"

#include "batchsummary.h"

#include <QFileInfo>

#include <algorithm>

// The default compression passes an empty fourth argument to CompressService::compressFile,
// whatever it stands for there.
CompressViewModel::CompressViewModel(QObject *parent)
    : CompressViewModel(
          [](const QString &path, const QString &folder, CompressionLevel level, CompressionMethod method,
             Signatures::SignedInput signedInput) {
              return CompressService::compressFile(path, folder, level, {}, method, signedInput);
          },
          parent)
{}

CompressViewModel::CompressViewModel(CompressFunction compress, QObject *parent)
    : BatchViewModel({u"pdf"_qs}, parent), m_compress(std::move(compress))
{
    // An answer to the signature question calls compress() again, which then reads the answer
    // through signedInput().
    watchSignatures(Signatures::Change::compress, [this] { this->compress(); });
}

void CompressViewModel::setCompressionLevel(CompressionLevel level)
{
    if (level == m_level)
        return;
    m_level = level;
    emit optionsChanged();
}

void CompressViewModel::setRasterize(bool rasterize)
{
    if (rasterize == m_rasterize)
        return;
    m_rasterize = rasterize;
    emit optionsChanged();
}

void CompressViewModel::setCompressionLevelIndex(int index)
{
    // Only indexes 0 to 2 map to a level; any other index from the screen is ignored.
    if (index >= 0 && index <= 2)
        setCompressionLevel(CompressionLevel(index));
}

void CompressViewModel::clearResult()
{
    // The tool's own rows go before the base clears the rest, so no stale rows outlive a dismissed
    // result.
    m_fileInfos.clear();
    m_resultIsNotice = false;
    BatchViewModel::clearResult();
}

void CompressViewModel::compress()
{
    // When askAboutSignatures() returns true, the question is now on screen and the run is
    // restarted from its answer.
    if (!canProcess() || askAboutSignatures())
        return;
    beginRun(int(files().size()));
    // The worker gets copies of everything it needs, so it never reads this object's members while
    // the user changes options.
    runInBackground<QList<CompressFileInfo>>(
        [compress = m_compress, paths = filePaths(), folder = resolveOutputDir(), level = m_level,
         method = m_rasterize ? CompressionMethod::raster : CompressionMethod::keepText,
         signedInput = signedInput()](const Progress &progress) {
            QList<CompressFileInfo> rows;
            for (const QString &path : paths) {
                CompressFileInfo row;
                row.url = QUrl::fromLocalFile(path);
                // A file that cannot be read counts as size 0 rather than a negative size.
                row.originalSize = std::max<qint64>(QFileInfo(path).size(), 0);
                const FileResult result = compress(path, folder, level, method, signedInput);
                // A success without an output path falls through to the already-compact or error
                // branches.
                if (result.success && result.output) {
                    row.outputURL = QUrl::fromLocalFile(*result.output);
                    row.compressedSize = result.size.value_or(0);
                    row.warning = result.warning;
                } else if (result.alreadyCompact) {
                    row.alreadyCompact = true;
                } else {
                    row.error = result.error;
                }
                rows.append(row);
                // With three files this reports 1/3, 2/3, then 3/3.
                progress(int(rows.size()), int(paths.size()));
            }
            return rows;
        },
        [this](const QList<CompressFileInfo> &rows) {
            QList<QUrl> outputs;
            QStringList failures;
            // Records whether any file was actually written, which decides the notice state below.
            bool written = false;
            for (const CompressFileInfo &row : rows) {
                if (row.outputURL) {
                    outputs.append(*row.outputURL);
                    written = true;
                } else if (row.alreadyCompact) {
                    // The input is the smallest version: it is what the buttons open, mail and
                    // hand to encryption.
                    outputs.append(row.url);
                } else {
                    failures.append(failureLine(row.url.toLocalFile(), row.error));
                }
            }
            bool isError = false;
            QString message = CompressService::summary(rows, &isError);
            // For a batch with a failure, the summary is replaced by a headline counting written
            // files, for example 1 written out of 3 rows.
            if (isError && rows.size() > 1) {
                const qsizetype written =
                    std::count_if(rows.cbegin(), rows.cend(),
                                  [](const CompressFileInfo &row) { return bool(row.outputURL); });
                message = failedBatchHeadline(u"Skompresowano"_qs, written, rows.size(), std::nullopt, {});
            }
            // The rows are stored before endRun publishes the result, so fileInfoRows() already
            // returns them.
            m_fileInfos = rows;
            // A notice means no error and no written file, as when every input was already
            // compact.
            m_resultIsNotice = !isError && !written;
            endRun(message, isError, outputs, failures);
        });
}

QVariantList CompressViewModel::fileInfoRows() const
{
    QVariantList rows;
    for (const CompressFileInfo &info : m_fileInfos) {
        QVariantMap row;
        row[u"name"_qs] = QFileInfo(info.url.toLocalFile()).fileName();
        row[u"originalSize"_qs] = CompressService::formatSize(info.originalSize);
        // Only written files have a compressed size, so only they get the size and saving columns.
        if (info.compressedSize) {
            row[u"compressedSize"_qs] = CompressService::formatSize(*info.compressedSize);
            // A file that grew shows its growth with a plus rather than as "(--12%)".
            const double value = CompressService::saving(info.originalSize, *info.compressedSize);
            // A zero-size original gets no saving; a saving of 23.4 shows "(-23%)", and -12 shows
            // "(+12%)".
            row[u"saving"_qs] = info.originalSize < 1 ? QString()
                                : value >= 0          ? u"(-" + QString::asprintf("%.0f", value) + u"%)"
                                                      : u"(+" + QString::asprintf("%.0f", -value) + u"%)";
        }
        row[u"error"_qs] = info.error.value_or(QString());
        row[u"note"_qs] = info.alreadyCompact ? u"już skompresowany, bez zmian"_qs : QString();
        rows.append(row);
    }
    return rows;
}
