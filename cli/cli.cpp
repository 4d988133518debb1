#include "cli.h"

#include "processrunner.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace Cli {

const QList<Command> &commands()
{
    static const QList<Command> list{convertCommand(),   mergeCommand(),   splitCommand(), compressCommand(),
                                     pdfToWordCommand(), protectCommand(), ocrCommand()};
    return list;
}

bool parse(const QStringList &arguments, const QStringList &withValue, const QStringList &flags,
           Parsed &parsed, QString &error)
{
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (optionsEnded || !argument.startsWith(u'-') || argument == u"-") {
            parsed.files.append(argument);
        } else if (argument == u"--") {
            optionsEnded = true;
        } else if (withValue.contains(argument)) {
            if (i + 1 >= arguments.size()) {
                error = u"opcja „" + argument + u"” wymaga wartości.";
                return false;
            }
            parsed.options.insert(argument, arguments[++i]);
        } else if (flags.contains(argument)) {
            parsed.options.insert(argument, QString());
        } else {
            error = u"nieznana opcja „" + argument + u"”.";
            return false;
        }
    }
    return true;
}

QString absolutePath(const QString &argument)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(argument));
}

std::optional<QString> chosenOutputFolder(const Parsed &parsed)
{
    if (!parsed.options.contains(u"--outdir"_qs))
        return std::nullopt;
    // As command-line tools do: a folder that is not there yet is made, with its parents. One
    // that cannot be made is reported by the tool for each file.
    const QString folder = absolutePath(parsed.options.value(u"--outdir"_qs));
    QDir().mkpath(folder);
    return folder;
}

QString outputFolder(const Parsed &parsed, const QString &firstFile)
{
    return chosenOutputFolder(parsed).value_or(QFileInfo(firstFile).absolutePath());
}

void out(const QString &line)
{
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void err(const QString &line)
{
    std::fputs((line + u'\n').toUtf8().constData(), stderr);
}

int usage(const QString &message)
{
    const QByteArray text =
        (u"tekstoria-cli: " + message + u"\nUżyj „tekstoria-cli --help”, aby zobaczyć dostępne polecenia.\n")
            .toUtf8();
    std::fputs(text.constData(), stderr);
    return usageError;
}

Progress::Progress() : m_terminal(isatty(STDERR_FILENO) == 1) {}

namespace {

volatile std::sig_atomic_t caughtSignal = 0;

void onSignal(int signal)
{
    caughtSignal = signal;
    ProcessGroups::endAll();
}

} // namespace

void handleInterruptions()
{
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM})
        sigaction(signal, &action, nullptr);
}

int interruption()
{
    return caughtSignal;
}

void exitIfInterrupted()
{
    if (caughtSignal == 0)
        return;
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(128 + caughtSignal);
}

void Progress::file(int done, int total, const QString &name)
{
    exitIfInterrupted();
    if (!m_terminal)
        return;
    m_prefix = QStringLiteral("[%1/%2] %3").arg(done).arg(total).arg(name);
    const QByteArray text = "\r\033[K" + m_prefix.toUtf8();
    std::fputs(text.constData(), stderr);
    std::fflush(stderr);
}

void Progress::page(int done, int total)
{
    if (!m_terminal)
        return;
    const QString line = m_prefix + QStringLiteral(" — strona %1/%2").arg(done).arg(total);
    const QByteArray text = "\r\033[K" + line.toUtf8();
    std::fputs(text.constData(), stderr);
    std::fflush(stderr);
}

void Progress::finish()
{
    if (!m_terminal)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

} // namespace Cli
