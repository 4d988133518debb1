#pragma once

#include "signatures.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// The three levels: resolution of the page pictures and JPEG quality.
enum class CompressionLevel { low, medium, high };

namespace CompressionLevels {
QString rawValue(CompressionLevel level); // "Niska", "Średnia", "Wysoka"
int dotsPerInch(CompressionLevel level);  // 72, 150, 300
double factor(CompressionLevel level);    // 0.3, 0.5, 0.7
} // namespace CompressionLevels

// How a file is made smaller: keeping its text and structure and storing only its pictures
// smaller, or drawing every page into one JPEG picture.
enum class CompressionMethod { keepText, raster };

// One row of a compression batch's results.
struct CompressFileInfo
{
    QUrl url;
    qint64 originalSize = 0;
    std::optional<qint64> compressedSize;
    std::optional<QUrl> outputURL;
    std::optional<QString> error;
    // Nothing smaller could be made: no output, and no failure either.
    bool alreadyCompact = false;
    std::optional<QString> warning;
};

// Makes PDFs smaller. Static and blocking; any thread.
class CompressService
{
public:
    // The outcome of one file. Neither a success nor a failure when `alreadyCompact`.
    struct FileResult
    {
        bool success = false;
        std::optional<QString> output;
        std::optional<qint64> size;
        std::optional<QString> error;
        bool alreadyCompact = false;
        // What the user must know about a written output, one line each: a signature removed
        // from it, a detached signature that does not cover it.
        std::optional<QString> warning;

        static FileResult failure(const QString &error)
        {
            FileResult result;
            result.error = error;
            return result;
        }
        static FileResult written(const QString &output, qint64 size)
        {
            FileResult result;
            result.success = true;
            result.output = output;
            result.size = size;
            return result;
        }
    };
    using PageDone = std::function<void(int done, int total)>;

    // The levels' names in their order.
    static QStringList levelNames();

    // Writes a smaller copy of `path`, "<name>_skompresowany.pdf" in `folder` (made free), with
    // the level's resolution and JPEG quality. keepText keeps the document and stores its
    // pictures smaller (PdfCompactor); raster renders every page on white into a JPEG page,
    // keeping each page's boxes and rotation. The pages' work runs on as many threads as there
    // are cores; `pageDone` is called on the calling thread as pages are done. An output that
    // would not be at least 1% smaller than the input is not written (`alreadyCompact`);
    // encrypted documents are refused, and signed ones unless `signedInput` says to remove their
    // signatures.
    static FileResult compressFile(const QString &path, const QString &folder, CompressionLevel level,
                                   const PageDone &pageDone = {},
                                   CompressionMethod method = CompressionMethod::keepText,
                                   Signatures::SignedInput signedInput = Signatures::SignedInput::refuse);
    // "Plik jest już skompresowany: NAZWA".
    static QString alreadyCompactText(const QString &path);
    // "1,5 MB": decimal units in the Polish locale, as a file manager shows sizes.
    static QString formatSize(qint64 bytes);
    // (1 - after / before) x 100, or 0 without input bytes.
    static double saving(qint64 before, qint64 after);
    // The banner text for finished rows, and whether it reports an error: the saving of the
    // written files, then a line for each file that was already compact.
    static QString summary(const QList<CompressFileInfo> &rows, bool *isError);
};
