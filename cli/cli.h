#pragma once

#include <QString>
#include <QStringList>

#include <functional>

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

// Prints "tekstoria-cli: <message>" and the hint to --help on standard error; returns usageError.
int usage(const QString &message);

// Progress on standard error, only when it is a terminal; a pipe gets results only.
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
