#pragma once

// The file-manager menu's rules and the "tekstoria" URL it opens. Plain C++: no Qt, no GLib,
// so the rules are tested on their own and the plug-in links nothing of the application.

#include <string>
#include <vector>

namespace MenuRules {

struct Item
{
    std::string title;  // Polish menu text
    std::string action; // host of the tekstoria URL
    std::string icon;   // symbol name of the application's icon set
};

// The lower-cased extension of a path's last component, without the dot; empty for none (a
// hidden file's leading dot is no extension).
std::string lowerExtension(const std::string &path);

// The items for a selection of local paths, in menu order; none for an empty selection.
std::vector<Item> itemsFor(const std::vector<std::string> &paths);

// "tekstoria://<action>?file=<path>&file=..." with every value percent-encoded but for the
// unreserved characters and "/", so that "&", "#", "?", "+", "%" and blanks arrive intact.
std::string buildUrl(const std::string &action, const std::vector<std::string> &paths);

} // namespace MenuRules
