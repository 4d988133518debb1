/*
 * Exercises the UI kit through Qt Test: drop filtering, list moves, symbol choice and icon
 * rendering, QML controls built from inline sources, the helpers that reveal, mail and open files,
 * and the theme's text contrast. Most helper tests replace Launcher's starter with a lambda that
 * records the program and arguments or replays an exit code, and a scope guard clears the starter
 * again even when a check fails early. One QQmlEngine, given the module's import path and the icon
 * image provider, serves the QML tests, and one temporary directory holds the files written once
 * in initTestCase. Tests that need a session bus or desktop helpers bring their own: a fake file
 * manager object, or shell scripts put first on PATH.
 */
#include "dropcollector.h"
#include "emailhelper.h"
#include "iconprovider.h"
#include "launcher.h"
#include "panelhelper.h"
#include "varlenkit.h"

#include "testsupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>

using TestSupport::urls;

// Links the statically built QML module's plugin so that the inline sources' "import VarlenUI"
// resolves.
Q_IMPORT_QML_PLUGIN(VarlenUIPlugin)

namespace {

// Stands in for the file manager on the session bus and records what it was asked to show.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // One entry per ShowItems call, holding the URIs of that call, so a test can count calls as
    // well as read what each one carried.
    QList<QStringList> shown;

public slots:
    // The second D-Bus argument is accepted so the call's signature matches, and is ignored.
    void ShowItems(const QStringList &uris, const QString &) { shown.append(uris); }
};

} // namespace

class TestUiKit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dropFilter_data();
    void dropFilter();
    void listMoves_data();
    void listMoves();
    void symbolByExtension_data();
    void symbolByExtension();
    void iconsExistForEverySymbol();
    void bannerStyle_data();
    void bannerStyle();
    void dropZoneHint();
    void pickerKeepsItsChoice();
    void revealShowsFirstUrlOnly();
    void revealFallsBackToFolder();
    void emailAttachesEachFile();
    void launchProblems_data();
    void launchProblems();
    void nothingToOpenIsReported();
    void textColoursAreReadable();

private:
    // Lives for the whole run, so the files written in initTestCase stay on disk for every data
    // row of dropFilter.
    QTemporaryDir m_dir;
    // Shared by the QML tests; initTestCase must run first so that the import path and the "icon"
    // provider are in place.
    QQmlEngine m_engine;
};

void TestUiKit::initTestCase()
{
    // Mixed-case names and a name with no suffix give the filter rows their cases; each file holds
    // one byte, so it is a real file and not a folder.
    for (const QString &name : {u"a.pdf"_qs, u"B.PDF"_qs, u"c.docx"_qs, u"d"_qs, u"e.tif"_qs})
        QVERIFY(TestSupport::writeFile(m_dir.filePath(name), "x"));
    // A folder whose name ends in .pdf shows that folders are refused by kind, not by name.
    QVERIFY(QDir(m_dir.path()).mkdir(u"folder.pdf"_qs));
    // The qrc path is where the VarlenUI module's QML files are looked up.
    m_engine.addImportPath(u"qrc:/qt/qml"_qs);
    m_engine.addImageProvider(u"icon"_qs, new IconProvider);
}

void TestUiKit::dropFilter_data()
{
    QTest::addColumn<QStringList>("allowed");
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QStringList>("accepted"); // empty: no onDrop at all

    QTest::newRow("allowed, case-insensitive")
        << QStringList{u"pdf"_qs} << QStringList{u"a.pdf"_qs, u"c.docx"_qs, u"B.PDF"_qs}
        << QStringList{u"a.pdf"_qs, u"B.PDF"_qs};
    QTest::newRow("allowed set in capitals")
        << QStringList{u"PDF"_qs} << QStringList{u"a.pdf"_qs} << QStringList{u"a.pdf"_qs};
    QTest::newRow("empty set accepts every file")
        << QStringList{} << QStringList{u"a.pdf"_qs, u"c.docx"_qs, u"d"_qs}
        << QStringList{u"a.pdf"_qs, u"c.docx"_qs, u"d"_qs};
    QTest::newRow("folder refused, even with an allowed name")
        << QStringList{} << QStringList{u"folder.pdf"_qs} << QStringList{};
    QTest::newRow("nothing accepted: no call")
        << QStringList{u"pdf"_qs} << QStringList{u"c.docx"_qs, u"e.tif"_qs} << QStringList{};
}

