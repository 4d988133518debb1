// Hands files to Tekstoria for one tool, for file managers whose menus can only run a command
// with the selected paths (Dolphin's service menus):  tekstoria-send ACTION FILE...
#include "menurules.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fputs("Użycie: tekstoria-send AKCJA PLIK...\n", stderr);
        return 2;
    }
    std::vector<std::string> paths;
    for (int i = 2; i < argc; ++i) {
        std::string path = argv[i];
        if (!path.empty() && path[0] != '/') {
            char *absolute = realpath(path.c_str(), nullptr);
            if (!absolute)
                continue;
            path = absolute;
            std::free(absolute);
        }
        paths.push_back(path);
    }
    if (paths.empty())
        return 1;
    const std::string url = MenuRules::buildUrl(argv[1], paths);
    // The application itself takes "tekstoria:" URLs and reaches a running instance.
    execlp("tekstoria", "tekstoria", url.c_str(), static_cast<char *>(nullptr));
    std::perror("tekstoria-send: tekstoria");
    return 1;
}
