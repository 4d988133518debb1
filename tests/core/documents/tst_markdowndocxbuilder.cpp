/*
 * Tests the Markdown-to-DOCX builder stage by stage: preprocessMarkdown joining list markers with
 * their text, parse turning lines into elements, parseInlineFormatting splitting bold runs,
 * buildBodyXML and buildTableXML producing WordprocessingML, findNextTag locating cell tags, and
 * time bounds on adversarial input. describe flattens parsed elements into a compact string so
 * each parse row can be written as plain text. The fixed fragments in the anonymous namespace
 * spell out the exact paragraph, blank-line and page-break markup the body writer must emit, so
 * body rows are built by concatenating them.
 */
#include "markdowndocxbuilder.h"

#include <QTest>

using Element = MarkdownDocxBuilder::Element;
using Run = MarkdownDocxBuilder::Run;
using Elements = QList<Element>;
using Rows = QList<QStringList>;

namespace {

// A paragraph of one plain run, the shape parse gives an ordinary text line.
Element para(const QString &text)
{
    return Element::paragraph({{text, false}});
}

// Renders headings as H<level>(text), paragraphs as P[runs joined by |] with bold runs wrapped in
// **, tables as T[cells joined by commas, rows by semicolons], plus BREAK and EMPTY, all separated
// by two spaces; for example a level-1 heading "A" then paragraph "b" gives "H1(A)  P[b]".
QString describe(const Elements &elements)
{
    QStringList out;
    for (const Element &e : elements) {
        switch (e.kind) {
        case Element::Kind::heading:
            out << QStringLiteral("H%1(%2)").arg(e.level).arg(e.text);
            break;
        case Element::Kind::paragraph: {
            QStringList runs;
            for (const Run &r : e.runs)
                runs << (r.bold ? u"**" + r.text + u"**" : r.text);
            out << u"P[" + runs.join(u'|') + u']';
            break;
        }
        case Element::Kind::table: {
            QStringList rows;
            for (const QStringList &r : e.rows)
                rows << r.join(u',');
            out << u"T[" + rows.join(u';') + u']';
            break;
        }
        case Element::Kind::pageBreak:
            out << u"BREAK"_qs;
            break;
        case Element::Kind::emptyLine:
            out << u"EMPTY"_qs;
            break;
        }
    }
    return out.join(u"  ");
}

// The expected gap paragraph has no run, no space after it and a line value of 120, half a line in
// OOXML's 240ths.
constexpr QStringView emptyLine =
    u"    <w:p><w:pPr><w:spacing w:after=\"0\" w:line=\"120\" w:lineRule=\"auto\"/></w:pPr></w:p>\n";
// The expected page break is a zero-spacing paragraph holding only a page-break run.
constexpr QStringView pageBreak = u"    <w:p><w:pPr><w:spacing w:before=\"0\" "
                                  u"w:after=\"0\"/></w:pPr><w:r><w:br w:type=\"page\"/></w:r></w:p>\n";

QString paragraphXml(const QString &inner)
{
    return u"    <w:p><w:pPr><w:spacing w:after=\"40\" w:line=\"264\" w:lineRule=\"auto\"/></w:pPr>" + inner +
           u"</w:p>\n";
}

} // namespace

class TestMarkdownDocxBuilder : public QObject
{
    Q_OBJECT

private slots:
    void preprocess_data();
    void preprocess();
    void parse_data();
    void parse();
    void inlineFormatting_data();
    void inlineFormatting();
    void body_data();
    void body();
    void tableXml();
    void findNextTag();
    void hostileInputStaysFast_data();
    void hostileInputStaysFast();
};

