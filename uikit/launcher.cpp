/*
 * Starts a helper program in the background and reports how it ended through a Finished callback.
 * The real starter can be swapped for tests. Each QProcess is created without a parent and deletes
 * itself after its outcome is reported.
 */
#include "launcher.h"

#include <QProcess>

#include <unistd.h>

namespace {

void startProcess(const QString &program, const QStringList &arguments, Launcher::Finished finished)
{
    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    // All three streams go to the null device, so the helper neither reads from nor writes to the
    // terminal.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // A session of its own: the viewer it starts outlives this program and its terminal.
    process->setChildProcessModifier([] { ::setsid(); });
    // Both signal handlers share one callback object, because only one of them runs for a given
    // process.
    auto report = std::make_shared<Launcher::Finished>(std::move(finished));
    QObject::connect(process, &QProcess::finished, process,
                     [process, report](int code, QProcess::ExitStatus status) {
                         if (*report)
                             (*report)(status == QProcess::NormalExit ? std::optional(code) : std::nullopt);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, report](QProcess::ProcessError error) {
                         // Only FailedToStart is handled here, because in that case Qt emits no
                         // finished signal. Other errors still end in finished.
                         if (error != QProcess::FailedToStart)
                             return;
                         if (*report)
                             (*report)(std::nullopt);
                         process->deleteLater();
                     });
    process->start();
}

Launcher::Starter &starter()
{
    // Holds the current starter. It begins as startProcess and setStarter changes it.
    static Launcher::Starter start = startProcess;
    return start;
}

} // namespace

namespace Launcher {

void start(const QString &program, const QStringList &arguments, Finished finished)
{
    starter()(program, arguments, std::move(finished));
}

void setStarter(Starter start)
{
    // Passing an empty Starter restores the real launcher.
    starter() = start ? std::move(start) : Starter(startProcess);
}

} // namespace Launcher
