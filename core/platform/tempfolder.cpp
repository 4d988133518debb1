#include "tempfolder.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <sys/stat.h>

QString createTempDirectory(const QString &prefix)
{
    return QDir::tempPath() + u"/tekstoria-" + prefix + u'-' +
           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void removeTempDirectory(const QString &path)
{
    if (!path.isEmpty())
        QDir(path).removeRecursively();
}

bool createPrivateDirectory(const QString &path)
{
    if (QDir(path).exists())
        return true;
    const QString parent = QDir::cleanPath(path + u"/..");
    if (parent != path && !QDir(parent).exists() && !createPrivateDirectory(parent))
        return false;
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || QDir(path).exists();
}

TempDirectory::TempDirectory(const QString &prefix)
    : m_path(createTempDirectory(prefix)), m_valid(createPrivateDirectory(m_path))
{}

TempDirectory::~TempDirectory()
{
    removeTempDirectory(m_path);
}
