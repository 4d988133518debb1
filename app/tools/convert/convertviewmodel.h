#pragma once

#include "batchviewmodel.h"
#include "convertservice.h"

#include <optional>

// State of the convert screen. Its options are kept between launches. Conversions and the
// orientation detection run on worker threads.
class ConvertViewModel : public BatchViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by ToolFactory")
    Q_PROPERTY(int orientation READ orientationIndex WRITE setOrientationIndex NOTIFY optionsChanged)
    Q_PROPERTY(QStringList orientationNames READ orientationNames CONSTANT)
    // "Wykryto: poziomo" / "Wykryto: pionowo", empty while nothing is detected.
    Q_PROPERTY(QString detectedOrientationText READ detectedOrientationText NOTIFY detectedOrientationChanged)
    Q_PROPERTY(bool isLibreOfficeInstalled READ isLibreOfficeInstalled NOTIFY isLibreOfficeInstalledChanged)
    Q_PROPERTY(QUrl libreOfficeDownloadURL READ libreOfficeDownloadURL CONSTANT)

public:
    using Orientation = PageOrientation;
    // The batch conversion (ConvertService::convertBatch); blocking, called on a worker thread.
    using ConvertFunction = std::function<QList<ConvertService::Result>(
        const QStringList &files, const std::optional<QString> &outdir, PageOrientation orientation,
        const ConvertService::Progress &progress)>;

    // With ConvertService's conversion, through `office` (the system's LibreOffice by default).
    explicit ConvertViewModel(QObject *parent = nullptr, ConvertService::Office office = {});
    ConvertViewModel(ConvertFunction convert, QObject *parent, ConvertService::Office office = {});

    void setUseCustomOutputDir(bool use) override;
    void setOutputDir(const QUrl &folder) override;
    Orientation orientation() const { return m_orientation; }
    void setOrientation(Orientation orientation);
    int orientationIndex() const { return int(m_orientation); }
    void setOrientationIndex(int index);
    static QStringList orientationNames();
    std::optional<Orientation> detectedOrientation() const { return m_detectedOrientation; }
    QString detectedOrientationText() const;
    bool isLibreOfficeInstalled() const { return m_isLibreOfficeInstalled; }
    static QUrl libreOfficeDownloadURL() { return ConvertService::libreOfficeDownloadURL(); }

    Q_INVOKABLE void updateDetectedOrientation();
    Q_INVOKABLE void convert();
    // Looks for LibreOffice again (when the screen is shown).
    Q_INVOKABLE void refreshLibreOffice();

signals:
    void optionsChanged();
    void detectedOrientationChanged();
    void isLibreOfficeInstalledChanged();

protected:
    void filesDidChange() override;

private:
    ConvertFunction m_convert;
    ConvertService::Office m_office;
    QUrl m_firstFile;
    Orientation m_orientation = Orientation::automatic;
    std::optional<Orientation> m_detectedOrientation;
    int m_detectionRound = 0;
    bool m_isLibreOfficeInstalled = false;
};
