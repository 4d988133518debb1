#pragma once

#include "mergeservice.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

#include <functional>

// State of the merge screen: the PDFs in merge order, the output name and folder, the last
// result. Main thread only; the merge itself runs on a worker thread.
class MergeViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<QUrl> files READ files WRITE setFiles NOTIFY filesChanged)
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)
    Q_PROPERTY(QString resultMessage READ resultMessage NOTIFY resultChanged)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY resultChanged)
    Q_PROPERTY(bool resultIsError READ resultIsError NOTIFY resultChanged)
    Q_PROPERTY(
        QString outputFilename READ outputFilename WRITE setOutputFilename NOTIFY outputFilenameChanged)
    Q_PROPERTY(QUrl outputDir READ outputDir WRITE setOutputDir NOTIFY outputDirChanged)
    Q_PROPERTY(QUrl lastOutputURL READ lastOutputURL NOTIFY resultChanged)
    Q_PROPERTY(bool canProcess READ canProcess NOTIFY canProcessChanged)
    Q_PROPERTY(QString outputFolderText READ outputFolderText NOTIFY outputFolderTextChanged)

public:
    using MergeFunction =
        std::function<MergeService::Result(const QStringList &, const QString &, MergeService::SortOrder)>;

    // Uses the service, or the function set with setDefaultMerge.
    explicit MergeViewModel(QObject *parent = nullptr);
    // Tests pass their own merge.
    MergeViewModel(MergeFunction merge, QObject *parent);
    // What view models made by QML use from now on; an empty function restores the service.
    // For the screenshot tool and tests that drive the real screen.
    static void setDefaultMerge(MergeFunction merge);

    QList<QUrl> files() const { return m_files; }
    // Takes a reordered or shortened list from the screen.
    void setFiles(const QList<QUrl> &files);
    bool isProcessing() const { return m_isProcessing; }
    QString resultMessage() const { return m_resultMessage.value_or(QString()); }
    bool hasResult() const { return m_resultMessage.has_value(); }
    bool resultIsError() const { return m_resultIsError; }
    QString outputFilename() const { return m_outputFilename; }
    void setOutputFilename(const QString &name);
    QUrl outputDir() const { return m_outputDir; }
    void setOutputDir(const QUrl &folder);
    QUrl lastOutputURL() const { return m_lastOutputURL; }
    bool canProcess() const { return m_files.size() >= 2 && !m_isProcessing; }
    // "Scalono 7 stron → Scalony.pdf".
    static QString successMessage(qint64 pageCount, const QString &outputFilename);
    // The folder the output goes to, or "—" while there is none.
    QString outputFolderText() const;

    // Starts a new batch when a result is showing, then appends the PDFs (extension compared in
    // lower case) that are not listed yet.
    Q_INVOKABLE void addFiles(const QList<QUrl> &urls);
    Q_INVOKABLE void sortByName();
    Q_INVOKABLE void sortByDate();
    Q_INVOKABLE void moveFile(int from, int to);
    Q_INVOKABLE void removeFile(int index);
    // Closes the banner and starts over.
    Q_INVOKABLE void dismissResult();
    // Merges into the chosen folder, or the first file's folder, under the typed name.
    Q_INVOKABLE void merge();

signals:
    void filesChanged();
    void isProcessingChanged();
    void resultChanged();
    void outputFilenameChanged();
    void outputDirChanged();
    void canProcessChanged();
    void outputFolderTextChanged();
    // The merge has finished and its result is published.
    void finished();

private:
    QString outputFolder() const;
    void sortPaths(void (*sort)(QStringList &));
    void setResult(std::optional<QString> message, bool isError, const QUrl &output);
    void setProcessing(bool processing);
    void updateFiles(const QList<QUrl> &files);

    MergeFunction m_merge;
    QList<QUrl> m_files;
    bool m_isProcessing = false;
    std::optional<QString> m_resultMessage;
    bool m_resultIsError = false;
    QString m_outputFilename = u"Scalony.pdf"_qs;
    QUrl m_outputDir;
    QUrl m_lastOutputURL;
};
