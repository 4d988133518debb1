#pragma once

#include <QString>
#include <QStringList>

// The PDF-to-Word tool.
class PdfToWordViewModel
{
public:
    // Stands for a page break in the list of extracted paragraphs.
    static constexpr QStringView pageBreakMarker = u"__PAGE_BREAK__";

    // One unindented paragraph per text (an empty text gives an empty run), a page break for
    // each marker. Pure.
    static QString buildDocumentXML(const QStringList &paragraphs);
    // Writes the paragraphs as a Word document (compact styles, extended head); true when written.
    static bool writeDocx(const QStringList &paragraphs, const QString &outputPath);
};
