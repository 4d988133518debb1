// tekstoria-cli links no recognition library (Tesseract, Leptonica, libheif, the cloud client and
// the secret store bring most of the libraries a start would load); `ocr` runs in
// tekstoria-cli-ocr, which links everything and is started in this process's place.

#include "cli.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace Cli {

namespace {

// Beside this program in the build tree; installed, in the package's private program folder.
std::string recognitionProgram()
{
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return {};
    std::string folder(self, size_t(length));
    folder.erase(folder.rfind('/'));
    for (const std::string &candidate :
         {folder + "/" TEKSTORIA_CLI_OCR_RELATIVE, folder + "/tekstoria-cli-ocr"}) {
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

} // namespace

int runOcr(const QStringList &)
{
    const std::string program = recognitionProgram();
    if (!program.empty() && keptArguments()) {
        std::fflush(stdout);
        std::fflush(userErrors());
        // The other program separates its libraries' output itself: it gets the standard
        // error this one was started with.
        ::dup2(fileno(userErrors()), STDERR_FILENO);
        // Tesseract's OpenMP reads its limit when the library loads, before main().
        ::setenv("OMP_THREAD_LIMIT", "1", 0);
        ::execv(program.c_str(), keptArguments());
    }
    err(u"tekstoria-cli: nie można uruchomić rozpoznawania tekstu (brak programu tekstoria-cli-ocr)."_qs);
    return someFailed;
}

} // namespace Cli
