#pragma once

#include "libreoffice.h"
#include "orientation.h"
#include "tempfolder.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Office documents, web pages and plain text to PDF: through LibreOffice (`soffice`, one headless
// run per file) or, without it, through the built-in renderer for the formats it can read.
// Spreadsheets, and documents with a chosen orientation, are converted from a patched copy.
// Static and blocking; any thread; every outcome is a Result with a Polish message.
class ConvertService
{
public:
    struct Result
    {
        QString input;
        std::optional<QString> output;
        bool success = false;
        std::optional<QString> error;
        // What became of a file that stood at the output's name (see Claim::trashHolder).
        std::optional<QString> notice = std::nullopt;
    };

    using PageOrientation = ::PageOrientation;
    static QString rawValue(PageOrientation orientation) { return orientationRawValue(orientation); }
    static std::optional<PageOrientation> orientationFromRawValue(const QString &raw)
    {
        return ::orientationFromRawValue(raw);
    }

    // The prepared copy and its working folder, removed with the last copy of this.
    struct Preparation
    {
        QString filePath;
        std::shared_ptr<TempDirectory> work;
    };

    static const QStringList &supportedExtensions();
    static const QStringList &nativeExtensions();
    static const QStringList &spreadsheetExtensions();
    // LibreOffice's discovery (see LibreOffice), under the names the tools know.
    using Office = LibreOffice::Installation;
    static std::optional<QString> findSoffice(const Office &office = {}) { return office.findSoffice(); }
    static bool isSofficeAvailable(const Office &office = {}) { return findSoffice(office).has_value(); }
    // The stored "soffice.customPath".
    static std::optional<QString> customSofficePath();
    static void setCustomSofficePath(const std::optional<QString> &path);
    static QUrl libreOfficeDownloadURL() { return LibreOffice::downloadURL(); }

    static constexpr std::chrono::seconds defaultTimeLimit{120};

    static Result convert(const QString &file, const std::optional<QString> &outdir,
                          PageOrientation orientation, std::chrono::seconds timeLimit = defaultTimeLimit,
                          const Office &office = {});
    using Progress = std::function<void(int done, int total, const Result &result)>;
    static QList<Result> convertBatch(const QStringList &files, const std::optional<QString> &outdir,
                                      PageOrientation orientation, const Progress &progress = {},
                                      std::chrono::seconds timeLimit = defaultTimeLimit,
                                      const Office &office = {});

    // The built-in renderer: A4 pages with 50-point margins; the output name is made free.
    static Result convertNative(const QString &file, const QString &targetDir);

    // The input filter LibreOffice needs to read Polish text right ("txt" not in UTF-8, "csv"),
    // or nothing.
    static std::optional<QString> inputFilter(const QString &file);

    // Page orientation and page-setup patching of office packages.
    static PageOrientation detectOrientation(const QString &file);
    static std::optional<Preparation> prepareForConversion(const QString &file, PageOrientation orientation);

    static std::optional<QString> readZipEntry(const QString &file, const QString &entry);
    static std::optional<PageOrientation> parseXLSXOrientation(const QString &xml);
    static std::optional<PageOrientation> parseODSOrientation(const QString &xml);
    using Modifier = std::function<bool(const QString &contents, bool landscape)>;
    static std::optional<Preparation> modifyZipDocument(const QString &file, PageOrientation orientation,
                                                        const Modifier &modifier);
    static bool modifyXLSXSheets(const QString &contents, bool landscape);
    static QString ensureFitToPage(const QString &xml);
    static QString ensurePageSetup(const QString &xml, const QString &orient);
    static QString ensureMargins(const QString &xml);
    static void modifyXLSXFontSize(const QString &contents, int size);
    static bool modifyDOCXDocument(const QString &contents, bool landscape);
    static void swapDOCXPageDimensions(QString &xml, bool toLandscape);
    static bool modifyODSStyles(const QString &contents, bool landscape);
    // Page sizes of OpenDocument page layouts turned to the orientation (A4 where none is given).
    static void matchODFPageSizes(QString &xml, bool landscape);
};
