/*
 * Runs the real main QML window in-process and checks its screens, secondary windows and keyboard
 * behaviour. initTestCase installs a handler that collects QML and JavaScript warnings, publishes
 * the test's AppState and a ToolFactory through the Foreign instance pointers, and loads Main.qml
 * once, keeping the window for every test function. The factory's merge service is wrapped so
 * runningJobSurvivesASwitch can hold a merge until the semaphore is released. Tests drive the
 * window by changing the selection in AppState and locate items by objectName through visual
 * children. Because the window persists, each test first sets the selection it needs and waits for
 * the screen.
 */
#include "appconfig.h"
#include "appstate.h"
#include "enginesetup.h"
#include "mergeviewmodel.h"
#include "qmlsingletons.h"
#include "toolfactory.h"

#include "testsupport.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

using TestSupport::urls;

// The QML modules are imported as static plugins so the engine can resolve their imports.
Q_IMPORT_QML_PLUGIN(VarlenUIPlugin)
Q_IMPORT_QML_PLUGIN(Tekstoria_ToolsPlugin)
Q_IMPORT_QML_PLUGIN(TekstoriaPlugin)

namespace {

// A function-local static, since the handler is a plain function with nothing to capture; it
// gathers warnings from initTestCase on, across every test function.
QStringList &qmlWarnings()
{
    static QStringList warnings;
    return warnings;
}

// QML and JavaScript complaints; the offscreen platform's own notes are not the screens' fault.
void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The category may be null, so an empty one is used instead.
    const QByteArray category(context.category ? context.category : "");
    const bool fromQml =
        category.startsWith("qml") || category.startsWith("js") || message.contains(u"qrc:/");
    // Debug and info messages are ignored; only warnings and more serious messages from QML or
    // JavaScript are kept.
    if (type != QtDebugMsg && type != QtInfoMsg && fromQml)
        qmlWarnings().append(message);
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void clickingRowSelectsTool();
    void selectionMovesHighlight();
    void deliveryIsTakenByTheNewScreen();
    void deliveryForAnotherToolIsNotTaken();
    void switchingDiscardsTheScreen();
    void runningJobSurvivesASwitch();
    void noSelectionShowsHint();
    void everyScreenLoadsWithoutWarnings();
    void secondaryWindowsCloseAndHelpIsOne();
    void secondaryWindowsOpenInsideTheScreen();
    void collapsedSidebarKeepsTheScreen();
    void contactShowsOnlyWithAnAddress();
    void focusRingFollowsTheKeyboard();
    void disabledCloudSwitchIsOff();
    void outputFolderOptionIsWordedAlike_data();
    void outputFolderOptionIsWordedAlike();
    void resultComesUnderTheButtonAndInView();
    void enterRunsTheFieldsAction();

private:
    // Searches from the main window's content item.
    QQuickItem *find(const QString &name) const { return findItem(m_window->contentItem(), name); }
    // Delegates of views are visual children only, so the search follows childItems().
    static QQuickItem *findItem(QQuickItem *item, const QString &name)
    {
        if (item->objectName() == name)
            return item;
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = findItem(child, name))
                return found;
        }
        return nullptr;
    }
    MergeViewModel *mergeModel() const;

    // Published to QML through AppStateForeign::instance; the engine that uses it is destroyed
    // first, in cleanupTestCase.
    AppState m_state;
    // Merges wait for a release while held (else the real merge runs).
    std::atomic<bool> m_holdMerges = false;
    // Each held merge takes one permit and waits until a release provides it.
    QSemaphore m_mergeRelease;
    std::unique_ptr<ToolFactory> m_factory;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    // The handler in force before collectWarnings, put back in cleanupTestCase.
    QtMessageHandler m_previous = nullptr;
};

void TestMainWindow::initTestCase()
{
    m_previous = qInstallMessageHandler(collectWarnings);
    // Both instance pointers are set before Main.qml is loaded, which is when QML can first ask
    // for them.
    AppStateForeign::instance = &m_state;
    ToolFactory::Services services;
    services.merge = [this](const QStringList &files, const QString &output, MergeService::SortOrder sort,
                            Signatures::SignedInput signedInput, const MergeService::Extras &extras) {
        // When not held, the wrapper calls the real merge, so the other tests run actual merges.
        if (!m_holdMerges)
            return MergeService::merge(files, output, sort, signedInput, extras);
        m_mergeRelease.acquire();
        // After a release, a fixed successful result is returned without touching any file; its 7
        // comes back as the page count in the result message checked in runningJobSurvivesASwitch.
        return MergeService::Result{output, 7, true, std::nullopt, std::nullopt};
    };
    m_factory = std::make_unique<ToolFactory>(services);
    ToolFactoryForeign::instance = m_factory.get();
    m_engine = std::make_unique<QQmlApplicationEngine>();
    setUpEngine(*m_engine);
    m_engine->load(QUrl(u"qrc:/qt/qml/Tekstoria/Main.qml"_qs));
    QVERIFY(!m_engine->rootObjects().isEmpty());
    // The first root object must be the window itself, since every search starts from its content
    // item.
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
    QVERIFY(m_window);
    // Waits until the offscreen window is exposed, so items have their sizes before any test runs.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QCOMPARE(m_window->title(), u"Tekstoria"_qs);
    // The window opens at 1010 by 750; resultComesUnderTheButtonAndInView resizes it and restores
    // this size at its end.
    QCOMPARE(m_window->size(), QSize(1010, 750));
}

