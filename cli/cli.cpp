/*
 * Shared support for the tekstoria-cli subcommands. It holds the command table and splits
 * arguments into options and files. It makes paths absolute while keeping the name bytes (through
 * FileNames), and escapes output so each result stays on one line. File-level state is kept in
 * three places: the kept argv, the stream for the user's own messages (once separateLibraryOutput
 * has swapped standard error), and the caught signal. That signal is set by the handler and acted
 * on only at exitIfInterrupted, which Progress calls at each file and at finish.
 */
#include "cli.h"

#include "filenames.h"
#include "processrunner.h"

#include <QDir>
#include <QFileInfo>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace Cli {

const QList<Command> &commands()
{
    // Built once on first use; its order is the order --help lists the commands.
    static const QList<Command> list{convertCommand(),   mergeCommand(),   splitCommand(), compressCommand(),
                                     pdfToWordCommand(), protectCommand(), ocrCommand()};
    return list;
}

namespace {

// Stays null until keepArguments is called.
char **startArguments = nullptr;

} // namespace

void keepArguments(char **argv)
{
    startArguments = argv;
}

char **keptArguments()
{
    return startArguments;
}

Command ocrCommand()
{
    return {
        u"ocr"_qs, u"ocr [--layout | --pdf [--remove-signatures]] [--outdir KATALOG] PLIK..."_qs,
        u"Rozpoznaje tekst skanów i zdjęć (PDF, JPG, PNG, TIFF, BMP, HEIC) i zapisuje go jako dokument Word; "
        u"--layout używa analizy układu Azure AI (adres i klucz z Ustawień); --pdf zapisuje PDF z warstwą "
        u"tekstu (NAZWA_OCR.pdf): strony jak w skanie, tekst do wyszukania i zaznaczenia; podpisanego "
        u"elektronicznie PDF nie zmienia, chyba że podano --remove-signatures."_qs,
        runOcr};
}

// Example, with withValue ["-o"]: the arguments -o x.pdf a -- -b give options {-o: x.pdf} and
// files [a, -b]. A lone "-" is a file. A repeated option keeps its last value. The word after a
// value option is taken even when it starts with '-'.
bool parse(const QStringList &arguments, const QStringList &withValue, const QStringList &flags,
           Parsed &parsed, QString &error)
{
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (optionsEnded || !argument.startsWith(u'-') || argument == u"-") {
            parsed.files.append(argument);
        } else if (argument == u"--") {
            optionsEnded = true;
        } else if (withValue.contains(argument)) {
            if (i + 1 >= arguments.size()) {
                error = u"opcja „" + argument + u"” wymaga wartości.";
                return false;
            }
            parsed.options.insert(argument, arguments[++i]);
        } else if (flags.contains(argument)) {
            parsed.options.insert(argument, QString());
        } else {
            error = u"nieznana opcja „" + argument + u"”.";
            return false;
        }
    }
    return true;
}

namespace {

// The argument made absolute, its bytes kept (see FileNames).
QString absolute(const QString &argument)
{
    if (argument.startsWith(u'/'))
        return QDir::cleanPath(argument);
    char here[PATH_MAX];
    // The working folder's bytes are decoded as FileNames does. If getcwd fails (a path longer
    // than PATH_MAX, say), Qt's current path is used instead.
    const QString current = ::getcwd(here, sizeof here) ? FileNames::decode(here) : QDir::currentPath();
    return QDir::cleanPath(current + u'/' + argument);
}

} // namespace

QStringList arguments(int argc, char **argv)
{
    QStringList list;
    // Starts at 1 to skip the program's name.
    for (int i = 1; i < argc; ++i)
        list.append(FileNames::decode(argv[i]));
    return list;
}

QString absolutePath(const QString &argument)
{
    return FileNames::openable(absolute(argument));
}

QString outputPath(const QString &argument)
{
    const QString path = absolute(argument);
    const QString folder = QFileInfo(path).absolutePath();
    // As command-line tools do, the output's folder is made when missing.
    FileNames::makePath(folder);
    return FileNames::openable(folder) + u'/' + QFileInfo(path).fileName();
}

std::optional<QString> chosenOutputFolder(const Parsed &parsed)
{
    if (!parsed.options.contains(u"--outdir"_qs))
        return std::nullopt;
    // As command-line tools do: a folder that is not there yet is made, with its parents. One
    // that cannot be made is reported by the tool for each file.
    const QString folder = absolute(parsed.options.value(u"--outdir"_qs));
    FileNames::makePath(folder);
    return FileNames::openable(folder);
}

QString outputFolder(const Parsed &parsed, const QString &firstFile)
{
    return chosenOutputFolder(parsed).value_or(FileNames::folderOf(firstFile));
}

namespace {

FILE *userStream = nullptr;

} // namespace

