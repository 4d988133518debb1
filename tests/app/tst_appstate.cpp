/*
 * Tests AppState, which routes opened files to a sidebar tool and holds them as pending files
 * until the selected tool's screen takes them. Files without an action are gathered in a buffer
 * and delivered as one batch bufferDelayMs after the last arrival. An action delivers at once and
 * discards whatever the buffer held. route chooses the tool and filters and orders the files by
 * extension. The tests also check the item tables that map SidebarItem to titles and action names.
 */
#include "appstate.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

namespace {

// Places each name under /dane/ as a local file URL. Inputs and expectations both go through it,
// so lists compare equal.
QList<QUrl> files(const QStringList &names)
{
    QList<QUrl> urls;
    for (const QString &name : names)
        urls.append(QUrl::fromLocalFile(u"/dane/" + name));
    return urls;
}

} // namespace

// Registers std::optional<QString> with the meta-type system so it can be a QTest data column.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestAppState : public QObject
{
    Q_OBJECT

private slots:
    void route_data();
    void route();
    void filesArrivingOneByOneFormOneBatch();
    void eachArrivalRestartsTheWait();
    void actionDropsBufferedFiles();
    void publishSetsBothFieldsBeforeSignalling();
    void takePendingFilesOnlyForSelectedTool();
    void bufferedDeliveryAfterStateIsGoneDoesNothing();
    void sidebarItems();
};

void TestAppState::route_data()
{
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<std::optional<QString>>("action");
    QTest::addColumn<SidebarItem>("tool");
    QTest::addColumn<QStringList>("pending");

    const std::optional<QString> none;
    QTest::newRow("one PDF goes to OCR")
        << QStringList{u"a.pdf"_qs} << none << SidebarItem::ocr << QStringList{u"a.pdf"_qs};
    QTest::newRow("two PDFs go to merge") << QStringList{u"a.pdf"_qs, u"b.pdf"_qs} << none
                                          << SidebarItem::merge << QStringList{u"a.pdf"_qs, u"b.pdf"_qs};
    // Images come before the single PDF, and among themselves they keep their input order.
    QTest::newRow("PDF and JPEG go to OCR, image first")
        << QStringList{u"a.pdf"_qs, u"b.jpg"_qs} << none << SidebarItem::ocr
        << QStringList{u"b.jpg"_qs, u"a.pdf"_qs};
    // Any convertible file such as docx or xlsx selects convert, and every other file is dropped
    // from the batch.
    QTest::newRow("convertible wins, only convertible kept")
        << QStringList{u"a.pdf"_qs, u"b.pdf"_qs, u"c.docx"_qs} << none << SidebarItem::convert
        << QStringList{u"c.docx"_qs};
    QTest::newRow("two PDFs drop images") << QStringList{u"a.png"_qs, u"a.pdf"_qs, u"b.pdf"_qs} << none
                                          << SidebarItem::merge << QStringList{u"a.pdf"_qs, u"b.pdf"_qs};
    QTest::newRow("images keep their order, PDF last")
        << QStringList{u"x.tif"_qs, u"a.pdf"_qs, u"y.heic"_qs} << none << SidebarItem::ocr
        << QStringList{u"x.tif"_qs, u"y.heic"_qs, u"a.pdf"_qs};
    QTest::newRow("ZIP alone goes to convert as it is")
        << QStringList{u"a.zip"_qs} << none << SidebarItem::convert << QStringList{u"a.zip"_qs};
    // With no known type the batch goes to convert unchanged. ".pdf" alone counts as having no
    // known extension.
    QTest::newRow("unknown types keep everything")
        << QStringList{u"a.zip"_qs, u"b"_qs, u".pdf"_qs} << none << SidebarItem::convert
        << QStringList{u"a.zip"_qs, u"b"_qs, u".pdf"_qs};
    // Extensions are compared without regard to case.
    QTest::newRow("capitals classify like lower case")
        << QStringList{u"A.PDF"_qs, u"B.Pdf"_qs} << none << SidebarItem::merge
        << QStringList{u"A.PDF"_qs, u"B.Pdf"_qs};
    QTest::newRow("convertible mixed case") << QStringList{u"Raport.XLSX"_qs, u"skan.JPG"_qs} << none
                                            << SidebarItem::convert << QStringList{u"Raport.XLSX"_qs};
    // The extension is taken from the last path segment only, so a dot in a folder name does not
    // count.
    QTest::newRow("dot in folder name is no extension")
        << QStringList{u"katalog.pdf/plik"_qs} << none << SidebarItem::convert
        << QStringList{u"katalog.pdf/plik"_qs};
    // A recognised action picks its tool and keeps every file, without filtering or reordering.
    QTest::newRow("action protect takes any file")
        << QStringList{u"umowa.docx"_qs} << std::optional(u"protect"_qs) << SidebarItem::protect
        << QStringList{u"umowa.docx"_qs};
    QTest::newRow("action pdftoword")
        << QStringList{u"a.pdf"_qs, u"b.png"_qs} << std::optional(u"pdftoword"_qs) << SidebarItem::pdfToWord
        << QStringList{u"a.pdf"_qs, u"b.png"_qs};
    // Only the exact lowercase action names are recognised; an unknown name, a different case or a
    // sidebar title falls back to convert.
    QTest::newRow("unknown action goes to convert") << QStringList{u"a.pdf"_qs} << std::optional(u"shred"_qs)
                                                    << SidebarItem::convert << QStringList{u"a.pdf"_qs};
    QTest::newRow("action is case-sensitive") << QStringList{u"a.pdf"_qs} << std::optional(u"Merge"_qs)
                                              << SidebarItem::convert << QStringList{u"a.pdf"_qs};
    QTest::newRow("sidebar title is not an action") << QStringList{u"a.pdf"_qs} << std::optional(u"OCR"_qs)
                                                    << SidebarItem::convert << QStringList{u"a.pdf"_qs};
}

