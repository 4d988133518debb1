#pragma once

#include <QAbstractListModel>
#include <QObject>
#include <QSet>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class PdfDocument;

// The pages of the loaded PDF for the thumbnail grid: number, selection, thumbnail source (empty
// until rendered) and the page's shape for the placeholder.
class SplitPagesModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { pageNumberRole = Qt::UserRole + 1, selectedRole, thumbnailRole, aspectRatioRole };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void reset(const QList<double> &aspectRatios);
    void setThumbnail(int row, const QString &source);
    void setSelection(const QSet<int> &selected);

private:
    struct Page
    {
        double aspectRatio = 0.75;
        QString thumbnail;
        bool selected = false;
    };
    QList<Page> m_pages;
};

// State of the split screen: one PDF, its page thumbnails, the chosen pages and the last
// extraction. Main thread only; thumbnails are rendered and pages extracted on worker threads.
class SplitViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl file READ file NOTIFY documentChanged)
    Q_PROPERTY(bool hasDocument READ hasDocument NOTIFY documentChanged)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY documentChanged)
    Q_PROPERTY(SplitPagesModel *pages READ pages CONSTANT)
    Q_PROPERTY(int thumbnailCount READ thumbnailCount NOTIFY thumbnailsChanged)
    Q_PROPERTY(QList<int> selectedPages READ selectedPages NOTIFY selectedPagesChanged)
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)
    Q_PROPERTY(QString resultMessage READ resultMessage NOTIFY resultChanged)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY resultChanged)
    Q_PROPERTY(bool resultIsError READ resultIsError NOTIFY resultChanged)
    Q_PROPERTY(QList<QUrl> lastOutputURLs READ lastOutputURLs NOTIFY resultChanged)
    Q_PROPERTY(bool extractAsSeparateFiles MEMBER m_extractAsSeparateFiles NOTIFY optionsChanged)
    Q_PROPERTY(bool useCustomOutputDir MEMBER m_useCustomOutputDir NOTIFY optionsChanged)
    Q_PROPERTY(QUrl outputDir MEMBER m_outputDir NOTIFY optionsChanged)
    Q_PROPERTY(bool canProcess READ canProcess NOTIFY canProcessChanged)

public:
    // The outcome of writing one output.
    struct Record
    {
        bool success = false;
        std::optional<QString> output;
    };

    // The thumbnail box in points (width x height).
    static constexpr QSize thumbnailSize{150, 200};

    explicit SplitViewModel(QObject *parent = nullptr);
    ~SplitViewModel() override;

    QUrl file() const { return m_file; }
    bool hasDocument() const { return m_document != nullptr; }
    int pageCount() const;
    SplitPagesModel *pages() { return &m_pages; }
    int thumbnailCount() const { return m_thumbnailCount; }
    QList<int> selectedPages() const;
    bool isProcessing() const { return m_isProcessing; }
    QString resultMessage() const { return m_resultMessage.value_or(QString()); }
    bool hasResult() const { return m_resultMessage.has_value(); }
    bool resultIsError() const { return m_resultIsError; }
    QList<QUrl> lastOutputURLs() const { return m_lastOutputURLs; }
    bool canProcess() const { return m_document && !m_selected.isEmpty() && !m_isProcessing; }

    // Opens a PDF (a non-PDF or unreadable file changes nothing) and starts its thumbnails.
    Q_INVOKABLE void loadFile(const QUrl &url);
    Q_INVOKABLE void togglePage(int index);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void deselectAll();
    // Replaces the selection with the pages the text names ("1-5, 8, 12").
    Q_INVOKABLE void selectRange(const QString &text);
    Q_INVOKABLE void extract();
    Q_INVOKABLE void clear();
    Q_INVOKABLE void chooseOutputDir();

    // The 0-based pages a range text names for a document of `pageCount` pages. Pure.
    static QSet<int> parseRange(const QString &text, int pageCount);
    // Writes the pages (0-based, ascending) of `path` into `folder`, one file per page or one
    // for all, under free names made from `baseName`; blocking, any thread.
    static QList<Record> extractPages(const QString &path, const QList<int> &pages, bool separateFiles,
                                      const QString &folder, const QString &baseName);
    using ExtractFunction = std::function<QList<Record>(const QString &, const QList<int> &, bool,
                                                        const QString &, const QString &)>;
    // What extract() runs from now on; an empty function restores extractPages. For the
    // screenshot tool.
    static void setExtractFunction(ExtractFunction extract);
    // The banner text for finished records.
    static QString resultText(const QList<Record> &records, bool separateFiles, int selectedCount,
                              bool *isError);

signals:
    void documentChanged();
    void thumbnailsChanged();
    void selectedPagesChanged();
    void isProcessingChanged();
    void resultChanged();
    void optionsChanged();
    void canProcessChanged();
    // An extraction has finished and its result is published.
    void finished();

private:
    void setSelection(const QSet<int> &selected);
    void setResult(std::optional<QString> message, bool isError, const QList<QUrl> &outputs);
    void startThumbnails();
    void stopThumbnails();
    QString ownerKey() const;

    QUrl m_file;
    std::unique_ptr<PdfDocument> m_document;
    SplitPagesModel m_pages;
    int m_thumbnailCount = 0;
    QSet<int> m_selected;
    bool m_isProcessing = false;
    std::optional<QString> m_resultMessage;
    bool m_resultIsError = false;
    QList<QUrl> m_lastOutputURLs;
    bool m_extractAsSeparateFiles = false;
    bool m_useCustomOutputDir = false;
    QUrl m_outputDir;
    int m_generation = 0;
    std::shared_ptr<std::atomic<bool>> m_cancelThumbnails;
};
