// Markdown-to-DOCX build time against input size: each row doubles the input, so a linear
// builder shows a ratio near 2 from one row to the next. The realistic document goes up to
// MAX_MB (default 20); the hostile single lines up to a tenth of it, since each of their
// characters becomes a table cell of some 150 bytes of XML.
//   bench_markdown [MAX_MB]
#include "markdowndocxbuilder.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <functional>

namespace {

// A realistic page of the analysis' output: headings, bold runs, tables, page breaks.
QString realisticPage(int n)
{
    return QStringLiteral(
               "# Umowa nr %1\n\n1\\.\n\nPostanowienia **ogólne** umowy najmu lokalu.\n"
               "| Lp | Nazwa | Cena |\n|---|:---:|---|\n| 1 | Krzesło | 120 zł |\n| 2 | Biurko |\n\n"
               "<table><tr><th>Imię</th><th>Nazwisko</th></tr><tr><td>Jan</td><td>Kowalski</td></tr>"
               "</table>\n:selected:\nKwota **1000 zł** brutto, płatna do 10. dnia miesiąca.\n\n"
               "<!-- PageBreak -->\n")
        .arg(n);
}

QString sized(qsizetype bytes, const std::function<QString(int)> &piece)
{
    QString text;
    for (int n = 0; text.size() < bytes; ++n)
        text += piece(n);
    return text;
}

double run(const QString &markdown)
{
    QElapsedTimer clock;
    clock.start();
    const QString xml = MarkdownDocxBuilder::buildBodyXML(
        MarkdownDocxBuilder::parse(MarkdownDocxBuilder::preprocessMarkdown(markdown)));
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (xml.isEmpty())
        std::puts("empty body");
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    const double maxMb = argc > 1 ? std::atof(argv[1]) : 20;
    const struct
    {
        const char *name;
        double share; // of MAX_MB
        std::function<QString(qsizetype)> make;
    } inputs[] = {
        {"realistic document", 1.0, [](qsizetype n) { return sized(n, realisticPage); }},
        {"one line of | and **", 0.1,
         [](qsizetype n) -> QString { return QString(u"|**"_qs).repeated(n / 3); }},
        {"unclosed HTML cells", 0.1,
         [](qsizetype n) -> QString {
             return u"<table><tr>"_qs + QString(u"<td>x"_qs).repeated(n / 5) + u"</tr>"_qs;
         }},
    };
    std::printf("%-22s %10s %12s %8s\n", "input", "MB (UTF-8)", "ms", "ratio");
    for (const auto &input : inputs) {
        double previous = 0;
        for (double part : {0.125, 0.25, 0.5, 1.0}) {
            const QString markdown = input.make(qsizetype(maxMb * input.share * part * 1048576));
            const double ms = run(markdown);
            std::printf("%-22s %10.2f %12.1f %8s\n", input.name, markdown.toUtf8().size() / 1048576.0, ms,
                        previous > 0 ? qPrintable(QString::number(ms / previous, 'f', 2)) : "-");
            previous = ms;
        }
    }
    return 0;
}
