/*
 * Keeps the selected tool and the files waiting for it, and decides which tool takes files from
 * outside. handleOpenedFiles either delivers at once (with an action) or adds the files to a
 * buffer that a single-shot timer flushes after bufferDelayMs of quiet. A delivery routes the
 * batch, publishes files and tool together, then emits filesDelivered. Tool screens pull the files
 * through takePendingFiles, which empties the list only for the selected tool.
 */
#include "appstate.h"

#include "filetypes.h"
#include "naming.h"

AppState::AppState(QObject *parent) : QObject(parent)
{
    m_bufferTimer.setSingleShot(true);
    m_bufferTimer.setInterval(bufferDelayMs);
    // Each new batch restarts the timer, so files arriving within 300 ms of each other end up in
    // one buffer. The exchange empties the buffer before delivery.
    connect(&m_bufferTimer, &QTimer::timeout, this, [this] {
        if (m_fileBuffer.isEmpty())
            return;
        const QList<QUrl> buffer = std::exchange(m_fileBuffer, {});
        deliverFiles(buffer, std::nullopt);
    });
}

void AppState::setSelectedItem(std::optional<SidebarItem> item)
{
    if (m_selectedItem == item)
        return;
    m_selectedItem = item;
    emit selectedItemChanged();
}

int AppState::selectedIndex() const
{
    // Round-trips with setSelectedIndex only while each item's enum value equals its position in
    // SidebarItems::all().
    return m_selectedItem ? static_cast<int>(*m_selectedItem) : -1;
}

void AppState::setSelectedIndex(int index)
{
    const QList<SidebarItem> items = SidebarItems::all();
    // Out-of-range indexes, -1 included, clear the selection.
    setSelectedItem(index >= 0 && index < items.size() ? std::optional(items[index]) : std::nullopt);
}

void AppState::setPendingFiles(const QList<QUrl> &files)
{
    if (m_pendingFiles == files)
        return;
    m_pendingFiles = files;
    emit pendingFilesChanged();
}

QStringList AppState::toolTitles() const
{
    QStringList titles;
    for (SidebarItem item : SidebarItems::all())
        titles.append(SidebarItems::title(item));
    return titles;
}

void AppState::handleOpenedFiles(const QList<QUrl> &files, const std::optional<QString> &action)
{
    if (action) {
        m_bufferTimer.stop();
        m_fileBuffer.clear();
        deliverFiles(files, action);
        return;
    }
    m_fileBuffer.append(files);
    m_bufferTimer.start(); // restarts a running wait
}

AppState::Delivery AppState::route(const QList<QUrl> &files, const std::optional<QString> &action)
{
    if (action)
        return {SidebarItems::fromActionName(*action).value_or(SidebarItem::convert), files};

    QList<QUrl> pdfs, convertible, images;
    for (const QUrl &url : files) {
        const QString ext = lowerExtension(url);
        if (ext == u"pdf")
            pdfs.append(url);
        else if (convertibleExtensions().contains(ext))
            convertible.append(url);
        else if (ocrImageExtensions().contains(ext))
            images.append(url);
    }

    // Precedence: any convertible file wins and the rest of the batch is dropped, so a.docx,
    // b.pdf, c.pdf gives convert with a.docx alone. Two or more PDFs go to merge. One PDF or any
    // image goes to ocr, images first. Otherwise convert gets the whole batch unchanged.
    if (!convertible.isEmpty())
        return {SidebarItem::convert, convertible};
    if (pdfs.size() >= 2)
        return {SidebarItem::merge, pdfs};
    if (pdfs.size() == 1 || !images.isEmpty())
        return {SidebarItem::ocr, images + pdfs};
    return {SidebarItem::convert, files};
}

void AppState::deliverFiles(const QList<QUrl> &files, const std::optional<QString> &action)
{
    const Delivery delivery = route(files, action);
    publish(delivery.files, delivery.tool);
    emit filesDelivered(delivery.tool, delivery.files);
}

void AppState::handOver(const QList<QUrl> &files, int toolIndex)
{
    const QList<SidebarItem> items = SidebarItems::all();
    if (toolIndex < 0 || toolIndex >= items.size())
        return;
    publish(files, items[toolIndex]);
}

QList<QUrl> AppState::takePendingFiles(int toolIndex)
{
    if (m_pendingFiles.isEmpty() || toolIndex < 0 || selectedIndex() != toolIndex)
        return {};
    const QList<QUrl> files = m_pendingFiles;
    setPendingFiles({});
    return files;
}

void AppState::publish(const QList<QUrl> &files, std::optional<SidebarItem> tool)
{
    const bool filesChanged = m_pendingFiles != files;
    const bool toolChanged = m_selectedItem != tool;
    m_pendingFiles = files;
    m_selectedItem = tool;
    if (filesChanged)
        emit pendingFilesChanged();
    if (toolChanged)
        emit selectedItemChanged();
}
