#pragma once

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

// One row of a compression batch's results.
struct CompressFileInfo
{
    QUrl url;
    qint64 originalSize = 0;
    std::optional<qint64> compressedSize;
    std::optional<QUrl> outputURL;
    std::optional<QString> error;
};

// Makes PDFs smaller by drawing every page into a JPEG picture. Static and blocking; any thread.
class CompressService
{
public:
    // The outcome of one file.
    struct FileResult
    {
        bool success = false;
        std::optional<QString> output;
        std::optional<qint64> size;
        std::optional<QString> error;
    };
    using PageDone = std::function<void(int done, int total)>;

    // The levels' names in their order.
    static QStringList levelNames();

    // Renders every page of `path` at the level's resolution, on white, into JPEG pages of a new
    // PDF "<name>_skompresowany.pdf" in `folder` (made free), keeping each page's boxes and
    // rotation; the pages of one file on as many threads as there are cores. `pageDone` is
    // called on the calling thread after each page.
    static FileResult compressFile(const QString &path, const QString &folder, CompressionLevel level,
                                   const PageDone &pageDone = {});
    // "1,5 MB": decimal units in the Polish locale, as a file manager shows sizes.
    static QString formatSize(qint64 bytes);
    // (1 - after / before) x 100, or 0 without input bytes.
    static double saving(qint64 before, qint64 after);
    // The banner text for finished rows, and whether it reports an error.
    static QString summary(const QList<CompressFileInfo> &rows, bool *isError);
};