void TestUiKit::dropFilter()
{
    QFETCH(QStringList, allowed);
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, accepted);

    DropCollector collector;
    collector.setAllowedExtensions(allowed);
    QSignalSpy collected(&collector, &DropCollector::collected);
    QStringList paths;
    for (const QString &name : dropped)
        paths.append(m_dir.filePath(name));
    QList<QUrl> drop = urls(paths);
    // Adds one more URL to every drop, so every row also checks that a non-local URL is refused
    // and still counts toward the drop's answers.
    drop.append(QUrl(u"https://example.org/x.pdf"_qs)); // not a local file: refused
    collector.collect(drop);

    if (accepted.isEmpty()) {
        // With nothing expected there is no signal to wait for, so the test gives the workers 200
        // ms and then checks that none came.
        QTest::qWait(200);
        QCOMPARE(collected.size(), 0);
        return;
    }
    QTRY_COMPARE(collected.size(), 1);
    // A short wait after the first signal would let a second emission show up, which the next
    // check would catch.
    QTest::qWait(50);
    QCOMPARE(collected.size(), 1); // once per drop
    // Answers may come in any order.
    QList<QUrl> got = collected.first().first().value<QList<QUrl>>();
    QStringList names;
    for (const QUrl &url : got)
        names.append(QFileInfo(url.toLocalFile()).fileName());
    // Both lists are sorted because the worker threads append in the order they finish, not the
    // order of the drop.
    names.sort();
    accepted.sort();
    QCOMPARE(names, accepted);
}

void TestUiKit::listMoves_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("up") << u"up"_qs << 1 << QStringList{u"/b"_qs, u"/a"_qs, u"/c"_qs};
    QTest::newRow("up at the top does nothing") << u"up"_qs << 0 << QStringList{u"/a"_qs, u"/b"_qs, u"/c"_qs};
    QTest::newRow("down") << u"down"_qs << 1 << QStringList{u"/a"_qs, u"/c"_qs, u"/b"_qs};
    QTest::newRow("down at the bottom does nothing")
        << u"down"_qs << 2 << QStringList{u"/a"_qs, u"/b"_qs, u"/c"_qs};
    QTest::newRow("remove") << u"remove"_qs << 0 << QStringList{u"/b"_qs, u"/c"_qs};
    // Index 3 is one past the end of a three-item list, so the list must come back unchanged.
    QTest::newRow("remove out of range") << u"remove"_qs << 3 << QStringList{u"/a"_qs, u"/b"_qs, u"/c"_qs};
}

void TestUiKit::listMoves()
{
    QFETCH(QString, operation);
    QFETCH(int, index);
    QFETCH(QStringList, expected);
    const QList<QUrl> files = urls({u"/a"_qs, u"/b"_qs, u"/c"_qs});
    // Picks the VarlenKit function by the row's operation text; any operation other than "up" or
    // "down" falls through to removed.
    const QList<QUrl> result = operation == u"up"     ? VarlenKit::movedUp(files, index)
                               : operation == u"down" ? VarlenKit::movedDown(files, index)
                                                      : VarlenKit::removed(files, index);
    QCOMPARE(result, urls(expected));
}

