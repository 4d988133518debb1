/*
 * Maps each sidebar tool to its Polish title and its action name through one constant table, and
 * looks items up from either string. entry indexes the table by the enum's numeric value.
 */
#include "sidebaritem.h"

#include <array>

namespace {

struct Entry
{
    SidebarItem item;
    const char16_t *title;
    const char16_t *action;
};

// Rows must stay in the enum's declaration order, because entry uses the enum value as the index.
// A new tool needs a larger array size and a row in the matching place.
constexpr std::array<Entry, 7> entries{{
    {SidebarItem::convert, u"Konwersja do PDF", u"convert"},
    {SidebarItem::merge, u"Scalanie PDF", u"merge"},
    {SidebarItem::split, u"Podział PDF", u"split"},
    {SidebarItem::compress, u"Kompresja PDF", u"compress"},
    {SidebarItem::pdfToWord, u"PDF na Word", u"pdftoword"},
    {SidebarItem::protect, u"Szyfrowanie", u"protect"},
    {SidebarItem::ocr, u"OCR", u"ocr"},
}};

const Entry &entry(SidebarItem item)
{
    return entries[static_cast<std::size_t>(item)];
}

} // namespace

namespace SidebarItems {

// Returns the items in table order.
QList<SidebarItem> all()
{
    QList<SidebarItem> items;
    for (const Entry &e : entries)
        items.append(e.item);
    return items;
}

QString title(SidebarItem item)
{
    return QString::fromUtf16(entry(item).title);
}

QString actionName(SidebarItem item)
{
    return QString::fromUtf16(entry(item).action);
}

// A linear scan with exact comparison; the first matching row wins.
std::optional<SidebarItem> fromTitle(const QString &title)
{
    for (const Entry &e : entries) {
        if (title == QString::fromUtf16(e.title))
            return e.item;
    }
    return std::nullopt;
}

std::optional<SidebarItem> fromActionName(const QString &action)
{
    for (const Entry &e : entries) {
        if (action == QString::fromUtf16(e.action))
            return e.item;
    }
    return std::nullopt;
}

} // namespace SidebarItems
