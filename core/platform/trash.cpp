#include "trash.h"

#include "filenames.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Trash {

namespace {

bool deviceOf(const QString &path, dev_t *device)
{
    struct stat status;
    if (::stat(FileNames::encode(path).constData(), &status) != 0)
        return false;
    *device = status.st_dev;
    return true;
}

// The folder where the file system holding `folder` is mounted: the last ancestor on its device.
QString topDirectory(const QString &folder, dev_t device)
{
    QString top = QDir(folder).absolutePath();
    while (top != u"/") {
        const QString parent = QFileInfo(top).absolutePath();
        dev_t parentDevice;
        if (!deviceOf(parent, &parentDevice) || parentDevice != device)
            break;
        top = parent;
    }
    return top;
}

// A trash folder with its "files" and "info" folders, made private when new.
bool prepare(const QString &trash)
{
    for (const QString &folder : QStringList{trash, trash + u"/files", trash + u"/info"}) {
        if (::mkdir(FileNames::encode(folder).constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (!QFileInfo(folder).isDir() || QFileInfo(folder).isSymLink())
            return false;
    }
    return true;
}

} // namespace

std::optional<QString> moveToTrash(const QString &path)
{
    const QFileInfo file(path);
    struct stat status;
    if (::stat(FileNames::encode(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    const dev_t device = status.st_dev;

    // The home trash when the file lives on its file system, else one at the top of the file's.
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + u"/.local/share";
    QDir().mkpath(dataHome);
    dev_t homeDevice;
    QString trash;
    QString recordedPath = file.absoluteFilePath();
    if (deviceOf(dataHome, &homeDevice) && homeDevice == device) {
        trash = dataHome + u"/Trash";
    } else {
        const QString top = topDirectory(file.absolutePath(), device);
        trash = (top == u"/" ? QString() : top) + u"/.Trash-" + QString::number(::getuid());
        // Paths in a top folder's trash are relative to that folder.
        recordedPath = QDir(top).relativeFilePath(recordedPath);
    }
    if (!prepare(trash))
        return std::nullopt;

    // The info file is made first, exclusively: it reserves the name in the trash.
    const QString base = file.fileName();
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const QString name = attempt == 1 ? base : base + u'.' + QString::number(attempt);
        const QString info = trash + u"/info/" + name + u".trashinfo";
        const int fd =
            ::open(FileNames::encode(info).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return std::nullopt;
        }
        const QByteArray content =
            "[Trash Info]\nPath=" + FileNames::encode(recordedPath).toPercentEncoding("/") +
            "\nDeletionDate=" + QDateTime::currentDateTime().toString(Qt::ISODate).left(19).toLatin1() + '\n';
        const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
        ::close(fd);
        const QString target = trash + u"/files/" + name;
        if (!written || QFileInfo::exists(target) ||
            ::rename(FileNames::encode(path).constData(), FileNames::encode(target).constData()) != 0) {
            ::unlink(FileNames::encode(info).constData());
            return std::nullopt;
        }
        return target;
    }
    return std::nullopt;
}

} // namespace Trash
