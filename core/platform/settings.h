#pragma once

#include <QDateTime>
#include <QSettings>
#include <QString>

#include <optional>

// The preferences kept between launches, each key known here once (organisation and application
// "Tekstoria"). Reads give the documented default for a key that is absent or unreadable; writes
// take effect at once. Secrets are never kept here (see KeychainHelper). One object per thread;
// objects are cheap to make where they are needed.
class Settings
{
public:
    // Default output folder of every tool; empty: beside the input.
    QString defaultOutputDir() const;
    void setDefaultOutputDir(const QString &path);

    // Default page orientation of the convert tool, as its stored text ("Automatycznie",
    // "Pionowo", "Poziomo"); empty when none was chosen.
    QString convertOrientation() const;
    void setConvertOrientation(const QString &rawValue);

    // The convert tool's own output folder, kept between launches.
    bool convertUseCustomOutputDir() const;
    void setConvertUseCustomOutputDir(bool use);
    std::optional<QString> convertOutputDir() const;
    void setConvertOutputDir(const std::optional<QString> &path);

    // Default of the OCR tool's "keep the formatting" option.
    bool ocrPreserveFormatting() const;
    void setOcrPreserveFormatting(bool preserve);
    // The OCR screen's last choice of a PDF with a text layer over a Word document.
    bool ocrSearchablePdf() const;
    void setOcrSearchablePdf(bool pdf);

    // A user-chosen soffice; nothing (never stored) or empty means automatic discovery.
    std::optional<QString> customSofficePath() const;
    void setCustomSofficePath(const std::optional<QString> &path);

    // The cloud analysis' endpoint as entered (normalised by the caller); empty when none.
    QString azureEndpoint() const;
    void setAzureEndpoint(const QString &endpoint);

    // When the update feed was last read; invalid when never.
    QDateTime lastUpdateCheck() const;
    void setLastUpdateCheck(const QDateTime &when);

    // Forgets every preference the settings window manages, so that readers see their
    // defaults again (the update check's date stays).
    void resetAll();

private:
    QSettings m_store;
};
