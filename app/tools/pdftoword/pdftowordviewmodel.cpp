#include "pdftowordviewmodel.h"

#include "docxwriter.h"

QString PdfToWordViewModel::buildDocumentXML(const QStringList &paragraphs)
{
    QString xml;
    for (const QString &paragraph : paragraphs) {
        if (paragraph == pageBreakMarker)
            xml += u"<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>\n";
        else
            xml += u"<w:p><w:r><w:t xml:space=\"preserve\">" + escapeXML(paragraph) + u"</w:t></w:r></w:p>\n";
    }
    return xml;
}

bool PdfToWordViewModel::writeDocx(const QStringList &paragraphs, const QString &outputPath)
{
    return DocxWriter::write(buildDocumentXML(paragraphs), DocxWriter::Styles::compact,
                             DocxWriter::Head::extended, outputPath);
}
