// Writes an A4 PDF of text pages, like a long letter or report printed to PDF.
//   make_text_pdf OUTPUT PAGES

#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Set before QGuiApplication is made, so the tool runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("make_text_pdf OUTPUT PAGES\n", stderr);
        return 2;
    }
    // A value that is not a number gives 0, so no page is drawn.
    const int pages = QString::fromLocal8Bit(argv[2]).toInt();
    QPdfWriter writer(QString::fromLocal8Bit(argv[1]));
    writer.setPageSize(QPageSize(QPageSize::A4));
    // At 72 dpi one unit is one point, so the coordinates below are points on the A4 page.
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.setFont(QFont(u"DejaVu Sans"_qs, 10));
    const QStringList words =
        QStringLiteral("Zażółć gęślą jaźń umowa strona dokument zlecenie faktura termin płatności wykonawca "
                       "zamawiający przedmiot wynagrodzenie odbiór protokół załącznik podpis data miejsce")
            .split(u' ');
    for (int page = 0; page < pages; ++page) {
        // The painter starts on the first page, so every later page needs newPage first.
        if (page > 0)
            writer.newPage();
        painter.drawText(50, 40, u"Strona "_qs + QString::number(page + 1));
        for (int line = 0; line < 6; ++line) {
            QString text;
            for (int w = 0; w < 12; ++w)
                text += words[(page * 7 + line * 3 + w * 5) % words.size()] + u' ';
            painter.drawText(50, 70 + line * 16, text);
        }
    }
    // Exit 1 when the painter cannot finish the PDF.
    return painter.end() ? 0 : 1;
}