void TestMainWindow::cleanupTestCase()
{
    // The engine and its windows go first, while the factory and state they refer to still exist;
    // only then is the factory pointer cleared and the previous handler restored.
    m_engine.reset();
    ToolFactoryForeign::instance = nullptr;
    qInstallMessageHandler(m_previous);
}

// Reads the detail item's current item and then that item's viewModel; null at any step means the
// merge screen is not showing, which is how tests check for it.
MergeViewModel *TestMainWindow::mergeModel() const
{
    QQuickItem *detail = find(u"detail"_qs);
    auto *screen = detail ? detail->property("item").value<QObject *>() : nullptr;
    return screen ? screen->property("viewModel").value<MergeViewModel *>() : nullptr;
}

void TestMainWindow::clickingRowSelectsTool()
{
    // Starts from another tool so the click's change to split is seen; the third row, sidebarRow2,
    // is the split tool.
    m_state.setSelectedItem(SidebarItem::convert);
    QQuickItem *row = find(u"sidebarRow2"_qs);
    QVERIFY(row);
    // The row's centre in window coordinates, where the mouse click lands.
    const QPointF centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
    QTRY_COMPARE(m_state.selectedItem(), SidebarItem::split);
}

void TestMainWindow::selectionMovesHighlight()
{
    m_state.setSelectedItem(SidebarItem::pdfToWord);
    QQuickItem *sidebar = find(u"sidebar"_qs);
    // The sidebar's current index follows the numbering of SidebarItem, so pdfToWord lights row 4
    // and not row 0.
    QTRY_COMPARE(sidebar->property("currentIndex").toInt(), int(SidebarItem::pdfToWord));
    QVERIFY(find(u"sidebarRow4"_qs)->property("highlighted").toBool());
    QVERIFY(!find(u"sidebarRow0"_qs)->property("highlighted").toBool());
}

void TestMainWindow::deliveryIsTakenByTheNewScreen()
{
    // Starts on split so the delivery to merge has to create the merge screen.
    m_state.setSelectedItem(SidebarItem::split);
    QTest::qWait(20);
    m_state.handleOpenedFiles(urls({u"/a/1.pdf"_qs, u"/a/2.pdf"_qs}), u"merge"_qs);
    // The new screen takes the files from the pending list, leaving it empty.
    QTRY_VERIFY(mergeModel());
    QCOMPARE(mergeModel()->files(), urls({u"/a/1.pdf"_qs, u"/a/2.pdf"_qs}));
    QVERIFY(m_state.pendingFiles().isEmpty());

    // To the tool already showing: taken at once by the same screen.
    MergeViewModel *before = mergeModel();
    m_state.handleOpenedFiles(urls({u"/a/3.pdf"_qs}), u"merge"_qs);
    QCOMPARE(mergeModel(), before);
    // The third file is added to the two already there rather than replacing them.
    QCOMPARE(before->files().size(), 3);
}

void TestMainWindow::deliveryForAnotherToolIsNotTaken()
{
    m_state.setSelectedItem(SidebarItem::merge);
    QTRY_VERIFY(mergeModel());
    // Merge may still be showing from the previous test with files in it; clearing them first
    // means any change the spy sees comes from the delivery.
    mergeModel()->setFiles({});
    QSignalSpy mergeFiles(mergeModel(), &MergeViewModel::filesChanged);
    // The merge screen is showing while PDFs go to the split tool: only the split screen takes them.
    m_state.handleOpenedFiles(urls({u"/a/x.pdf"_qs, u"/a/y.pdf"_qs}), u"split"_qs);
    QTest::qWait(20);
    QCOMPARE(mergeFiles.size(), 0);
    // The delivery switches the selection to split, so the merge screen goes away untouched.
    QCOMPARE(m_state.selectedItem(), SidebarItem::split);
    QVERIFY(m_state.pendingFiles().isEmpty());
    QVERIFY(!mergeModel());
}

