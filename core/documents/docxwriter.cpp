/*
 * Builds a minimal DOCX package from a document body that is already XML markup. Fixed strings
 * supply the content types and the two relationship parts. The styles part is chosen by Styles and
 * the document wrapper by Head. write() zips all five parts in memory and hands the bytes to
 * AtomicFile::write. The part names in write() must match the PartName and Target strings in the
 * relationship and content-type XML. escapeXML prepares plain text for insertion into such a body.
 */
#include "docxwriter.h"

#include "atomicfile.h"
#include "zippackage.h"

#include <QFile>

namespace {

constexpr char declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

bool allowedInXml(char32_t c)
{
    // Control characters below 0x20 other than tab, line feed and carriage return are rejected, as
    // are U+FFFE and U+FFFF.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Sizes are in half-points, so 22 gives an 11 pt default. w:docDefaults is opened here and closed
// in stylesXml, after the optional paragraph defaults.
constexpr char runDefaults[] =
    "  <w:docDefaults>\n"
    "    <w:rPrDefault>\n"
    "      <w:rPr>\n"
    "        <w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\" w:cs=\"Calibri\"/>\n"
    "        <w:sz w:val=\"22\"/>\n"
    "        <w:szCs w:val=\"22\"/>\n"
    "        <w:lang w:val=\"pl-PL\"/>\n"
    "      </w:rPr>\n"
    "    </w:rPrDefault>\n";

// There is no space after paragraphs, and a line value of 240 with the auto rule gives single line
// spacing.
constexpr char compactParagraphDefaults[] =
    "    <w:pPrDefault>\n"
    "      <w:pPr>\n"
    "        <w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>\n"
    "      </w:pPr>\n"
    "    </w:pPrDefault>\n";

// Spacing is in twentieths of a point and size in half-points. headingStyle(1, 240, 120, 32) gives
// 12 pt before, 6 pt after and 16 pt bold text under style id Heading1.
QByteArray headingStyle(int level, int before, int after, int size)
{
    const QByteArray n = QByteArray::number(level);
    const QByteArray sz = QByteArray::number(size);
    return "  <w:style w:type=\"paragraph\" w:styleId=\"Heading" + n +
           "\">\n"
           "    <w:name w:val=\"heading " +
           n +
           "\"/>\n"
           "    <w:basedOn w:val=\"Normal\"/>\n"
           "    <w:next w:val=\"Normal\"/>\n"
           "    <w:pPr>\n"
           "      <w:spacing w:before=\"" +
           QByteArray::number(before) + "\" w:after=\"" + QByteArray::number(after) +
           "\"/>\n"
           "    </w:pPr>\n"
           "    <w:rPr>\n"
           "      <w:b/>\n"
           "      <w:sz w:val=\"" +
           sz +
           "\"/>\n"
           "      <w:szCs w:val=\"" +
           sz +
           "\"/>\n"
           "    </w:rPr>\n"
           "  </w:style>\n";
}

// Border widths are in eighths of a point, so 4 draws a half-point line on the four edges and both
// inside grid lines.
QByteArray borders(const QByteArray &indent)
{
    QByteArray xml;
    for (const char *side : {"top", "left", "bottom", "right", "insideH", "insideV"})
        xml += indent + "<w:" + side + " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>\n";
    return xml;
}

constexpr char standardHead[] =
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"\n"
    "            xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships\">\n"
    "  <w:body>\n";

// The trailing indent lines up the first line of the body; documentXml adds a newline after the
// body for this head only.
constexpr char extendedHead[] =
    "<w:document xmlns:wpc=\"http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas\"\n"
    "            xmlns:mo=\"http://schemas.microsoft.com/office/mac/office/2008/main\"\n"
    "            xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"\n"
    "            xmlns:mv=\"urn:schemas-microsoft-com:mac:vml\"\n"
    "            xmlns:o=\"urn:schemas-microsoft-com:office:office\"\n"
    "            xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"\n"
    "            xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"\n"
    "            xmlns:v=\"urn:schemas-microsoft-com:vml\"\n"
    "            xmlns:wp14=\"http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing\"\n"
    "            xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\"\n"
    "            xmlns:w10=\"urn:schemas-microsoft-com:office:word\"\n"
    "            xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"\n"
    "            xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\"\n"
    "            xmlns:wpg=\"http://schemas.microsoft.com/office/word/2010/wordprocessingGroup\"\n"
    "            xmlns:wpi=\"http://schemas.microsoft.com/office/word/2010/wordprocessingInk\"\n"
    "            xmlns:wne=\"http://schemas.microsoft.com/office/word/2006/wordml\"\n"
    "            xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"\n"
    "            mc:Ignorable=\"w14 wp14\">\n"
    "  <w:body>\n"
    "    ";

// Page size and margins are in twentieths of a point. 11906 by 16838 is about 595 by 842 pt, with
// 1417, about 71 pt, on each side.
constexpr char tail[] = "    <w:sectPr>\n"
                        "      <w:pgSz w:w=\"11906\" w:h=\"16838\"/>\n"
                        "      <w:pgMar w:top=\"1417\" w:right=\"1417\" w:bottom=\"1417\" w:left=\"1417\" "
                        "w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/>\n"
                        "    </w:sectPr>\n"
                        "  </w:body>\n"
                        "</w:document>";

} // namespace

QString escapeXML(const QString &text)
{
    QString out;
    // An extra eighth is reserved for entity expansion.
    out.reserve(text.size() + text.size() / 8);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        // A valid surrogate pair is copied as is, both halves together.
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            // Characters outside the BMP are all allowed.
            out += c;
            out += text[++i];
            continue;
        }
        if (c.isSurrogate() || !allowedInXml(c.unicode()))
            continue;
        switch (c.unicode()) {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        case u'\'':
            out += u"&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

namespace DocxWriter {

QByteArray contentTypesXml()
{
    return QByteArray(declaration) +
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
           "  <Default Extension=\"rels\" "
           "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n"
           "  <Default Extension=\"xml\" ContentType=\"application/xml\"/>\n"
           "  <Override PartName=\"/word/document.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/"
           ">\n"
           "  <Override PartName=\"/word/styles.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>\n"
           "</Types>";
}

QByteArray packageRelationshipsXml()
{
    return QByteArray(declaration) +
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
           "  <Relationship Id=\"rId1\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
           "Target=\"word/document.xml\"/>\n"
           "</Relationships>";
}

QByteArray documentRelationshipsXml()
{
    return QByteArray(declaration) +
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
           "  <Relationship Id=\"rId1\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
           "Target=\"styles.xml\"/>\n"
           "</Relationships>";
}

QByteArray stylesXml(Styles styles)
{
    QByteArray xml = QByteArray(declaration) +
                     "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">\n" +
                     runDefaults;
    // Only compact adds paragraph defaults and only headings adds named styles; any other value
    // gets the run defaults alone.
    if (styles == Styles::compact)
        xml += compactParagraphDefaults;
    xml += "  </w:docDefaults>\n";
    if (styles == Styles::headings) {
        xml += headingStyle(1, 240, 120, 32);
        xml += headingStyle(2, 200, 100, 28);
        xml += headingStyle(3, 160, 80, 24);
        xml += "  <w:style w:type=\"paragraph\" w:styleId=\"Normal\">\n"
               "    <w:name w:val=\"Normal\"/>\n"
               "    <w:pPr>\n"
               "      <w:spacing w:after=\"40\" w:line=\"264\" w:lineRule=\"auto\"/>\n"
               "    </w:pPr>\n"
               "  </w:style>\n"
               "  <w:style w:type=\"table\" w:styleId=\"TableGrid\">\n"
               "    <w:name w:val=\"Table Grid\"/>\n"
               "    <w:tblPr>\n"
               "      <w:tblBorders>\n" +
               borders("        ") +
               "      </w:tblBorders>\n"
               "    </w:tblPr>\n"
               "  </w:style>\n";
    }
    xml += "</w:styles>";
    return xml;
}

QByteArray documentXml(Head head, const QString &body)
{
    QByteArray xml(declaration);
    xml += head == Head::standard ? standardHead : extendedHead;
    // The body is inserted as raw XML, so any text in it must already be escaped, for instance
    // with escapeXML.
    xml += body.toUtf8();
    if (head == Head::extended)
        xml += '\n';
    xml += tail;
    return xml;
}

std::optional<QString> write(const QString &body, Styles styles, Head head, const QString &outputPath)
{
    const std::optional<QByteArray> package = zipInMemory({
        {u"[Content_Types].xml"_qs, contentTypesXml()},
        {u"_rels/.rels"_qs, packageRelationshipsXml()},
        {u"word/_rels/document.xml.rels"_qs, documentRelationshipsXml()},
        {u"word/styles.xml"_qs, stylesXml(styles)},
        {u"word/document.xml"_qs, documentXml(head, body)},
    });
    // Nothing is returned when the package cannot be built; otherwise the result is whatever
    // AtomicFile::write returns for the path.
    if (!package)
        return std::nullopt;
    return AtomicFile::write(outputPath, *package);
}

} // namespace DocxWriter
