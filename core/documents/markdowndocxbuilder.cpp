/*
 * Converts Markdown text into the body of a Word document and hands it to DocxWriter. generate
 * runs four stages in a fixed order: preprocessMarkdown rewrites escapes and joins lone list
 * markers to their text, parse turns lines into Element values (headings, paragraphs of bold and
 * plain runs, pipe or HTML tables, page breaks, empty lines), buildBodyXML renders each element as
 * WordprocessingML text, and assembleDOCX writes the package. The stages share no state, and each
 * reads only the previous stage's result. HTML tables are scanned with ForwardFinder objects,
 * which reuse earlier search answers because positions only move forward.
 */
#include "markdowndocxbuilder.h"

#include "docxwriter.h"
#include "textutil.h"

namespace {

using Element = MarkdownDocxBuilder::Element;
using Run = MarkdownDocxBuilder::Run;

bool isWhitespaceOrLineEnd(QChar c)
{
    // Blanks as textutil defines them, plus every line and page separator, so an HTML cell keeps
    // no newline or form feed at either end.
    return isBlank(c) || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) ||
           c == QChar(0x2028) || c == QChar(0x2029);
}

// Strips matching characters from both ends and returns a view into `text`, so the text must
// outlive the result; an input made only of stripped characters gives an empty view.
template<typename Predicate> QStringView trimmedBy(QStringView text, Predicate strip)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && strip(text[start]))
        ++start;
    while (end > start && strip(text[end - 1]))
        --end;
    return text.sliced(start, end - start);
}

// Lines and pipe cells are trimmed of blanks only, while trimmedCell also strips line ends.
QStringView trimmed(QStringView text)
{
    return trimmedBlanks(text);
}

// Returns an owned copy, because the cell text is kept in the rows after the HTML string is gone.
QString trimmedCell(QStringView text)
{
    return trimmedBy(text, isWhitespaceOrLineEnd).toString();
}

// "^[0-9a-zA-Z]{1,4}[).]$": a list marker standing alone.
bool isListMarker(QStringView text)
{
    // One to four characters plus the closing mark gives a size of 2 to 5: "12)" and "a." pass,
    // while ")" and "12345." fail.
    if (text.size() < 2 || text.size() > 5)
        return false;
    const QChar last = text.back();
    if (last != u')' && last != u'.')
        return false;
    // Every character but the last must be an ASCII letter or digit, so "ż)" is not a marker.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return false;
    }
    return true;
}

bool startsWithAny(QStringView text, std::initializer_list<QStringView> prefixes,
                   Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    for (QStringView prefix : prefixes) {
        if (text.startsWith(prefix, cs))
            return true;
    }
    return false;
}

// Case-insensitive search for one needle whose start positions only move forward: the last
// answer is reused while it is still ahead, so a long table is scanned once per needle.
class ForwardFinder
{
public:
    // The text is held by reference, so the finder must not outlive it; the needle is owned.
    ForwardFinder(const QString &text, QString needle) : m_text(text), m_needle(std::move(needle)) {}

    qsizetype next(qsizetype from)
    {
        // Searches again when nothing was searched yet, when asked about a position before the
        // last search, or when the cached match lies before `from`. Otherwise the cached answer is
        // still the first match at or after `from`, and a cached -1 stays valid for every later
        // `from`. Example: searched from 10 and found 40; next(25) returns 40 without searching,
        // while next(41) searches again.
        if (m_searchedFrom < 0 || from < m_searchedFrom || (m_found >= 0 && m_found < from)) {
            m_searchedFrom = from;
            m_found = m_text.indexOf(m_needle, from, Qt::CaseInsensitive);
        }
        return m_found;
    }
    qsizetype size() const { return m_needle.size(); }

private:
    const QString &m_text;
    QString m_needle;
    qsizetype m_searchedFrom = -1;
    qsizetype m_found = -1;
};

// Appends piece by piece: in Qt 6.4 `xml += a + b` compares the new total size with the free
// space at the end and keeps the capacity at twice the size, doubling the memory of large bodies.
template<typename... Parts> void append(QString &out, const Parts &...parts)
{
    (out.append(QStringView(parts)), ...);
}