void TestMainWindow::switchingDiscardsTheScreen()
{
    m_state.setSelectedItem(SidebarItem::merge);
    QTRY_VERIFY(mergeModel());
    mergeModel()->addFiles(urls({u"/a/1.pdf"_qs}));
    // Switching away with no job running destroys the screen, so coming back shows a new, empty
    // one.
    m_state.setSelectedItem(SidebarItem::split);
    QTRY_VERIFY(!mergeModel());
    m_state.setSelectedItem(SidebarItem::merge);
    QTRY_VERIFY(mergeModel());
    QVERIFY(mergeModel()->files().isEmpty());
}

void TestMainWindow::runningJobSurvivesASwitch()
{
    // From here, merges block on m_mergeRelease until released.
    m_holdMerges = true;
    // Whatever happens below, no merge is left waiting.
    const auto release = qScopeGuard([this] {
        // The guard runs on every exit, failed checks included; releasing 10 permits frees any
        // merge still waiting, however many were started.
        m_holdMerges = false;
        m_mergeRelease.release(10);
    });
    m_state.setSelectedItem(SidebarItem::merge);
    QTRY_VERIFY(mergeModel());
    MergeViewModel *running = mergeModel();
    running->addFiles(urls({u"/a/1.pdf"_qs, u"/a/2.pdf"_qs}));
    running->merge();
    // merge() returns while the job waits, so the screen reports it as processing.
    QVERIFY(running->isProcessing());

    // Another tool shown: the merge goes on, and its row says so.
    m_state.setSelectedItem(SidebarItem::split);
    QTRY_VERIFY(!mergeModel());
    // The factory lists the merge tool as working once its screen is gone.
    QTRY_COMPARE(m_factory->workingTools(), QList<int>{int(SidebarItem::merge)});
    // sidebarWorking1 belongs to the merge row and sidebarWorking2 to split, which must show no
    // mark.
    QQuickItem *working = find(u"sidebarWorking1"_qs);
    QVERIFY(working);
    QTRY_VERIFY(working->isVisible());
    QVERIFY(!find(u"sidebarWorking2"_qs)->isVisible());

    // It ends while away; back on the merge, its list and its result are there.
    m_mergeRelease.release();
    QTRY_VERIFY(m_factory->workingTools().isEmpty());
    QTRY_VERIFY(!working->isVisible());
    m_state.setSelectedItem(SidebarItem::merge);
    QTRY_VERIFY(mergeModel());
    // Coming back shows the same model object, kept alive through the job, not a new one.
    QCOMPARE(mergeModel(), running);
    QCOMPARE(running->files().size(), 2);
    QCOMPARE(running->resultMessage(), u"Scalono 7 stron → Scalony.pdf"_qs);

    // With nothing running, a switch discards it as before.
    m_holdMerges = false;
    m_state.setSelectedItem(SidebarItem::split);
    QTRY_VERIFY(!mergeModel());
    m_state.setSelectedItem(SidebarItem::merge);
    QTRY_VERIFY(mergeModel());
    QVERIFY(mergeModel()->files().isEmpty());
}

void TestMainWindow::noSelectionShowsHint()
{
    // With no selection, the detail area shows a hint item and the sidebar's index is -1.
    m_state.setSelectedItem(std::nullopt);
    QTest::qWait(20);
    QQuickItem *detail = find(u"detail"_qs);
    auto *item = detail->property("item").value<QQuickItem *>();
    QVERIFY(item);
    bool found = false;
    // The hint text is looked for among the direct children of the detail's item only.
    for (QQuickItem *child : item->childItems())
        found = found || child->property("text").toString() == u"Wybierz narzędzie z menu po lewej";
    QVERIFY(found);
    QCOMPARE(find(u"sidebar"_qs)->property("currentIndex").toInt(), -1);
}

