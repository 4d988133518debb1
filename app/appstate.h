#pragma once

#include "sidebaritem.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <optional>

// The one shared state of the application: the selected tool and the files waiting for it.
// Main thread only.
class AppState : public QObject
{
    Q_OBJECT
    // The selected tool as its sidebar index; -1 when nothing is selected.
    Q_PROPERTY(int selectedItem READ selectedIndex WRITE setSelectedIndex NOTIFY selectedItemChanged)
    Q_PROPERTY(QList<QUrl> pendingFiles READ pendingFiles WRITE setPendingFiles NOTIFY pendingFilesChanged)
    Q_PROPERTY(QStringList toolTitles READ toolTitles CONSTANT)

public:
    // The outcome of routing one batch: the tool and the files it is to take.
    struct Delivery
    {
        SidebarItem tool;
        QList<QUrl> files;
    };

    // How long files without an action are gathered before one delivery.
    static constexpr int bufferDelayMs = 300;

    explicit AppState(QObject *parent = nullptr);

    std::optional<SidebarItem> selectedItem() const { return m_selectedItem; }
    void setSelectedItem(std::optional<SidebarItem> item);
    int selectedIndex() const;
    void setSelectedIndex(int index);

    QList<QUrl> pendingFiles() const { return m_pendingFiles; }
    void setPendingFiles(const QList<QUrl> &files);

    QStringList toolTitles() const;

    // The entry point for files from outside the tool screens. With an action they are delivered
    // at once (and files gathered so far are dropped); without one they are gathered until no new
    // file has come for bufferDelayMs, then delivered as one batch chosen by file type.
    void handleOpenedFiles(const QList<QUrl> &files, const std::optional<QString> &action);

    // Chooses the tool for a batch: the named action's tool (unknown names give convert), or
    // without an action the rules by file type. Pure.
    static Delivery route(const QList<QUrl> &files, const std::optional<QString> &action);

    // Publishes files for a tool: both fields are set before either change is signalled, so a
    // screen reacting to the signals never sees the new files with the old selection.
    Q_INVOKABLE void handOver(const QList<QUrl> &files, int toolIndex);

    // What a tool screen runs when shown and on every change: when `toolIndex` is the selected
    // tool and files are pending, returns them and empties the list; otherwise returns nothing.
    Q_INVOKABLE QList<QUrl> takePendingFiles(int toolIndex);

signals:
    void selectedItemChanged();
    void pendingFilesChanged();
    // Emitted after each routed delivery has been published.
    void filesDelivered(SidebarItem tool, const QList<QUrl> &files);

private:
    void deliverFiles(const QList<QUrl> &files, const std::optional<QString> &action);
    void publish(const QList<QUrl> &files, std::optional<SidebarItem> tool);

    std::optional<SidebarItem> m_selectedItem = SidebarItem::convert;
    QList<QUrl> m_pendingFiles;
    QList<QUrl> m_fileBuffer;
    QTimer m_bufferTimer;
};
