/*
 * Helpers behind the conversion test fixture. useOwnTempFolder redirects TMPDIR into the fixture
 * and records the working folders already present. workingFoldersLeft then reports only folders
 * that appeared after that point. fakeSoffice writes numbered shell scripts and registers each as
 * the soffice to use, and copyToWork gives tests a writable copy of a corpus file.
 */
#include "convertfixture.h"

#include "convertservice.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QStringList workingFolders()
{
    // Working folders are found only by these two name patterns, in whatever temp folder TMPDIR
    // names when this is called.
    return QDir::temp().entryList({u"tekstoria-convert-*"_qs, u"tekstoria-soffice-out-*"_qs}, QDir::Dirs);
}

} // namespace

bool ConvertFixture::useOwnTempFolder()
{
    const QString temp = filePath(u"tmp"_qs);
    if (!isValid() || !QDir().mkpath(temp))
        return false;
    qputenv("TMPDIR", QFile::encodeName(temp));
    m_foldersBefore = workingFolders();
    // True only if QDir::tempPath now follows the new TMPDIR.
    return QDir::tempPath() == temp;
}

QString ConvertFixture::workingFoldersLeft() const
{
    QStringList left = workingFolders();
    for (const QString &old : m_foldersBefore)
        left.removeAll(old);
    return left.join(u',');
}

QString ConvertFixture::fakeSoffice(const QByteArray &body)
{
    // Shared by all fixtures, so each script gets a new name: soffice-1.sh, soffice-2.sh and so
    // on.
    static int count = 0;
    const QString path = filePath(u"soffice-" + QString::number(++count) + u".sh");
    TestSupport::writeFile(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ConvertService::setCustomSofficePath(path);
    return path;
}

QString ConvertFixture::copyToWork(const QString &corpusRelative)
{
    const QString source = TestSupport::corpusPath(corpusRelative);
    const QString target = filePath(u"work/" + QFileInfo(source).fileName());
    QDir().mkpath(filePath(u"work"_qs));
    // QFile::copy does not overwrite, so an earlier copy is removed first.
    QFile::remove(target);
    if (!QFile::copy(source, target))
        return {};
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}
