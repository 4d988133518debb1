#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <optional>

// The three levels: resolution of the page pictures and JPEG quality.
enum class CompressionLevel { low, medium, high };

namespace CompressionLevels {
QString rawValue(CompressionLevel level); // "Niska", "Średnia", "Wysoka"
int dotsPerInch(CompressionLevel level);  // 72, 150, 300
double factor(CompressionLevel level);    // 0.3, 0.5, 0.7
} // namespace CompressionLevels

// One row of the results list.
struct CompressFileInfo
{
    QUrl url;
    qint64 originalSize = 0;
    std::optional<qint64> compressedSize;
    std::optional<QUrl> outputURL;
    std::optional<QString> error;
};

// State of the compress screen. Main thread only; files are compressed one after another on a
// worker thread, the pages of one file on as many threads as there are cores.
class CompressViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<QUrl> files READ files WRITE setFiles NOTIFY filesChanged)
    Q_PROPERTY(
        int compressionLevel READ compressionLevelIndex WRITE setCompressionLevelIndex NOTIFY optionsChanged)
    Q_PROPERTY(QStringList levelNames READ levelNames CONSTANT)
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)
    Q_PROPERTY(int progressDone READ progressDone NOTIFY progressChanged)
    Q_PROPERTY(int progressTotal READ progressTotal NOTIFY progressChanged)
    Q_PROPERTY(QString resultMessage READ resultMessage NOTIFY resultChanged)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY resultChanged)
    Q_PROPERTY(bool resultIsError READ resultIsError NOTIFY resultChanged)
    Q_PROPERTY(QList<QUrl> lastOutputURLs READ lastOutputURLs NOTIFY resultChanged)
    Q_PROPERTY(QVariantList fileInfoRows READ fileInfoRows NOTIFY resultChanged)
    Q_PROPERTY(bool useCustomOutputDir MEMBER m_useCustomOutputDir NOTIFY optionsChanged)
    Q_PROPERTY(QUrl outputDir MEMBER m_outputDir NOTIFY optionsChanged)
    Q_PROPERTY(bool canProcess READ canProcess NOTIFY canProcessChanged)

public:
    // The outcome of one file.
    struct FileResult
    {
        bool success = false;
        std::optional<QString> output;
        std::optional<qint64> size;
        std::optional<QString> error;
    };
    using CompressFunction = std::function<FileResult(const QString &, const QString &, CompressionLevel)>;

    explicit CompressViewModel(QObject *parent = nullptr);
    // Tests pass their own per-file compression.
    CompressViewModel(CompressFunction compress, QObject *parent);
    // What view models made by QML use from now on; an empty function restores compressFile.
    static void setDefaultCompress(CompressFunction compress);

    QList<QUrl> files() const { return m_files; }
    void setFiles(const QList<QUrl> &files);
    CompressionLevel compressionLevel() const { return m_level; }
    void setCompressionLevel(CompressionLevel level);
    int compressionLevelIndex() const { return int(m_level); }
    void setCompressionLevelIndex(int index);
    static QStringList levelNames();
    bool isProcessing() const { return m_isProcessing; }
    int progressDone() const { return m_progressDone; }
    int progressTotal() const { return m_progressTotal; }
    QString resultMessage() const { return m_resultMessage.value_or(QString()); }
    bool hasResult() const { return m_resultMessage.has_value(); }
    bool resultIsError() const { return m_resultIsError; }
    QList<QUrl> lastOutputURLs() const { return m_lastOutputURLs; }
    QList<CompressFileInfo> fileInfos() const { return m_fileInfos; }
    // The rows as the screen shows them: name, sizes, saving or error.
    QVariantList fileInfoRows() const;
    bool canProcess() const { return !m_files.isEmpty() && !m_isProcessing; }

    Q_INVOKABLE void addFiles(const QList<QUrl> &urls);
    Q_INVOKABLE void chooseOutputDir();
    Q_INVOKABLE void compress();
    // Closes the banner and starts over (also after handing the outputs to another tool).
    Q_INVOKABLE void dismissResult();

    // Renders every page of `path` at the level's resolution, on white, into JPEG pages of a new
    // PDF "<name>_skompresowany.pdf" in `folder` (made free), keeping each page's boxes and
    // rotation. Blocking, any thread; `pageDone` is called on the calling thread after each page.
    static FileResult compressFile(const QString &path, const QString &folder, CompressionLevel level,
                                   const std::function<void(int done, int total)> &pageDone = {});
    // "1,5 MB": decimal units in the Polish locale, as a file manager shows sizes.
    static QString formatSize(qint64 bytes);
    // (1 - after / before) x 100, or 0 without input bytes.
    static double saving(qint64 before, qint64 after);
    // The banner text for finished rows, and whether it reports an error.
    static QString summary(const QList<CompressFileInfo> &rows, bool *isError);

signals:
    void filesChanged();
    void optionsChanged();
    void isProcessingChanged();
    void progressChanged();
    void resultChanged();
    void canProcessChanged();
    void finished();

private:
    QString resolveOutputDir() const;
    void compressNext(int index, const QString &folder, CompressionLevel level, QList<CompressFileInfo> rows);
    void setResult(std::optional<QString> message, bool isError);

    CompressFunction m_compress;
    QList<QUrl> m_files;
    CompressionLevel m_level = CompressionLevel::medium;
    bool m_isProcessing = false;
    int m_progressDone = 0;
    int m_progressTotal = 0;
    std::optional<QString> m_resultMessage;
    bool m_resultIsError = false;
    QList<QUrl> m_lastOutputURLs;
    QList<CompressFileInfo> m_fileInfos;
    bool m_useCustomOutputDir = false;
    QUrl m_outputDir;
};
