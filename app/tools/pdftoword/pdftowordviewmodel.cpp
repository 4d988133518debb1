/*
 * Runs PDF-to-Word conversion for the screen. The default ConvertFunction uses LibreOffice when a
 * soffice path is given and native text extraction otherwise. convert looks up LibreOffice once
 * per run and converts the files one after another on a worker thread. It gathers outputs and
 * failure lines into a Summary, which the completion handler turns into the banner.
 * refreshLibreOffice checks the installation again.
 */
#include "pdftowordviewmodel.h"

#include "batchsummary.h"
#include "convertservice.h"
#include "plural.h"

PdfToWordViewModel::PdfToWordViewModel(QObject *parent, LibreOffice::Installation office)
    : PdfToWordViewModel(
          [](const QString &file, const QString &outDir, const std::optional<QString> &soffice) {
              return soffice ? PdfToWordService::convertWithLibreOffice(*soffice, file, outDir)
                             : PdfToWordService::convertNative(file, outDir);
          },
          parent, std::move(office))
{}

// The installed flag is worked out once here; after that it changes only through
// refreshLibreOffice.
PdfToWordViewModel::PdfToWordViewModel(ConvertFunction convert, QObject *parent,
                                       LibreOffice::Installation office)
    : BatchViewModel({u"pdf"_qs}, parent), m_convert(std::move(convert)), m_office(std::move(office)),
      m_isLibreOfficeInstalled(m_office.findSoffice().has_value())
{}

QUrl PdfToWordViewModel::libreOfficeDownloadURL()
{
    return ConvertService::libreOfficeDownloadURL();
}

void PdfToWordViewModel::convert()
{
    if (!canProcess())
        return;
    beginRun(int(files().size()));
    // Summary is passed by value from the worker to the main thread. latestError holds the error
    // of the last file that failed.
    struct Summary
    {
        QList<QUrl> outputs;
        int successes = 0;
        std::optional<QString> latestError;
        QStringList failures;
    };
    // LibreOffice is looked for once per run; there is no fallback from one method to the other.
    runInBackground<Summary>(
        [convert = m_convert, paths = filePaths(), folder = resolveOutputDir(),
         soffice = m_office.findSoffice()](const Progress &progress) {
            Summary summary;
            int done = 0;
            // Example: with three files where the second fails, successes is 2, there is one
            // output URL per success and one failure line for the second path. Progress goes 1/3,
            // 2/3, 3/3.
            for (const QString &path : paths) {
                const Outcome outcome = convert(path, folder, soffice);
                // A success without a URL is counted as a failure, with whatever error the outcome
                // carried.
                if (outcome.success && outcome.url) {
                    summary.outputs.append(*outcome.url);
                    ++summary.successes;
                } else {
                    summary.latestError = outcome.error;
                    summary.failures.append(failureLine(path, outcome.error));
                }
                progress(++done, int(paths.size()));
            }
            return summary;
        },
        [this, total = int(files().size())](const Summary &summary) {
            // Only a full success gives the plain headline. Any failure, including every file
            // failing, goes through failedBatchHeadline together with the outputs that were
            // written.
            if (summary.successes == total)
                endRun(u"Przekonwertowano " + Plural::files(total) + u" na Word", false, summary.outputs);
            else
                endRun(failedBatchHeadline(u"Przekonwertowano"_qs, summary.successes, total,
                                           summary.latestError, u"Konwersja nie powiodła się"_qs,
                                           u" na Word"_qs),
                       true, summary.outputs, summary.failures);
        });
}

// Looks for soffice again and emits only when the answer differs from the cached one.
void PdfToWordViewModel::refreshLibreOffice()
{
    const bool installed = m_office.findSoffice().has_value();
    if (installed == m_isLibreOfficeInstalled)
        return;
    m_isLibreOfficeInstalled = installed;
    emit isLibreOfficeInstalledChanged();
}