// Spacing after is in twentieths of a point, and with lineRule auto the line value is in 240ths of
// a line, so 264 gives 1.1 lines.
constexpr QStringView paragraphProperties =
    u"<w:pPr><w:spacing w:after=\"40\" w:line=\"264\" w:lineRule=\"auto\"/></w:pPr>";
// Must match the appended text exactly, because buildBodyXML removes it again by comparing the end
// of the body with endsWith.
constexpr QStringView emptyLineFragment =
    u"    <w:p><w:pPr><w:spacing w:after=\"0\" w:line=\"120\" w:lineRule=\"auto\"/></w:pPr></w:p>\n";
// A paragraph holding only a page-break run, with no space before or after.
constexpr QStringView pageBreakFragment =
    u"    <w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\"/></w:pPr><w:r><w:br "
    u"w:type=\"page\"/></w:r></w:p>\n";

} // namespace

std::optional<QString> MarkdownDocxBuilder::generate(const QString &markdown, const QString &outputPath)
{
    return assembleDOCX(buildBodyXML(parse(preprocessMarkdown(markdown))), outputPath);
}

QString MarkdownDocxBuilder::preprocessMarkdown(const QString &markdown)
{
    // Unescaping happens anywhere in the text and before markers are tested, so "1\." becomes "1."
    // and counts as a list marker.
    QString text = markdown;
    text.replace(u"\\)"_qs, u")"_qs);
    text.replace(u"\\."_qs, u"."_qs);

    const QStringList lines = text.split(u'\n');
    QStringList out;
    out.reserve(lines.size());
    // A line that is a lone marker is joined to the next non-blank line, unless that line is
    // itself a marker, a heading, a table row, a comment or a tag. The blank lines between them
    // are dropped. Example: "1.", "", "Apples" becomes "1. Apples". A marker with only blank lines
    // after it is kept as it is, and so are those blanks.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringView marker = trimmed(lines[i]);
        if (!isListMarker(marker)) {
            out.append(lines[i]);
            continue;
        }
        qsizetype next = i + 1;
        while (next < lines.size() && trimmed(lines[next]).isEmpty())
            ++next;
        if (next < lines.size()) {
            const QStringView following = trimmed(lines[next]);
            if (!isListMarker(following) && !startsWithAny(following, {u"#", u"|", u"<!--", u"<"})) {
                // Both parts are trimmed, so any leading indentation of the marker line is lost.
                out.append(marker.toString() + u' ' + following);
                i = next;
                continue;
            }
        }
        out.append(lines[i]);
    }
    return out.join(u'\n');
}

QList<Element> MarkdownDocxBuilder::parse(const QString &markdown)
{
    // The order of the tests matters: "---" is a page break before anything else, and headings are
    // checked before tables. The table branches consume several lines and skip the shared ++i.
    const QStringList lines = markdown.split(u'\n');
    QList<Element> elements;
    qsizetype i = 0;
    while (i < lines.size()) {
        const QString &line = lines[i];
        const QStringView t = trimmed(line);

        if (t == u"---" || t == u"___") {
            elements.append(Element::pageBreak());
        } else if (t.isEmpty()) {
            elements.append(Element::emptyLine());
        } else if (auto heading = parseHeading(line)) {
            elements.append(*heading);
        } else if (t.startsWith(u"<table", Qt::CaseInsensitive)) {
            QString html;
            qsizetype j = i;
            for (; j < lines.size(); ++j) {
                html += lines[j] + u'\n';
                if (trimmed(lines[j]).contains(u"</table>", Qt::CaseInsensitive)) {
                    ++j;
                    break;
                }
            }
            if (auto table = parseHTMLTable(html))
                elements.append(*table);
            i = j;
            continue;
        } else if (t.startsWith(u'|')) {
            qsizetype j = i;
            while (j < lines.size() && trimmed(lines[j]).startsWith(u'|'))
                ++j;
            if (auto table = parseTable(lines.mid(i, j - i)))
                elements.append(*table);
            i = j;
            continue;
        } else if (t.startsWith(u"<!--")) {
            // Only a comment containing "PageBreak" (case-sensitive) produces anything; other
            // comment lines are dropped.
            if (t.contains(u"PageBreak"))
                elements.append(Element::pageBreak());
        } else if (startsWithAny(t,
                                 {u"<tr", u"</tr", u"<td", u"</td", u"<th", u"</th", u"</table", u"<figure",
                                  u"</figure", u"<img", u"</img", u"<br", u"<hr"},
                                 Qt::CaseInsensitive)) {
            // markup of the analysis, not text
        } else if (t == u"in" || t == u":unselected:" || t == u":selected:") {
            // check-box marks and a stray token of the analysis
        } else {
            // The untrimmed line is passed on, so leading spaces stay in the run text, and
            // xml:space="preserve" keeps them.
            elements.append(Element::paragraph(parseInlineFormatting(line)));
        }
        ++i;
    }
    return elements;
}