void TestUiKit::symbolByExtension_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("symbol");
    // "a.PDF" gives "doc.fill", so the suffix is matched regardless of case.
    QTest::newRow("pdf") << u"/x/a.PDF"_qs << u"doc.fill"_qs;
    QTest::newRow("docx") << u"/x/a.docx"_qs << u"doc.richtext.fill"_qs;
    QTest::newRow("dotx") << u"/x/a.dotx"_qs << u"doc.richtext.fill"_qs;
    QTest::newRow("tiff") << u"/x/skan.tiff"_qs << u"photo"_qs;
    QTest::newRow("tif") << u"/x/skan.tif"_qs << u"doc"_qs;
    QTest::newRow("jpeg") << u"/x/a.JPEG"_qs << u"photo"_qs;
    QTest::newRow("no extension") << u"/x/README"_qs << u"doc"_qs;
}

void TestUiKit::symbolByExtension()
{
    QFETCH(QString, path);
    QFETCH(QString, symbol);
    QCOMPARE(VarlenKit::symbolForFile(QUrl::fromLocalFile(path)), symbol);
}

void TestUiKit::iconsExistForEverySymbol()
{
    // Every known symbol must render to a non-null image with at least one pixel that is not fully
    // transparent.
    for (const QString &symbol : Icons::knownSymbols()) {
        const QImage image = Icons::render(symbol, QSize(24, 24), Qt::red);
        QVERIFY2(!image.isNull(), qPrintable(symbol));
        bool painted = false;
        // The scan stops at the first pixel with nonzero alpha, so a symbol that draws anything
        // passes quickly.
        for (int y = 0; y < 24 && !painted; ++y)
            for (int x = 0; x < 24 && !painted; ++x)
                painted = qAlpha(image.pixel(x, y)) > 0;
        QVERIFY2(painted, qPrintable(symbol));
    }
    // The inner mark of a filled symbol stays white while the rest takes the colour.
    const QImage check = Icons::render(u"checkmark.circle.fill"_qs, QSize(48, 48), Qt::red);
    QCOMPARE(QColor(check.pixel(4 * 2 + 16, 24)).red(), 255);
    // An unknown name yields a null image rather than a blank one.
    QVERIFY(Icons::render(u"no.such.symbol"_qs, QSize(24, 24), Qt::red).isNull());
}

void TestUiKit::bannerStyle_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<bool>("errorColouredText");
    QTest::newRow("success") << u"success"_qs << u"checkmark.circle.fill"_qs << false;
    QTest::newRow("error") << u"error"_qs << u"exclamationmark.triangle.fill"_qs << true;
}

void TestUiKit::bannerStyle()
{
    QFETCH(QString, style);
    QFETCH(QString, symbol);
    QFETCH(bool, errorColouredText);

    QQmlComponent component(&m_engine);
    // An empty URL compiles the source with no base location; the message and width are fixed and
    // only the style varies per row.
    component.setData("import VarlenUI\nResultBanner { message: \"Gotowe\"; width: 400 }", QUrl());
    // The style is passed as an initial property, so it is set before the banner completes.
    std::unique_ptr<QObject> banner(component.createWithInitialProperties({{u"style"_qs, style}}));
    QVERIFY2(banner, qPrintable(component.errorString()));
    // The icon, text and close button are found by objectName; the test relies on the banner
    // giving them these names.
    auto *icon = banner->findChild<QObject *>(u"bannerSymbol"_qs);
    auto *text = banner->findChild<QObject *>(u"bannerText"_qs);
    QCOMPARE(icon->property("symbol").toString(), symbol);
    QQmlComponent themeReader(&m_engine);
    // The theme's error colour is read through a small QML object, the same way the screens reach
    // it.
    themeReader.setData(
        "import QtQuick\nimport VarlenUI\nQtObject { property color error: VarlenTheme.colors.error }",
        QUrl());
    std::unique_ptr<QObject> theme(themeReader.create());
    QVERIFY2(theme, qPrintable(themeReader.errorString()));
    const QColor errorColour = theme->property("error").value<QColor>();
    // Only the error style must draw its text in the theme's error colour; success must not.
    QCOMPARE(text->property("color").value<QColor>() == errorColour, errorColouredText);

    QSignalSpy dismissed(banner.get(), SIGNAL(dismissed()));
    // Invoking the close button's clicked signal directly stands in for a mouse click, with no
    // window needed.
    QMetaObject::invokeMethod(banner->findChild<QObject *>(u"bannerClose"_qs), "clicked");
    QCOMPARE(dismissed.size(), 1);
}

