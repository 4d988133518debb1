#include <QProcess>
#include <QTest>

class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void exitStatusAndOutput_data();
    void exitStatusAndOutput();
};

void TestCli::exitStatusAndOutput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stdoutHas");
    QTest::addColumn<QString>("stderrHas");

    QTest::newRow("version") << QStringList{u"--version"_qs} << 0 << u"Tekstoria 2.4.2\n"_qs << QString();
    QTest::newRow("help") << QStringList{u"--help"_qs} << 0 << u"Użycie: tekstoria-cli POLECENIE"_qs
                          << QString();
    QTest::newRow("no command") << QStringList{} << 2 << QString() << u"nie podano polecenia"_qs;
    QTest::newRow("unknown command") << QStringList{u"zgnieć"_qs, u"a.pdf"_qs} << 2 << QString()
                                     << u"nieznane polecenie „zgnieć”"_qs;
    QTest::newRow("unknown option") << QStringList{u"--szybko"_qs} << 2 << QString()
                                    << u"nieznana opcja „--szybko”"_qs;
}

void TestCli::exitStatusAndOutput()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, stdoutHas);
    QFETCH(QString, stderrHas);

    QProcess cli;
    cli.start(QStringLiteral(TEKSTORIA_CLI), arguments);
    QVERIFY(cli.waitForFinished(10000));
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), exitCode);
    const QString out = QString::fromUtf8(cli.readAllStandardOutput());
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    if (stdoutHas.isEmpty())
        QVERIFY2(out.isEmpty(), qPrintable(out));
    else
        QVERIFY2(out.contains(stdoutHas), qPrintable(out));
    if (!stderrHas.isEmpty())
        QVERIFY2(err.contains(stderrHas), qPrintable(err));
    // Results only: no terminal progress codes in a pipe.
    QVERIFY(!err.contains(u'\r'));
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