void TestAppState::route()
{
    QFETCH(QStringList, input);
    QFETCH(std::optional<QString>, action);
    QFETCH(SidebarItem, tool);
    QFETCH(QStringList, pending);

    const AppState::Delivery delivery = AppState::route(files(input), action);
    QCOMPARE(delivery.tool, tool);
    QCOMPARE(delivery.files, files(pending));
}

void TestAppState::filesArrivingOneByOneFormOneBatch()
{
    AppState state;
    QSignalSpy delivered(&state, &AppState::filesDelivered);
    QElapsedTimer clock;
    clock.start();
    // Arrivals come at about 0, 100 and 200 ms. The check at 435 shows bufferDelayMs exceeds the
    // 100 ms since the last arrival, because nothing has been delivered yet.
    for (const QString &name : {u"1.pdf"_qs, u"2.pdf"_qs, u"3.pdf"_qs}) {
        state.handleOpenedFiles(files({name}), std::nullopt);
        QTest::qWait(100);
    }
    QCOMPARE(delivered.size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), 1, 2000);
    // 0.3 s after the last arrival, not after the first.
    QVERIFY2(clock.elapsed() >= 200 + AppState::bufferDelayMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(state.selectedItem(), SidebarItem::merge);
    QCOMPARE(state.pendingFiles(), files({u"1.pdf"_qs, u"2.pdf"_qs, u"3.pdf"_qs}));
    // The extra wait shows that the timer does not fire a second, empty delivery.
    QTest::qWait(AppState::bufferDelayMs + 100);
    QCOMPARE(delivered.size(), 1);
}

void TestAppState::eachArrivalRestartsTheWait()
{
    AppState state;
    QSignalSpy delivered(&state, &AppState::filesDelivered);
    state.handleOpenedFiles(files({u"a.pdf"_qs}), std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), 1, 2000);
    QCOMPARE(state.selectedItem(), SidebarItem::ocr);

    // A second file after the first batch went out is a batch of its own.
    state.handleOpenedFiles(files({u"b.pdf"_qs}), std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), 2, 2000);
    QCOMPARE(state.pendingFiles(), files({u"b.pdf"_qs}));
}

void TestAppState::actionDropsBufferedFiles()
{
    AppState state;
    QSignalSpy delivered(&state, &AppState::filesDelivered);
    state.handleOpenedFiles(files({u"a.pdf"_qs, u"b.pdf"_qs}), std::nullopt);
    // The action delivers synchronously and throws away a.pdf and b.pdf; the wait below shows the
    // pending timer does not deliver them later.
    state.handleOpenedFiles(files({u"c.docx"_qs}), u"protect"_qs);
    QCOMPARE(delivered.size(), 1); // at once
    QCOMPARE(state.selectedItem(), SidebarItem::protect);
    QCOMPARE(state.pendingFiles(), files({u"c.docx"_qs}));
    QTest::qWait(AppState::bufferDelayMs + 150);
    QCOMPARE(delivered.size(), 1);
    QCOMPARE(state.pendingFiles(), files({u"c.docx"_qs}));
}

