#pragma once

#include <QByteArray>
#include <QString>

// Names a fresh working folder "tekstoria-<prefix>-<UUID>" in the temporary folder. Creates
// nothing: the caller creates it, private (see createPrivateDirectory).
QString createTempDirectory(const QString &prefix);

// Removes the folder and everything in it; errors are ignored.
void removeTempDirectory(const QString &path);

// Creates `path` and missing parents with mode 0700; false when it cannot.
bool createPrivateDirectory(const QString &path);

// Locks `fd`, the file or folder just made at `path`, for as long as it stays open; false when
// another run took it for abandoned and removed it in the moment before (then make another).
bool lockWhereMade(int fd, const QByteArray &path);

// Removes this user's working folders (see TempDirectory) in the temporary folder whose process
// is gone: one killed in the middle of its work leaves them behind.
void removeAbandonedTempDirectories();

// A private working folder named by createTempDirectory, created on construction and removed
// on destruction whatever happened in between. It is locked while it exists, so that another
// run tells it from one whose process is gone; the first one a process makes removes those.
class TempDirectory
{
public:
    explicit TempDirectory(const QString &prefix);
    ~TempDirectory();
    TempDirectory(const TempDirectory &) = delete;
    TempDirectory &operator=(const TempDirectory &) = delete;

    bool isValid() const { return m_valid; }
    QString path() const { return m_path; }
    QString filePath(const QString &name) const { return m_path + u'/' + name; }

private:
    QString m_path;
    bool m_valid = false;
    int m_lock = -1;
};
