#include "panelhelper.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>

namespace {

std::function<void(const QUrl &)> &opener()
{
    static std::function<void(const QUrl &)> open = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    return open;
}

QString &fileManagerService()
{
    static QString service = u"org.freedesktop.FileManager1"_qs;
    return service;
}

} // namespace

QStringList PanelHelper::nameFilters(const QStringList &extensions)
{
    if (extensions.isEmpty())
        return {u"Wszystkie pliki (*)"_qs};
    QStringList patterns;
    for (const QString &extension : extensions)
        patterns << u"*." + extension.toLower() << u"*." + extension.toUpper();
    return {u"Pliki (" + patterns.join(u' ') + u')'};
}

QList<QUrl> PanelHelper::chooseFiles(const QStringList &extensions)
{
    return QFileDialog::getOpenFileUrls(nullptr, QString(), QUrl(), nameFilters(extensions).join(u";;"));
}

QUrl PanelHelper::chooseSingleFile(const QStringList &extensions)
{
    return QFileDialog::getOpenFileUrl(nullptr, QString(), QUrl(), nameFilters(extensions).join(u";;"));
}

QUrl PanelHelper::chooseDirectory()
{
    QFileDialog dialog;
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, u"Wybierz"_qs);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedUrls().isEmpty())
        return {};
    return dialog.selectedUrls().constFirst();
}

QUrl PanelHelper::chooseExecutable(const QString &startFolder, const QString &message, const QString &prompt)
{
    QFileDialog dialog(nullptr, message, startFolder);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedUrls().isEmpty())
        return {};
    return dialog.selectedUrls().constFirst();
}

void PanelHelper::revealInFinder(const QList<QUrl> &urls)
{
    if (urls.isEmpty())
        return;
    const QUrl first = urls.constFirst();
    QDBusMessage call =
        QDBusMessage::createMethodCall(fileManagerService(), u"/org/freedesktop/FileManager1"_qs,
                                       u"org.freedesktop.FileManager1"_qs, u"ShowItems"_qs);
    call << QStringList{first.toString(QUrl::FullyEncoded)} << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return;
    opener()(QUrl::fromLocalFile(QFileInfo(first.toLocalFile()).absolutePath()));
}

void PanelHelper::openFile(const QUrl &url)
{
    if (url.isValid())
        opener()(url);
}

void PanelHelper::setOpener(std::function<void(const QUrl &)> open)
{
    opener() = std::move(open);
}

void PanelHelper::setFileManagerService(const QString &service)
{
    fileManagerService() = service;
}
