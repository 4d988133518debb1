#pragma once

#include <QString>

#include <optional>

// Why an output cannot be written, in words a user can act on: the folder is gone, the file
// system is read-only or full, or there is no permission. Writers record the system error of a
// failed write on their thread; the tool adds the explanation to its message.
namespace WriteProblem {

enum class Cause { folderMissing, notAFolder, readOnly, noPermission, noSpace };

// "Folder nie istnieje", "To nie jest folder", "System plików jest tylko do odczytu",
// "Brak uprawnień do zapisu", "Brak miejsca na dysku".
QString text(Cause cause);

// Why `folder` cannot take a new file; nothing when it looks able to.
std::optional<Cause> causeInFolder(const QString &folder);
// The same as text.
std::optional<QString> ofFolder(const QString &folder);

// Records `error` (an errno value) of a failed write on this thread.
void record(int error);
// Forgets what was recorded on this thread.
void clear();

// Why a write into `folder` failed: the recorded error when it is one of the causes above, else
// the folder's state; empty when unknown. Clears the record.
QString explain(const QString &folder);

// `message` + " — " + explain(folder), or `message` alone when the cause is unknown.
QString withReason(const QString &message, const QString &folder);

} // namespace WriteProblem