void TestMarkdownDocxBuilder::preprocess_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("expected");

    // A line holding only a short marker (digits, a Latin letter or a roman numeral, ending in .
    // or ) and possibly escaped) is joined with the next non-blank line, skipping blank lines and
    // trimming spaces on both; escaped dots and parentheses are unescaped, while a doubled
    // backslash stays.
    QTest::newRow("escaped marker joined across a blank line")
        << u"1\\.\n\nPostanowienia ogólne"_qs << u"1. Postanowienia ogólne"_qs;
    QTest::newRow("letter and roman markers")
        << u"a)\nPierwszy\n  IV. \n\t Czwarty "_qs << u"a) Pierwszy\nIV. Czwarty"_qs;
    QTest::newRow("escaped parenthesis") << u"b\\) tekst \\. i \\\\x"_qs << u"b) tekst . i \\\\x"_qs;
    // A marker is left alone when the next line is a heading, table row, markup, another marker or
    // the end of input.
    QTest::newRow("marker before heading stays") << u"1.\n# Tytuł"_qs << u"1.\n# Tytuł"_qs;
    QTest::newRow("marker before table stays") << u"2)\n\n| a |"_qs << u"2)\n\n| a |"_qs;
    QTest::newRow("marker before markup stays") << u"3.\n<table>"_qs << u"3.\n<table>"_qs;
    QTest::newRow("marker before marker stays, second joins") << u"1.\n2.\nTekst"_qs << u"1.\n2. Tekst"_qs;
    QTest::newRow("marker at end stays") << u"tekst\n 5. \n\n"_qs << u"tekst\n 5. \n\n"_qs;
    QTest::newRow("five characters is no marker") << u"12345.\nTekst"_qs << u"12345.\nTekst"_qs;
    QTest::newRow("Polish letter is no marker") << u"ą)\nTekst"_qs << u"ą)\nTekst"_qs;
    QTest::newRow("other lines untouched") << u"  wcięcie  \n\n"_qs << u"  wcięcie  \n\n"_qs;
}

void TestMarkdownDocxBuilder::preprocess()
{
    QFETCH(QString, markdown);
    QFETCH(QString, expected);
    QCOMPARE(MarkdownDocxBuilder::preprocessMarkdown(markdown), expected);
}

