/*
 * Tests the rules that turn a file manager selection into context-menu items, and the URL those
 * items pass on. Each data row gives selected paths and the expected action ids in order. No files
 * exist at these paths, so every decision rests on the path strings alone. A round-trip case
 * builds a URL with MenuRules::buildUrl and reads it back with AppDelegate::parseUrl, which must
 * return the same action and the same paths. When the build supplies a plugin path, a last check
 * loads that library and looks up the three module entry points.
 */
#include "appdelegate.h"
#include "menurules.h"

#include <QTest>

#include <dlfcn.h>

namespace {

// MenuRules takes std::string paths, and toStdString produces UTF-8, so Polish letters survive the
// conversion.
std::vector<std::string> paths(const QStringList &list)
{
    std::vector<std::string> result;
    for (const QString &path : list)
        result.push_back(path.toStdString());
    return result;
}

// Keeps only the action ids so rows can be compared as plain lists, in order; titles are checked
// on their own in titles().
QStringList actions(const std::vector<MenuRules::Item> &items)
{
    QStringList result;
    for (const MenuRules::Item &item : items)
        result.append(QString::fromStdString(item.action));
    return result;
}

} // namespace

class TestMenuRules : public QObject
{
    Q_OBJECT

private slots:
    void items_data();
    void items();
    void titles();
    void urlRoundTrip_data();
    void urlRoundTrip();
    void pluginExportsEntryPoints();
};

void TestMenuRules::items_data()
{
    QTest::addColumn<QStringList>("selection");
    QTest::addColumn<QStringList>("expected");

    // One PDF is offered split, while two PDFs in the next row are offered merge in that place.
    QTest::newRow("one PDF") << QStringList{u"/a/x.pdf"_qs}
                             << QStringList{u"split"_qs, u"compress"_qs, u"pdftoword"_qs, u"protect"_qs,
                                            u"ocr"_qs};
    QTest::newRow("two PDFs") << QStringList{u"/a/x.pdf"_qs, u"/a/y.pdf"_qs}
                              << QStringList{u"merge"_qs, u"compress"_qs, u"pdftoword"_qs, u"protect"_qs,
                                             u"ocr"_qs};
    // Mixing in a DOCX drops the PDF-only actions in favour of convert, yet ocr remains although a
    // DOCX alone is not offered it.
    QTest::newRow("PDF and DOCX") << QStringList{u"/a/x.pdf"_qs, u"/a/y.docx"_qs}
                                  << QStringList{u"convert"_qs, u"protect"_qs, u"ocr"_qs};
    QTest::newRow("DOCX alone") << QStringList{u"/a/y.docx"_qs} << QStringList{u"convert"_qs, u"protect"_qs};
    QTest::newRow("PNG alone") << QStringList{u"/a/z.png"_qs} << QStringList{u"protect"_qs, u"ocr"_qs};
    // A path with no extension, whether a folder or a hidden file, gets only protect.
    QTest::newRow("folder") << QStringList{u"/a/folder"_qs} << QStringList{u"protect"_qs};
    QTest::newRow("no extension, hidden file") << QStringList{u"/a/.bashrc"_qs} << QStringList{u"protect"_qs};
    // Extensions are matched without regard to case.
    QTest::newRow("capitals") << QStringList{u"/a/REPORT.PDF"_qs}
                              << QStringList{u"split"_qs, u"compress"_qs, u"pdftoword"_qs, u"protect"_qs,
                                             u"ocr"_qs};
    // Only the last path component is examined, so ".pdf" in a parent folder name does not count.
    QTest::newRow("dot in a folder name") << QStringList{u"/a/b.pdf/plik"_qs} << QStringList{u"protect"_qs};
    QTest::newRow("three types") << QStringList{u"/a/x.xlsx"_qs, u"/a/y.HEIC"_qs, u"/a/z.zip"_qs}
                                 << QStringList{u"convert"_qs, u"protect"_qs, u"ocr"_qs};
    // An empty selection yields no items at all.
    QTest::newRow("nothing selected") << QStringList{} << QStringList{};
}

void TestMenuRules::items()
{
    QFETCH(QStringList, selection);
    QFETCH(QStringList, expected);
    QCOMPARE(actions(MenuRules::itemsFor(paths(selection))), expected);
}

void TestMenuRules::titles()
{
    QStringList titles;
    // Titles come back in the same order as their actions, so a mixed selection gives three titles
    // matching convert, protect and ocr.
    for (const auto &item : MenuRules::itemsFor(paths({u"/a/x.pdf"_qs, u"/a/y.pdf"_qs, u"/a/z.doc"_qs})))
        titles.append(QString::fromStdString(item.title));
    QCOMPARE(titles,
             (QStringList{u"Konwertuj na PDF"_qs, u"Zabezpiecz hasłem"_qs, u"Rozpoznaj tekst (OCR)"_qs}));
}

void TestMenuRules::urlRoundTrip_data()
{
    QTest::addColumn<QStringList>("selection");
    QTest::newRow("blanks and Polish letters") << QStringList{u"/home/ala/Dokumenty/umowa żółw 1.pdf"_qs};
    // Characters with meaning in a query, plus a literal "%20", must be escaped by buildUrl so
    // that parseUrl returns the exact path and not a decoded one.
    QTest::newRow("query characters") << QStringList{u"/tmp/a&b=c?d#e+f%20g%.pdf"_qs, u"/tmp/zwykły.pdf"_qs};
    QTest::newRow("many files") << QStringList{u"/1.pdf"_qs, u"/2.pdf"_qs, u"/3 4.pdf"_qs, u"/ąę/ść.png"_qs};
}

void TestMenuRules::urlRoundTrip()
{
    QFETCH(QStringList, selection);
    const std::string url = MenuRules::buildUrl("merge", paths(selection));
    const std::optional<OpenRequest> request = AppDelegate::parseUrl(QString::fromStdString(url));
    QVERIFY(request);
    QCOMPARE(request->action, std::optional(u"merge"_qs));
    QStringList received;
    for (const QUrl &file : request->files)
        received.append(file.toLocalFile());
    // Files must come back in the order they were given.
    QCOMPARE(received, selection);
}

void TestMenuRules::pluginExportsEntryPoints()
{
#ifdef TEKSTORIA_NAUTILUS_PLUGIN
    // RTLD_NOW resolves every symbol at load time, so an unresolved dependency fails here and not
    // later.
    void *plugin = dlopen(TEKSTORIA_NAUTILUS_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(plugin, dlerror());
    // The file manager looks for these three functions when it loads an extension module.
    for (const char *symbol :
         {"nautilus_module_initialize", "nautilus_module_list_types", "nautilus_module_shutdown"})
        QVERIFY2(dlsym(plugin, symbol), symbol);
    dlclose(plugin);
#else
    QSKIP("built without libnautilus-extension");
#endif
}

QTEST_GUILESS_MAIN(TestMenuRules)
#include "tst_menurules.moc"
