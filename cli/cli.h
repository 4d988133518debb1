#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <optional>

// Shared pieces of the tekstoria-cli subcommands.
namespace Cli {

enum Exit { success = 0, someFailed = 1, usageError = 2 };

struct Command
{
    QString name;
    QString synopsis;    // "merge [--sort nazwa|data] -o PLIK PLIK..."
    QString description; // one Polish line for --help
    std::function<int(const QStringList &arguments)> run;
};

// The subcommands, in the order --help lists them.
const QList<Command> &commands();

// One per subcommand file.
Command convertCommand();
Command mergeCommand();
Command splitCommand();
Command compressCommand();
Command pdfToWordCommand();
Command protectCommand();
Command ocrCommand();

// Recognition: in tekstoria-cli, which links none of the recognition libraries, this starts the
// program that does (see the README); there, the command itself.
int runOcr(const QStringList &arguments);
// The process's own arguments as main() got them, bytes unchanged.
void keepArguments(char **argv);
char **keptArguments();

// Splits arguments into options and files: "--name value", "-o value" and "--flag" forms as
// `withValue` and `flags` list them; "--" ends the options. Returns false with a Polish
// message for an unknown option or a missing value.
struct Parsed
{
    QHash<QString, QString> options;
    QStringList files;
};
bool parse(const QStringList &arguments, const QStringList &withValue, const QStringList &flags,
           Parsed &parsed, QString &error);

// The folder --outdir names, made when missing; nothing without the option.
std::optional<QString> chosenOutputFolder(const Parsed &parsed);
// The folder for a batch's outputs: --outdir when given (made when missing), else the folder of
// `firstFile`.
QString outputFolder(const Parsed &parsed, const QString &firstFile);

// The command's arguments from the program's own, each file name's bytes kept (see FileNames):
// Qt's list would lose those that are not UTF-8.
QStringList arguments(int argc, char **argv);
// Absolute, clean path of a file argument, one that can be opened (see FileNames::openable).
QString absolutePath(const QString &argument);
// Absolute, clean path of an output named on the command line; its folder made when missing.
QString outputPath(const QString &argument);

// Libraries write warnings straight to standard error (libpng, libtiff, Tesseract): unless
// TEKSTORIA_DEBUG is set, the process's standard error goes to the null device and the
// program's own messages to userErrors(), the standard error it was started with. Called first
// in main().
void separateLibraryOutput();
FILE *userErrors();

// The line with control characters (a line feed in a message, say) written as escapes; tabs,
// which separate the fields of result lines, are kept.
QString escaped(const QString &line);
// A file's name or path as a field of a result line: a backslash, a tab, a line feed and other
// control characters in it written as escapes ("\\", "\t", "\n", "\xNN"), so that a field is
// never split and a name holding a backslash and an "n" is told from one holding a line feed.
QString field(const QString &name);

// Writes a line to standard output / standard error, escaped: one result is always one line.
void out(const QString &line);
void err(const QString &line);

// Signed PDFs: the option that lets a command go on without their signatures, what the parsed
// options say, and the line that tells a user whose files were refused how to go on.
inline const QString removeSignaturesOption = QStringLiteral("--remove-signatures");
bool removesSignatures(const Parsed &parsed);
void hintRemoveSignatures();

// Prints "tekstoria-cli: <message>" and the hint to --help on standard error; returns usageError.
int usage(const QString &message);

// SIGINT and SIGTERM end the LibreOffice runs going on and mark the command as interrupted; the
// command stops before its next file, once the interrupted file's working folders are removed.
void handleInterruptions();
// Ends the program with 128 + the signal when it was interrupted.
void exitIfInterrupted();

// Progress on standard error, only when it is a terminal; a pipe gets results only. Each new file
// is also where an interrupted command stops.
class Progress
{
public:
    Progress();
    void file(int done, int total, const QString &name);
    void page(int done, int total);
    void finish();

private:
    bool m_terminal;
    QString m_prefix;
};

} // namespace Cli