void TestUiKit::dropZoneHint()
{
    QQmlComponent component(&m_engine);
    component.setData("import VarlenUI\nFileDropZone { allowsMultipleSelection: false }", QUrl());
    std::unique_ptr<QObject> zone(component.create());
    QVERIFY2(zone, qPrintable(component.errorString()));
    // The hint text changes with allowsMultipleSelection, and the new value must show after a
    // change at runtime, not only at creation.
    QCOMPARE(zone->findChild<QObject *>(u"dropHint"_qs)->property("text").toString(),
             u"Przeciągnij plik tutaj lub kliknij aby wybrać"_qs);
    zone->setProperty("allowsMultipleSelection", true);
    QCOMPARE(zone->findChild<QObject *>(u"dropHint"_qs)->property("text").toString(),
             u"Przeciągnij pliki tutaj lub kliknij aby wybrać"_qs);
}

void TestUiKit::pickerKeepsItsChoice()
{
    QQuickWindow window;
    window.resize(400, 100);
    QQmlComponent component(&m_engine);
    // The handler writes the activated index back to currentIndex, which is how a caller keeps the
    // choice.
    component.setData("import VarlenUI\nSegmentedPicker { options: [\"A\", \"B\", \"C\"]; currentIndex: 1;"
                      " onActivated: index => currentIndex = index }",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto *picker = qobject_cast<QQuickItem *>(object.get());
    // The picker is put in a shown window so that mouse clicks reach real items at scene
    // positions.
    picker->setParentItem(window.contentItem());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The segments are items of the row, made by its repeater.
    const auto segment = [&](int index) -> QQuickItem * {
        // Only the picker's direct child items are searched, for the names "segment0", "segment1"
        // and so on.
        for (QQuickItem *item : picker->childItems()) {
            if (item->objectName() == u"segment" + QString::number(index))
                return item;
        }
        return nullptr;
    };
    const auto click = [&](int index) {
        QQuickItem *item = segment(index);
        // Clicks land at each segment's centre, mapped to scene coordinates, which are the
        // window's coordinates.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    };
    const auto colour = [&](int index) {
        // A segment's chosen look is read from its background object's color property.
        return qvariant_cast<QObject *>(segment(index)->property("background"))
            ->property("color")
            .value<QColor>();
    };
    QVERIFY(segment(1) && segment(2));
    const QColor chosen = colour(1);
    QVERIFY(chosen != colour(2));
    // Clicking the chosen segment again keeps it shown as chosen.
    click(1);
    click(1);
    QCOMPARE(picker->property("currentIndex").toInt(), 1);
    QCOMPARE(colour(1), chosen);
    click(2);
    QCOMPARE(picker->property("currentIndex").toInt(), 2);
    QCOMPARE(colour(2), chosen);
    QVERIFY(colour(1) != chosen);
    click(2);
    QCOMPARE(colour(2), chosen);
}

void TestUiKit::revealShowsFirstUrlOnly()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus there is nothing to register the fake on.
    TEKSTORIA_REQUIRE(bus.isConnected(), "a D-Bus session bus (run under dbus-run-session)");
    // A private name, so a real file manager on the bus is left alone.
    const QString service = u"org.tekstoria.test.FileManager"_qs;
    FakeFileManager fake;
    // Registering under a private name, and pointing the helper at it next, routes the reveal call
    // to the fake.
    QVERIFY(bus.registerService(service));
    QVERIFY(bus.registerObject(u"/org/freedesktop/FileManager1"_qs, &fake, QDBusConnection::ExportAllSlots));
    PanelHelper::setFileManagerService(service);
    QStringList opened;
    // Records any program the helper would start, so the check below shows no fallback ran while
    // the file manager answered.
    Launcher::setStarter([&](const QString &, const QStringList &arguments, const Launcher::Finished &) {
        opened += arguments;
    });
    const auto restore = qScopeGuard([] { Launcher::setStarter({}); });

    // The call blocks this thread, so the fake answers from a connection on another one.
    std::unique_ptr<QThread> thread(QThread::create([&] {
        PanelHelper::revealInFinder(urls({u"/dane/ą b.pdf"_qs, u"/dane/2.pdf"_qs, u"/dane/3.pdf"_qs}));
    }));
    thread->start();
    // QTRY_VERIFY spins this thread's event loop while it waits, and that is what lets the fake
    // answer the blocked call.
    QTRY_VERIFY(thread->isFinished());
    QCOMPARE(fake.shown.size(), 1);
    // Only the first of the three URLs is sent, as a file URL with its non-ASCII letter and space
    // percent-encoded.
    QCOMPARE(fake.shown.first(), QStringList{u"file:///dane/%C4%85%20b.pdf"_qs});
    QVERIFY(opened.isEmpty());

    // An empty list makes no further call.
    PanelHelper::revealInFinder({});
    QCOMPARE(fake.shown.size(), 1);
    bus.unregisterObject(u"/org/freedesktop/FileManager1"_qs);
    bus.unregisterService(service);
}

void TestUiKit::revealFallsBackToFolder()
{
    // A service name that nobody owns makes the D-Bus path fail, so the helper falls back to
    // starting a program.
    PanelHelper::setFileManagerService(u"org.tekstoria.test.Nobody"_qs);
    QList<QStringList> started;
    Launcher::setStarter(
        [&](const QString &program, const QStringList &arguments, const Launcher::Finished &) {
            started.append(QStringList{program} + arguments);
        });
    const auto restore = qScopeGuard([] { Launcher::setStarter({}); });
    PanelHelper::revealInFinder(urls({u"/dane/raport.pdf"_qs, u"/inne/x.pdf"_qs}));
    // The fallback opens the folder of the first URL only, /dane for /dane/raport.pdf, with
    // xdg-open.
    QCOMPARE(started, QList<QStringList>{(QStringList{u"xdg-open"_qs, u"/dane"_qs})});
}

void TestUiKit::emailAttachesEachFile()
{
    QString program;
    QStringList arguments;
    Launcher::setStarter([&](const QString &p, const QStringList &a, const Launcher::Finished &) {
        program = p;
        arguments = a;
    });
    const auto restore = qScopeGuard([] { Launcher::setStarter({}); });
    EmailHelper::sendViaEmail(urls({u"/a/x y.pdf"_qs, u"/b/z.docx"_qs}));
    QCOMPARE(program, u"xdg-email"_qs);
    // Each file gets its own --attach before it, in order; the path with a space stays one
    // argument.
    QCOMPARE(arguments, (QStringList{u"--attach"_qs, u"/a/x y.pdf"_qs, u"--attach"_qs, u"/b/z.docx"_qs}));
    program.clear();
    EmailHelper::sendViaEmail({});
    // An empty list starts nothing, so the program captured by the starter stays empty.
    QVERIFY(program.isEmpty());
}

void TestUiKit::launchProblems_data()
{
    QTest::addColumn<QUrl>("url");
    // Other values are exit codes that the helper reported.
    QTest::addColumn<int>("exitCode"); // -1: the helper could not start
    QTest::addColumn<QString>("message");
    const QUrl pdf = QUrl::fromLocalFile(u"/dane/raport.pdf"_qs);
    QTest::newRow("no program for a PDF")
        << pdf << 3 << u"Nie znaleziono programu do otwierania plików PDF"_qs;
    QTest::newRow("no xdg-open at all")
        << pdf << -1 << u"Nie znaleziono programu do otwierania plików PDF"_qs;
    QTest::newRow("no program for a document") << QUrl::fromLocalFile(u"/dane/umowa.docx"_qs) << 3
                                               << u"Nie znaleziono programu do otwierania plików DOCX"_qs;
    QTest::newRow("no program for a name without a suffix")
        << QUrl::fromLocalFile(u"/dane/README"_qs) << 3
        << u"Nie znaleziono programu do otwierania tego pliku"_qs;
    // The temp directory is a folder, so the not-found message names the file manager rather than
    // a file type.
    QTest::newRow("no file manager") << QUrl::fromLocalFile(QDir::tempPath()) << 3
                                     << u"Nie znaleziono menedżera plików"_qs;
    QTest::newRow("no browser") << QUrl(u"https://example.org/"_qs) << 3
                                << u"Nie znaleziono przeglądarki internetowej"_qs;
    QTest::newRow("file gone") << pdf << 2 << u"Plik nie istnieje: raport.pdf"_qs;
    QTest::newRow("program failed") << pdf << 4 << u"Nie udało się otworzyć: raport.pdf"_qs;
}

void TestUiKit::launchProblems()
{
    QFETCH(QUrl, url);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // Turns the row's -1 into an empty optional, the form openProblem and the starter's Finished
    // callback take for "never started".
    const std::optional<int> code = exitCode < 0 ? std::nullopt : std::optional(exitCode);
    // Checks the message straight from openProblem first.
    QCOMPARE(PanelHelper::openProblem(url, code), message);

    QString heard;
    Launcher::setStarter(
        [&](const QString &, const QStringList &, const Launcher::Finished &finished) { finished(code); });
    const auto restore = qScopeGuard([] { Launcher::setStarter({}); });
    PanelHelper::openFile(url, [&](const QString &text) { heard = text; });
    QCOMPARE(heard, message);
}

void TestUiKit::nothingToOpenIsReported()
{
    // Desktop helpers of a machine without any viewer or mail program, as xdg-utils answer there.
    QTemporaryDir bin;
    for (const char *name : {"xdg-open", "xdg-email"}) {
        const QString path = bin.filePath(QString::fromLatin1(name));
        // Each script exits 0 only when its first argument is /ok and 3 otherwise, so the open of
        // /ok succeeds and every other call reports a missing program.
        QVERIFY(TestSupport::writeFile(path, "#!/bin/sh\n[ \"$1\" = /ok ] && exit 0\nexit 3\n"));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner));
    }
    const QByteArray path = qgetenv("PATH");
    // Putting the scripts' folder first on PATH makes the helpers find them before any installed
    // ones; the guard puts the old PATH back.
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });

    QStringList heard;
    const auto listen = [&](const QString &text) { heard.append(text); };
    PanelHelper::openFile(QUrl::fromLocalFile(u"/dane/raport.pdf"_qs), listen);
    EmailHelper::sendViaEmail(urls({u"/dane/raport.pdf"_qs}), listen);
    PanelHelper::openFile(QUrl::fromLocalFile(u"/ok"_qs), listen);
    // The PDF open and the e-mail each report once; the helpers run their programs asynchronously,
    // so the count is polled.
    QTRY_COMPARE(heard.size(), 2);
    QVERIFY(heard.contains(u"Nie znaleziono programu do otwierania plików PDF"_qs));
    QVERIFY(heard.contains(u"Nie znaleziono programu pocztowego"_qs));
    // The one that opened says nothing.
    QTest::qWait(300);
    QCOMPARE(heard.size(), 2);

    // A QML caller hears it through its function.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(
        "import QtQuick\nimport VarlenUI\nItem { property string problem\n"
        "Component.onCompleted: PanelHelper.openFile(\"file:///dane/umowa.docx\", m => problem = m) }",
        QUrl());
    std::unique_ptr<QObject> item(component.create());
    QVERIFY2(item, qPrintable(component.errorString()));
    QTRY_COMPARE(item->property("problem").toString(),
                 u"Nie znaleziono programu do otwierania plików DOCX"_qs);
}