void TestMarkdownDocxBuilder::parse_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("expected");

    // One to six marks make a heading with or without a space; seven marks, or marks with no text,
    // stay paragraphs.
    QTest::newRow("headings 1 to 7 marks")
        << u"# A\n##B\n### C\n#### D\n##### E\n###### F\n####### G\n#\n##   "_qs
        << u"H1(A)  H2(B)  H3(C)  H4(D)  H5(E)  H6(F)  P[####### G]  P[#]  P[##   ]"_qs;
    // Only exactly three dashes or underscores after trimming become a break; four dashes or
    // spaced dashes stay text.
    QTest::newRow("rules") << u"---\n___\n----\n - - -\n  ---  "_qs
                           << u"BREAK  BREAK  P[----]  P[ - - -]  BREAK"_qs;
    QTest::newRow("blank lines") << u"a\n\n \t\nb"_qs << u"P[a]  EMPTY  EMPTY  P[b]"_qs;
    QTest::newRow("paragraph keeps leading blanks") << u"   wcięty"_qs << u"P[   wcięty]"_qs;
    // The PageBreak comment matches in any letter case; the PageHeader comment yields nothing.
    QTest::newRow("page-break comments")
        << u"<!-- PageBreak -->\n<!-- PageHeader=\"Strona 1\" -->\n<!-- pagebreak -->"_qs << u"BREAK"_qs;
    // Lines of bare table, figure, image, br and hr markup, a lone "in", and the selection marks
    // are dropped, while "in x" and other HTML stay paragraphs.
    QTest::newRow("dropped markup lines")
        << u"<tr>\n</td>\n<TH>x\n<figure>\n</figure>\n<img "
           u"src=x>\n<br/>\n<hr>\n</table>\nin\n:selected:\n:unselected:\nin "
           u"x\n<p>html</p>"_qs
        << u"P[in x]  P[<p>html</p>]"_qs;
    // Separator rows vanish and rows keep their own lengths: "|2||" gives the cells "2" and an
    // empty one, without padding to the widest row.
    QTest::newRow("pipe table with separator and ragged rows")
        << u"| Lp | Nazwa |\n|---|:---:|\n| 1 | Krzesło | 20 zł |\n|2||\ntekst"_qs
        << u"T[Lp,Nazwa;1,Krzesło,20 zł;2,]  P[tekst]"_qs;
    QTest::newRow("separator needs three dashes and no letters")
        << u"| -- | -- |\n| --- | a--- |"_qs << u"T[--,--;---,a---]"_qs;
    // A table made only of separators produces no element at all.
    QTest::newRow("only separators give no table") << u"|---|---|\n| :---: |\nx"_qs << u"P[x]"_qs;
    // Cell text is trimmed, tags match in any case, and a cell may span lines.
    QTest::newRow("HTML table th and td")
        << u"<table>\n<tr><th>Imię</th><th> Nazwisko\n</th></tr>\n<tr><td>Jan</td><TD>Kowalski</TD></tr>\n</table>\nPo"_qs
        << u"T[Imię,Nazwisko;Jan,Kowalski]  P[Po]"_qs;
    QTest::newRow("HTML table on one line with attributes and inner markup")
        << u"<table border=1><tr><td colspan=\"2\">a<br>b</td></tr></table>"_qs << u"T[a<br>b]"_qs;
    // A cell without its closing tag runs up to the end of its row.
    QTest::newRow("HTML unclosed cell takes the rest of the row")
        << u"<table><tr><td>a</td><td>b c </tr><tr><th>x</tr></table>"_qs << u"T[a,b c;x]"_qs;
    // A row without cells is dropped, and a row never closed gives no table, so nothing is
    // produced.
    QTest::newRow("HTML row without cells or end") << u"<table><tr></tr><tr><td>a</td>\n"_qs << QString();
    QTest::newRow("HTML table runs to the end without </table>")
        << u"<table>\n<tr><td>1</td></tr>\nnot a paragraph"_qs << u"T[1]"_qs;
    // The whole line holding the closing tag is consumed, text after the tag included, and parsing
    // resumes on the next line.
    QTest::newRow("HTML table ends at the line holding </table>")
        << u"<TABLE><tr><td>1</td></tr>\nx </table> y\nafter"_qs << u"T[1]  P[after]"_qs;
}

void TestMarkdownDocxBuilder::parse()
{
    QFETCH(QString, markdown);
    QFETCH(QString, expected);
    QCOMPARE(describe(MarkdownDocxBuilder::parse(markdown)), expected);
}

void TestMarkdownDocxBuilder::inlineFormatting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<Run>>("runs");

    // A pair of double stars makes a bold run; an unmatched pair stays literal text, "****" gives
    // one empty bold run, and in "***x**" the first two stars open bold so "*x" is bold.
    QTest::newRow("bold in the middle")
        << u"Kwota **1000 zł** brutto"_qs
        << QList<Run>{{u"Kwota "_qs, false}, {u"1000 zł"_qs, true}, {u" brutto"_qs, false}};
    QTest::newRow("unmatched marks") << u"a **b"_qs << QList<Run>{{u"a "_qs, false}, {u"**b"_qs, false}};
    QTest::newRow("empty bold run") << u"****"_qs << QList<Run>{{QString(), true}};
    QTest::newRow("three stars") << u"***x**"_qs << QList<Run>{{u"*x"_qs, true}};
    QTest::newRow("single marks stay") << u"*a* _b_ __c__"_qs << QList<Run>{{u"*a* _b_ __c__"_qs, false}};
    // Empty text still yields one empty plain run, so a paragraph always has at least one run.
    QTest::newRow("empty text") << QString() << QList<Run>{{QString(), false}};
    QTest::newRow("bold only") << u"**Razem**"_qs << QList<Run>{{u"Razem"_qs, true}};
}

void TestMarkdownDocxBuilder::inlineFormatting()
{
    QFETCH(QString, text);
    QFETCH(QList<Run>, runs);
    QCOMPARE(MarkdownDocxBuilder::parseInlineFormatting(text), runs);
}

