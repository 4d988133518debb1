#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <sys/types.h>

// Runs an outside program with an argument list (never a shell), its input and output on the
// null device unless standard error is captured, and waits for it. The program runs in a process
// group of its own; when the deadline passes the whole group is ended (a launcher such as
// soffice leaves its real process behind otherwise). The caller checks for the files the
// program should have written: "exited 0" alone proves nothing. Blocking; any thread.
struct ProcessRun
{
    QString program;
    QStringList arguments;
    QString workingDirectory;
    bool captureStandardError = false;
};

struct ProcessResult
{
    bool started = false;
    bool timedOut = false;
    bool crashed = false;
    int exitCode = -1;
    QByteArray standardError;
    QString errorText; // the system's description when the program could not be started
};

// `deadline` must be positive: every outside program we start is bounded.
ProcessResult runProcess(const ProcessRun &run, std::chrono::milliseconds deadline);

// The process groups runProcess (and the office worker) have running now. endAll() sends each
// SIGTERM and refuses every later start; it is async-signal-safe, for a SIGINT or SIGTERM handler
// that must not leave LibreOffice behind (the interrupted runs then return, and their callers
// remove their working folders).
namespace ProcessGroups {
void endAll();
bool isEnding();
// A group to end with the others; one that arrives after endAll() is ended at once.
void add(pid_t group);
void remove(pid_t group);
} // namespace ProcessGroups