namespace {

// WCAG's relative luminance and contrast ratio.
double luminance(const QColor &color)
{
    const auto channel = [](double c) {
        // Undoes the sRGB gamma of one channel in 0..1; e.g. 0.5 exceeds 0.03928, so it becomes
        // ((0.5+0.055)/1.055)^2.4, about 0.214.
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // Green weighs most, blue least; white gives 1 and black gives 0.
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    // The order of the two colours does not matter; black on white gives (1+0.05)/(0+0.05) = 21,
    // and equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `over` at `alpha` on `under`, as the banner's tint is drawn.
QColor blend(const QColor &over, double alpha, const QColor &under)
{
    // A plain per-channel mix that ignores both colours' alpha; red (1,0,0) at 0.08 over white
    // gives (1, 0.92, 0.92).
    return QColor::fromRgbF(float(over.redF() * alpha + under.redF() * (1 - alpha)),
                            float(over.greenF() * alpha + under.greenF() * (1 - alpha)),
                            float(over.blueF() * alpha + under.blueF() * (1 - alpha)));
}

} // namespace

void TestUiKit::textColoursAreReadable()
{
    // The theme's values, read through QML as the screens read them.
    const QList<const char *> names{"primaryText",      "secondary",         "accentText", "error",
                                    "success",          "warning",           "voru",       "sidebar",
                                    "windowBackground", "sectionBackground", "focusRing"};
    // Builds one QML object that has one color property per theme name, each bound to
    // VarlenTheme.colors.
    QByteArray source = "import QtQuick\nimport VarlenUI\nQtObject {\n";
    for (const char *name : names)
        source += QByteArray("property color ") + name + ": VarlenTheme.colors." + name + "\n";
    source += "}\n";
    QQmlComponent component(&m_engine);
    component.setData(source, QUrl());
    std::unique_ptr<QObject> colors(component.create());
    QVERIFY2(colors, qPrintable(component.errorString()));
    const auto color = [&](const char *name) {
        const QColor value = colors->property(name).value<QColor>();
        // An invalid colour means the name is missing from the theme; qFatal stops the whole run
        // rather than testing with a wrong colour.
        if (!value.isValid())
            qFatal("no theme colour %s", name);
        return value;
    };

    // Every colour the screens draw text in, on every background that text stands on.
    struct Pair
    {
        const char *text;
        QColor background;
        const char *where;
    };
    const QColor window = color("windowBackground");
    const QColor section = color("sectionBackground");
    const QColor sidebar = color("sidebar");
    QList<Pair> pairs;
    // Each text colour is checked on both the window and the section backgrounds.
    for (const char *text : {"primaryText", "secondary", "accentText", "error", "success", "warning"}) {
        pairs.append({text, window, "window"});
        pairs.append({text, section, "section"});
    }
    pairs.append({"primaryText", sidebar, "sidebar"});
    pairs.append({"secondary", sidebar, "sidebar"});
    // The result banner: its text on its own tint over the window.
    pairs.append({"error", blend(color("error"), 0.08, window), "error banner"});
    pairs.append({"primaryText", blend(color("success"), 0.08, window), "success banner"});
    // Black text on the lime of buttons and the selected sidebar row.
    pairs.append({"primaryText", color("voru"), "lime button"});

    for (const Pair &pair : std::as_const(pairs)) {
        const double ratio = contrast(color(pair.text), pair.background);
        // 4.5:1 is the bar for text; a failure prints the pair and its ratio to two decimals.
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 on %2: %3:1")
                                              .arg(QLatin1String(pair.text), QLatin1String(pair.where))
                                              .arg(ratio, 0, 'f', 2)));
    }
    // The focus ring, a mark rather than text, needs 3:1 beside everything it rings.
    for (const QColor &background : {window, section, sidebar, color("voru")})
        QVERIFY2(contrast(color("focusRing"), background) >= 3.0, qPrintable(background.name()));
    // The lime itself is no text colour.
    QVERIFY(contrast(color("voru"), section) < 4.5);
}

// Builds a main function that makes the application object a GUI test needs and runs every private
// slot in order.
QTEST_MAIN(TestUiKit)
#include "tst_uikit.moc"
