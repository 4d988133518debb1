#include "cli.h"
#include "filenames.h"
#include "naming.h"
#include "officeworker.h"
#ifdef TEKSTORIA_CLI_RECOGNITION
#include "ocrservice.h"
#endif

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>

namespace {

void print(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
}

QString helpText()
{
    QString text = u"Tekstoria — narzędzia do dokumentów i plików PDF z wiersza poleceń.\n\n"
                   u"Użycie: tekstoria-cli POLECENIE [OPCJE] PLIK...\n"
                   u"        tekstoria-cli --help | --version\n\n"_qs;
    if (Cli::commands().isEmpty()) {
        text += u"Brak dostępnych poleceń w tej wersji.\n"_qs;
    } else {
        text += u"Polecenia:\n"_qs;
        for (const Cli::Command &command : Cli::commands())
            text += u"  " + command.synopsis + u"\n      " + command.description + u'\n';
    }
    text += u"\nKod wyjścia: 0 gdy wszystkie pliki przetworzono, 1 gdy któryś się nie powiódł, "
            u"2 przy błędnym wywołaniu.\n"_qs;
    return text;
}

// Qt's warnings (image readers, file engines) are not the user's messages: they are shown only
// when TEKSTORIA_DEBUG asks for them.
void quietMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    static const bool debug = qEnvironmentVariableIsSet("TEKSTORIA_DEBUG");
    if (debug || type == QtFatalMsg)
        std::fputs((qFormatLogMessage(type, context, message) + u'\n').toLocal8Bit().constData(),
                   Cli::userErrors());
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef TEKSTORIA_CLI_RECOGNITION
    // Only recognition runs Tesseract; the other commands are spared starting twice.
    if (argc > 1 && std::strcmp(argv[1], "ocr") == 0)
        limitOpenMPThreads(argv);
#endif
    // Answered before anything is set up: scripts ask for the version often.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        print(u"Tekstoria " + QString::fromLatin1(appVersion) + u'\n');
        return Cli::success;
    }
    Cli::keepArguments(argv);
    // A batch frees its heap and takes it again file after file; by default glibc hands the top
    // of the heap back to the system each time and faults it in again (a tenth of a split into
    // single pages). The command lives for one batch: it keeps what it freed.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
    // Setting those ends glibc's own raising of the size from which blocks are mapped one by one;
    // set to where glibc would raise it, pictures of pages still come from the heap.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // Static stream buffers: a first print after a large job would otherwise allocate its
    // buffer from a heap full of freed pieces and pay for merging them all (tens of ms).
    static char outBuffer[BUFSIZ];
    std::setvbuf(stdout, outBuffer, _IOLBF, sizeof outBuffer);
    // The built-in document renderer lays text out with fonts, which needs a GUI application;
    // the offscreen platform keeps the command free of any display.
    const bool needsFonts = argc > 1 && std::strcmp(argv[1], "convert") == 0;
    if (needsFonts && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Cli::separateLibraryOutput();
    qInstallMessageHandler(quietMessages);
    std::unique_ptr<QCoreApplication> app(needsFonts ? new QGuiApplication(argc, argv)
                                                     : new QCoreApplication(argc, argv));
    QCoreApplication::setOrganizationName(u"Tekstoria"_qs);
    QCoreApplication::setApplicationName(u"Tekstoria"_qs);
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));

    QStringList arguments = Cli::arguments(argc, argv);
    if (arguments.isEmpty())
        return Cli::usage(u"nie podano polecenia."_qs);

    const QString first = arguments.takeFirst();
    if (first == u"--help" || first == u"-h") {
        print(helpText());
        return Cli::success;
    }
    if (first == u"--version") {
        print(u"Tekstoria " + QString::fromLatin1(appVersion) + u'\n');
        return Cli::success;
    }
    for (const Cli::Command &command : Cli::commands()) {
        if (command.name != first)
            continue;
        if (arguments.contains(u"--help"_qs) || arguments.contains(u"-h"_qs)) {
            print(u"Użycie: tekstoria-cli " + command.synopsis + u"\n" + command.description + u'\n');
            return Cli::success;
        }
        Cli::handleInterruptions();
        const int code = command.run(arguments);
        Cli::exitIfInterrupted();
        // Everything is written and closed; skip tearing down the heap of a large job, which
        // the system reclaims at once.
        std::fflush(stdout);
        std::fflush(Cli::userErrors());
        // The batch is over: its LibreOffice closes now, not when it notices we are gone.
        OfficeWorker::endAll();
        FileNames::removeLinks();
        std::_Exit(code);
    }
    if (first.startsWith(u'-'))
        return Cli::usage(u"nieznana opcja „" + first + u"”.");
    return Cli::usage(u"nieznane polecenie „" + first + u"”.");
}
