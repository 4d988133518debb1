/*
 * Converts the listed files in one batch on a worker thread and detects the page orientation of
 * the first file in the background. The output-folder choice and the orientation are restored at
 * construction and written back whenever they change. A round counter keeps only the newest
 * orientation detection. LibreOffice is looked for once at construction and again through
 * refreshLibreOffice().
 */
#include "convertviewmodel.h"

#include "batchsummary.h"
#include "orientation.h"
#include "plural.h"
#include "settings.h"

ConvertViewModel::ConvertViewModel(QObject *parent, ConvertService::Office office)
    : ConvertViewModel(
          [office](const QStringList &files, const std::optional<QString> &outdir,
                   PageOrientation orientation, const ConvertService::Progress &progress) {
              // The default conversion uses the service's default time limit and the given office
              // installation.
              return ConvertService::convertBatch(files, outdir, orientation, progress,
                                                  ConvertService::defaultTimeLimit, office);
          },
          parent, office)
{}

ConvertViewModel::ConvertViewModel(ConvertFunction convert, QObject *parent, ConvertService::Office office)
    : BatchViewModel(ConvertService::supportedExtensions(), parent), m_convert(std::move(convert)),
      m_office(std::move(office))
{
    const Settings settings;
    // The base setters are called directly so that restoring the settings does not write them
    // back.
    BatchViewModel::setUseCustomOutputDir(settings.convertUseCustomOutputDir());
    if (const std::optional<QString> folder = settings.convertOutputDir())
        BatchViewModel::setOutputDir(QUrl::fromLocalFile(*folder));
    m_orientation = storedOrientation();
    // The result is cached until refreshLibreOffice() looks again.
    m_isLibreOfficeInstalled = ConvertService::isSofficeAvailable(m_office);
}

void ConvertViewModel::setUseCustomOutputDir(bool use)
{
    if (use == useCustomOutputDir())
        return;
    Settings().setConvertUseCustomOutputDir(use);
    BatchViewModel::setUseCustomOutputDir(use);
}

void ConvertViewModel::setOutputDir(const QUrl &folder)
{
    if (folder == outputDir())
        return;
    // An empty folder URL is stored as no folder rather than as an empty path.
    Settings().setConvertOutputDir(folder.isEmpty() ? std::nullopt : std::optional(folder.toLocalFile()));
    BatchViewModel::setOutputDir(folder);
}

void ConvertViewModel::setOrientation(Orientation orientation)
{
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    storeOrientation(orientation);
    emit optionsChanged();
}

void ConvertViewModel::setOrientationIndex(int index)
{
    // Indexes outside 0 to 2 are ignored.
    if (index >= 0 && index <= 2)
        setOrientation(Orientation(index));
}

QStringList ConvertViewModel::orientationNames()
{
    return {orientationRawValue(Orientation::automatic), orientationRawValue(Orientation::portrait),
            orientationRawValue(Orientation::landscape)};
}

QString ConvertViewModel::detectedOrientationText() const
{
    if (!m_detectedOrientation)
        return {};
    // Any detected value other than landscape shows the portrait text.
    return m_detectedOrientation == Orientation::landscape ? u"Wykryto: poziomo"_qs : u"Wykryto: pionowo"_qs;
}

void ConvertViewModel::filesDidChange()
{
    // Only a change of the first file reruns the detection; removing a later file does not, while
    // emptying the list does, since value(0) then yields an empty URL.
    if (files().value(0) == m_firstFile)
        return;
    m_firstFile = files().value(0);
    updateDetectedOrientation();
}

void ConvertViewModel::updateDetectedOrientation()
{
    // The counter advances even for an empty list, so a detection still running is dropped when it
    // finishes.
    const int round = ++m_detectionRound;
    if (files().isEmpty()) {
        if (m_detectedOrientation) {
            m_detectedOrientation.reset();
            emit detectedOrientationChanged();
        }
        return;
    }
    const QString path = files().first().toLocalFile();
    // The detection reports no progress, so it never moves the run's progress counters.
    const auto detect = [path](const Progress &) { return ConvertService::detectOrientation(path); };
    runInBackground<Orientation>(detect, [this, round](Orientation detected) {
        // A later request (a new first file) wins over one that finishes late.
        if (round != m_detectionRound || m_detectedOrientation == detected)
            return;
        m_detectedOrientation = detected;
        emit detectedOrientationChanged();
    });
}

void ConvertViewModel::convert()
{
    if (!canProcess())
        return;
    beginRun(int(files().size()));
    runInBackground<QList<ConvertService::Result>>(
        [convert = m_convert, paths = filePaths(), outdir = chosenOrDefaultOutputDir(),
         orientation = m_orientation](const Progress &progress) {
            return convert(
                paths, outdir, orientation,
                [progress](int done, int total, const ConvertService::Result &) { progress(done, total); });
        },
        [this, paths = filePaths()](const QList<ConvertService::Result> &results) {
            const BatchSummary summary = summarizeBatch(results, paths);
            const QString headline =
                summary.allSucceeded
                    ? u"Skonwertowano " + Plural::files(results.size())
                    : failedBatchHeadline(u"Skonwertowano"_qs, summary.outputs.size(), results.size(),
                                          summary.firstError, u"Konwersja nie powiodła się"_qs);
            // The headline comes first, followed by each notice on its own line; any file that did
            // not succeed makes the result an error.
            endRun((QStringList{headline} + summary.notices).join(u'\n'), !summary.allSucceeded,
                   summary.outputs, summary.failures);
        });
}

void ConvertViewModel::refreshLibreOffice()
{
    const bool installed = ConvertService::isSofficeAvailable(m_office);
    if (installed == m_isLibreOfficeInstalled)
        return;
    m_isLibreOfficeInstalled = installed;
    emit isLibreOfficeInstalledChanged();
}
