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
        // Every layer carries the same invisible font: the pages share the first one's.
        QPDFObjectHandle sharedFonts;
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
            QPDFObjectHandle layerResources = copied.getDict().getKey("/Resources");
            if (layerResources.isDictionary() && layerResources.getKey("/Font").isDictionary()) {
                QPDFObjectHandle fonts = layerResources.getKey("/Font");
                if (!sharedFonts.isInitialized())
                    sharedFonts = fonts;
                else if (fonts.getKeys() == sharedFonts.getKeys())
                    layerResources.replaceKey("/Font", sharedFonts);
            }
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

} // namespace SearchablePdf
