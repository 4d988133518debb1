#pragma once

#include "trash.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

// LibreOffice as an outside program: where `soffice` is, and one headless conversion run with a
// private profile and a deadline. Used by the conversion to PDF and by PDF to Word. Blocking; any
// thread.
namespace LibreOffice {

// Which LibreOffice a caller uses and how. The default is the application's: the system's places
// and LibreOffice kept running between documents; tests give their own (no places: a machine
// without LibreOffice; a script for soffice, which cannot be kept running).
struct Installation
{
    // Where soffice is looked for after the user's own choice; nothing: the system's places.
    std::optional<QStringList> fixedPlaces;
    // Kept running between documents (see OfficeWorker); off: one LibreOffice per document.
    bool keptRunning = true;
    // How long a kept LibreOffice waits for the next document (at most 60 s).
    std::chrono::milliseconds idleTime = std::chrono::seconds(60);

    // The fixed places in order; the system's are the usual paths, the newest /opt/libreoffice*,
    // snap.
    QStringList sofficePaths() const;
    // The first of sofficePaths that is a program.
    std::optional<QString> detectedSoffice() const;
    // The user's chosen soffice when it is a program, else detectedSoffice. Not cached: a
    // LibreOffice installed while the application runs is found.
    std::optional<QString> findSoffice() const;
};
bool isExecutableFile(const QString &path);
QUrl downloadURL();

// A LibreOffice profile of our own (`-env:UserInstallation`), one slot per LibreOffice running
// at the same time, kept in the cache folder for warm starts. The slot is held with flock, across
// processes, until destruction; the kernel releases it when a process dies, so a killed run never
// blocks it. Waits while every slot is taken.
class ProfileSlot
{
public:
    ProfileSlot();
    ~ProfileSlot();
    ProfileSlot(const ProfileSlot &) = delete;
    ProfileSlot &operator=(const ProfileSlot &) = delete;

    bool isValid() const { return m_fd >= 0; }
    QUrl url() const { return QUrl::fromLocalFile(m_path); }
    QString option() const { return u"-env:UserInstallation=" + url().toString(QUrl::FullyEncoded); }
    // The locked file, for a child that must keep the slot for as long as it lives.
    int lockDescriptor() const { return m_fd; }

private:
    int m_fd = -1;
    QString m_path;
};

// One conversion, through the kept office worker (see OfficeWorker) or, where that cannot run,
// by one headless soffice with a profile slot in its own process group; either writes into a
// private folder, and the file `producedName` written there is then moved to `targetPath`.
struct Run
{
    QString soffice;
    // LibreOffice's input filter ("name" or "name:options", as --infilter takes it), if any.
    std::optional<QString> inputFilter;
    // The output's kind, as --convert-to takes it: "pdf" or "docx".
    QString convertTo;
    QString source;
    QString producedName;
    QString targetPath;
    std::chrono::seconds timeLimit;
    // Through a kept worker where one can be had, kept for idleTime after.
    bool keptRunning = true;
    std::chrono::milliseconds idleTime = std::chrono::seconds(60);
    QString missingOutputMessage;
    QString moveFailedMessage; // followed by the target's path
};
// Nothing when the output was put in place, else the Polish reason. A file at `targetPath` is
// kept (see Claim::trashHolder); `placed` tells where the output went and what became of it.
std::optional<QString> convert(const Run &run, Trash::Place *placed = nullptr);

// LibreOffice listens on a socket named OSL_PIPE_<uid>_... in /tmp while it runs; one that was
// killed leaves the file behind. Removes this user's such sockets in `folder` that nothing
// listens on (a running LibreOffice keeps its own).
void removeDeadPipes(const QString &folder = u"/tmp"_qs);

} // namespace LibreOffice