void TestMarkdownDocxBuilder::body_data()
{
    QTest::addColumn<Elements>("elements");
    QTest::addColumn<QString>("xml");

    const QString a = paragraphXml(u"<w:r><w:t xml:space=\"preserve\">a</w:t></w:r>"_qs);
    const QString b = paragraphXml(u"<w:r><w:t xml:space=\"preserve\">b</w:t></w:r>"_qs);

    // Level 5 is written as Heading3, since heading styles stop at level three.
    QTest::newRow("heading capped at 3, escaped")
        << Elements{Element::heading(5, u"A & B"_qs)}
        << u"    <w:p>\n      <w:pPr><w:pStyle w:val=\"Heading3\"/></w:pPr>\n"
           u"      <w:r><w:t xml:space=\"preserve\">A &amp; B</w:t></w:r>\n    </w:p>\n"_qs;
    QTest::newRow("bold run")
        << Elements{Element::paragraph({{u"x "_qs, false}, {u"<y>"_qs, true}})}
        << paragraphXml(u"<w:r><w:t xml:space=\"preserve\">x </w:t></w:r><w:r><w:rPr><w:b/></w:rPr>"
                        u"<w:t xml:space=\"preserve\">&lt;y&gt;</w:t></w:r>"_qs);
    // Consecutive blank lines collapse into a single gap paragraph.
    QTest::newRow("three blank lines give one gap")
        << Elements{para(u"a"_qs), Element::emptyLine(), Element::emptyLine(), Element::emptyLine(),
                    para(u"b"_qs)}
        << a + emptyLine + b;
    // Blank lines next to a page break produce nothing, while a blank line after ordinary text
    // still gives a gap.
    QTest::newRow("blank lines around a break leave no gap")
        << Elements{para(u"a"_qs),        Element::emptyLine(), Element::emptyLine(), Element::pageBreak(),
                    Element::emptyLine(), Element::emptyLine(), para(u"b"_qs),        Element::emptyLine()}
        << a + pageBreak + b + emptyLine;
    // The blank line right after the break is dropped, but the one after the heading is kept.
    QTest::newRow("gap after a heading following a break")
        << Elements{Element::pageBreak(), Element::emptyLine(), Element::heading(1, u"T"_qs),
                    Element::emptyLine()}
        << pageBreak +
               u"    <w:p>\n      <w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr>\n"
               u"      <w:r><w:t xml:space=\"preserve\">T</w:t></w:r>\n    </w:p>\n"_qs +
               emptyLine;
    QTest::newRow("two breaks") << Elements{Element::pageBreak(), Element::pageBreak()}
                                << pageBreak + pageBreak;
    QTest::newRow("nothing") << Elements{} << QString();
}

void TestMarkdownDocxBuilder::body()
{
    QFETCH(Elements, elements);
    QFETCH(QString, xml);
    QCOMPARE(MarkdownDocxBuilder::buildBodyXML(elements), xml);
}

void TestMarkdownDocxBuilder::tableXml()
{
    // No rows produce no XML at all.
    QVERIFY(MarkdownDocxBuilder::buildTableXML({}).isEmpty());

    // Rows are padded to the widest row, here 3 columns, so 2 rows give 6 cells, and the column
    // width is 9072 divided by the column count: 9072 / 3 = 3024.
    const QString xml =
        MarkdownDocxBuilder::buildTableXML(Rows{{u"Lp"_qs, u"Nazwa"_qs}, {u"1"_qs, u"a&b"_qs, u"x"_qs}});
    QCOMPARE(xml.count(u"<w:gridCol w:w=\"3024\"/>"), 3);
    QCOMPARE(xml.count(u"<w:tc>"), 6);
    QCOMPARE(xml.count(u"<w:b/>"), 3); // the header row is bold, padded cell included
    QVERIFY(xml.contains(u"              <w:r><w:t xml:space=\"preserve\">a&amp;b</w:t></w:r>\n"));
    QVERIFY(
        xml.contains(u"              <w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\"></w:t></w:r>\n"));
    QVERIFY(xml.startsWith(u"    <w:tbl>\n      <w:tblPr>\n        <w:tblStyle w:val=\"TableGrid\"/>\n"));
    QVERIFY(xml.contains(u"      <w:tr>\n          <w:tc>\n            <w:p>\n"));
    QVERIFY(xml.contains(
        u"          <w:insideV w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>\n"));
    QVERIFY(xml.endsWith(u"      </w:tr>\n    </w:tbl>\n"));

    // One column takes the full 9072, and seven columns give 9072 / 7 = 1296 each.
    QVERIFY(MarkdownDocxBuilder::buildTableXML(Rows{{u"a"_qs}}).contains(u"<w:gridCol w:w=\"9072\"/>"));
    QCOMPARE(MarkdownDocxBuilder::buildTableXML(
                 Rows{{u"a"_qs}, {u"b"_qs}, {u"c"_qs, u"d"_qs, u"e"_qs, u"f"_qs, u"g"_qs, u"h"_qs, u"i"_qs}})
                 .count(u"<w:gridCol w:w=\"1296\"/>"),
             7);
}

