#include "convertviewmodel.h"
#include "outputfolder.h"

#include "panelhelper.h"
#include "tools/batchsummary.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString useCustomOutputDirKey = u"convert.useCustomOutputDir"_qs;
const QString outputDirKey = u"convert.outputDir"_qs;
const QString orientationKey = u"convert.orientation"_qs;

} // namespace

ConvertViewModel::ConvertViewModel(QObject *parent) : QObject(parent)
{
    const QSettings settings;
    m_useCustomOutputDir = settings.value(useCustomOutputDirKey, false).toBool();
    if (settings.contains(outputDirKey))
        m_outputDir = QUrl::fromLocalFile(settings.value(outputDirKey).toString());
    m_orientation = ConvertService::orientationFromRawValue(settings.value(orientationKey).toString())
                        .value_or(Orientation::automatic);
    m_isLibreOfficeInstalled = ConvertService::isSofficeAvailable();
    connect(this, &ConvertViewModel::filesChanged, this, &ConvertViewModel::canProcessChanged);
    connect(this, &ConvertViewModel::isProcessingChanged, this, &ConvertViewModel::canProcessChanged);
}

void ConvertViewModel::setFiles(const QList<QUrl> &files)
{
    if (files == m_files)
        return;
    const bool firstChanged = files.value(0) != m_files.value(0);
    m_files = files;
    emit filesChanged();
    if (firstChanged)
        updateDetectedOrientation();
    // The user removed the last file: the old result goes with it.
    if (m_files.isEmpty() && !m_isProcessing && (m_resultMessage || !m_lastOutputURLs.isEmpty())) {
        m_lastOutputURLs.clear();
        setResult(std::nullopt, false);
    }
}

void ConvertViewModel::setUseCustomOutputDir(bool use)
{
    if (use == m_useCustomOutputDir)
        return;
    m_useCustomOutputDir = use;
    QSettings().setValue(useCustomOutputDirKey, use);
    emit optionsChanged();
}

void ConvertViewModel::setOutputDir(const QUrl &folder)
{
    if (folder == m_outputDir)
        return;
    m_outputDir = folder;
    if (folder.isEmpty())
        QSettings().remove(outputDirKey);
    else
        QSettings().setValue(outputDirKey, folder.toLocalFile());
    emit optionsChanged();
}

void ConvertViewModel::setOrientation(Orientation orientation)
{
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    QSettings().setValue(orientationKey, ConvertService::rawValue(orientation));
    emit optionsChanged();
}

void ConvertViewModel::setOrientationIndex(int index)
{
    if (index >= 0 && index <= 2)
        setOrientation(Orientation(index));
}

QStringList ConvertViewModel::orientationNames()
{
    return {ConvertService::rawValue(Orientation::automatic), ConvertService::rawValue(Orientation::portrait),
            ConvertService::rawValue(Orientation::landscape)};
}

QString ConvertViewModel::detectedOrientationText() const
{
    if (!m_detectedOrientation)
        return {};
    return m_detectedOrientation == Orientation::landscape ? u"Wykryto: poziomo"_qs : u"Wykryto: pionowo"_qs;
}

void ConvertViewModel::addFiles(const QList<QUrl> &urls)
{
    QList<QUrl> files = m_files;
    if (m_resultMessage) {
        files.clear();
        m_lastOutputURLs.clear();
        setResult(std::nullopt, false);
    }
    for (const QUrl &url : urls) {
        const QString extension = QFileInfo(url.toLocalFile()).suffix().toLower();
        if (ConvertService::supportedExtensions().contains(extension) && !files.contains(url))
            files.append(url);
    }
    setFiles(files);
}

void ConvertViewModel::updateDetectedOrientation()
{
    const int round = ++m_detectionRound;
    if (m_files.isEmpty()) {
        if (m_detectedOrientation) {
            m_detectedOrientation.reset();
            emit detectedOrientationChanged();
        }
        return;
    }
    QPointer<ConvertViewModel> self(this);
    const QString path = m_files.first().toLocalFile();
    (void)QtConcurrent::run([self, path, round] {
        const Orientation detected = ConvertService::detectOrientation(path);
        QMetaObject::invokeMethod(
            qApp,
            [self, detected, round] {
                // A later request (a new first file) wins over one that finishes late.
                if (!self || round != self->m_detectionRound || self->m_detectedOrientation == detected)
                    return;
                self->m_detectedOrientation = detected;
                emit self->detectedOrientationChanged();
            },
            Qt::QueuedConnection);
    });
}

void ConvertViewModel::convert()
{
    if (!canProcess())
        return;
    m_isProcessing = true;
    emit isProcessingChanged();
    setResult(std::nullopt, false);
    m_progressDone = 0;
    m_progressTotal = int(m_files.size());
    emit progressChanged();

    QStringList paths;
    for (const QUrl &url : std::as_const(m_files))
        paths.append(url.toLocalFile());
    const std::optional<QString> outdir = OutputFolder::chosenOrDefault(m_useCustomOutputDir, m_outputDir);

    QPointer<ConvertViewModel> self(this);
    (void)QtConcurrent::run([self, paths, outdir, orientation = m_orientation] {
        const QList<ConvertService::Result> results = ConvertService::convertBatch(
            paths, outdir, orientation, [self](int done, int total, const ConvertService::Result &) {
                QMetaObject::invokeMethod(
                    qApp,
                    [self, done, total] {
                        if (!self)
                            return;
                        self->m_progressDone = done;
                        self->m_progressTotal = total;
                        emit self->progressChanged();
                    },
                    Qt::QueuedConnection);
            });
        QMetaObject::invokeMethod(
            qApp,
            [self, results] {
                if (self)
                    self->finish(results);
            },
            Qt::QueuedConnection);
    });
}

void ConvertViewModel::finish(const QList<ConvertService::Result> &results)
{
    const BatchSummary summary = summarizeBatch(results);
    m_lastOutputURLs = summary.outputs;
    if (summary.allSucceeded)
        setResult(u"Skonwertowano " + QString::number(results.size()) + u" plik(ów)", false);
    else
        setResult(summary.firstError.value_or(u"Konwersja nie powiodła się"_qs), true);
    m_isProcessing = false;
    emit isProcessingChanged();
    emit finished();
}

void ConvertViewModel::chooseOutputDir()
{
    const QUrl folder = PanelHelper::chooseDirectory();
    if (!folder.isEmpty())
        setOutputDir(folder);
}

void ConvertViewModel::dismissResult()
{
    m_lastOutputURLs.clear();
    setResult(std::nullopt, false);
    setFiles({});
}

void ConvertViewModel::refreshLibreOffice()
{
    const bool installed = ConvertService::isSofficeAvailable();
    if (installed == m_isLibreOfficeInstalled)
        return;
    m_isLibreOfficeInstalled = installed;
    emit isLibreOfficeInstalledChanged();
}

void ConvertViewModel::setResult(std::optional<QString> message, bool isError)
{
    m_resultMessage = std::move(message);
    m_resultIsError = isError;
    emit resultChanged();
}
