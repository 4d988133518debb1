#include "processrunner.h"

#include <QProcess>
#include <QThread>

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace {

// Lock-free slots, so that a signal handler can read them.
std::atomic<pid_t> runningGroups[32];
std::atomic<bool> ending{false};

} // namespace

namespace ProcessGroups {

void endAll()
{
    ending = true;
    for (std::atomic<pid_t> &slot : runningGroups) {
        const pid_t group = slot.load();
        if (group > 0)
            ::kill(-group, SIGTERM);
    }
}

bool isEnding()
{
    return ending;
}

void add(pid_t group)
{
    for (std::atomic<pid_t> &slot : runningGroups) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, group))
            break;
    }
    // endAll() may have looked at the slots just before this one was filled.
    if (ending)
        ::kill(-group, SIGTERM);
}

void remove(pid_t group)
{
    for (std::atomic<pid_t> &slot : runningGroups) {
        pid_t expected = group;
        if (slot.compare_exchange_strong(expected, 0))
            return;
    }
}

} // namespace ProcessGroups

ProcessResult runProcess(const ProcessRun &run, std::chrono::milliseconds deadline)
{
    ProcessResult result;
    // The program is being ended: nothing new is started.
    if (ProcessGroups::isEnding()) {
        result.errorText = u"przerwano"_qs;
        return result;
    }
    QProcess process;
    process.setProgram(run.program);
    process.setArguments(run.arguments);
    if (!run.workingDirectory.isEmpty())
        process.setWorkingDirectory(run.workingDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    if (!run.captureStandardError)
        process.setStandardErrorFile(QProcess::nullDevice());
    // A group of its own, so that the deadline can end everything the program started.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });

    process.start();
    if (!process.waitForStarted(-1)) {
        result.errorText = process.errorString();
        return result;
    }
    result.started = true;
    const qint64 group = process.processId();
    ProcessGroups::add(pid_t(group));
    const int limit = int(std::clamp<qint64>(deadline.count(), 1, std::numeric_limits<int>::max()));
    if (!process.waitForFinished(limit)) {
        result.timedOut = true;
        ::kill(pid_t(-group), SIGTERM);
        if (!process.waitForFinished(3000)) {
            ::kill(pid_t(-group), SIGKILL);
            process.waitForFinished(-1);
        }
    }
    // Children left behind by a program that ended on time are ended too.
    ::kill(pid_t(-group), SIGKILL);
    ProcessGroups::remove(pid_t(group));
    result.crashed = !result.timedOut && process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    if (run.captureStandardError)
        result.standardError = process.readAllStandardError();
    return result;
}
