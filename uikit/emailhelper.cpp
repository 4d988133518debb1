#include "emailhelper.h"

#include <QProcess>

namespace {

std::function<void(const QString &, const QStringList &)> &launcher()
{
    static std::function<void(const QString &, const QStringList &)> launch =
        [](const QString &program, const QStringList &arguments) {
            QProcess process;
            process.setProgram(program);
            process.setArguments(arguments);
            process.setStandardOutputFile(QProcess::nullDevice());
            process.setStandardErrorFile(QProcess::nullDevice());
            process.startDetached();
        };
    return launch;
}

} // namespace

QStringList EmailHelper::arguments(const QList<QUrl> &urls)
{
    QStringList args;
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            args << u"--attach"_qs << url.toLocalFile();
    }
    return args;
}

void EmailHelper::sendViaEmail(const QList<QUrl> &urls)
{
    const QStringList args = arguments(urls);
    if (!args.isEmpty())
        launcher()(u"xdg-email"_qs, args);
}

void EmailHelper::setLauncher(std::function<void(const QString &, const QStringList &)> launch)
{
    launcher() = std::move(launch);
}
