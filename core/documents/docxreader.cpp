/*
 * Reads the main XML part of a DOCX into a QTextDocument in one streaming pass. Flags track
 * whether the reader is inside paragraph or run properties, because the same element names mean
 * different things there. Heading size and bold come from the paragraph style, and each run starts
 * from them before it applies its own bold, italic, underline and size. Table rows become single
 * paragraphs with tab-separated cells, and deleted text, field codes and compatibility fallbacks
 * are skipped by counting depth.
 */
#include "documentreaders.h"

#include "documentbuilder.h"

#include <QXmlStreamReader>

namespace DocumentReaders {

using namespace detail;

namespace {

bool isOn(const QXmlStreamAttributes &attributes)
{
    // A switch with no w:val, as in <w:b/>, counts as on; only "0", "false" and "none" turn it
    // off.
    const QStringView value = attributes.value(u"w:val"_qs);
    return value.isEmpty() || (value != u"0" && value != u"false" && value != u"none");
}

// Heading sizes for the style ids Word writes ("Heading1", Polish "Nagwek1", "Title").
std::optional<qreal> headingSize(QStringView style)
{
    if (style == u"Title" || style == u"Tytu")
        return 22;
    for (const QStringView prefix : {QStringView(u"Heading"), QStringView(u"Nagwek")}) {
        if (style.startsWith(prefix)) {
            // A suffix that is not a positive number, as in "Heading0", gives no size; levels 3
            // and deeper all get 13.
            const int level = style.mid(prefix.size()).toInt();
            if (level >= 1)
                return level == 1 ? 18 : level == 2 ? 15 : 13;
        }
    }
    return std::nullopt;
}

Qt::Alignment alignment(QStringView value)
{
    if (value == u"center")
        return Qt::AlignHCenter;
    if (value == u"right" || value == u"end")
        return Qt::AlignRight;
    if (value == u"both" || value == u"distribute")
        return Qt::AlignJustify;
    // Any unknown or missing value falls back to left.
    return Qt::AlignLeft;
}

} // namespace

bool readDocx(const QByteArray &documentXml, QTextDocument &document, QString *error)
{
    Builder builder(document);
    QXmlStreamReader xml(documentXml);
    QTextBlockFormat block;
    QTextCharFormat paragraphChars; // from the paragraph's style
    QTextCharFormat run;
    bool inRunProperties = false;
    bool inParagraphProperties = false;
    int skipDepth = 0;  // inside content that is not printed (deleted text, fallbacks, field codes)
    int tableDepth = 0; // rows become paragraphs, cells are joined by tabs
    bool rowStarted = false;
    bool cellStarted = false;
    bool paragraphOpen = false;

    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.qualifiedName();
            // Once skipping starts, every nested start element raises the depth and every end
            // lowers it, so skipping ends exactly at the matching end tag.
            if (skipDepth > 0 || name == u"mc:Fallback" || name == u"w:instrText" || name == u"w:delText" ||
                name == u"w:del") {
                ++skipDepth;
                continue;
            }
            const QXmlStreamAttributes attributes = xml.attributes();
            if (name == u"w:tbl") {
                ++tableDepth;
            } else if (name == u"w:tr") {
                rowStarted = false;
            } else if (name == u"w:tc") {
                cellStarted = false;
            } else if (name == u"w:p") {
                block = QTextBlockFormat();
                paragraphChars = QTextCharFormat();
                paragraphOpen = false;
            } else if (name == u"w:pPr") {
                inParagraphProperties = true;
            } else if (name == u"w:rPr") {
                inRunProperties = true;
            } else if (name == u"w:pStyle" && inParagraphProperties) {
                // Style-based size and bold go into paragraphChars, which each w:r copies at its
                // start. Style ids are matched literally.
                if (const std::optional<qreal> size = headingSize(attributes.value(u"w:val"_qs))) {
                    paragraphChars.setFontWeight(QFont::Bold);
                    paragraphChars.setFontPointSize(*size);
                }
            } else if (name == u"w:jc" && inParagraphProperties && !inRunProperties) {
                block.setAlignment(alignment(attributes.value(u"w:val"_qs)));
            } else if (name == u"w:r") {
                run = paragraphChars;
            } else if (inRunProperties && !inParagraphProperties) {
                if (name == u"w:b")
                    run.setFontWeight(isOn(attributes) ? QFont::Bold : QFont::Normal);
                else if (name == u"w:i")
                    run.setFontItalic(isOn(attributes));
                else if (name == u"w:u")
                    run.setFontUnderline(isOn(attributes));
                else if (name == u"w:sz") {
                    // Sizes are in half-points, so 24 gives 12 pt. Values outside 2 to 3276, that
                    // is 1 to 1638 pt, are ignored.
                    const int halfPoints = attributes.value(u"w:val"_qs).toInt();
                    if (halfPoints >= 2 && halfPoints <= 3276)
                        run.setFontPointSize(halfPoints / 2.0);
                }
            } else if (name == u"w:t") {
                // A row with cells "A" and "B" yields one paragraph, "A\tB". A second paragraph
                // inside cell A would join with a space instead, and a row with no text adds
                // nothing.
                if (!paragraphOpen) {
                    // A table row is one paragraph; later cells and paragraphs join it.
                    if (tableDepth > 0 && rowStarted)
                        builder.text(cellStarted ? u" "_qs : u"\t"_qs, run);
                    else
                        builder.paragraph(block);
                    paragraphOpen = true;
                    rowStarted = true;
                    cellStarted = true;
                }
                // readElementText consumes the closing w:t, so no end token for it reaches the
                // loop.
                builder.text(xml.readElementText(QXmlStreamReader::IncludeChildElements), run);
            } else if (name == u"w:tab" && !inParagraphProperties) {
                builder.text(u"\t"_qs, run);
            } else if (name == u"w:br" || name == u"w:cr") {
                if (attributes.value(u"w:type"_qs) == u"page") {
                    // The page break opens a new paragraph; marking it open keeps the following
                    // text in that paragraph instead of starting another.
                    builder.pageBreak();
                    paragraphOpen = true;
                } else {
                    builder.text(QString(QChar::LineSeparator), run);
                }
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const QStringView name = xml.qualifiedName();
            if (skipDepth > 0) {
                --skipDepth;
                continue;
            }
            if (name == u"w:tbl")
                --tableDepth;
            else if (name == u"w:pPr")
                inParagraphProperties = false;
            else if (name == u"w:rPr")
                inRunProperties = false;
            else if (name == u"w:p" && !paragraphOpen && tableDepth == 0)
                builder.paragraph(block); // empty paragraphs keep their line
        }
    }
    // Content read before the error stays in the document.
    if (xml.hasError()) {
        if (error)
            *error = u"uszkodzony dokument Word (" + xml.errorString() + u')';
        return false;
    }
    return true;
}

} // namespace DocumentReaders