void TestMainWindow::everyScreenLoadsWithoutWarnings()
{
    // Selects indices 0 to 6 in turn, giving each screen time to load so its warnings, if any, are
    // collected.
    for (int tool = 0; tool < 7; ++tool) {
        m_state.setSelectedIndex(tool);
        QTest::qWait(30);
    }
    QMetaObject::invokeMethod(m_window, "showHelp");
    QTest::qWait(30);
    // showHelp creates the help window and exposes it through the main window's helpWindow
    // property.
    auto *helpWindow = m_window->property("helpWindow").value<QQuickWindow *>();
    QVERIFY(helpWindow);
    QQuickItem *version = findItem(helpWindow->contentItem(), u"versionLine"_qs);
    QVERIFY(version);
    QCOMPARE(version->property("text").toString(), u"Wersja 2.4.2"_qs);
    // The settings window, both tabs.
    QMetaObject::invokeMethod(m_window, "showSettings");
    // showSettings likewise exposes its window through settingsWindow.
    auto *settingsWindow = m_window->property("settingsWindow").value<QQuickWindow *>();
    QVERIFY(settingsWindow);
    QTRY_VERIFY(settingsWindow->isVisible());
    // The settings window opens at 520 by 420.
    QCOMPARE(settingsWindow->size(), QSize(520, 420));
    QQuickItem *settings = findItem(settingsWindow->contentItem(), u"settingsView"_qs);
    QVERIFY(settings);
    // Typing and saving the default password moves no button under the pointer.
    QQuickItem *save = findItem(settings, u"savePasswordButton"_qs);
    QQuickItem *clear = findItem(settings, u"clearPasswordButton"_qs);
    QVERIFY(save && clear);
    // The field starts from whatever the secret store holds (tests beside this one share it), read
    // again when the window is shown: wait for that before editing.
    QVERIFY(QTest::qWaitForWindowExposed(settingsWindow));
    auto *settingsModel = settings->property("viewModel").value<QObject *>();
    settingsModel->setProperty("defaultPassword", QString());
    QTest::qWait(30);
    // Scene positions of both buttons' top-left corners, compared before and after the password
    // changes.
    const auto places = [&] { return QList<QPointF>{save->mapToScene({0, 0}), clear->mapToScene({0, 0})}; };
    const QList<QPointF> empty = places();
    // With an empty field the clear button is disabled.
    QVERIFY(!clear->isEnabled());
    settingsModel->setProperty("defaultPassword", u"hasło"_qs);
    QTest::qWait(30);
    QCOMPARE(places(), empty);
    QVERIFY(clear->isEnabled() && save->isEnabled());
    // The clear button starts past the save button's right edge, so the two never overlap.
    QVERIFY(empty[1].x() > empty[0].x() + save->width()); // clearing has a place of its own
    settingsModel->setProperty("defaultPassword", QString());
    // Switching to the second tab loads it too, so any warnings it raises reach the check below.
    settings->setProperty("currentTab", 1);
    QTest::qWait(30);
    // A second request brings the same window back.
    QMetaObject::invokeMethod(m_window, "showSettings");
    QCOMPARE(m_window->property("settingsWindow").value<QQuickWindow *>(), settingsWindow);
    settingsWindow->close();
    // Warnings gathered since initTestCase count here, so a complaint raised during any earlier
    // test function fails this one too.
    QVERIFY2(qmlWarnings().isEmpty(), qPrintable(qmlWarnings().join(u'\n')));
}

void TestMainWindow::secondaryWindowsOpenInsideTheScreen()
{
    const QRect screen = m_window->screen()->geometry();
    const QPoint was = m_window->position();
    // The main window at the screen's top edge, and half past its bottom-right corner.
    for (const QPoint corner : {screen.topLeft(), screen.bottomRight() - QPoint(m_window->width() / 2, 0)}) {
        m_window->setPosition(corner);
        for (const char *show : {"showHelp", "showSettings"}) {
            QMetaObject::invokeMethod(m_window, show);
            // The property name is picked to match the method just called.
            auto *child = m_window->property(qstrcmp(show, "showHelp") == 0 ? "helpWindow" : "settingsWindow")
                              .value<QQuickWindow *>();
            QVERIFY(child);
            QTRY_VERIFY(child->isVisible());
            const QRect placed = child->geometry();
            // Room above for the title bar; inside on every side.
            QVERIFY2(placed.top() >= screen.top() + 40 && placed.left() >= screen.left() &&
                         placed.right() <= screen.right() && placed.bottom() <= screen.bottom(),
                     qPrintable(QStringLiteral("%1: %2,%3 %4x%5 on %6x%7")
                                    .arg(QLatin1String(show))
                                    .arg(placed.x())
                                    .arg(placed.y())
                                    .arg(placed.width())
                                    .arg(placed.height())
                                    .arg(screen.width())
                                    .arg(screen.height())));
            child->close();
            QTRY_VERIFY(!child->isVisible());
        }
    }
    // The main window goes back where it was for the tests that follow.
    m_window->setPosition(was);
}

