/*
 * Wraps the blocking file dialogs and opening or revealing files. Opening runs xdg-open through
 * Launcher. Revealing first asks the D-Bus file manager service, whose name tests can change, and
 * falls back to opening the folder. Failures reach an optional Problem callback as one message
 * from openProblem. The QML overloads adapt JS functions through callback.
 */
#include "panelhelper.h"

#include "launcher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileDialog>
#include <QFileInfo>

namespace {

QString &fileManagerService()
{
    // Function-local static, so setFileManagerService can replace the default for every later
    // reveal.
    static QString service = u"org.freedesktop.FileManager1"_qs;
    return service;
}

} // namespace

QStringList PanelHelper::nameFilters(const QStringList &extensions)
{
    if (extensions.isEmpty())
        return {u"Wszystkie pliki (*)"_qs};
    QStringList patterns;
    // Each extension appears in both lower and upper case, so {"Pdf"} gives "*.pdf *.PDF". Other
    // mixed spellings are not matched.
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
    // Cancelling the dialog, or accepting with nothing selected, gives an empty QUrl.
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

void PanelHelper::revealInFinder(const QList<QUrl> &urls, Problem problem)
{
    if (urls.isEmpty())
        return;
    const QUrl first = urls.constFirst();
    QDBusMessage call =
        QDBusMessage::createMethodCall(fileManagerService(), u"/org/freedesktop/FileManager1"_qs,
                                       u"org.freedesktop.FileManager1"_qs, u"ShowItems"_qs);
    // ShowItems takes a list of URIs and a startup id, which is left empty.
    call << QStringList{first.toString(QUrl::FullyEncoded)} << QString();
    // Blocks the calling thread for up to 3000 ms while it waits for the file manager.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return;
    // Any reply other than a normal one, including an error or a timeout, opens the parent folder
    // instead: /tmp/a.pdf opens /tmp, with the same problem callback.
    openFile(QUrl::fromLocalFile(QFileInfo(first.toLocalFile()).absolutePath()), std::move(problem));
}

void PanelHelper::revealInFinder(const QList<QUrl> &urls, const QJSValue &onProblem)
{
    revealInFinder(urls, callback(onProblem));
}

void PanelHelper::openFile(const QUrl &url, Problem problem)
{
    // An invalid URL is ignored with no report.
    if (!url.isValid())
        return;
    // Local files are passed as plain paths and other URLs in fully encoded form.
    const QString target = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
    Launcher::start(u"xdg-open"_qs, {target},
                    [url, problem = std::move(problem)](std::optional<int> exitCode) {
                        // The callback fires on any non-zero status and also when xdg-open could
                        // not start (an empty optional).
                        if (exitCode != 0 && problem)
                            problem(openProblem(url, exitCode));
                    });
}

void PanelHelper::openFile(const QUrl &url, const QJSValue &onProblem)
{
    openFile(url, callback(onProblem));
}

QString PanelHelper::openProblem(const QUrl &url, std::optional<int> exitCode)
{
    const QFileInfo file(url.toLocalFile());
    // xdg-open: 2 for a file that is not there, 3 when no program was found.
    if (exitCode == 2)
        return u"Plik nie istnieje: " + file.fileName();
    // Any status other than 2 or 3 gives the generic failure message, naming the file or the
    // displayed address.
    if (exitCode && *exitCode != 3)
        return u"Nie udało się otworzyć: " + (url.isLocalFile() ? file.fileName() : url.toDisplayString());
    // The remaining cases are no status or status 3. Which program is reported missing depends on
    // the kind of target.
    if (!url.isLocalFile())
        return u"Nie znaleziono przeglądarki internetowej"_qs;
    if (file.isDir())
        return u"Nie znaleziono menedżera plików"_qs;
    const QString suffix = file.suffix();
    if (suffix.isEmpty())
        return u"Nie znaleziono programu do otwierania tego pliku"_qs;
    // For example, "report.pdf" names the missing program type as "PDF".
    return u"Nie znaleziono programu do otwierania plików " + suffix.toUpper();
}

PanelHelper::Problem PanelHelper::callback(const QJSValue &function)
{
    // A value that is not a function gives an empty Problem, which the launch callbacks skip.
    if (!function.isCallable())
        return {};
    return [function](const QString &message) mutable { function.call({QJSValue(message)}); };
}

void PanelHelper::setFileManagerService(const QString &service)
{
    fileManagerService() = service;
}
