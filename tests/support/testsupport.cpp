#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace TestSupport {

bool inCI()
{
    return qEnvironmentVariable("CI") == u"true";
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString corpusPath(const QString &relative)
{
    const QString root = qEnvironmentVariable("TEKSTORIA_CORPUS");
    return root.isEmpty() ? QString() : root + u'/' + relative;
}

} // namespace TestSupport