void TestMainWindow::secondaryWindowsCloseAndHelpIsOne()
{
    QMetaObject::invokeMethod(m_window, "showHelp");
    auto *help = m_window->property("helpWindow").value<QQuickWindow *>();
    QVERIFY(help);
    QVERIFY(QTest::qWaitForWindowActive(help));
    // Centred over the main window, where the screen leaves room for that (see the test above).
    QRect centred(0, 0, help->width(), help->height());
    centred.moveCenter(m_window->geometry().center());
    // Centring is checked only when the centred rectangle fits the screen below its top 40 pixels;
    // otherwise the window may be moved to fit, as the test above requires.
    if (m_window->screen()->geometry().adjusted(0, 40, 0, 0).contains(centred))
        QCOMPARE(help->geometry().center(), m_window->geometry().center());
    // Escape closes it, and Ctrl+W does the same below; reopening returns the very same window.
    QTest::keyClick(help, Qt::Key_Escape);
    QTRY_VERIFY(!help->isVisible());
    // Shown again: the same window, not another one.
    QMetaObject::invokeMethod(m_window, "showHelp");
    QCOMPARE(m_window->property("helpWindow").value<QQuickWindow *>(), help);
    QVERIFY(QTest::qWaitForWindowActive(help));
    QTest::keyClick(help, Qt::Key_W, Qt::ControlModifier);
    QTRY_VERIFY(!help->isVisible());

    // The settings window closes on both keys as well, tried in the other order.
    QMetaObject::invokeMethod(m_window, "showSettings");
    auto *settings = m_window->property("settingsWindow").value<QQuickWindow *>();
    QVERIFY(QTest::qWaitForWindowActive(settings));
    QTest::keyClick(settings, Qt::Key_W, Qt::ControlModifier);
    QTRY_VERIFY(!settings->isVisible());
    QMetaObject::invokeMethod(m_window, "showSettings");
    QVERIFY(QTest::qWaitForWindowActive(settings));
    QTest::keyClick(settings, Qt::Key_Escape);
    QTRY_VERIFY(!settings->isVisible());

    // The about box: no "(0)" for a build without a number.
    auto *about = m_window->findChild<QObject *>(u"aboutDialog"_qs);
    QVERIFY(about);
    // open and close are invoked by name on the dialog, and its content item is searched for the
    // version line.
    QMetaObject::invokeMethod(about, "open");
    auto *content = qobject_cast<QQuickItem *>(about->property("contentItem").value<QObject *>());
    QVERIFY(content);
    QQuickItem *version = findItem(content, u"aboutVersion"_qs);
    QVERIFY(version);
    QCOMPARE(version->property("text").toString(), u"Wersja 2.4.2"_qs);
    QMetaObject::invokeMethod(about, "close");
}

void TestMainWindow::collapsedSidebarKeepsTheScreen()
{
    m_state.setSelectedIndex(int(SidebarItem::compress));
    QTest::qWait(30);
    // detail is found with findChild here; its item is the screen object that must survive the
    // collapse.
    auto *detail = m_window->findChild<QObject *>(u"detail"_qs);
    QVERIFY(detail);
    auto *screen = detail->property("item").value<QObject *>();
    QVERIFY(screen);
    QQuickItem *column = find(u"sidebarColumn"_qs);
    QVERIFY(column && column->isVisible());

    // The shortcut collapses it; the same screen stays, with the whole width.
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    // Ctrl+Alt+S collapses the sidebar; the window was made active first so the shortcut reaches
    // it.
    QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    QTRY_VERIFY(!column->isVisible());
    // Neither the screen object nor the selection changes with the collapse.
    QCOMPARE(detail->property("item").value<QObject *>(), screen);
    QCOMPARE(m_state.selectedIndex(), int(SidebarItem::compress));
    auto *screenItem = qobject_cast<QQuickItem *>(screen);
    // The screen grows to the full window width once the column is hidden.
    QTRY_COMPARE(screenItem->width(), m_window->width());

    // The button shows it again.
    QQuickItem *toggle = find(u"sidebarToggle"_qs);
    QVERIFY(toggle);
    // A click at the toggle's centre brings the column back, still with the same screen.
    QTest::mouseClick(m_window, Qt::LeftButton, {},
                      toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2)).toPoint());
    QTRY_VERIFY(column->isVisible());
    QCOMPARE(detail->property("item").value<QObject *>(), screen);
}

