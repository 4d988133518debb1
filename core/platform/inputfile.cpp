/*
 * Checks an input path with stat and access before anything opens it, and maps each problem to its
 * Polish message.
 */
#include "inputfile.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace InputFile {

std::optional<Problem> check(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status;
    // Because stat follows links, a dangling link counts as missing; only EACCES (search
    // permission denied on the way) counts as unreadable.
    if (path.isEmpty() || ::stat(name.constData(), &status) != 0)
        return errno == EACCES ? Problem::unreadable : Problem::missing;
    if (!S_ISREG(status.st_mode))
        return Problem::notRegular;
    if (status.st_size == 0)
        return Problem::empty;
    // This runs after the type and size checks, so a readable FIFO is still refused.
    if (::access(name.constData(), R_OK) != 0)
        return Problem::unreadable;
    return std::nullopt;
}

QString text(Problem problem)
{
    switch (problem) {
    case Problem::missing:
        return u"Plik nie istnieje"_qs;
    case Problem::notRegular:
        return u"To nie jest zwykły plik"_qs;
    case Problem::empty:
        return u"Plik jest pusty"_qs;
    case Problem::unreadable:
        break;
    }
    // Unreadable falls through to here, as would any value outside the enum.
    return u"Brak uprawnień do odczytu"_qs;
}

} // namespace InputFile
