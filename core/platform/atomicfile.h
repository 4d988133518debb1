#pragma once

#include <QByteArray>
#include <QString>

// An output written under a temporary name in its target folder and renamed into place on
// commit(), so no half-written file ever stands under the final name. Without commit() the
// temporary file is removed. The final file gets the usual permissions (0666 less the umask).
// One object per thread.
class AtomicFile
{
public:
    explicit AtomicFile(QString targetPath);
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Creates the empty temporary file beside the target; false when the folder is missing or
    // not writable.
    bool open();
    // Where the caller (or a library taking a file name) writes the content.
    QString tempPath() const { return m_tempPath; }
    QString targetPath() const { return m_targetPath; }
    // Commits to another name in the same folder.
    void setTargetPath(const QString &path) { m_targetPath = path; }
    // Flushes the temporary file to disk and renames it over the target; false on failure, in
    // which case nothing is left at either path by this object. `alreadyFlushed` skips the
    // flush for a file that flushFileSystem made durable since it was written.
    bool commit(bool alreadyFlushed = false);

    // Makes every file written so far on the file system of `folder` durable at once: one flush
    // for a batch of outputs instead of one per file. False on failure.
    static bool flushFileSystem(const QString &folder);

    // Writes `data` to `path` atomically; false on any failure.
    static bool write(const QString &path, const QByteArray &data);

private:
    QString m_targetPath;
    QString m_tempPath;
    bool m_committed = false;
};

// Opens the existing file `path` (with `create`, also a new one) for writing, emptied: a
// descriptor, or -1 with the cause recorded for WriteProblem. Unlike O_TRUNC, an empty file (a fresh
// temporary file) is not truncated: on ext4 a truncation makes the file's close() start writing it out, a
// cost per file that a batch's one flush (flushFileSystem) makes needless.
int openEmptied(const QString &path, bool create = false);
// Writes `size` bytes at `data` into the existing file `path`, replacing its content; on failure
// records the cause for WriteProblem and returns false.
bool writeContents(const QString &path, const char *data, qint64 size);
// Copies the file `source` into the existing file `path` the same way.
bool copyContents(const QString &source, const QString &path);