// The build's addresses are empty by default: nothing shows a made-up one. Given them, the
// footer, the help's contact link, the about box and the report entry use them.
void TestMainWindow::contactShowsOnlyWithAnAddress()
{
    // Expects a build with no contact set, and restores that state at the end with setContact of
    // empty values.
    QVERIFY(!AppConfig::hasSupport() && !AppConfig::hasWebsite());
    // Reads the help menu's entries through its count property and itemAt, putting an empty string
    // for a missing item; no menu means no entries.
    const auto menuTexts = [](QObject *window) {
        QStringList texts;
        auto *menu = window->findChild<QObject *>(u"helpMenu"_qs);
        const int count = menu ? menu->property("count").toInt() : 0;
        for (int i = 0; i < count; ++i) {
            QQuickItem *item = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
            texts.append(item ? item->property("text").toString() : QString());
        }
        return texts;
    };
    // Checks one window: its footer, the report entry in the menu, the help's contact section and
    // the about box's website line are shown exactly when configured, while the help entry is
    // always there.
    const auto check = [&](QQuickWindow *window, bool configured) {
        QVERIFY(window);
        // The selection goes through the shared AppState, so it also changes the first window
        // while the second one is checked.
        m_state.setSelectedIndex(int(SidebarItem::merge));
        QTest::qWait(30);
        QQuickItem *footer = findItem(window->contentItem(), u"websiteFooter"_qs);
        QVERIFY(footer);
        QCOMPARE(footer->isVisible(), configured);
        QCOMPARE(menuTexts(window).contains(u"Tekstoria — zgłoś błąd"_qs), configured);
        QVERIFY(menuTexts(window).contains(u"Tekstoria — pomoc"_qs));
        QMetaObject::invokeMethod(window, "showHelp");
        auto *help = window->property("helpWindow").value<QQuickWindow *>();
        QVERIFY(help);
        QTRY_VERIFY(help->isVisible());
        QQuickItem *section = findItem(help->contentItem(), u"contactSection"_qs);
        QVERIFY(section);
        QCOMPARE(section->isVisible(), configured);
        if (configured) {
            const QString text = findItem(section, u"contactLink"_qs)->property("text").toString();
            QVERIFY2(text.contains(
                         u"\"mailto:pomoc@tekstoria.pl?subject=Pytania%2Fsugestie\">pomoc@tekstoria.pl<"),
                     qPrintable(text));
        }
        help->close();
        auto *about = window->findChild<QObject *>(u"aboutDialog"_qs);
        QVERIFY(about);
        QMetaObject::invokeMethod(about, "open");
        QObject *website = about->findChild<QObject *>(u"aboutWebsite"_qs);
        QVERIFY(website);
        // The website line is read only after the dialog reports it is open.
        QTRY_COMPARE(about->property("opened").toBool(), true);
        QCOMPARE(website->property("visible").toBool(), configured);
        QMetaObject::invokeMethod(about, "close");
    };
    check(m_window, false);
    // With no address, the report URL is empty.
    QCOMPARE(AppConfig::reportProblemUrl(), QUrl());

    // A second engine and window are built after the contact is set, so Main.qml is created with
    // the values in place.
    AppConfig::setContact(u"pomoc@tekstoria.pl"_qs, u"tekstoria.pl"_qs, QUrl(u"https://tekstoria.pl"_qs));
    // The report URL becomes a mailto link with a percent-encoded subject.
    QCOMPARE(AppConfig::reportProblemUrl(),
             QUrl(u"mailto:pomoc@tekstoria.pl?subject=Problem%20z%20aplikacj%C4%85%20Tekstoria"_qs));
    QQmlApplicationEngine engine;
    setUpEngine(engine);
    engine.load(QUrl(u"qrc:/qt/qml/Tekstoria/Main.qml"_qs));
    QVERIFY(!engine.rootObjects().isEmpty());
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    check(window, true);
    QQuickItem *footer = findItem(window->contentItem(), u"websiteFooter"_qs);
    QCOMPARE(footer->property("websiteLabel").toString(), u"tekstoria.pl"_qs);
    window->close();
    // Clears the contact again so later tests see the default empty state.
    AppConfig::setContact({}, {}, {});
}

// Tabbing through a screen rings each control it stops on, check boxes included.
void TestMainWindow::focusRingFollowsTheKeyboard()
{
    // Tabbing starts on the compress screen, which has the outputFolderCheck box the loop stops
    // at.
    m_state.setSelectedIndex(int(SidebarItem::compress));
    QTest::qWait(30);
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    auto *ring = m_window->findChild<QQuickItem *>(u"focusRing"_qs);
    QVERIFY(ring);
    QVERIFY(!ring->isVisible());
    QQuickItem *check = find(u"outputFolderCheck"_qs);
    QVERIFY(check);

    QStringList ringed;
    bool checkRinged = false;
    // At most 20 Tab presses, so the loop ends even if the check box is never reached.
    for (int i = 0; i < 20 && !checkRinged; ++i) {
        QTest::keyClick(m_window, Qt::Key_Tab);
        QQuickItem *focused = m_window->activeFocusItem();
        QVERIFY(focused);
        // The sidebar's rows mark their own focus; controls reached by Tab get the ring.
        if (focused->property("visualFocus").toBool()) {
            // The ring is reparented to the focused control and shown.
            QVERIFY2(ring->isVisible() && ring->parentItem() == focused, focused->metaObject()->className());
            // Around the control, not inside it.
            QVERIFY(ring->width() > focused->width() && ring->height() > focused->height());
            // Class names of ringed controls, printed if the final check fails.
            ringed.append(QString::fromLatin1(focused->metaObject()->className()));
        }
        checkRinged = focused == check;
    }
    // The check box must have been reached, with at least three controls ringed on the way.
    QVERIFY2(checkRinged && ringed.size() >= 3, qPrintable(ringed.join(u", ")));
    // The ring's border is two pixels wide.
    QCOMPARE(ring->property("border").value<QObject *>()->property("width").toReal(), 2.0);
}

