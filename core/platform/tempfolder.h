#pragma once

#include <QString>

// Names a fresh working folder "tekstoria-<prefix>-<UUID>" in the temporary folder. Creates
// nothing: the caller creates it, private (see createPrivateDirectory).
QString createTempDirectory(const QString &prefix);

// Removes the folder and everything in it; errors are ignored.
void removeTempDirectory(const QString &path);

// Creates `path` and missing parents with mode 0700; false when it cannot.
bool createPrivateDirectory(const QString &path);

// A private working folder named by createTempDirectory, created on construction and removed
// on destruction whatever happened in between.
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
    bool m_valid;
};
