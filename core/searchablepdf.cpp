#include "searchablepdf.h"

#include "pdfdocument.h"

#include <QFile>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFMatrix.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <list>

namespace SearchablePdf {

bool overlay(const QString &input, const std::vector<Layer> &layers, const QString &output)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(QFile::encodeName(input).constData());
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
        // The layers' documents must stay open until the output is written.
        std::list<QPDF> sources;
        for (const Layer &layer : layers) {
            if (layer.page < 0 || size_t(layer.page) >= pages.size())
                return false;
            QPDF &source = sources.emplace_back();
            source.setSuppressWarnings(true);
            source.processFile(QFile::encodeName(layer.pdf).constData());
            std::vector<QPDFPageObjectHelper> layerPages = QPDFPageDocumentHelper(source).getAllPages();
            if (layerPages.empty())
                return false;
            QPDFObjectHandle form = layerPages.front().getFormXObjectForPage();
            // The words were found on the straightened picture: the layer turns back with the
            // page, about its middle.
            if (layer.degrees != 0) {
                const QPDFObjectHandle::Rectangle box = form.getDict().getKey("/BBox").getArrayAsRectangle();
                const double cx = (box.llx + box.urx) / 2;
                const double cy = (box.lly + box.ury) / 2;
                // The picture was turned by `degrees` (clockwise as shown, its rows running
                // downwards); the page's space runs upwards, where that turn is the same number.
                const double radians = layer.degrees * M_PI / 180.0;
                const double c = std::cos(radians);
                const double s = std::sin(radians);
                QPDFMatrix turn(c, s, -s, c, cx - c * cx + s * cy, cy - s * cx - c * cy);
                form.getDict().replaceKey("/Matrix", QPDFObjectHandle::newFromMatrix(turn));
            }
            QPDFObjectHandle copied = pdf.copyForeignObject(form);
            QPDFPageObjectHelper &page = pages[size_t(layer.page)];
            QPDFObjectHandle resources = page.getAttribute("/Resources", true);
            if (!resources.isDictionary()) {
                resources = QPDFObjectHandle::newDictionary();
                page.getObjectHandle().replaceKey("/Resources", resources);
            }
            if (!resources.getKey("/XObject").isDictionary())
                resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
            int suffix = 0;
            const std::string name = resources.getUniqueResourceName("/OCR", suffix);
            resources.getKey("/XObject").replaceKey(name, copied);
            // Over the part of the page that was drawn, as it is shown, fitted to it; a turned
            // layer only centred, as its corners reach out of the page.
            const bool fit = layer.degrees == 0;
            const std::string content = page.placeFormXObject(
                copied, name, page.getCropBox(false, false).getArrayAsRectangle(), true, fit, fit);
            // The page's own content may leave its state changed: it is closed off first.
            page.addPageContents(pdf.newStream("q\n"), true);
            page.addPageContents(pdf.newStream("\nQ\nq\n" + content + "\nQ\n"), false);
        }
        // The pages' own streams are written as they are read.
        return writeQpdfTo(pdf, output, [](QPDFWriter &writer) { writer.setDecodeLevel(qpdf_dl_none); });
    } catch (const std::exception &) {
        return false;
    }
}

bool pictures(const std::vector<Picture> &pictures, const QString &output)
{
    try {
        QPDF pdf;
        pdf.emptyPDF();
        QPDFPageDocumentHelper document(pdf);
        for (const Picture &picture : pictures) {
            const bool grey =
                picture.jpeg.isEmpty() ? picture.image.isGrayscale() : picture.jpegComponents == 1;
            QPDFObjectHandle image;
            if (!picture.jpeg.isEmpty()) {
                image = pdf.newStream(picture.jpeg.toStdString());
                image.getDict().replaceKey("/Filter", QPDFObjectHandle::newName("/DCTDecode"));
            } else {
                const QImage samples =
                    picture.image.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
                const qsizetype row = qsizetype(samples.width()) * (grey ? 1 : 3);
                std::string data;
                data.reserve(size_t(row * samples.height()));
                for (int y = 0; y < samples.height(); ++y)
                    data.append(reinterpret_cast<const char *>(samples.constScanLine(y)), size_t(row));
                // Left unfiltered here: the writer compresses it losslessly.
                image = pdf.newStream(data);
            }
            QPDFObjectHandle dict = image.getDict();
            dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
            dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
            dict.replaceKey("/Width", QPDFObjectHandle::newInteger(picture.image.width()));
            dict.replaceKey("/Height", QPDFObjectHandle::newInteger(picture.image.height()));
            dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(grey ? "/DeviceGray" : "/DeviceRGB"));
            dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
            const double width = picture.image.width() * 72.0 / picture.dotsPerInch;
            const double height = picture.image.height() * 72.0 / picture.dotsPerInch;
            QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
            xobjects.replaceKey("/Im0", image);
            QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
            resources.replaceKey("/XObject", xobjects);
            const QByteArray content = "q " + QByteArray::number(width, 'f', 4) + " 0 0 " +
                                       QByteArray::number(height, 'f', 4) + " 0 0 cm /Im0 Do Q";
            QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
            page.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle({0, 0, width, height}));
            page.replaceKey("/Resources", resources);
            page.replaceKey("/Contents", pdf.newStream(content.toStdString()));
            document.addPage(QPDFPageObjectHelper(page), false);
        }
        return writeQpdfTo(pdf, output, [](QPDFWriter &writer) { writer.setCompressStreams(true); });
    } catch (const std::exception &) {
        return false;
    }
}

int jpegComponents(const QByteArray &jpeg)
{
    // The frame header (SOF0-SOF15 but DHT, JPG and DAC) gives the number of components.
    qsizetype at = 2;
    if (!jpeg.startsWith("\xff\xd8"))
        return 0;
    while (at + 4 <= jpeg.size()) {
        if (quint8(jpeg[at]) != 0xff)
            return 0;
        const quint8 marker = quint8(jpeg[at + 1]);
        const int length = (quint8(jpeg[at + 2]) << 8) | quint8(jpeg[at + 3]);
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
            if (at + 9 >= jpeg.size())
                return 0;
            const int components = quint8(jpeg[at + 9]);
            return components == 1 || components == 3 ? components : 0;
        }
        at += 2 + length;
    }
    return 0;
}

} // namespace SearchablePdf