void separateLibraryOutput()
{
    // With TEKSTORIA_DEBUG set, standard error is left alone and userErrors() stays stderr.
    if (qEnvironmentVariableIsSet("TEKSTORIA_DEBUG"))
        return;
    const int saved = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    FILE *stream = saved >= 0 ? ::fdopen(saved, "w") : nullptr;
    // If the copy, the null device or the redirect fails, what was opened is closed and standard
    // error stays as it was.
    if (!stream || null < 0 || ::dup2(null, STDERR_FILENO) < 0) {
        if (stream)
            std::fclose(stream);
        if (null >= 0)
            ::close(null);
        return;
    }
    ::close(null);
    ::fcntl(saved, F_SETFD, FD_CLOEXEC);
    // Unbuffered, as standard error is: nothing is lost when the program ends with _Exit.
    std::setvbuf(stream, nullptr, _IONBF, 0);
    userStream = stream;
}

FILE *userErrors()
{
    return userStream ? userStream : stderr;
}

QString escaped(const QString &line)
{
    QString text;
    text.reserve(line.size());
    // A name's bytes that are not UTF-8 are shown as such (see FileNames).
    for (const QChar c : FileNames::shown(line)) {
        // Tabs and characters from 0x20 up are kept, except DEL. Line feed and carriage return get
        // their letter escapes; any other control character becomes \x plus two hex digits, as in
        // \x01 or \x7f.
        if (c == u'\t' || (c.unicode() >= 0x20 && c.unicode() != 0x7f))
            text += c;
        else if (c == u'\n')
            text += u"\\n";
        else if (c == u'\r')
            text += u"\\r";
        else
            text += u"\\x" + QString::number(c.unicode(), 16).rightJustified(2, u'0');
    }
    return text;
}

QString field(const QString &name)
{
    QString text;
    text.reserve(name.size());
    for (const QChar c : FileNames::shown(name)) {
        // Unlike escaped, a tab becomes a backslash and a "t" here, and a backslash is doubled, so
        // the escapes cannot be confused with the name's own characters.
        if (c == u'\\')
            text += u"\\\\";
        else if (c == u'\t')
            text += u"\\t";
        else
            text += escaped(QString(c));
    }
    return text;
}

void out(const QString &line)
{
    std::fputs((escaped(line) + u'\n').toUtf8().constData(), stdout);
    // Flushed after each line, so a reader on a pipe gets each result as it is written.
    std::fflush(stdout);
}

void err(const QString &line)
{
    std::fputs((escaped(line) + u'\n').toUtf8().constData(), userErrors());
}

bool removesSignatures(const Parsed &parsed)
{
    return parsed.options.contains(removeSignaturesOption);
}

void hintRemoveSignatures()
{
    err(u"Podpisanych plików nie zmieniono. Aby utworzyć wynik bez podpisów, dodaj " +
        removeSignaturesOption + u" (oryginały zachowają podpisy)."_qs);
}

int usage(const QString &message)
{
    const QByteArray text =
        (u"tekstoria-cli: " + message + u"\nUżyj „tekstoria-cli --help”, aby zobaczyć dostępne polecenia.\n")
            .toUtf8();
    std::fputs(text.constData(), userErrors());
    // Always usageError, the exit code 2.
    return usageError;
}

// Tests the stream userErrors() returns, not the redirected standard error, so progress follows
// where the user's messages really go.
Progress::Progress() : m_terminal(isatty(fileno(userErrors())) == 1) {}

namespace {

// Written from the signal handler, so it uses the type the language allows there.
volatile std::sig_atomic_t caughtSignal = 0;

void onSignal(int signal)
{
    caughtSignal = signal;
    // The handler only records the signal and ends the process groups; the exit happens later in
    // ordinary code, at exitIfInterrupted.
    ProcessGroups::endAll();
}

} // namespace

void handleInterruptions()
{
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM})
        sigaction(signal, &action, nullptr);
}

void exitIfInterrupted()
{
    if (caughtSignal == 0)
        return;
    std::fflush(stdout);
    std::fflush(userErrors());
    FileNames::removeLinks();
    // _Exit runs no destructors or atexit handlers, hence the flushes and link removal just before
    // it. SIGINT (2) gives 130.
    std::_Exit(128 + caughtSignal);
}

void Progress::file(int done, int total, const QString &name)
{
    // Checked before the file is shown, so an interrupted batch stops before starting another
    // file.
    exitIfInterrupted();
    if (!m_terminal)
        return;
    m_prefix = QStringLiteral("[%1/%2] %3").arg(done).arg(total).arg(name);
    // Carriage return and "erase line" make each update overwrite the last on the same terminal
    // line.
    const QByteArray text = "\r\033[K" + m_prefix.toUtf8();
    std::fputs(text.constData(), userErrors());
    std::fflush(userErrors());
}

void Progress::page(int done, int total)
{
    if (!m_terminal)
        return;
    // Page progress is added after the current file's prefix, so file() must come first for the
    // line to name the file.
    const QString line = m_prefix + QStringLiteral(" — strona %1/%2").arg(done).arg(total);
    const QByteArray text = "\r\033[K" + line.toUtf8();
    std::fputs(text.constData(), userErrors());
    std::fflush(userErrors());
}

void Progress::finish()
{
    // The file that was interrupted failed because of it: no line for it.
    exitIfInterrupted();
    if (!m_terminal)
        return;
    // Clears the progress line so the result line that follows starts on a clean line.
    std::fputs("\r\033[K", userErrors());
    std::fflush(userErrors());
}

} // namespace Cli
