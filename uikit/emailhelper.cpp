/*
 * Turns local file URLs into xdg-email attachment arguments and starts xdg-email through Launcher
 * without waiting for it. When xdg-email exits non-zero or cannot start, the optional problem
 * callback gets a message from sendProblem. The QML overload wraps a JS function with
 * PanelHelper::callback.
 */
#include "emailhelper.h"

#include "launcher.h"
#include "panelhelper.h"

QStringList EmailHelper::arguments(const QList<QUrl> &urls)
{
    QStringList args;
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            args << u"--attach"_qs << url.toLocalFile();
    }
    return args;
}

void EmailHelper::sendViaEmail(const QList<QUrl> &urls, std::function<void(const QString &)> problem)
{
    const QStringList args = arguments(urls);
    // With no local file, nothing starts and no problem is reported.
    if (args.isEmpty())
        return;
    Launcher::start(u"xdg-email"_qs, args, [problem = std::move(problem)](std::optional<int> exitCode) {
        // An empty optional also differs from 0, so a helper that never started is reported too.
        if (exitCode != 0 && problem)
            problem(sendProblem(exitCode));
    });
}

void EmailHelper::sendViaEmail(const QList<QUrl> &urls, const QJSValue &onProblem)
{
    sendViaEmail(urls, PanelHelper::callback(onProblem));
}

QString EmailHelper::sendProblem(std::optional<int> exitCode)
{
    // xdg-email: 3 when no mail program was found.
    if (!exitCode || *exitCode == 3)
        return u"Nie znaleziono programu pocztowego"_qs;
    return u"Nie udało się przygotować wiadomości e-mail"_qs;
}