// Counts leading '#' marks; 1 to 6 marks followed by non-blank text make a heading, with or
// without a space between them. Seven marks, or a bare "#", fall through to a plain paragraph in
// parse.
std::optional<Element> MarkdownDocxBuilder::parseHeading(const QString &line)
{
    const QStringView t = trimmed(line);
    qsizetype marks = 0;
    while (marks < t.size() && t[marks] == u'#')
        ++marks;
    if (marks < 1 || marks > 6)
        return std::nullopt;
    const QStringView rest = trimmed(t.sliced(marks));
    if (rest.isEmpty())
        return std::nullopt;
    // The level is kept as 1 to 6; buildBodyXML maps every level above 3 to Heading3.
    return Element::heading(int(marks), rest.toString());
}

// Each "**" that has a later "**" produces a bold run of the text between them. An unpaired "**"
// adds one '*' and advances by one, so the second '*' is seen again as ordinary text. Example: "a
// **b** c" gives "a " plain, "b" bold and " c" plain; "x**y" stays one plain run; "****" gives one
// empty bold run.
QList<Run> MarkdownDocxBuilder::parseInlineFormatting(const QString &text)
{
    QList<Run> runs;
    QString buffer;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (text[i] == u'*' && i + 1 < n && text[i + 1] == u'*') {
            if (!buffer.isEmpty())
                runs.append({std::exchange(buffer, {}), false});
            // Once a pair has no partner, no later pair has one either: at most two such scans.
            const qsizetype close = text.indexOf(u"**", i + 2);
            if (close >= 0) {
                runs.append({text.mid(i + 2, close - i - 2), true});
                i = close + 2;
                continue;
            }
            buffer += u'*';
            ++i;
            continue;
        }
        buffer += text[i];
        ++i;
    }
    if (!buffer.isEmpty())
        runs.append({buffer, false});
    // Empty input still yields one empty plain run, so each paragraph has at least one run.
    if (runs.isEmpty())
        runs.append({text, false});
    return runs;
}

std::optional<Element> MarkdownDocxBuilder::parseTable(const QStringList &lines)
{
    QList<QStringList> rows;
    for (const QString &line : lines) {
        const QStringView t = trimmed(line);
        // A separator row contains "---" and no letter or digit, such as "|---|:--:|".
        const bool separator = t.contains(u"---") && std::none_of(t.begin(), t.end(), [](QChar c) {
                                   return c.isLetter() || c.isDigit();
                               });
        if (separator)
            continue;
        // parseCells always yields at least one cell, because splitting an empty view gives one
        // empty piece, so rows ends up empty only when every line is a separator.
        const QStringList cells = parseCells(line);
        if (!cells.isEmpty())
            rows.append(cells);
    }
    if (rows.isEmpty())
        return std::nullopt;
    return Element::table(rows);
}

// Strips one leading and one trailing pipe, then splits on every remaining '|': "| a | b |" gives
// "a", "b", and "|a||b" gives "a", "", "b".
QStringList MarkdownDocxBuilder::parseCells(const QString &line)
{
    QStringView t = trimmed(line);
    if (t.startsWith(u'|'))
        t = t.sliced(1);
    if (t.endsWith(u'|'))
        t = t.chopped(1);
    QStringList cells;
    for (QStringView piece : t.split(u'|'))
        cells.append(trimmed(piece).toString());
    return cells;
}

std::optional<std::pair<qsizetype, qsizetype>>
MarkdownDocxBuilder::findNextTag(const QString &text, const QStringList &tags, qsizetype from)
{
    // Runs one full search per tag; the strict < keeps the earlier tag of the list when two start
    // at the same place.
    std::optional<std::pair<qsizetype, qsizetype>> best;
    for (const QString &tag : tags) {
        const qsizetype at = text.indexOf(tag, from, Qt::CaseInsensitive);
        if (at >= 0 && (!best || at < best->first))
            best = std::pair(at, at + tag.size());
    }
    return best;
}