// Without the cloud set up, the formatting switch is disabled and shows off, whatever the stored
// default says: it must not look like an option in force.
void TestMainWindow::disabledCloudSwitchIsOff()
{
    m_state.setSelectedIndex(int(SidebarItem::ocr));
    QTest::qWait(30);
    QQuickItem *toggle = find(u"preserveFormattingSwitch"_qs);
    QVERIFY(toggle);
    auto *screen = find(u"detail"_qs)->property("item").value<QObject *>();
    auto *model = screen->property("viewModel").value<QObject *>();
    QVERIFY(!model->property("cloudConfigured").toBool());
    // The model keeps the stored true, while the switch must still show off and disabled.
    model->setProperty("preserveFormatting", true);
    QVERIFY(model->property("preserveFormatting").toBool());
    QVERIFY(!toggle->isEnabled());
    QVERIFY(!toggle->property("checked").toBool());
}

void TestMainWindow::outputFolderOptionIsWordedAlike_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    // The per-file tools (an output beside each input) name it one way, the others another.
    const QString own = u"Własny katalog wyjściowy"_qs;
    const QString folder = u"Katalog wyjściowy:"_qs;
    QTest::newRow("convert") << int(SidebarItem::convert) << u"outputFolderSwitch"_qs << own;
    QTest::newRow("ocr") << int(SidebarItem::ocr) << u"outputFolderSwitch"_qs << own;
    QTest::newRow("split") << int(SidebarItem::split) << u"outputFolderCheck"_qs << folder;
    QTest::newRow("compress") << int(SidebarItem::compress) << u"outputFolderCheck"_qs << folder;
    QTest::newRow("pdftoword") << int(SidebarItem::pdfToWord) << u"outputFolderCheck"_qs << folder;
    QTest::newRow("protect") << int(SidebarItem::protect) << u"outputFolderCheck"_qs << folder;
}

void TestMainWindow::outputFolderOptionIsWordedAlike()
{
    QFETCH(int, tool);
    QFETCH(QString, control);
    QFETCH(QString, text);
    m_state.setSelectedIndex(tool);
    QTest::qWait(30);
    auto *screen = find(u"detail"_qs)->property("item").value<QQuickItem *>();
    QVERIFY(screen);
    // Some screens show their options only with files; the row says which control it draws.
    QQuickItem *shown = findItem(screen, control);
    QVERIFY(shown);
    // The parent row's useSwitch tells which control it draws, and must agree with the object name
    // this row expects.
    QCOMPARE(shown->parentItem()->property("useSwitch").toBool(), control == u"outputFolderSwitch");
    QCOMPARE(shown->property("text").toString(), text);
}

// A user who scrolled down to "Wyodrębnij" sees the result without scrolling back, and nothing
// above the result moves within the screen when it appears.
void TestMainWindow::resultComesUnderTheButtonAndInView()
{
    QTemporaryDir out;
    const QSize before = m_window->size();
    // A smaller window makes the split screen taller than its view, so it has to scroll.
    m_window->resize(800, 600);
    m_state.setSelectedIndex(int(SidebarItem::split));
    QTest::qWait(30);
    auto *screen = find(u"detail"_qs)->property("item").value<QQuickItem *>();
    QVERIFY(screen);
    auto *model = screen->property("viewModel").value<QObject *>();
    QMetaObject::invokeMethod(
        model, "loadFile",
        Q_ARG(QUrl, QUrl::fromLocalFile(TestSupport::corpusPath(u"pdf/kio_sample.pdf"_qs))));
    QTRY_VERIFY(model->property("hasDocument").toBool());
    // Every thumbnail in place, so the screen has its full height before the user scrolls.
    QTRY_COMPARE_WITH_TIMEOUT(model->property("thumbnailCount").toInt(), 12, 60000);
    // Pages 2 to 3 are chosen and written to a temporary folder.
    QMetaObject::invokeMethod(model, "selectRange", Q_ARG(QString, u"2-3"_qs));
    model->setProperty("useCustomOutputDir", true);
    model->setProperty("outputDir", QUrl::fromLocalFile(out.path()));

    // The screen's contentItem is the flickable; its own contentItem is the part that scrolls.
    auto *flick = screen->property("contentItem").value<QQuickItem *>();
    QVERIFY(flick);
    QQuickItem *button = nullptr;
    // A std::function so the lambda can call itself; each VoruActionButton found overwrites the
    // previous one, so the last in depth-first order is kept.
    const std::function<void(QQuickItem *)> search = [&](QQuickItem *item) {
        if (QString::fromLatin1(item->metaObject()->className()).startsWith(u"VoruActionButton"))
            button = item;
        for (QQuickItem *child : item->childItems())
            search(child);
    };
    search(screen);
    QVERIFY(button);
    QQuickItem *content = flick->property("contentItem").value<QQuickItem *>();
    QTest::qWait(50);
    // Scrolled to the end, as a user reaching the button is.
    flick->setProperty("contentY", flick->property("contentHeight").toReal() - flick->height());
    QTest::qWait(30);
    // The button's place inside the scrolling content, compared after the banner appears.
    const QPointF buttonInContent = button->mapToItem(content, QPointF());

    QMetaObject::invokeMethod(model, "extract");
    QQuickItem *banner = findItem(screen, u"resultBanner"_qs);
    QVERIFY(banner);
    QTRY_VERIFY(banner->isVisible());
    // Two pages were extracted, matching the 2-3 range.
    QVERIFY2(model->property("resultMessage").toString().startsWith(u"Wyodrębniono 2 strony"),
             qPrintable(model->property("resultMessage").toString()));
    // The button has not moved within the content, so the banner was added below it.
    QCOMPARE(button->mapToItem(content, QPointF()), buttonInContent);
    const auto inView = [&] {
        // The banner's rectangle in the flickable's coordinates must lie between 0 and the
        // flickable's height, so it is visible without scrolling.
        const QRectF rect = banner->mapRectToItem(flick, QRectF(0, 0, banner->width(), banner->height()));
        return rect.top() >= 0 && rect.bottom() <= flick->height();
    };
    // Polled, since the view may bring the banner into sight only after it appears.
    QTRY_VERIFY(inView());
    m_window->resize(before);
}