void TestMarkdownDocxBuilder::findNextTag()
{
    const QStringList tags{u"<th"_qs, u"<td"_qs};
    using Range = std::optional<std::pair<qsizetype, qsizetype>>;
    // Tags match in any case, and the pair holds the start and the start plus the tag length:
    // "<TD" at 1 gives (1, 4), and searching from 2 finds "<th" at 6, giving (6, 9).
    QCOMPARE(MarkdownDocxBuilder::findNextTag(u"x<TD>a<th>"_qs, tags, 0), Range(std::pair(1, 4)));
    QCOMPARE(MarkdownDocxBuilder::findNextTag(u"x<TD>a<th>"_qs, tags, 2), Range(std::pair(6, 9)));
    // A partial tag at the end of the text is no match.
    QCOMPARE(MarkdownDocxBuilder::findNextTag(u"<t"_qs, tags, 0), Range());
    // On equal starts the earlier tag of the list wins.
    QCOMPARE(MarkdownDocxBuilder::findNextTag(u"<tdx"_qs, {u"<td"_qs, u"<tdx"_qs}, 0),
             Range(std::pair(0, 3)));
}

void TestMarkdownDocxBuilder::hostileInputStaysFast_data()
{
    QTest::addColumn<QString>("markdown");
    // Long lines of pipes and stars, unmatched bold marks, unclosed HTML cells and rows, and
    // hundreds of thousands of marker lines each stress one stage.
    QTest::newRow("1 MB line of | and **") << QString(u"|**"_qs).repeated(350000);
    QTest::newRow("1 MB of unmatched ** after text") << (u"x**"_qs + QString(u"*a"_qs).repeated(500000));
    QTest::newRow("unclosed HTML cells")
        << (u"<table><tr>"_qs + QString(u"<td>x"_qs).repeated(200000) + u"</tr>"_qs);
    QTest::newRow("HTML rows without cell ends")
        << (u"<table>"_qs + QString(u"<tr><td>x</tr>\n"_qs).repeated(100000) + u"</td>"_qs);
    QTest::newRow("many marker lines") << QString(u"1.\n\n"_qs).repeated(300000);
}

void TestMarkdownDocxBuilder::hostileInputStaysFast()
{
    // A quadratic path would take minutes on these; linear ones take well under a second.
    QFETCH(QString, markdown);
    QElapsedTimer clock;
    clock.start();
    // Runs the whole pipeline, preprocess then parse then body, as the builder does, so a slow
    // path in any stage shows up.
    const QString xml = MarkdownDocxBuilder::buildBodyXML(
        MarkdownDocxBuilder::parse(MarkdownDocxBuilder::preprocessMarkdown(markdown)));
    QVERIFY(!xml.isEmpty());
    // Twenty seconds is a generous bound; the elapsed time is printed when it is exceeded.
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
}

QTEST_GUILESS_MAIN(TestMarkdownDocxBuilder)
#include "tst_markdowndocxbuilder.moc"
