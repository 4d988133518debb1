#include "cli.h"

#include <cstdio>
#include <unistd.h>

namespace Cli {

const QList<Command> &commands()
{
    static const QList<Command> list;
    return list;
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

void Progress::file(int done, int total, const QString &name)
{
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
