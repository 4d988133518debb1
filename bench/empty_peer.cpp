// The least a program linked like tekstoria-cli can do: be loaded with the libraries of Qt Core
// and Gui, Poppler, qpdf and libzip, and print one line. The peer of `tekstoria-cli --version`.

#include <QImage>
#include <QString>

#include <poppler-qt6.h>
#include <qpdf/QPDF.hh>
#include <zip.h>

#include <cstdio>

int main(int argc, char **)
{
    // Never true: each library is used, so that it is loaded at the start as it is for the
    // command line.
    if (argc > 1000) {
        const QImage image(1, 1, QImage::Format_RGB32);
        delete Poppler::Document::load(QString::number(image.width())).release();
        QPDF pdf;
        pdf.emptyPDF();
        zip_close(zip_open("", 0, nullptr));
    }
    std::puts("Tekstoria 0");
    return 0;
}
