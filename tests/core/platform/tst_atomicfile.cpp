// How an output is put in place: never over a file that holds its name (taken by the user or by
// another run in the moment before), nothing of ours left behind by a writer that is gone, and the
// same on a file system without unnamed files (FUSE).

#include "atomicfile.h"
#include "tempfolder.h"
#include "testsupport.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Another process's working folder or temporary file, alive: held open and locked.
int heldLocked(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
        ::flock(fd, LOCK_EX);
    return fd;
}

} // namespace

class TestAtomicFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void abandonedWorkingFoldersGo();
    void nameTakenMeanwhile();
    void nothingLeftWithoutCommit();
    void abandonedTemporaryFilesGo();
    void movedFromAWorkingFolder();
    void fuseFileSystem();

private:
    // Every way a name can be taken, in `folder`; `named`: the file system has no unnamed files.
    void checkClaims(const QString &folder, bool named);

    QTemporaryDir m_dir;
};

void TestAtomicFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(u"dane"_qs)));
    QVERIFY(QDir().mkpath(m_dir.filePath(u"tmp"_qs)));
    qputenv("TMPDIR", QFile::encodeName(m_dir.filePath(u"tmp"_qs)));
}

// First: the first working folder of a process is the one that looks for abandoned ones.
void TestAtomicFile::abandonedWorkingFoldersGo()
{
    const QString temp = m_dir.filePath(u"tmp"_qs);
    const auto folder = [&](const QString &prefix) -> QString {
        return temp + u"/tekstoria-" + prefix + u'-' +
               QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    };
    // A killed recognition's pages, and a compression's spool.
    const QString abandoned = folder(u"ocr"_qs);
    QVERIFY(QDir().mkpath(abandoned + u"/strony"));
    QVERIFY(TestSupport::writeFile(abandoned + u"/strony/strona-1.pdf", "%PDF-1.7"));
    const QString spool = folder(u"compress"_qs);
    QVERIFY(QDir().mkpath(spool));
    // One that a live run is working in, and folders that are not working folders of ours.
    const QString live = folder(u"soffice-out"_qs);
    QVERIFY(QDir().mkpath(live));
    const int lock = heldLocked(live);
    QVERIFY(lock >= 0);
    const auto unlock = qScopeGuard([&] { ::close(lock); });
    const QStringList others{u"tekstoria-0"_qs, u"tekstoria-notatki"_qs, u"inny-program"_qs};
    for (const QString &name : others)
        QVERIFY(QDir().mkpath(temp + u'/' + name));

    std::optional<TempDirectory> work;
    work.emplace(u"zip"_qs);
    QVERIFY(work->isValid());
    const QString path = work->path();
    QStringList expected = others + QStringList{QFileInfo(live).fileName(), QFileInfo(path).fileName()};
    expected.sort();
    QCOMPARE(entries(temp), expected);

    // Its own lock keeps it from another run's clean-up; it goes with the object.
    removeAbandonedTempDirectories();
    QVERIFY(QFileInfo(path).isDir());
    work.reset();
    QVERIFY(!QFileInfo::exists(path));
}

void TestAtomicFile::checkClaims(const QString &folder, bool named)
{
    const auto hidden = [&] {
        return QDir(folder).entryList({u".tekstoria-*"_qs}, QDir::Files | QDir::Hidden);
    };

    // Taken by another run in the moment before: the output takes the next free name.
    AtomicFile free(folder + u"/wynik.pdf");
    QVERIFY(free.open());
    QVERIFY(writeContents(free.tempPath(), "nowy", 4));
    QCOMPARE(hidden().size(), named ? 1 : 0);
    QVERIFY(TestSupport::writeFile(folder + u"/wynik.pdf", "inny"));
    QVERIFY(free.commit());
    QCOMPARE(free.targetPath(), folder + u"/wynik (2).pdf");
    QCOMPARE(free.notice(), std::nullopt);
    QCOMPARE(TestSupport::readFile(folder + u"/wynik.pdf"), QByteArray("inny"));
    QCOMPARE(TestSupport::readFile(folder + u"/wynik (2).pdf"), QByteArray("nowy"));

    // The holder goes to the trash, where it can be taken back.
    AtomicFile trashing(folder + u"/scalony.pdf", Claim::trashHolder);
    QVERIFY(trashing.open());
    QVERIFY(writeContents(trashing.tempPath(), "nowy", 4));
    QVERIFY(TestSupport::writeFile(folder + u"/scalony.pdf", "stary"));
    QVERIFY(trashing.commit());
    QCOMPARE(trashing.targetPath(), folder + u"/scalony.pdf");
    QCOMPARE(trashing.notice(), u"Poprzedni plik „scalony.pdf” przeniesiono do kosza"_qs);
    QCOMPARE(TestSupport::readFile(folder + u"/scalony.pdf"), QByteArray("nowy"));

    // A holder no trash takes (a folder): a free name, said so.
    QVERIFY(QDir().mkpath(folder + u"/raport.pdf"));
    AtomicFile beside(folder + u"/raport.pdf", Claim::trashHolder);
    QVERIFY(beside.open());
    QVERIFY(writeContents(beside.tempPath(), "nowy", 4));
    QVERIFY(beside.commit());
    QCOMPARE(beside.targetPath(), folder + u"/raport (2).pdf");
    QCOMPARE(beside.notice(), u"Plik „raport.pdf” już istnieje — zapisano jako „raport (2).pdf”"_qs);

    // A free name, as before.
    const std::optional<QString> written = AtomicFile::write(folder + u"/wolny.docx", "treść");
    QCOMPARE(written, folder + u"/wolny.docx");
    QCOMPARE(TestSupport::readFile(*written), QByteArray("treść"));
    QCOMPARE(hidden(), QStringList());
}

