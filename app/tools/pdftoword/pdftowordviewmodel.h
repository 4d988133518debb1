#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

// The PDF-to-Word screen: LibreOffice's PDF import when LibreOffice is there, else the text of
// every page as one paragraph per line. Main thread only; files are converted one after another
// on a worker thread.
class PdfToWordViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<QUrl> files READ files WRITE setFiles NOTIFY filesChanged)
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)
    Q_PROPERTY(int progressDone READ progressDone NOTIFY progressChanged)
    Q_PROPERTY(int progressTotal READ progressTotal NOTIFY progressChanged)
    Q_PROPERTY(QString resultMessage READ resultMessage NOTIFY resultChanged)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY resultChanged)
    Q_PROPERTY(bool resultIsError READ resultIsError NOTIFY resultChanged)
    Q_PROPERTY(QList<QUrl> lastOutputURLs READ lastOutputURLs NOTIFY resultChanged)
    Q_PROPERTY(bool useCustomOutputDir MEMBER m_useCustomOutputDir NOTIFY optionsChanged)
    Q_PROPERTY(QUrl outputDir MEMBER m_outputDir NOTIFY optionsChanged)
    Q_PROPERTY(bool isLibreOfficeInstalled READ isLibreOfficeInstalled NOTIFY isLibreOfficeInstalledChanged)
    Q_PROPERTY(QUrl libreOfficeDownloadURL READ libreOfficeDownloadURL CONSTANT)
    Q_PROPERTY(bool canProcess READ canProcess NOTIFY canProcessChanged)

public:
    // Stands for a page break in the list of extracted paragraphs.
    static constexpr QStringView pageBreakMarker = u"__PAGE_BREAK__";
    static constexpr std::chrono::seconds libreOfficeTimeLimit{600};

    struct Outcome
    {
        bool success = false;
        std::optional<QUrl> url;
        std::optional<QString> error;
    };

    explicit PdfToWordViewModel(QObject *parent = nullptr);

    QList<QUrl> files() const { return m_files; }
    void setFiles(const QList<QUrl> &files);
    bool isProcessing() const { return m_isProcessing; }
    int progressDone() const { return m_progressDone; }
    int progressTotal() const { return m_progressTotal; }
    QString resultMessage() const { return m_resultMessage.value_or(QString()); }
    bool hasResult() const { return m_resultMessage.has_value(); }
    bool resultIsError() const { return m_resultIsError; }
    QList<QUrl> lastOutputURLs() const { return m_lastOutputURLs; }
    bool isLibreOfficeInstalled() const { return m_isLibreOfficeInstalled; }
    static QUrl libreOfficeDownloadURL();
    bool canProcess() const { return !m_files.isEmpty() && !m_isProcessing; }
    void setUseCustomOutputDir(bool use);
    void setOutputDir(const QUrl &folder);

    Q_INVOKABLE void addFiles(const QList<QUrl> &urls);
    Q_INVOKABLE void convert();
    Q_INVOKABLE void chooseOutputDir();
    Q_INVOKABLE void dismissResult();
    Q_INVOKABLE void refreshLibreOffice();
    // The run's folder: the chosen one, else the default of the settings, else the first file's,
    // else the temporary folder.
    QString resolveOutputDir() const;

    // The two methods; blocking, any thread. Outputs get free names in `outDir`.
    static Outcome convertWithLibreOffice(const QString &soffice, const QString &file, const QString &outDir,
                                          std::chrono::seconds timeLimit = libreOfficeTimeLimit);
    static Outcome convertNative(const QString &file, const QString &outDir);
    // Each page's lines (trimmed of blanks and tabs), a marker between pages with text; nothing
    // when the document cannot be opened (`opened` false) or has no text at all.
    static std::optional<QStringList> extractParagraphs(const QString &file, bool *opened = nullptr);
    // One unindented paragraph per text (an empty text gives an empty run), a page break for
    // each marker. Pure.
    static QString buildDocumentXML(const QStringList &paragraphs);
    // Writes the paragraphs as a Word document (compact styles, extended head); true when written.
    static bool writeDocx(const QStringList &paragraphs, const QString &outputPath);

signals:
    void filesChanged();
    void isProcessingChanged();
    void progressChanged();
    void resultChanged();
    void optionsChanged();
    void isLibreOfficeInstalledChanged();
    void canProcessChanged();
    void finished();

private:
    void convertNext(int index, const QString &folder, const std::optional<QString> &soffice, int successes,
                     std::optional<QString> latestError);
    void setResult(std::optional<QString> message, bool isError);

    QList<QUrl> m_files;
    bool m_isProcessing = false;
    int m_progressDone = 0;
    int m_progressTotal = 0;
    std::optional<QString> m_resultMessage;
    bool m_resultIsError = false;
    QList<QUrl> m_lastOutputURLs;
    bool m_useCustomOutputDir = false;
    QUrl m_outputDir;
    bool m_isLibreOfficeInstalled = false;
};
