#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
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
    };

    enum class PageOrientation { automatic, portrait, landscape };
    // "Automatycznie", "Pionowo", "Poziomo": stored and shown as they are.
    static QString rawValue(PageOrientation orientation);
    static std::optional<PageOrientation> orientationFromRawValue(const QString &raw);

    struct Preparation
    {
        QString filePath;
        QString workDir;
    };

    static const QStringList &supportedExtensions();
    static const QStringList &nativeExtensions();
    static const QStringList &spreadsheetExtensions();
    // Where LibreOffice is looked for, in order (the newest /opt/libreoffice* included).
    static QStringList sofficePaths();
    // Tests replace the fixed places; nothing restores the real ones.
    static void setSofficePathsOverride(std::optional<QStringList> paths);
    static std::optional<QString> customSofficePath();
    static void setCustomSofficePath(const std::optional<QString> &path);
    static QUrl libreOfficeDownloadURL();

    static std::optional<QString> findSoffice();
    // The first of sofficePaths that is a program (what findSoffice uses without a custom path).
    static std::optional<QString> detectedSoffice();
    static bool isExecutableFile(const QString &path);
    static bool isSofficeAvailable() { return findSoffice().has_value(); }

    static constexpr std::chrono::seconds defaultTimeLimit{120};

    static Result convert(const QString &file, const std::optional<QString> &outdir,
                          PageOrientation orientation, std::chrono::seconds timeLimit = defaultTimeLimit);
    using Progress = std::function<void(int done, int total, const Result &result)>;
    static QList<Result> convertBatch(const QStringList &files, const std::optional<QString> &outdir,
                                      PageOrientation orientation, const Progress &progress = {},
                                      std::chrono::seconds timeLimit = defaultTimeLimit);

    // The built-in renderer: A4 pages with 50-point margins; the output name is made free.
    static Result convertNative(const QString &file, const QString &targetDir);

    // Runs soffice headless with a private, reused profile (one slot per concurrent run, locked
    // across processes) in its own process group, its output going to a private folder first.
    // `arguments` are those between "--headless" and the source; the file `producedName` that
    // LibreOffice writes is moved to `targetPath` (replacing a file there). Messages for a missing
    // output and a failed move are the caller's; the others are convert's.
    struct SofficeRun
    {
        QString soffice;
        QStringList arguments;
        QString source;
        QString producedName;
        QString targetPath;
        std::chrono::seconds timeLimit = defaultTimeLimit;
        QString missingOutputMessage;
        QString moveFailedMessage; // followed by the target's path
    };
    static Result runSoffice(const QString &input, const SofficeRun &run);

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
