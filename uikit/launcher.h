#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Starts a desktop helper program (xdg-open, xdg-email) without waiting for it, and reports how
// it ended: its exit status, or nothing when it could not be started. A helper may run as long
// as the program it opened (then it reports late or never); it is not ended with this process.
// Main thread.
namespace Launcher {

using Finished = std::function<void(std::optional<int> exitCode)>;
using Starter = std::function<void(const QString &program, const QStringList &arguments, Finished finished)>;

void start(const QString &program, const QStringList &arguments, Finished finished);

// Seam for tests: what starts the helpers.
void setStarter(Starter starter);

} // namespace Launcher
