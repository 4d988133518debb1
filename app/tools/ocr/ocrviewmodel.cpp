/*
 * Runs OCR for the screen. The constructor wraps the OCRService and AzureDocumentService batch
 * calls into Engines that return Outcome lists, and reads the stored options. recognize picks the
 * engine from the options and creates a shared cancel flag that the destructor can set. It then
 * runs the engine on a worker thread, while file and page progress come back to the main thread.
 * processResults turns the outcomes into the closing banner through summarizeBatch.
 */
#include "ocrviewmodel.h"

#include "batchsummary.h"
#include "ocrservice.h"
#include "plural.h"
#include "settings.h"

namespace {

// Turns either service's result list into Outcome entries, one per result and in the same order. A
// requires expression checks at compile time whether the result type has notes; a type without it
// leaves notes empty.
template<typename Result> QList<OCRViewModel::Outcome> outcomes(const QList<Result> &results)
{
    QList<OCRViewModel::Outcome> list;
    for (const Result &result : results) {
        list.append({result.success, result.output, result.error});
        if constexpr (requires { result.notes; })
            list.last().notes = result.notes;
    }
    return list;
}

// Adapts the real services to the Engines signatures. Each adapter drops the per-file result that
// the service hands to its progress callback and forwards only the done and total counts.
OCRViewModel::Engines realEngines()
{
    OCRViewModel::Engines engines;
    engines.local = [](const QStringList &files, const std::optional<QString> &outdir,
                       const OCRViewModel::Progress &progress, OCRService::Output output,
                       const OCRViewModel::Progress &pageProgress, Signatures::SignedInput signedInput) {
        return outcomes(OCRService::recognizeBatch(
            files, outdir, [&](int done, int total, const OCRService::Result &) { progress(done, total); },
            output, pageProgress, signedInput));
    };
    // The cloud adapter takes no page progress, output kind or signature handling, only the cancel
    // flag.
    engines.cloud = [](const QStringList &files, const std::optional<QString> &outdir,
                       const OCRViewModel::Progress &progress, const AzureDocumentService::Cancel *cancel) {
        return outcomes(AzureDocumentService::analyzeBatch(
            files, outdir,
            [&](int done, int total, const AzureDocumentService::Result &) { progress(done, total); },
            cancel));
    };
    return engines;
}

} // namespace

OCRViewModel::OCRViewModel(QObject *parent) : OCRViewModel(realEngines(), parent) {}

OCRViewModel::OCRViewModel(Engines engines, QObject *parent)
    : BatchViewModel(OCRService::supportedExtensions(), parent), m_engines(std::move(engines))
{
    // Both options start from the stored settings.
    const Settings settings;
    m_preserveFormatting = settings.ocrPreserveFormatting();
    m_searchablePdf = settings.ocrSearchablePdf();
    watchSignatures(Signatures::Change::textLayer, [this] { recognize(); });
}

// The worker holds its own copy of the shared_ptr to this flag, so setting it here still reaches a
// run that is under way.
OCRViewModel::~OCRViewModel()
{
    // A closed screen does not keep the cloud busy.
    if (m_cancel)
        m_cancel->store(true);
}

void OCRViewModel::setPreserveFormatting(bool preserve)
{
    if (preserve == m_preserveFormatting)
        return;
    m_preserveFormatting = preserve;
    emit optionsChanged();
}

// Unlike setPreserveFormatting, this setter writes the choice to Settings at once, so the next
// screen starts with it.
void OCRViewModel::setSearchablePdf(bool pdf)
{
    if (pdf == m_searchablePdf)
        return;
    m_searchablePdf = pdf;
    Settings().setOcrSearchablePdf(pdf);
    emit optionsChanged();
}

// Emits only on a real change. (0, 0) is the idle state.
void OCRViewModel::setPageProgress(int done, int total)
{
    if (done == m_pageDone && total == m_pageTotal)
        return;
    m_pageDone = done;
    m_pageTotal = total;
    emit pageProgressChanged();
}

// canProcess and the signature question both come before beginRun, so a run that is waiting for an
// answer never marks the screen busy.
void OCRViewModel::recognize()
{
    if (!canProcess())
        return;
    // Only the searchable PDF rewrites a PDF; the Word document reads it.
    if (m_searchablePdf && askAboutSignatures())
        return;
    beginRun(int(files().size()));
    // The layer of words is laid by the engine here: the cloud writes Word documents only.
    const bool cloud = !m_searchablePdf && m_preserveFormatting && AzureDocumentService::isConfigured();
    const OCRService::Output output =
        m_searchablePdf ? OCRService::Output::searchablePdf : OCRService::Output::word;
    m_lastRunUsedCloud = cloud;
    // Each run gets a fresh flag. The previous run keeps its own shared copy, so replacing it here
    // does not cancel that run.
    m_cancel = std::make_shared<AzureDocumentService::Cancel>(false);
    setPageProgress(0, 0);
    // Pages are reported from the workers; like the files' progress, they reach this thread in
    // order, and not at all once the screen is gone.
    const Progress pages = reportedOnMainThread([this](int done, int total) {
        // A report can still be queued when the run ends. Once isProcessing is false it is
        // ignored, so the (0, 0) reset stays.
        if (isProcessing())
            setPageProgress(done, total);
    });
    // Engines, paths, output folder and options are captured by value for the worker.
    runInBackground<QList<Outcome>>(
        [engines = m_engines, paths = filePaths(), outdir = chosenOrDefaultOutputDir(), cloud, output,
         cancel = m_cancel, pages, signedInput = signedInput()](const Progress &progress) {
            return cloud ? engines.cloud(paths, outdir, progress, cancel.get())
                         : engines.local(paths, outdir, progress, output, pages, signedInput);
        },
        [this, paths = filePaths()](const QList<Outcome> &outcomes) {
            setPageProgress(0, 0);
            processResults(outcomes, paths);
        });
}

// On full success the headline is followed by the summary's notices, one per line. Otherwise
// failedBatchHeadline builds the text from the counts and the first error, and the failure lines
// are passed on with the outputs that were written.
void OCRViewModel::processResults(const QList<Outcome> &outcomes, const QStringList &inputs)
{
    const BatchSummary summary = summarizeBatch(outcomes, inputs);
    if (summary.allSucceeded)
        endRun((QStringList{u"Rozpoznano " + Plural::files(outcomes.size())} + summary.notices).join(u'\n'),
               false, summary.outputs);
    else
        endRun(failedBatchHeadline(u"Rozpoznano"_qs, summary.outputs.size(), outcomes.size(),
                                   summary.firstError, u"Rozpoznawanie nie powiodło się"_qs),
               true, summary.outputs, summary.failures);
}

// Only re-emits the signal. cloudConfigured calls AzureDocumentService::isConfigured on every
// read, so QML gets the new state when it reads again.
void OCRViewModel::refreshCloud()
{
    emit cloudConfiguredChanged();
}
