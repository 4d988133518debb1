#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The seven tools in sidebar order. The title is the Polish sidebar text; the action name is the
// separate key used by the "tekstoria" URL scheme and the request file.
// QML names them Sidebar.Item.convert, Sidebar.Item.merge, ... (enum keys in QML are reached
// through their enum while they start with a lower-case letter).
class SidebarEnum : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Sidebar)
    QML_UNCREATABLE("An enumeration")

public:
    enum class Item { convert, merge, split, compress, pdfToWord, protect, ocr };
    Q_ENUM(Item)
};
using SidebarItem = SidebarEnum::Item;

namespace SidebarItems {

QList<SidebarItem> all();
QString title(SidebarItem item);
QString actionName(SidebarItem item);
// Exact, case-sensitive matches; anything else gives no value.
std::optional<SidebarItem> fromTitle(const QString &title);
std::optional<SidebarItem> fromActionName(const QString &action);

} // namespace SidebarItems
