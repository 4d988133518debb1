#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

// PDFs into Word documents: LibreOffice's PDF import, or the text of every page as one paragraph
// per line. Static and blocking; any thread. Outputs get free names in the given folder.
class PdfToWordService
{
public:
    // Stands for a page break in the list of extracted paragraphs.
    static constexpr QStringView pageBreakMarker = u"__PAGE_BREAK__";
    static constexpr std::chrono::seconds libreOfficeTimeLimit{600};

    struct Outcome
    {
        bool success = false;
        std::optional<QUrl> url;
        std::optional<QString> error;
    };

    static Outcome convertWithLibreOffice(const QString &soffice, const QString &file, const QString &outDir,
                                          std::chrono::seconds timeLimit = libreOfficeTimeLimit);
    static Outcome convertNative(const QString &file, const QString &outDir);
    // Each page's lines (trimmed of blanks and tabs), a marker between pages with text; nothing
    // when the document cannot be opened (`opened` false, `reason` why) or has no text at all.
    static std::optional<QStringList> extractParagraphs(const QString &file, bool *opened = nullptr,
                                                        QString *reason = nullptr);
    // One unindented paragraph per text (an empty text gives an empty run), a page break for
    // each marker. Pure.
    static QString buildDocumentXML(const QStringList &paragraphs);
    // Writes the paragraphs as a Word document (compact styles, extended head); true when written.
    static std::optional<QString> writeDocx(const QStringList &paragraphs, const QString &outputPath);
};
