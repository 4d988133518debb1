#include "naming.h"

#include "filenames.h"

#include <sys/stat.h>

#include <QFileInfo>

namespace {

bool taken(const QString &path)
{
    struct stat status;
    return ::lstat(FileNames::encode(path).constData(), &status) == 0;
}

} // namespace

QString uniquePath(const QString &path)
{
    if (!taken(path))
        return path;

    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);

    // A leading dot marks a hidden file, not an extension; a trailing dot has no extension after it.
    const qsizetype dot = name.lastIndexOf(u'.');
    const bool hasExtension = dot > 0 && dot < name.size() - 1;
    const QString stem = hasExtension ? name.left(dot) : name;
    const QString extension = hasExtension ? name.mid(dot) : QString();

    for (qint64 n = 2;; ++n) {
        const QString candidate = folder + stem + u" (" + QString::number(n) + u')' + extension;
        if (!taken(candidate))
            return candidate;
    }
}

QString fittedName(const QString &stem, const QString &suffix)
{
    // 255 bytes of a name, less " (9999)" for a counter.
    constexpr qsizetype limit = 255 - 7;
    const qsizetype suffixBytes = suffix.toUtf8().size();
    QString kept = stem;
    while (!kept.isEmpty() && kept.toUtf8().size() + suffixBytes > limit) {
        // Whole characters only: a surrogate pair goes together.
        kept.chop(kept.size() >= 2 && kept.back().isLowSurrogate() ? 2 : 1);
    }
    return kept + suffix;
}

QString lowerExtension(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot <= slash + 1)
        return {};
    return path.mid(dot + 1).toLower();
}

QString lowerExtension(const QUrl &url)
{
    return lowerExtension(url.path());
}
