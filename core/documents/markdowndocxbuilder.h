#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Turns the Markdown of the cloud layout analysis (headings, bold runs, pipe and HTML tables,
// page-break comments) into a Word document. Everything else is kept as plain paragraphs.
// Stateless; every function is pure but generate(), and thread-safe. Linear in the input.
class MarkdownDocxBuilder
{
public:
    struct Run
    {
        QString text;
        bool bold = false;
        bool operator==(const Run &) const = default;
    };

    struct Element
    {
        enum class Kind { heading, paragraph, table, pageBreak, emptyLine };
        Kind kind = Kind::emptyLine;
        int level = 0;           // heading
        QString text;            // heading
        QList<Run> runs;         // paragraph
        QList<QStringList> rows; // table
        bool operator==(const Element &) const = default;

        static Element heading(int level, const QString &text)
        {
            return {Kind::heading, level, text, {}, {}};
        }
        static Element paragraph(const QList<Run> &runs) { return {Kind::paragraph, 0, {}, runs, {}}; }
        static Element table(const QList<QStringList> &rows) { return {Kind::table, 0, {}, {}, rows}; }
        static Element pageBreak() { return {Kind::pageBreak, 0, {}, {}, {}}; }
        static Element emptyLine() { return {Kind::emptyLine, 0, {}, {}, {}}; }
    };

    // The whole pipeline; true when the document was written to `outputPath`.
    static std::optional<QString> generate(const QString &markdown, const QString &outputPath);

    // Unescapes "\)" and "\.", and joins a list marker standing alone on its line to the text
    // that follows it.
    static QString preprocessMarkdown(const QString &markdown);
    static QList<Element> parse(const QString &markdown);
    static QList<Run> parseInlineFormatting(const QString &text);
    // The body of the main document part.
    static QString buildBodyXML(const QList<Element> &elements);

    static std::optional<Element> parseHeading(const QString &line);
    static std::optional<Element> parseTable(const QStringList &lines);
    static QStringList parseCells(const QString &line);
    static std::optional<Element> parseHTMLTable(const QString &html);
    // The earliest match (case-insensitive) of any of `tags` at or after `from`, as (start,
    // end); on equal starts the earlier tag of the list wins. Nothing when none occurs.
    static std::optional<std::pair<qsizetype, qsizetype>>
    findNextTag(const QString &text, const QStringList &tags, qsizetype from);
    static QString buildTableXML(const QList<QStringList> &rows);
    static void appendTableXML(QString &xml, const QList<QStringList> &rows);
    // The package writer with the heading styles and the standard head.
    static std::optional<QString> assembleDOCX(const QString &bodyXML, const QString &outputPath);
};