void TestAtomicFile::nameTakenMeanwhile()
{
    const QString folder = m_dir.filePath(u"nazwy"_qs);
    QVERIFY(QDir().mkpath(folder));
    checkClaims(folder, false);
    // The usual permissions, not a temporary file's.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    struct stat status;
    QCOMPARE(::stat(QFile::encodeName(folder + u"/wynik (2).pdf").constData(), &status), 0);
    QCOMPARE(status.st_mode & 0777, 0666 & ~mask);
    QStringList trashed = entries(m_dir.filePath(u"dane/Trash/files"_qs));
    QCOMPARE(trashed, QStringList{u"scalony.pdf"_qs});
    QCOMPARE(TestSupport::readFile(m_dir.filePath(u"dane/Trash/files/scalony.pdf"_qs)), QByteArray("stary"));
}

void TestAtomicFile::nothingLeftWithoutCommit()
{
    const QString folder = m_dir.filePath(u"porzucone"_qs);
    QVERIFY(QDir().mkpath(folder));
    {
        AtomicFile file(folder + u"/wynik.pdf");
        QVERIFY(file.open());
        QVERIFY(writeContents(file.tempPath(), "połowa", 7));
    }
    QCOMPARE(entries(folder), QStringList());
    // A folder that cannot be written names its cause.
    AtomicFile missing(folder + u"/brak/wynik.pdf");
    QVERIFY(!missing.open());
    QVERIFY(!missing.commit());
}

void TestAtomicFile::abandonedTemporaryFilesGo()
{
    const QString folder = m_dir.filePath(u"pozostalosci"_qs);
    QVERIFY(QDir().mkpath(folder));
    // A killed run's file, what an earlier ZIP writer left beside one, a live writer's file,
    // and files that are not ours to remove.
    for (const QString &name :
         {u".tekstoria-AbC123.part"_qs, u".tekstoria-Xyz789.part.q1w2e3"_qs, u".tekstoria-Zywy12.part"_qs,
          u".tekstoria-notatki.txt"_qs, u"moje.part"_qs, u".tekstoria-dluga-nazwa.part"_qs})
        QVERIFY(TestSupport::writeFile(folder + u'/' + name, "x"));
    const int live = heldLocked(folder + u"/.tekstoria-Zywy12.part");
    QVERIFY(live >= 0);
    const auto unlock = qScopeGuard([&] { ::close(live); });

    // The first output into the folder looks.
    AtomicFile file(folder + u"/wynik.pdf");
    QVERIFY(file.open());
    QCOMPARE(entries(folder), (QStringList{u".tekstoria-Zywy12.part"_qs, u".tekstoria-dluga-nazwa.part"_qs,
                                           u".tekstoria-notatki.txt"_qs, u"moje.part"_qs}));
}

void TestAtomicFile::movedFromAWorkingFolder()
{
    const QString folder = m_dir.filePath(u"przeniesione"_qs);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(TestSupport::writeFile(folder + u"/umowa.pdf", "stara"));
    // From a folder on the same file system (renamed), and from another (copied) where there is one.
    QStringList sources{m_dir.filePath(u"tmp/gotowy.pdf"_qs)};
    struct stat here, shm;
    if (::stat("/dev/shm", &shm) == 0 && ::stat(QFile::encodeName(folder).constData(), &here) == 0 &&
        shm.st_dev != here.st_dev && ::access("/dev/shm", W_OK) == 0)
        sources.append(u"/dev/shm/tekstoria-test-" + QString::number(::getpid()) + u".pdf");
    for (const QString &source : sources) {
        QVERIFY(TestSupport::writeFile(source, "nowa"));
        const std::unique_ptr<AtomicFile> moved =
            AtomicFile::moveFrom(source, folder + u"/umowa.pdf", Claim::freeName);
        QVERIFY(moved);
        QCOMPARE(TestSupport::readFile(moved->targetPath()), QByteArray("nowa"));
        QFile::remove(source);
    }
    QCOMPARE(TestSupport::readFile(folder + u"/umowa.pdf"), QByteArray("stara"));
    QCOMPARE(entries(folder).size(), sources.size() + 1);
    QVERIFY(!AtomicFile::moveFrom(folder + u"/nie-ma.pdf", folder + u"/x.pdf", Claim::freeName));
}

void TestAtomicFile::fuseFileSystem()
{
    TEKSTORIA_REQUIRE(TestSupport::run(u"bindfs"_qs, {u"--version"_qs}) >= 0, "bindfs");
    const QString shown = m_dir.filePath(u"fuse-zrodlo"_qs);
    const QString mounted = m_dir.filePath(u"fuse"_qs);
    QVERIFY(QDir().mkpath(shown) && QDir().mkpath(mounted));
    if (TestSupport::run(u"bindfs"_qs, {shown, mounted}) != 0)
        QSKIP("This machine does not let the tests mount a FUSE file system");
    const auto unmount = qScopeGuard([&] {
        if (TestSupport::run(u"fusermount3"_qs, {u"-u"_qs, mounted}) != 0)
            TestSupport::run(u"umount"_qs, {u"-l"_qs, mounted});
    });
    // No unnamed files there: the hidden locked file, and the same claims.
    const int unnamed =
        ::open(QFile::encodeName(mounted).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (unnamed >= 0)
        ::close(unnamed);
    QCOMPARE(unnamed, -1);
    checkClaims(mounted, true);
    QCOMPARE(
        TestSupport::readFile(mounted + u"/.Trash-" + QString::number(::getuid()) + u"/files/scalony.pdf"),
        QByteArray("stary"));
}

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
