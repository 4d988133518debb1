/*
 * Decides which tool items the file-manager menu shows for a selection, and turns a chosen action
 * and its paths into a tekstoria URL. itemsFor reduces the paths to their set of lower-cased
 * extensions through lowerExtension, then tests that set against two fixed lists. buildUrl
 * percent-encodes each path byte by byte.
 */
#include "menurules.h"

#include <algorithm>
#include <set>

namespace {

const std::set<std::string> convertible{"docx", "dotx", "doc", "dot",  "rtf", "odt",  "ott", "xls", "xlsx",
                                        "xlsm", "ods",  "ppt", "pptx", "odp", "html", "htm", "txt", "csv"};
const std::set<std::string> recognisable{"pdf", "jpg", "jpeg", "png", "tiff", "tif", "bmp", "heic"};

bool intersects(const std::set<std::string> &a, const std::set<std::string> &b)
{
    return std::any_of(a.begin(), a.end(), [&](const std::string &x) { return b.count(x) > 0; });
}

} // namespace

namespace MenuRules {

std::string lowerExtension(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    // "archive.tar.gz" gives "gz"; ".bashrc" and "README" give an empty extension.
    if (dot == std::string::npos || dot == 0)
        return {};
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
    return extension;
}

std::vector<Item> itemsFor(const std::vector<std::string> &paths)
{
    if (paths.empty())
        return {};
    std::set<std::string> extensions;
    for (const std::string &path : paths)
        extensions.insert(lowerExtension(path));
    // True only when every path ends in .pdf. Any other extension in the selection, or none, turns
    // off the PDF-only items.
    const bool allPdf = extensions == std::set<std::string>{"pdf"};

    std::vector<Item> items;
    if (intersects(extensions, convertible))
        items.push_back({"Konwertuj na PDF", "convert", "doc.richtext"});
    // Two PDFs give merge, compress, PDF to Word, protect and OCR, since pdf is also recognisable.
    // A lone .docx gives convert and protect.
    if (allPdf) {
        if (paths.size() > 1)
            items.push_back({"Scal pliki PDF", "merge", "doc.on.doc"});
        else
            items.push_back({"Podziel PDF", "split", "scissors"});
        items.push_back({"Kompresuj PDF", "compress", "arrow.down.doc"});
        items.push_back({"PDF na Word", "pdftoword", "doc.richtext"});
    }
    // Offered for any non-empty selection.
    items.push_back({"Zabezpiecz hasłem", "protect", "lock.fill"});
    if (intersects(extensions, recognisable))
        items.push_back({"Rozpoznaj tekst (OCR)", "ocr", "text.viewfinder"});
    return items;
}

std::string buildUrl(const std::string &action, const std::vector<std::string> &paths)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string url = "tekstoria://" + action;
    char separator = '?';
    for (const std::string &path : paths) {
        url += separator;
        url += "file=";
        // Works on bytes, not characters: each byte of a multi-byte UTF-8 character gets its own
        // escape, and "/a b" becomes "/a%20b".
        for (unsigned char c : path) {
            const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                    (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                                    c == '/';
            if (unreserved) {
                url += char(c);
            } else {
                url += '%';
                url += hex[c >> 4];
                url += hex[c & 15];
            }
        }
        // The first file follows "?", and each later one follows "&".
        separator = '&';
    }
    return url;
}

} // namespace MenuRules
