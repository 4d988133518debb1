#pragma once

#include <QString>
#include <QStringList>

// Text recognition of scans, photos and image-only PDFs into Word documents.
class OCRService
{
public:
    // The body of the main document: one paragraph per line of each page's text (empty lines as
    // empty paragraphs, nothing trimmed), a page break between pages. Pure.
    static QString buildDocumentXML(const QStringList &pages);
    // Writes the pages as a Word document (plain styles, standard head); true when written.
    static bool generateDOCX(const QStringList &pages, const QString &outputPath);
};
