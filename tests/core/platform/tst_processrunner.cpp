/*
 * Runs small shell scripts written into a temporary folder through runProcess and checks what
 * ProcessResult reports: whether the program started, crashed or timed out, its exit code, and the
 * captured standard error. The scripts stand in for outside tools: one fails, one records its
 * arguments, one kills itself with a signal, and one leaves a background child hanging past the
 * deadline.
 */
#include "processrunner.h"

#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

class TestProcessRunner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exitCodeAndStandardError();
    void argumentsReachTheProgramWhole();
    void missingProgram();
    void crash();
    void deadlineEndsTheWholeGroup();

private:
    // Writes "#!/bin/sh" plus the body under m_dir and makes it executable by its owner, so
    // runProcess can start it by its path.
    QString script(const QString &name, const QByteArray &body);
    QTemporaryDir m_dir;
};

void TestProcessRunner::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString TestProcessRunner::script(const QString &name, const QByteArray &body)
{
    const QString path = m_dir.filePath(name);
    TestSupport::writeFile(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

void TestProcessRunner::exitCodeAndStandardError()
{
    const QString program = script(u"fails.sh"_qs, "echo 'to stdout'\necho 'zły plik' >&2\nexit 3\n");
    // With the last field true, only the stderr line comes back and the stdout line stays out of
    // it. With false, below, standardError stays empty.
    ProcessResult result = runProcess({program, {}, {}, true}, 10s);
    QVERIFY(result.started);
    QVERIFY(!result.timedOut && !result.crashed);
    QCOMPARE(result.exitCode, 3);
    QCOMPARE(QString::fromUtf8(result.standardError), u"zły plik\n"_qs);

    result = runProcess({program, {}, {}, false}, 10s);
    QVERIFY(result.standardError.isEmpty());
}

void TestProcessRunner::argumentsReachTheProgramWhole()
{
    const QString program =
        script(u"args.sh"_qs, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$PWD/args.txt\"\n");
    // Blanks, shell syntax and quotes must reach the script as four intact arguments, one per
    // line. That shows no word splitting or substitution was applied to them.
    const QStringList arguments{u"a b"_qs, u"$(rm -rf /)"_qs, u"'\"; echo"_qs, u"zażółć"_qs};
    // The third field is the working folder, and the script writes args.txt to $PWD, so the file
    // is read back from m_dir.
    const ProcessResult result = runProcess({program, arguments, m_dir.path(), false}, 10s);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(QString::fromUtf8(TestSupport::readFile(m_dir.filePath(u"args.txt"_qs))),
             arguments.join(u'\n') + u'\n');
}

void TestProcessRunner::missingProgram()
{
    const ProcessResult result = runProcess({m_dir.filePath(u"brak"_qs), {}, {}, false}, 10s);
    QVERIFY(!result.started);
    QVERIFY(!result.errorText.isEmpty());
}

void TestProcessRunner::crash()
{
    // The script sends SIGSEGV to its own shell, so it ends by a signal and both started and
    // crashed are set.
    const ProcessResult result = runProcess({script(u"crash.sh"_qs, "kill -SEGV $$\n"), {}, {}, false}, 10s);
    QVERIFY(result.started);
    QVERIFY(result.crashed);
}

void TestProcessRunner::deadlineEndsTheWholeGroup()
{
    // Like a launcher: it starts the real worker and both hang.
    const QString program = script(u"hangs.sh"_qs, "sleep 300 &\necho $! > \"$PWD/child.pid\"\nsleep 300\n");
    QElapsedTimer clock;
    clock.start();
    // The deadline is 500 ms against 300 s sleeps, so returning within 5 s shows the deadline
    // ended the run.
    const ProcessResult result = runProcess({program, {}, m_dir.path(), false}, 500ms);
    QVERIFY(result.timedOut);
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    // The script writes the background child's pid before its own foreground sleep.
    const pid_t child = pid_t(TestSupport::readFile(m_dir.filePath(u"child.pid"_qs)).trimmed().toInt());
    QVERIFY(child > 0);
    // The worker is gone too: no such process, or one that has ended and waits to be reaped.
    const auto ended = [child] {
        // In /proc/<pid>/stat the state letter follows ") " after the command name, and the name
        // may itself hold parentheses, hence the last ')'. An empty read means the process no
        // longer exists.
        const QByteArray stat = TestSupport::readFile(u"/proc/"_qs + QString::number(child) + u"/stat"_qs);
        const qsizetype close = stat.lastIndexOf(')');
        return stat.isEmpty() || (close > 0 && stat.mid(close + 2, 1) == "Z");
    };
    QTRY_VERIFY_WITH_TIMEOUT(ended(), 5000);
}

QTEST_GUILESS_MAIN(TestProcessRunner)
#include "tst_processrunner.moc"
