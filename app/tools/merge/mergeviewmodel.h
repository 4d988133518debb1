#pragma once

#include "batchviewmodel.h"
#include "mergeservice.h"

#include <functional>

// State of the merge screen: the PDFs in merge order, the output name and folder, the last
// result. The merge runs on a worker thread.
class MergeViewModel : public BatchViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by ToolFactory")
    Q_PROPERTY(
        QString outputFilename READ outputFilename WRITE setOutputFilename NOTIFY outputFilenameChanged)
    // Why the typed name cannot be used, shown under the field; empty when it can.
    Q_PROPERTY(QString outputNameError READ outputNameError NOTIFY outputNameErrorChanged)
    Q_PROPERTY(QUrl lastOutputURL READ lastOutputURL NOTIFY resultChanged)
    Q_PROPERTY(QString outputFolderText READ outputFolderText NOTIFY outputFolderTextChanged)
    // "Zakładka dla każdego pliku": each input under a bookmark named after it (on by default).
    Q_PROPERTY(bool bookmarkPerFile READ bookmarkPerFile WRITE setBookmarkPerFile NOTIFY optionsChanged)
    // "Numeruj strony": an index of pageNumberStyles, 0 for none.
    Q_PROPERTY(int pageNumberStyle READ pageNumberStyle WRITE setPageNumberStyle NOTIFY optionsChanged)
    Q_PROPERTY(QStringList pageNumberStyles READ pageNumberStyles CONSTANT)
    // 0: bottom centre, 1: bottom right.
    Q_PROPERTY(
        int pageNumberPosition READ pageNumberPosition WRITE setPageNumberPosition NOTIFY optionsChanged)

public:
    using MergeFunction =
        std::function<MergeService::Result(const QStringList &, const QString &, MergeService::SortOrder,
                                           Signatures::SignedInput, const MergeService::Extras &)>;

    // With MergeService's merge.
    explicit MergeViewModel(QObject *parent = nullptr);
    MergeViewModel(MergeFunction merge, QObject *parent);

    bool bookmarkPerFile() const { return m_extras.bookmarkPerFile; }
    void setBookmarkPerFile(bool on);
    int pageNumberStyle() const { return m_pageNumberStyle; }
    void setPageNumberStyle(int style);
    // "Bez numerów", "12", "12 / 46", "strona 12 z 46".
    static QStringList pageNumberStyles();
    // The template of a style ("strona {n} z {N}"); empty for none.
    static QString pageNumberTemplate(int style);
    int pageNumberPosition() const { return int(m_extras.position); }
    void setPageNumberPosition(int position);
    QString outputFilename() const { return m_outputFilename; }
    void setOutputFilename(const QString &name);
    QUrl lastOutputURL() const { return lastOutputURLs().value(0); }
    bool canProcess() const override
    {
        return files().size() >= 2 && !isProcessing() && outputNameError().isEmpty();
    }
    // The name is one of the listed files: merging would write over an input (see the trash) and
    // the list would then take in the merged file. Also a name outputFileName refuses.
    QString outputNameError() const;
    // "Scalono 7 stron → Scalony.pdf".
    static QString successMessage(qint64 pageCount, const QString &outputFilename)
    {
        return MergeService::successMessage(pageCount, outputFilename);
    }
    // The file name the typed name stands for: an empty field means "Scalony.pdf", ".pdf" is
    // added when missing; a name with "/" or "\", or "." or "..", gives nothing and the reason.
    static std::optional<QString> outputFileName(const QString &typed, QString *error);
    // The folder the output goes to, or "—" while there is none.
    QString outputFolderText() const;

    Q_INVOKABLE void sortByName();
    Q_INVOKABLE void sortByDate();
    Q_INVOKABLE void moveFile(int from, int to);
    // Merges into the chosen folder, or the first file's folder, under the typed name; with a
    // signed file listed, asks first (see BatchViewModel::signatureQuestion).
    Q_INVOKABLE void merge();

signals:
    void outputFilenameChanged();
    void outputNameErrorChanged();
    void outputFolderTextChanged();
    void optionsChanged();

private:
    QString outputFolder() const;
    void sortPaths(void (*sort)(QStringList &));

    MergeFunction m_merge;
    MergeService::Extras m_extras;
    int m_pageNumberStyle = 0;
    QString m_outputFilename = u"Scalony.pdf"_qs;
};