std::optional<Element> MarkdownDocxBuilder::parseHTMLTable(const QString &html)
{
    // Same steps as findNextTag over each row, with forward-only finders so that long or
    // unclosed rows are not searched again for every cell.
    ForwardFinder rowOpen(html, u"<tr"_qs), rowClose(html, u"</tr>"_qs);
    ForwardFinder th(html, u"<th"_qs), td(html, u"<td"_qs), gt(html, u">"_qs);
    ForwardFinder thClose(html, u"</th>"_qs), tdClose(html, u"</td>"_qs);

    // A match counts only when it lies wholly inside the row text [from, rowEnd).
    const auto inRow = [](ForwardFinder &finder, qsizetype from, qsizetype rowEnd) -> qsizetype {
        const qsizetype at = finder.next(from);
        return at >= 0 && at + finder.size() <= rowEnd ? at : -1;
    };

    QList<QStringList> rows;
    qsizetype pos = 0;
    while (true) {
        // A row runs from "<tr" to the next "</tr>"; a row without "</tr>" ends the scan and is
        // discarded.
        const qsizetype open = rowOpen.next(pos);
        if (open < 0)
            break;
        const qsizetype rowStart = open + rowOpen.size();
        const qsizetype rowEnd = rowClose.next(rowStart);
        if (rowEnd < 0)
            break;

        QStringList cells;
        qsizetype at = rowStart;
        while (true) {
            // Only tags lying wholly before rowEnd count, so cells of the next row are never taken
            // into this one.
            const qsizetype thAt = inRow(th, at, rowEnd);
            const qsizetype tdAt = inRow(td, at, rowEnd);
            if (thAt < 0 && tdAt < 0)
                break;
            // "<th" and "<td" cannot start at the same place, so the tag that comes first decides
            // whether the cell is a header.
            const bool header = thAt >= 0 && (tdAt < 0 || thAt <= tdAt);
            // The opening tag is closed by the next '>' after its three characters, which skips
            // any attributes: "<td class=\"x\">Hi</td>" at 10 gives tagEnd 13, '>' at 23 and
            // content from 24.
            const qsizetype tagEnd = header ? thAt + 3 : tdAt + 3;
            const qsizetype gtAt = inRow(gt, tagEnd, rowEnd);
            if (gtAt < 0)
                break;
            const qsizetype contentStart = gtAt + 1;
            ForwardFinder &closing = header ? thClose : tdClose;
            const qsizetype closeAt = inRow(closing, contentStart, rowEnd);
            if (closeAt < 0) {
                // A cell with no closing tag takes the rest of the row and ends it.
                cells.append(trimmedCell(QStringView(html).sliced(contentStart, rowEnd - contentStart)));
                break;
            }
            cells.append(trimmedCell(QStringView(html).sliced(contentStart, closeAt - contentStart)));
            at = closeAt + closing.size();
        }
        if (!cells.isEmpty())
            rows.append(cells);
        // The next row search starts past "</tr>"; rows without cells were skipped above.
        pos = rowEnd + rowClose.size();
    }
    if (rows.isEmpty())
        return std::nullopt;
    return Element::table(rows);
}

