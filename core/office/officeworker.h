#pragma once

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// LibreOffice kept running between conversions, so that a batch pays for its start once. Each
// worker is our `tekstoria-office-worker` program with a headless LibreOffice it started, both in
// a process group of their own, with a profile slot of their own (see LibreOffice::ProfileSlot);
// it converts one document at a time. A worker is kept idle for a while after a conversion, for
// the next document or batch, and then ended; one per caller converting at the same moment.
// Blocking; any thread.
namespace OfficeWorker {

struct Job
{
    QString soffice;
    QString source;
    // LibreOffice's internal filter name and its options; empty when LibreOffice should detect.
    QString inputFilter;
    QString filterOptions;
    // The export filter; empty for the PDF export of the document's kind.
    QString exportFilter;
    QString target;
    std::chrono::seconds timeLimit;
    // How long the worker then waits for the next conversion before it ends (at most 60 s).
    std::chrono::milliseconds idleTime = std::chrono::seconds(60);
};

enum class Outcome {
    converted,
    // LibreOffice could not read or write the document.
    failed,
    // The time limit passed; the worker was ended with its process group.
    timedOut,
    // LibreOffice ended during the conversion, also when tried again on a new worker.
    crashed,
    // No worker could be had (none built, disabled, not coming up): convert some other way.
    unavailable,
};

struct Result
{
    Outcome outcome = Outcome::unavailable;
    // As a parent sees it: the exit code, or the number of the signal that ended LibreOffice.
    int exitCode = 0;
};

Result convert(const Job &job);

// Ends every idle worker now, and every busy one when its conversion returns. Waits for them.
void endAll();

// The process ids (= process groups) of the workers running now, idle or busy, oldest first.
QList<qint64> processIds();

} // namespace OfficeWorker
