// tekstoria-office-worker SOFFICE PROFILE_URL PIPE_NAME
//
// Keeps one headless LibreOffice for a batch of conversions. It starts SOFFICE listening on a
// private UNO pipe, connects to it and answers requests read from standard input, one per line:
//
//   convert <TAB> source URL <TAB> input filter <TAB> filter options <TAB> export filter <TAB> target URL
//
// with "ok" or "failed" (the document could not be read or written). An empty export filter means
// the PDF export of the document's kind. Before the first request it says "ready"; when LibreOffice
// is gone it says "gone <TAB> code" and exits. At the end of its input it closes LibreOffice.
//
// It runs in the process group its parent gave it, with LibreOffice inside the same group, so that
// ending the group ends both. It links LibreOffice's own libraries; Tekstoria does not.

#include <com/sun/star/beans/NamedValue.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/configuration/theDefaultProvider.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/container/XNameReplace.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/util/XChangesBatch.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>
#include <rtl/ustring.hxx>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <iostream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace css;
using rtl::OUString;

extern char **environ;

namespace {

pid_t office = -1;
int officeStatus = 0;
// Starting LibreOffice or converting: our input is not being read.
std::atomic<bool> busy{true};

OUString fromUtf8(const std::string &text)
{
    return OUString(text.data(), sal_Int32(text.size()), RTL_TEXTENCODING_UTF8);
}

void say(const std::string &line)
{
    std::cout << line << '\n' << std::flush;
}

bool officeEnded()
{
    if (office <= 0)
        return true;
    if (::waitpid(office, &officeStatus, WNOHANG) == office) {
        office = -1;
        return true;
    }
    return false;
}

// As a parent would report it: the exit code, or the signal that ended it.
int officeCode()
{
    if (WIFEXITED(officeStatus))
        return WEXITSTATUS(officeStatus);
    if (WIFSIGNALED(officeStatus))
        return WTERMSIG(officeStatus);
    return -1;
}

[[noreturn]] void gone()
{
    // A bridge to a dead LibreOffice has threads of its own: leave without running destructors.
    while (!officeEnded())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    say("gone\t" + std::to_string(officeCode()));
    std::_Exit(1);
}

bool startOffice(const char *soffice, const std::string &profile, const std::string &pipe)
{
    const std::string accept = "--accept=pipe,name=" + pipe + ";urp;StarOffice.ComponentContext";
    const std::string user = "-env:UserInstallation=" + profile;
    std::vector<std::string> arguments{soffice,    user,          "--headless", "--norestore",
                                       "--nologo", "--nodefault", accept};
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Our input and output are the protocol: LibreOffice gets neither, nor the profile lock (fd 3).
    for (const int fd : {0, 1, 2})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    if (::fcntl(3, F_GETFD) >= 0)
        ::fcntl(3, F_SETFD, FD_CLOEXEC);
    const int failed = posix_spawn(&office, soffice, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        office = -1;
    return failed == 0;
}

uno::Reference<uno::XComponentContext> connect(const uno::Reference<uno::XComponentContext> &local,
                                               const std::string &pipe)
{
    const uno::Reference<bridge::XUnoUrlResolver> resolver = bridge::UnoUrlResolver::create(local);
    const OUString url = "uno:pipe,name=" + fromUtf8(pipe) + ";urp;StarOffice.ComponentContext";
    // LibreOffice opens the pipe a second or so after it starts (later on a new profile, which
    // it fills and then restarts itself for). The parent bounds the wait.
    for (;;) {
        try {
            return uno::Reference<uno::XComponentContext>(resolver->resolve(url), uno::UNO_QUERY_THROW);
        } catch (const connection::NoConnectException &) {
        }
        if (officeEnded())
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// "7.4" as 74, the way LibreOffice compares them.
int versionNumber(const OUString &version)
{
    return version.getToken(0, '.').toInt32() * 10 + version.getToken(1, '.').toInt32();
}

// LibreOffice runs its graphics self-tests (0.7 s of a 0.9 s start) at every start until the
// profile records that this version has run, which only a start with a window does. Record it in
// our profile as that start would, so that our next start of it skips them.
void recordVersionSeen(const uno::Reference<uno::XComponentContext> &remote)
{
    try {
        const uno::Reference<lang::XMultiServiceFactory> provider =
            configuration::theDefaultProvider::get(remote);
        beans::NamedValue path;
        path.Name = "nodepath";
        path.Value <<= OUString("/org.openoffice.Setup/Product");
        const uno::Any nodePath(path);
        const uno::Reference<container::XNameReplace> product(
            provider->createInstanceWithArguments("com.sun.star.configuration.ConfigurationUpdateAccess",
                                                  uno::Sequence<uno::Any>(&nodePath, 1)),
            uno::UNO_QUERY_THROW);
        OUString current, last;
        product->getByName("ooSetupVersion") >>= current;
        product->getByName("ooSetupLastVersion") >>= last;
        if (current.isEmpty() || versionNumber(last) >= versionNumber(current))
            return;
        product->replaceByName("ooSetupLastVersion", uno::Any(current));
        uno::Reference<util::XChangesBatch>(product, uno::UNO_QUERY_THROW)->commitChanges();
    } catch (const uno::Exception &) {
        // Only a faster next start is lost.
    }
}

beans::PropertyValue property(const char *name, const uno::Any &value)
{
    beans::PropertyValue result;
    result.Name = OUString::createFromAscii(name);
    result.Value = value;
    return result;
}

// What `soffice --convert-to pdf` picks for each kind of document. One call across the bridge
// for the document's services, not one per kind.
OUString pdfExportFilter(const uno::Reference<lang::XComponent> &document)
{
    const uno::Reference<lang::XServiceInfo> info(document, uno::UNO_QUERY);
    if (!info.is())
        return {};
    const uno::Sequence<OUString> services = info->getSupportedServiceNames();
    const auto supports = [&](const char *service) {
        return std::find(services.begin(), services.end(), OUString::createFromAscii(service)) !=
               services.end();
    };
    const std::pair<const char *, const char *> kinds[] = {
        {"com.sun.star.text.WebDocument", "writer_web_pdf_Export"},
        {"com.sun.star.text.GlobalDocument", "writer_globaldocument_pdf_Export"},
        {"com.sun.star.text.TextDocument", "writer_pdf_Export"},
        {"com.sun.star.sheet.SpreadsheetDocument", "calc_pdf_Export"},
        {"com.sun.star.presentation.PresentationDocument", "impress_pdf_Export"},
        {"com.sun.star.drawing.DrawingDocument", "draw_pdf_Export"},
    };
    for (const auto &[service, filter] : kinds) {
        if (supports(service))
            return OUString::createFromAscii(filter);
    }
    return {};
}

void close(const uno::Reference<lang::XComponent> &document)
{
    if (!document.is())
        return;
    try {
        const uno::Reference<util::XCloseable> closeable(document, uno::UNO_QUERY);
        if (closeable.is())
            closeable->close(true);
        else
            document->dispose();
    } catch (const uno::Exception &) {
        // Closing a document LibreOffice could not finish with must not end the batch.
    }
}

bool convert(const uno::Reference<frame::XComponentLoader> &loader, const std::vector<std::string> &fields)
{
    const OUString source = fromUtf8(fields[1]);
    const OUString inputFilter = fromUtf8(fields[2]);
    const OUString filterOptions = fromUtf8(fields[3]);
    OUString exportFilter = fromUtf8(fields[4]);
    const OUString target = fromUtf8(fields[5]);

    std::vector<beans::PropertyValue> load{
        property("Hidden", uno::Any(true)),
        property("ReadOnly", uno::Any(true)),
        // Documents from anywhere: their macros never run, their links are not fetched.
        property("MacroExecutionMode", uno::Any(document::MacroExecMode::NEVER_EXECUTE)),
        property("UpdateDocMode", uno::Any(sal_Int16(0))),
    };
    if (!inputFilter.isEmpty())
        load.push_back(property("FilterName", uno::Any(inputFilter)));
    if (!filterOptions.isEmpty())
        load.push_back(property("FilterOptions", uno::Any(filterOptions)));

    uno::Reference<lang::XComponent> document;
    try {
        document = loader->loadComponentFromURL(
            source, "_blank", 0, uno::Sequence<beans::PropertyValue>(load.data(), sal_Int32(load.size())));
        if (!document.is())
            return false;
        if (exportFilter.isEmpty())
            exportFilter = pdfExportFilter(document);
        const uno::Reference<frame::XStorable> storable(document, uno::UNO_QUERY);
        if (exportFilter.isEmpty() || !storable.is()) {
            close(document);
            return false;
        }
        const beans::PropertyValue store[] = {property("FilterName", uno::Any(exportFilter)),
                                              property("Overwrite", uno::Any(true))};
        storable->storeToURL(target, uno::Sequence<beans::PropertyValue>(store, 2));
    } catch (const lang::DisposedException &) {
        gone();
    } catch (const uno::RuntimeException &) {
        if (officeEnded())
            gone();
        close(document);
        return false;
    } catch (const uno::Exception &) {
        close(document);
        return false;
    }
    close(document);
    return true;
}

std::vector<std::string> split(const std::string &line)
{
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

void closeOffice(const uno::Reference<frame::XDesktop2> &desktop)
{
    try {
        desktop->terminate();
    } catch (const uno::Exception &) {
    }
    // LibreOffice removes its pipe and profile lock on the way out; the parent ends whatever is
    // left of the group after that.
    for (int waited = 0; waited < 2000 && !officeEnded(); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Also when our parent is gone and nobody else would: nothing of LibreOffice outlives us.
    if (!officeEnded())
        ::kill(0, SIGKILL);
}

// Our parent's end of our input closes when it ends, also by SIGKILL, when no handler of its
// own runs. Between documents the main loop reads the end of the input and closes LibreOffice;
// while it is busy with one (a long document takes minutes), this ends our whole process group,
// LibreOffice with us, at once.
void watchParent()
{
    std::thread([] {
        pollfd input{STDIN_FILENO, 0, 0};
        while (::poll(&input, 1, -1) < 0 && errno == EINTR) {
        }
        if (busy)
            ::kill(0, SIGKILL);
    }).detach();
}

// Our parent put LibreOffice's library folder first for us (see the build); LibreOffice itself
// gets the variable as it was.
void restoreLibraryPath()
{
    const char *value = std::getenv("LD_LIBRARY_PATH");
    if (!value)
        return;
    const std::string path(value);
    const std::string ours = TEKSTORIA_URE_PROGRAM_DIR;
    if (path == ours)
        ::unsetenv("LD_LIBRARY_PATH");
    else if (path.starts_with(ours + ':'))
        ::setenv("LD_LIBRARY_PATH", path.substr(ours.size() + 1).c_str(), 1);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::cerr << "usage: tekstoria-office-worker SOFFICE PROFILE_URL PIPE_NAME\n";
        return 2;
    }
    // Writing to a parent that is gone must end the loop, not the process by a signal.
    std::signal(SIGPIPE, SIG_IGN);
    restoreLibraryPath();
    watchParent();

    // Our side of the bridge first (a few milliseconds): without LibreOffice's runtime files
    // (another LibreOffice than the system's) there is no point in starting LibreOffice at all.
    uno::Reference<uno::XComponentContext> local;
    try {
        // The office's interfaces are in a type library of their own, which the runtime's own
        // settings leave out: without it the bridge cannot describe a call to them.
        rtl::Bootstrap::set(OUString::createFromAscii("URE_MORE_TYPES"),
                            OUString::createFromAscii(TEKSTORIA_URE_OFFICE_TYPES));
        local = cppu::defaultBootstrap_InitialComponentContext(
            OUString::createFromAscii(TEKSTORIA_URE_BOOTSTRAP));
    } catch (...) {
        say("gone\t-1");
        return 1;
    }
    if (!startOffice(argv[1], argv[2], argv[3])) {
        say("gone\t127");
        return 1;
    }

    uno::Reference<uno::XComponentContext> remote;
    uno::Reference<frame::XDesktop2> desktop;
    try {
        remote = connect(local, argv[3]);
        if (!remote.is())
            gone();
        desktop = frame::Desktop::create(remote);
    } catch (const uno::Exception &) {
        if (officeEnded())
            gone();
        // Up but not to be driven: it is of no use, and nobody else would end it.
        say("gone\t-1");
        ::kill(0, SIGKILL);
        std::_Exit(1);
    }
    const uno::Reference<frame::XComponentLoader> loader(desktop, uno::UNO_QUERY);
    say("ready");
    recordVersionSeen(remote);

    std::string line;
    busy = false;
    while (std::getline(std::cin, line)) {
        busy = true;
        const std::vector<std::string> fields = split(line);
        if (fields.size() != 6 || fields[0] != "convert") {
            say("failed");
            continue;
        }
        const bool converted = convert(loader, fields);
        if (officeEnded())
            gone();
        busy = false;
        say(converted ? "ok" : "failed");
    }
    closeOffice(desktop);
    std::_Exit(0);
}
