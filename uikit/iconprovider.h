#pragma once

#include <QQuickImageProvider>

// Symbol names of the screens mapped to the bundled SVG icons, in one table.
namespace Icons {

// The resource path of the icon for `symbol`, or empty for an unknown symbol.
QString resourceFor(const QString &symbol);
QStringList knownSymbols();

// The icon drawn at `size` in `color`: dark strokes take the colour, white marks stay white.
QImage render(const QString &symbol, QSize size, const QColor &color);

} // namespace Icons

// Serves "image://icon/<symbol>/<AARRGGBB>" to QML. Thread-safe.
class IconProvider : public QQuickImageProvider
{
public:
    IconProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