// Only the blank-line state carries over between elements: a run of empty lines gives at most one
// empty paragraph, and none directly after a page break. Example: paragraph, empty, empty, page
// break, empty, paragraph renders as paragraph, page break, paragraph, because the break removes
// the one empty paragraph and the empty line after it is suppressed.
QString MarkdownDocxBuilder::buildBodyXML(const QList<Element> &elements)
{
    QString xml;
    int consecutiveEmptyLines = 0;
    bool afterPageBreak = false;
    for (const Element &element : elements) {
        switch (element.kind) {
        case Element::Kind::heading:
            // The style part defines three headings, so levels 4 to 6 all use Heading3.
            append(xml, u"    <w:p>\n      <w:pPr><w:pStyle w:val=\"Heading",
                   QString::number(std::min(element.level, 3)),
                   u"\"/></w:pPr>\n      <w:r><w:t xml:space=\"preserve\">", escapeXML(element.text),
                   u"</w:t></w:r>\n    </w:p>\n");
            break;
        case Element::Kind::paragraph:
            append(xml, u"    <w:p>", paragraphProperties);
            for (const Run &run : element.runs) {
                append(xml, run.bold ? u"<w:r><w:rPr><w:b/></w:rPr>" : u"<w:r>",
                       u"<w:t xml:space=\"preserve\">", escapeXML(run.text), u"</w:t></w:r>");
            }
            append(xml, u"</w:p>\n");
            break;
        case Element::Kind::table:
            appendTableXML(xml, element.rows);
            break;
        case Element::Kind::pageBreak:
            // Removes empty paragraphs standing at the end of the body, so none comes directly
            // before the break.
            while (xml.endsWith(emptyLineFragment))
                xml.chop(emptyLineFragment.size());
            append(xml, pageBreakFragment);
            break;
        case Element::Kind::emptyLine:
            if (!afterPageBreak && consecutiveEmptyLines == 0)
                append(xml, emptyLineFragment);
            ++consecutiveEmptyLines;
            // continue skips the resets below, so afterPageBreak stays set through every blank
            // line after a break.
            continue;
        }
        consecutiveEmptyLines = 0;
        afterPageBreak = element.kind == Element::Kind::pageBreak;
    }
    return xml;
}

QString MarkdownDocxBuilder::buildTableXML(const QList<QStringList> &rows)
{
    QString xml;
    appendTableXML(xml, rows);
    return xml;
}

// The column count is the widest row; shorter rows are padded with empty cells. The width 9072 is
// divided evenly with integer division: 3 columns gives 3024 each, and 5 gives 1814 with 2 lost.
void MarkdownDocxBuilder::appendTableXML(QString &xml, const QList<QStringList> &rows)
{
    if (rows.isEmpty())
        return;
    qsizetype columns = 0;
    for (const QStringList &row : rows)
        columns = std::max(columns, row.size());
    const QString width = QString::number(columns == 1 ? 9072 : 9072 / columns);
    append(xml, u"    <w:tbl>\n"
                u"      <w:tblPr>\n"
                u"        <w:tblStyle w:val=\"TableGrid\"/>\n"
                u"        <w:tblW w:w=\"0\" w:type=\"auto\"/>\n"
                u"        <w:tblBorders>\n");
    for (QStringView side : {u"top", u"left", u"bottom", u"right", u"insideH", u"insideV"})
        append(xml, u"          <w:", side,
               u" w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>\n");
    append(xml, u"        </w:tblBorders>\n"
                u"        <w:tblLook w:val=\"04A0\" w:firstRow=\"1\" w:lastRow=\"0\" w:firstColumn=\"1\" "
                u"w:lastColumn=\"0\" w:noHBand=\"0\" w:noVBand=\"1\"/>\n"
                u"      </w:tblPr>\n"
                u"      <w:tblGrid>\n");
    for (qsizetype c = 0; c < columns; ++c)
        append(xml, u"        <w:gridCol w:w=\"", width, u"\"/>\n");
    append(xml, u"      </w:tblGrid>\n");

    for (qsizetype r = 0; r < rows.size(); ++r) {
        append(xml, u"      <w:tr>\n");
        // The first row is always bold, whether or not it came from "<th" cells.
        const QStringView runStart = r == 0 ? u"<w:r><w:rPr><w:b/></w:rPr>" : u"<w:r>";
        for (qsizetype c = 0; c < columns; ++c) {
            const QString text = c < rows[r].size() ? escapeXML(rows[r][c]) : QString();
            append(xml, u"          <w:tc>\n            <w:p>\n              ", runStart,
                   u"<w:t xml:space=\"preserve\">", text,
                   u"</w:t></w:r>\n            </w:p>\n          </w:tc>\n");
        }
        append(xml, u"      </w:tr>\n");
    }
    append(xml, u"    </w:tbl>\n");
}

std::optional<QString> MarkdownDocxBuilder::assembleDOCX(const QString &bodyXML, const QString &outputPath)
{
    // Always uses the heading styles and the standard namespace head.
    return DocxWriter::write(bodyXML, DocxWriter::Styles::headings, DocxWriter::Head::standard, outputPath);
}
