#pragma once

#include "batchviewmodel.h"
#include "splitservice.h"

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
    QML_ELEMENT
    QML_UNCREATABLE("Made by SplitViewModel")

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

// State of the split screen: one PDF (the only entry of `files`), its page thumbnails, the chosen
// pages and the last extraction. Thumbnails are rendered and pages extracted on worker threads.
class SplitViewModel : public BatchViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by ToolFactory")
    Q_PROPERTY(QUrl file READ file NOTIFY documentChanged)
    Q_PROPERTY(bool hasDocument READ hasDocument NOTIFY documentChanged)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY documentChanged)
    // "1 strona", "3 strony", "12 stron"
    Q_PROPERTY(QString pageCountText READ pageCountText NOTIFY documentChanged)
    Q_PROPERTY(SplitPagesModel *pages READ pages CONSTANT)
    Q_PROPERTY(int thumbnailCount READ thumbnailCount NOTIFY thumbnailsChanged)
    Q_PROPERTY(QList<int> selectedPages READ selectedPages NOTIFY selectedPagesChanged)
    Q_PROPERTY(bool extractAsSeparateFiles MEMBER m_extractAsSeparateFiles NOTIFY optionsChanged)
    // Why the last range typed selected nothing; empty when it was read.
    Q_PROPERTY(QString rangeHint READ rangeHint NOTIFY rangeHintChanged)

public:
    using Record = SplitService::Record;
    // The extraction (SplitService::extractPages); blocking, on a worker thread.
    using ExtractFunction = std::function<QList<Record>(
        const QString &path, const QList<int> &pages, bool separateFiles, const QString &folder,
        const QString &baseName, Signatures::SignedInput signedInput)>;

    // The thumbnail box in points (width x height).
    static constexpr QSize thumbnailSize{150, 200};

    // With SplitService's extraction.
    explicit SplitViewModel(QObject *parent = nullptr);
    SplitViewModel(ExtractFunction extract, QObject *parent);
    ~SplitViewModel() override;

    QUrl file() const { return files().value(0); }
    bool hasDocument() const { return m_document != nullptr; }
    int pageCount() const;
    QString pageCountText() const;
    SplitPagesModel *pages() { return &m_pages; }
    int thumbnailCount() const { return m_thumbnailCount; }
    QList<int> selectedPages() const;
    bool canProcess() const override { return m_document && !m_selected.isEmpty() && !isProcessing(); }

    // Opens the first PDF given in place of the current one. A file that cannot be opened keeps
    // the current one and shows why; a non-PDF changes nothing. Ignored during a run.
    void addFiles(const QList<QUrl> &urls) override;
    Q_INVOKABLE void loadFile(const QUrl &url);
    Q_INVOKABLE void togglePage(int index);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void deselectAll();
    // Replaces the selection with the pages the text names ("1-5, 8, 12"). A text that names
    // no page of the document keeps the selection and sets rangeHint.
    Q_INVOKABLE void selectRange(const QString &text);
    QString rangeHint() const { return m_rangeHint; }
    Q_INVOKABLE void extract();
    Q_INVOKABLE void clear();
    // Closes the banner: after an extraction the screen starts over; after a file that could not
    // be opened only the message goes.
    void dismissResult() override;

    static QSet<int> parseRange(const QString &text, int pageCount)
    {
        return SplitService::parseRange(text, pageCount);
    }

signals:
    void documentChanged();
    void thumbnailsChanged();
    void selectedPagesChanged();
    void optionsChanged();
    void rangeHintChanged();

protected:
    void filesDidChange() override;

private:
    void setRangeHint(const QString &hint);
    QString m_rangeHint;
    void setSelection(const QSet<int> &selected);
    void startThumbnails();
    void stopThumbnails();
    QString ownerKey() const;

    ExtractFunction m_extract;
    std::unique_ptr<PdfDocument> m_document;
    // A document opened by loadFile, taken over when the list changes to its file.
    std::unique_ptr<PdfDocument> m_loaded;
    SplitPagesModel m_pages;
    int m_thumbnailCount = 0;
    QSet<int> m_selected;
    bool m_extractAsSeparateFiles = false;
    bool m_showsLoadFailure = false;
    int m_generation = 0;
    std::shared_ptr<std::atomic<bool>> m_cancelThumbnails;
};
