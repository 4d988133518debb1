#pragma once

#include <QList>
#include <QString>

#include <optional>

// The seven tools in sidebar order. The title is the Polish sidebar text; the action name is the
// separate key used by the "tekstoria" URL scheme and the request file.
enum class SidebarItem { convert, merge, split, compress, pdfToWord, protect, ocr };

namespace SidebarItems {

QList<SidebarItem> all();
QString title(SidebarItem item);
QString actionName(SidebarItem item);
// Exact, case-sensitive matches; anything else gives no value.
std::optional<SidebarItem> fromTitle(const QString &title);
std::optional<SidebarItem> fromActionName(const QString &action);

} // namespace SidebarItems
