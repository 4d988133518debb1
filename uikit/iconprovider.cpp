/*
 * Maps symbol names to SVG resources in a table built once, and recolours the rendered SVG so it
 * matches a requested colour. IconProvider parses QML image ids of the form "symbol/AARRGGBB" and
 * passes the symbol, size and colour to Icons::render. Each request draws the image again; nothing
 * is cached.
 */
#include "iconprovider.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace {

const QHash<QString, QString> &table()
{
    // Symbols without a drawing of their own borrow the nearest one.
    static const QHash<QString, QString> icons = [] {
        // Built on the first call of table() and then shared by every lookup.
        QHash<QString, QString> map;
        for (const char *name : {"arrow.down.doc",
                                 "arrow.right",
                                 "arrow.triangle.2.circlepath",
                                 "arrow.up.right.square",
                                 "checkmark.circle.fill",
                                 "chevron.down",
                                 "chevron.up",
                                 "doc",
                                 "doc.fill",
                                 "doc.on.doc",
                                 "doc.richtext",
                                 "doc.richtext.fill",
                                 "envelope",
                                 "exclamationmark.triangle.fill",
                                 "folder",
                                 "folder.badge.gearshape",
                                 "gearshape",
                                 "info.circle",
                                 "info.circle.fill",
                                 "lock.doc",
                                 "lock.fill",
                                 "lock.rectangle.on.rectangle",
                                 "photo",
                                 "plus",
                                 "scissors",
                                 "signature",
                                 "sidebar.left",
                                 "square.and.arrow.up",
                                 "text.viewfinder",
                                 "wrench.and.screwdriver",
                                 "xmark",
                                 "xmark.circle.fill"}) {
            const QString symbol = QString::fromLatin1(name);
            // Each symbol maps to ":/qt/qml/VarlenUI/icons/<symbol>.svg"; a symbol missing from
            // this list gets an empty path and so no image.
            map.insert(symbol, u":/qt/qml/VarlenUI/icons/" + symbol + u".svg");
        }
        return map;
    }();
    return icons;
}

} // namespace

namespace Icons {

QString resourceFor(const QString &symbol)
{
    return table().value(symbol);
}

QStringList knownSymbols()
{
    // QHash keys come in no fixed order, so they are sorted to give a stable list.
    QStringList symbols = table().keys();
    symbols.sort();
    return symbols;
}

QImage render(const QString &symbol, QSize size, const QColor &color)
{
    const QString resource = resourceFor(symbol);
    // An unknown symbol or a zero-sized target gives a null QImage rather than a blank one.
    if (resource.isEmpty() || size.isEmpty())
        return {};
    QSvgRenderer renderer(resource);
    if (!renderer.isValid())
        return {};
    QImage image(size, QImage::Format_ARGB32);
    // Filling with transparent first means pixels the SVG leaves untouched have alpha 0 and are
    // skipped by the recolour loop.
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block so that drawing has finished before the pixels are
        // read back.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The renderer scales the SVG to fill the whole image, whatever its own size.
        renderer.render(&painter);
    }
    // Grey level picks the mix: black becomes the colour, white stays white; alpha is kept.
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(line[x]);
            if (alpha == 0)
                continue;
            // Example: a grey of 128 with a red channel of 200 gives white ≈ 0.502, so 200 × 0.498
            // + 255 × 0.502 + 0.5 ≈ 228.1, which rounds down to 228.
            const double white = qGray(line[x]) / 255.0;
            const auto mix = [&](int c) { return int(c * (1 - white) + 255 * white + 0.5); };
            // The alpha values multiply, so an opaque pixel drawn in a colour with alpha 128 ends
            // at 255 × 128 / 255 = 128.
            line[x] =
                qRgba(mix(color.red()), mix(color.green()), mix(color.blue()), alpha * color.alpha() / 255);
        }
    }
    return image;
}

} // namespace Icons

IconProvider::IconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage IconProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    // For "doc/ff336699", field 0 is "doc". Field 1 and everything after it become "#ff336699",
    // which QColor reads as ARGB.
    const QString symbol = id.section(u'/', 0, 0);
    const QColor color(u'#' + id.section(u'/', 1));
    // An id without a slash gives "#" alone, an invalid colour, so it falls back to black. A
    // missing or empty requested size falls back to 24×24.
    const QSize target = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(24, 24);
    const QImage image = Icons::render(symbol, target, color.isValid() ? color : QColor(Qt::black));
    // When rendering fails, this reports the null image's size.
    if (size)
        *size = image.size();
    return image;
}
