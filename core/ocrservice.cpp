#include "ocrservice.h"

#include "docxwriter.h"

QString OCRService::buildDocumentXML(const QStringList &pages)
{
    QString xml;
    for (qsizetype page = 0; page < pages.size(); ++page) {
        if (page > 0)
            xml += u"    <w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>\n";
        for (QStringView line : QStringView(pages[page]).split(u'\n')) {
            const QString text = escapeXML(line.toString());
            if (text.isEmpty())
                xml += u"    <w:p/>\n";
            else
                xml += u"    <w:p><w:r><w:t xml:space=\"preserve\">" + text + u"</w:t></w:r></w:p>\n";
        }
    }
    return xml;
}

bool OCRService::generateDOCX(const QStringList &pages, const QString &outputPath)
{
    return DocxWriter::write(buildDocumentXML(pages), DocxWriter::Styles::plain, DocxWriter::Head::standard,
                             outputPath);
}
