#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// What an output does when its name is taken at the moment it is put in place (by the user, or by
// another run that got there first). Nothing ever replaces a file: it keeps its name or goes to
// the trash.
enum class Claim {
    // The output takes the first free "name (n).ext" instead; reported like any free name.
    freeName,
    // The file that holds the name goes to the trash; where no trash takes it, the output takes a
    // free name. notice() says which.
    trashHolder,
};

// An output written where no one sees it and given its name on commit(), so no half-written file
// ever stands under the final name and a name taken meanwhile is never overwritten. The content
// goes to an unnamed file in the target folder (it vanishes with the process, also on SIGKILL);
// where the file system has none, to a hidden ".tekstoria-XXXXXX.part" file that this object keeps
// locked, so that a later run can tell it from one whose writer is gone and remove that. Without
// commit() nothing is left. The final file gets the usual permissions (0666 less the umask).
// One object per thread.
class AtomicFile
{
public:
    explicit AtomicFile(QString targetPath, Claim claim = Claim::freeName);
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Creates the empty temporary file in the target's folder; false when the folder is missing
    // or not writable. Also removes files of ours there whose writer is gone (once per folder).
    bool open();
    // Where the caller (or a library taking a file name) writes the content: a name that opens
    // the temporary file, not a name in the target folder.
    QString tempPath() const { return m_tempPath; }
    // The name the output is given; after commit(), the name it got.
    QString targetPath() const { return m_targetPath; }
    // After commit(): what became of a file that held the name, for the result line.
    std::optional<QString> notice() const { return m_notice; }
    // Makes the temporary file durable and gives it its name as the claim says; false on
    // failure, in which case nothing is left by this object. `alreadyFlushed` skips the flush
    // for a file that flushFileSystem made durable since it was written.
    bool commit(bool alreadyFlushed = false);

    // Moves the complete file `source` (in a working folder of ours) to `target` the same way: a
    // rename on the same file system, a copy from another. Returns the object that says where it
    // went, or nothing on failure (the cause recorded for WriteProblem).
    static std::unique_ptr<AtomicFile> moveFrom(const QString &source, const QString &target, Claim claim);

    // Makes every file written so far on the file system of `folder` durable at once: one flush
    // for a batch of outputs instead of one per file. False on failure.
    static bool flushFileSystem(const QString &folder);

    // Writes `data` to `path` atomically: the name it got, or nothing on any failure.
    static std::optional<QString> write(const QString &path, const QByteArray &data,
                                        Claim claim = Claim::freeName);

    // Removes the hidden temporary files of ours in `folder` whose writer is gone.
    static void removeAbandoned(const QString &folder);

private:
    // Gives the finished file the name `target`; 0 or the errno (EEXIST: the name is taken).
    int place(const QByteArray &target);
    bool claimName();

    QString m_targetPath;
    QString m_requestedPath;
    Claim m_claim;
    QString m_tempPath;
    // The unnamed file, or the named one held open for its lock; -1 when neither.
    int m_fd = -1;
    bool m_unnamed = false;
    bool m_committed = false;
    std::optional<QString> m_notice;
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