void TestAppState::publishSetsBothFieldsBeforeSignalling()
{
    AppState state;
    QCOMPARE(state.selectedItem(), SidebarItem::convert);
    // A screen of the tool showing before takes files on every change while its tool is selected.
    QList<QUrl> takenByConvert, takenByMerge;
    // Stands in for tool screens that take files on both change signals. If either signal fired
    // before both fields were set, convert, still selected, would take a.pdf.
    auto screens = [&] {
        takenByConvert += state.takePendingFiles(int(SidebarItem::convert));
        takenByMerge += state.takePendingFiles(int(SidebarItem::merge));
    };
    connect(&state, &AppState::pendingFilesChanged, this, screens);
    connect(&state, &AppState::selectedItemChanged, this, screens);

    state.handleOpenedFiles(files({u"a.pdf"_qs}), u"merge"_qs);
    QVERIFY(takenByConvert.isEmpty());
    QCOMPARE(takenByMerge, files({u"a.pdf"_qs}));
    QVERIFY(state.pendingFiles().isEmpty());

    // Handing over through the same path.
    takenByMerge.clear();
    // handOver goes through the same signals, so the convert screen takes the files at once.
    state.handOver(files({u"x.pdf"_qs}), int(SidebarItem::convert));
    QCOMPARE(takenByConvert, files({u"x.pdf"_qs}));
    QVERIFY(takenByMerge.isEmpty());
}

void TestAppState::takePendingFilesOnlyForSelectedTool()
{
    AppState state;
    state.setPendingFiles(files({u"a.pdf"_qs}));
    // Files are handed over and cleared only when the index passed equals the selected index; a
    // mismatch returns nothing and keeps them.
    QVERIFY(state.takePendingFiles(int(SidebarItem::merge)).isEmpty());
    QCOMPARE(state.pendingFiles().size(), 1);
    // No selection reads as index -1, and passing -1 still returns nothing.
    state.setSelectedItem(std::nullopt);
    QCOMPARE(state.selectedIndex(), -1);
    QVERIFY(state.takePendingFiles(-1).isEmpty());
    QCOMPARE(state.pendingFiles().size(), 1);
    state.setSelectedIndex(int(SidebarItem::split));
    QCOMPARE(state.takePendingFiles(int(SidebarItem::split)), files({u"a.pdf"_qs}));
    QVERIFY(state.pendingFiles().isEmpty());
    // An index outside the enum range clears the selection.
    state.setSelectedIndex(42);
    QCOMPARE(state.selectedItem(), std::nullopt);
}

void TestAppState::bufferedDeliveryAfterStateIsGoneDoesNothing()
{
    auto *state = new AppState;
    // This leaves a buffered delivery pending when the object is deleted; the wait checks that the
    // pending delivery does not touch it afterwards.
    state->handleOpenedFiles(files({u"a.pdf"_qs}), std::nullopt);
    delete state;
    QTest::qWait(AppState::bufferDelayMs + 100); // a crash here would end the test
}

void TestAppState::sidebarItems()
{
    const QStringList titles{
        u"Konwersja do PDF"_qs, u"Scalanie PDF"_qs, u"Podział PDF"_qs, u"Kompresja PDF"_qs,
        u"PDF na Word"_qs,      u"Szyfrowanie"_qs,  u"OCR"_qs};
    const QStringList actions{u"convert"_qs,   u"merge"_qs,   u"split"_qs, u"compress"_qs,
                              u"pdftoword"_qs, u"protect"_qs, u"ocr"_qs};
    // The titles follow enum order, and each action name sits at its item's integer value.
    QCOMPARE(AppState().toolTitles(), titles);
    for (SidebarItem item : SidebarItems::all()) {
        QCOMPARE(SidebarItems::fromTitle(SidebarItems::title(item)), item);
        QCOMPARE(SidebarItems::actionName(item), actions[int(item)]);
    }
    // Title and action-name lookups are case-sensitive and do not accept each other's strings.
    QCOMPARE(SidebarItems::fromTitle(u"ocr"_qs), std::nullopt);
    QCOMPARE(SidebarItems::fromActionName(u"pdfToWord"_qs), std::nullopt);
}

QTEST_GUILESS_MAIN(TestAppState)
#include "tst_appstate.moc"
