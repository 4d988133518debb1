#pragma once

#include "batchviewmodel.h"
#include "libreoffice.h"
#include "pdftowordservice.h"

#include <functional>

// The PDF-to-Word screen: LibreOffice's PDF import when LibreOffice is there, else the text of
// every page as one paragraph per line. Files are converted one after another on a worker thread.
class PdfToWordViewModel : public BatchViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by ToolFactory")
    Q_PROPERTY(bool isLibreOfficeInstalled READ isLibreOfficeInstalled NOTIFY isLibreOfficeInstalledChanged)
    Q_PROPERTY(QUrl libreOfficeDownloadURL READ libreOfficeDownloadURL CONSTANT)

public:
    using Outcome = PdfToWordService::Outcome;
    static constexpr QStringView pageBreakMarker = PdfToWordService::pageBreakMarker;
    // One file into `outDir`: with LibreOffice when `soffice` is given, else by text extraction.
    // Blocking, on a worker thread.
    using ConvertFunction = std::function<Outcome(const QString &file, const QString &outDir,
                                                  const std::optional<QString> &soffice)>;

    // With PdfToWordService's two methods; LibreOffice is looked for as `office` says.
    explicit PdfToWordViewModel(QObject *parent = nullptr, LibreOffice::Installation office = {});
    PdfToWordViewModel(ConvertFunction convert, QObject *parent, LibreOffice::Installation office = {});

    bool isLibreOfficeInstalled() const { return m_isLibreOfficeInstalled; }
    static QUrl libreOfficeDownloadURL();
    using BatchViewModel::resolveOutputDir;

    Q_INVOKABLE void convert();
    Q_INVOKABLE void refreshLibreOffice();

    // The two methods and the document they write (see PdfToWordService).
    static Outcome convertWithLibreOffice(const QString &soffice, const QString &file, const QString &outDir)
    {
        return PdfToWordService::convertWithLibreOffice(soffice, file, outDir);
    }
    static Outcome convertNative(const QString &file, const QString &outDir)
    {
        return PdfToWordService::convertNative(file, outDir);
    }
    static QString buildDocumentXML(const QStringList &paragraphs)
    {
        return PdfToWordService::buildDocumentXML(paragraphs);
    }
    static std::optional<QString> writeDocx(const QStringList &paragraphs, const QString &outputPath)
    {
        return PdfToWordService::writeDocx(paragraphs, outputPath);
    }

signals:
    void isLibreOfficeInstalledChanged();

private:
    ConvertFunction m_convert;
    LibreOffice::Installation m_office;
    bool m_isLibreOfficeInstalled = false;
};
