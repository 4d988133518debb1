// The Nautilus plug-in: the "Tekstoria" submenu for selected files. Choosing an item opens a
// "tekstoria" URL with GIO's default handler, which starts or reaches the application.

// GLib first; Nautilus 43 declares its entry points without extern "C".
#include <gio/gio.h>
#include <glib-object.h>
extern "C" {
#include <nautilus-extension.h>
}

#include "menurules.h"

#include <string>
#include <vector>

namespace {

GType providerType = 0;

// Local paths of the selection; items without one (remote locations) are left out.
std::vector<std::string> localPaths(GList *files)
{
    std::vector<std::string> paths;
    for (GList *node = files; node; node = node->next) {
        GFile *location = nautilus_file_info_get_location(NAUTILUS_FILE_INFO(node->data));
        if (!location)
            continue;
        if (char *path = g_file_get_path(location)) {
            paths.emplace_back(path);
            g_free(path);
        }
        g_object_unref(location);
    }
    return paths;
}

void activate(NautilusMenuItem *item, gpointer)
{
    // The selection is read again at the click, from the files the menu was made for.
    auto *files = static_cast<GList *>(g_object_get_data(G_OBJECT(item), "tekstoria-files"));
    auto *action = static_cast<const char *>(g_object_get_data(G_OBJECT(item), "tekstoria-action"));
    const std::vector<std::string> paths = localPaths(files);
    if (paths.empty() || !action)
        return;
    const std::string url = MenuRules::buildUrl(action, paths);
    g_app_info_launch_default_for_uri(url.c_str(), nullptr, nullptr);
}

GList *fileItems(NautilusMenuProvider *, GList *files)
{
    const std::vector<MenuRules::Item> items = MenuRules::itemsFor(localPaths(files));
    if (items.empty())
        return nullptr;
    NautilusMenuItem *root = nautilus_menu_item_new("Tekstoria::menu", "Tekstoria", nullptr, "tekstoria");
    NautilusMenu *submenu = nautilus_menu_new();
    for (const MenuRules::Item &entry : items) {
        const std::string name = "Tekstoria::" + entry.action;
        NautilusMenuItem *item = nautilus_menu_item_new(name.c_str(), entry.title.c_str(), nullptr, nullptr);
        g_object_set_data_full(G_OBJECT(item), "tekstoria-files", nautilus_file_info_list_copy(files),
                               reinterpret_cast<GDestroyNotify>(nautilus_file_info_list_free));
        g_object_set_data_full(G_OBJECT(item), "tekstoria-action", g_strdup(entry.action.c_str()), g_free);
        g_signal_connect(item, "activate", G_CALLBACK(activate), nullptr);
        nautilus_menu_append_item(submenu, item);
        g_object_unref(item);
    }
    nautilus_menu_item_set_submenu(root, submenu);
    g_object_unref(submenu);
    return g_list_append(nullptr, root);
}

void initMenuProvider(gpointer interface, gpointer)
{
    static_cast<NautilusMenuProviderInterface *>(interface)->get_file_items = fileItems;
}

void registerType(GTypeModule *module)
{
    static const GTypeInfo info = {sizeof(GObjectClass), nullptr, nullptr, nullptr, nullptr, nullptr,
                                   sizeof(GObject),      0,       nullptr, nullptr};
    providerType =
        g_type_module_register_type(module, G_TYPE_OBJECT, "TekstoriaFinderExt", &info, GTypeFlags(0));
    static const GInterfaceInfo menuProvider = {initMenuProvider, nullptr, nullptr};
    g_type_module_add_interface(module, providerType, NAUTILUS_TYPE_MENU_PROVIDER, &menuProvider);
}

} // namespace

extern "C" {

G_MODULE_EXPORT void nautilus_module_initialize(GTypeModule *module)
{
    registerType(module);
}

G_MODULE_EXPORT void nautilus_module_shutdown(void) {}

G_MODULE_EXPORT void nautilus_module_list_types(const GType **types, int *count)
{
    static GType list[1];
    list[0] = providerType;
    *types = list;
    *count = 1;
}

} // extern "C"