// Enter in the merge name runs the merge; in the password it goes on to the repeated password,
// and there it runs the protection, as the screen's button would.
void TestMainWindow::enterRunsTheFieldsAction()
{
    QTemporaryDir folder;
    // Two one-page PDFs in a temporary folder; the outputs go next to them.
    QVERIFY(TestSupport::makePdf(folder.filePath(u"a.pdf"_qs), u"A"_qs, 1));
    QVERIFY(TestSupport::makePdf(folder.filePath(u"b.pdf"_qs), u"B"_qs, 1));
    const QList<QUrl> files = TestSupport::urls({folder.filePath(u"a.pdf"_qs), folder.filePath(u"b.pdf"_qs)});
    // Read again after each selection change, since the detail area holds a new screen each time.
    const auto screenModel = [&] {
        auto *screen = find(u"detail"_qs)->property("item").value<QQuickItem *>();
        return screen ? screen->property("viewModel").value<BatchViewModel *>() : nullptr;
    };

    m_state.setSelectedIndex(int(SidebarItem::merge));
    QTest::qWait(30);
    // m_holdMerges is false by now, so this merge runs for real through MergeService.
    BatchViewModel *merge = screenModel();
    QVERIFY(merge);
    merge->addFiles(files);
    QQuickItem *name = find(u"outputNameField"_qs);
    QVERIFY(name);
    // The window must be active for key clicks to reach the focused field.
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    // Focus is put on the name field directly rather than reached with Tab.
    name->forceActiveFocus();
    QTRY_VERIFY(name->hasActiveFocus());
    QSignalSpy merged(merge, &BatchViewModel::finished);
    QTest::keyClick(m_window, Qt::Key_Return);
    // A small merge may be done before the key press returns.
    QTRY_VERIFY_WITH_TIMEOUT(merged.count() == 1, 60000);
    // The merged file is written beside the inputs under the default name.
    QCOMPARE(merge->lastOutputURLs(), TestSupport::urls({folder.filePath(u"Scalony.pdf"_qs)}));

    m_state.setSelectedIndex(int(SidebarItem::protect));
    QTest::qWait(30);
    BatchViewModel *protect = screenModel();
    QVERIFY(protect);
    protect->addFiles({files.first()});
    QQuickItem *password = find(u"passwordField"_qs);
    QQuickItem *confirm = find(u"confirmField"_qs);
    QVERIFY(password && confirm);
    password->forceActiveFocus();
    QTRY_VERIFY(password->hasActiveFocus());
    for (const char key : {'t', 'a', 'j', 'n', 'e'})
        QTest::keyClick(m_window, key);
    QTest::keyClick(m_window, Qt::Key_Return);
    // Return in the password field moves focus to the confirmation field instead of running.
    QTRY_VERIFY(confirm->hasActiveFocus());
    // The spy is made before the final Return, since protection may finish during it.
    QSignalSpy protectedSpy(protect, &BatchViewModel::finished);
    for (const char key : {'t', 'a', 'j', 'n', 'e'})
        QTest::keyClick(m_window, key);
    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(protectedSpy.count() == 1, 60000);
    // The protected copy is written beside the original with a suffix added.
    QCOMPARE(protect->lastOutputURLs(), TestSupport::urls({folder.filePath(u"a_zabezpieczony.pdf"_qs)}));
}

int main(int argc, char *argv[])
{
    // The application object is created before the test object, whose AppState member is
    // constructed along with it.
    QApplication app(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
