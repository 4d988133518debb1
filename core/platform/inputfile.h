#pragma once

#include <QString>

#include <optional>

// Why an input cannot be read, found before anything opens it: a FIFO or a device would keep a
// reader waiting for good, and an empty file would make an empty output.
namespace InputFile {

enum class Problem { missing, notRegular, empty, unreadable };

// Nothing when `path` is a regular, non-empty file this process may read (links followed).
std::optional<Problem> check(const QString &path);
// "Plik nie istnieje", "To nie jest zwykły plik", "Plik jest pusty", "Brak uprawnień do odczytu".
QString text(Problem problem);

} // namespace InputFile
