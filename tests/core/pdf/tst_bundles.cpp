// What makes a merged bundle one can find one's way in: the inputs' bookmarks kept and a bookmark
// per file, named destinations that still lead where they did, page numbers; and extraction that
// keeps the bookmarks of the pages taken. Read back by independent readers (mutool, pdftotext).

#include "mergeservice.h"
#include "pdfdocument.h"
#include "splitservice.h"
#include "testsupport.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <map>
#include <set>

namespace {

// One line of `mutool show FILE outline`: how deep, the title, the page it leads to.
struct Line
{
    int depth = 0;
    QString title;
    int page = 0;
    bool operator==(const Line &other) const = default;
};

QList<Line> outline(const QString &path)
{
    QByteArray text;
    if (TestSupport::run(u"mutool"_qs, {u"show"_qs, path, u"outline"_qs}, &text) != 0)
        return {};
    QList<Line> lines;
    static const QRegularExpression pattern(uR"x(^[|+-](\t+)"(.*)"\t#page=(\d+))x"_qs);
    for (const QString &row : QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = pattern.match(row);
        if (match.hasMatch())
            lines.append({int(match.captured(1).size()), match.captured(2), match.captured(3).toInt()});
    }
    return lines;
}

// Where the words of the page's last line stand, as pdftotext -bbox sees the page as shown.
struct Word
{
    QString text;
    QRectF box;
};
QList<QList<Word>> wordsByPage(const QString &path, QList<QSizeF> *sizes)
{
    QByteArray html;
    if (TestSupport::run(u"pdftotext"_qs, {u"-bbox"_qs, path, u"-"_qs}, &html) != 0)
        return {};
    QList<QList<Word>> pages;
    static const QRegularExpression pageTag(uR"x(<page width="([\d.]+)" height="([\d.]+)">)x"_qs);
    static const QRegularExpression wordTag(
        uR"x(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)x"_qs);
    for (const QString &row : QString::fromUtf8(html).split(u'\n')) {
        if (const QRegularExpressionMatch page = pageTag.match(row); page.hasMatch()) {
            pages.append(QList<Word>());
            sizes->append(QSizeF(page.captured(1).toDouble(), page.captured(2).toDouble()));
        } else if (const QRegularExpressionMatch word = wordTag.match(row);
                   word.hasMatch() && !pages.isEmpty()) {
            pages.last().append({word.captured(5),
                                 QRectF(QPointF(word.captured(1).toDouble(), word.captured(2).toDouble()),
                                        QPointF(word.captured(3).toDouble(), word.captured(4).toDouble()))});
        }
    }
    return pages;
}

// The pages (1-based) the named destinations of `path` lead to, by name.
std::map<std::string, int> namedDestinations(const QString &path)
{
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData());
    std::map<QPDFObjGen, int> pageNumbers;
    const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    for (size_t i = 0; i < pages.size(); ++i)
        pageNumbers.emplace(pages[i].getObjectHandle().getObjGen(), int(i) + 1);
    std::map<std::string, int> found;
    QPDFObjectHandle names = pdf.getRoot().getKey("/Names");
    if (!names.isDictionary() || !names.getKey("/Dests").isDictionary())
        return found;
    for (auto [name, destination] : QPDFNameTreeObjectHelper(names.getKey("/Dests"), pdf).getAsMap()) {
        if (destination.isDictionary())
            destination = destination.getKey("/D");
        if (destination.isArray() && destination.getArrayNItems() > 0)
            found[name] = pageNumbers[destination.getArrayItem(0).getObjGen()];
    }
    return found;
}

// The names the links of `path` lead by.
std::set<std::string> linkNames(const QString &path)
{
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData());
    std::set<std::string> names;
    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        QPDFObjectHandle annotations = page.getObjectHandle().getKey("/Annots");
        if (!annotations.isArray())
            continue;
        for (QPDFObjectHandle annotation : annotations.getArrayAsVector()) {
            QPDFObjectHandle action =
                annotation.isDictionary() ? annotation.getKey("/A") : QPDFObjectHandle();
            if (action.isDictionary() && action.getKey("/D").isString())
                names.insert(action.getKey("/D").getUTF8Value());
        }
    }
    return names;
}

} // namespace

class TestBundles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void bookmarksOfEveryFileKept();
    void namedDestinationsStillLead();
    void pageNumbersAtTheBottomAsShown_data();
    void pageNumbersAtTheBottomAsShown();
    void extractionKeepsItsBookmarks();

private:
    QString fixture(const QString &name) const { return m_dir.filePath(name); }
    QString report() const { return TestSupport::corpusPath(u"pdf/GeoTopo-komprimiert.pdf"_qs); }
    QTemporaryDir m_dir;
};

void TestBundles::initTestCase()
{
    TEKSTORIA_REQUIRE(TestSupport::run(u"mutool"_qs, {u"-v"_qs}) >= 0, "mutool (mupdf-tools)");
    QCOMPARE(TestSupport::run(u"qpdf"_qs, {u"--empty"_qs, u"--pages"_qs,
                                           TestSupport::corpusPath(u"pdf/kio_sample.pdf"_qs), u"1-3"_qs,
                                           u"--"_qs, fixture(u"wniosek.pdf"_qs)}),
             0);
    QVERIFY(TestSupport::makePdf(fixture(u"załącznik.pdf"_qs), u"Z"_qs, 2));
    // The report's table of contents, as the independent reader sees it.
    QCOMPARE(outline(report()).size(), 35);
}

// The report between two other files: its 35 bookmarks, three pages further on, under a bookmark
// of its own; every file's bookmark leads to its first page. Without the option, the 35 alone.
void TestBundles::bookmarksOfEveryFileKept()
{
    QTemporaryDir out;
    const QString bundle = out.filePath(u"teczka.pdf"_qs);
    const QStringList files{fixture(u"wniosek.pdf"_qs), report(), fixture(u"załącznik.pdf"_qs)};
    const MergeService::Result result = MergeService::merge(files, bundle, MergeService::SortOrder::none);
    QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
    QCOMPARE(result.pageCount, 3 + 117 + 2);

    QList<Line> expected{{1, u"wniosek"_qs, 1}, {1, u"GeoTopo-komprimiert"_qs, 4}};
    const QList<Line> own = outline(report());
    for (const Line &line : own)
        expected.append({line.depth + 1, line.title, line.page + 3});
    expected.append({1, u"załącznik"_qs, 121});
    QCOMPARE(outline(bundle), expected);
    // The reader opens with the bookmarks shown.
    QPDF written;
    written.processFile(QFile::encodeName(bundle).constData());
    QCOMPARE(written.getRoot().getKey("/PageMode").unparse(), std::string("/UseOutlines"));
    QString check;
    QVERIFY2(TestSupport::qpdfCheck(bundle, &check), qPrintable(check));

    MergeService::Extras plain;
    plain.bookmarkPerFile = false;
    const QString flat = out.filePath(u"bez zakładek plików.pdf"_qs);
    QVERIFY(MergeService::merge(files, flat, MergeService::SortOrder::none, Signatures::SignedInput::refuse,
                                plain)
                .success);
    QList<Line> shifted;
    for (const Line &line : own)
        shifted.append({line.depth, line.title, line.page + 3});
    QCOMPARE(outline(flat), shifted);

    // Files without bookmarks: one each, and nothing else.
    const QString small = out.filePath(u"małe.pdf"_qs);
    QVERIFY(MergeService::merge({fixture(u"załącznik.pdf"_qs), fixture(u"wniosek.pdf"_qs)}, small,
                                MergeService::SortOrder::none)
                .success);
    QCOMPARE(outline(small), (QList<Line>{{1, u"załącznik"_qs, 1}, {1, u"wniosek"_qs, 3}}));
}

// The report's links lead by name (its name tree of destinations): the names they use come along
// and lead to the same pages, now three further on.
void TestBundles::namedDestinationsStillLead()
{
    QTemporaryDir out;
    const QString bundle = out.filePath(u"teczka.pdf"_qs);
    QVERIFY(MergeService::merge({fixture(u"wniosek.pdf"_qs), report()}, bundle, MergeService::SortOrder::none)
                .success);
    const std::map<std::string, int> before = namedDestinations(report());
    const std::map<std::string, int> after = namedDestinations(bundle);
    // Every name a link of the bundle leads by is there, leading to its old page, three further on.
    const std::set<std::string> used = linkNames(bundle);
    QVERIFY(used.size() > 400);
    for (const std::string &name : used) {
        QVERIFY2(after.count(name) && before.count(name), name.c_str());
        QCOMPARE(after.at(name), before.at(name) + 3);
    }
}

void TestBundles::pageNumbersAtTheBottomAsShown_data()
{
    QTest::addColumn<QString>("numberTemplate");
    QTest::addColumn<int>("position");
    QTest::newRow("strona n z N, centre") << u"strona {n} z {N}"_qs << int(PageNumberPosition::bottomCentre);
    QTest::newRow("n / N, right") << u"{n} / {N}"_qs << int(PageNumberPosition::bottomRight);
    QTest::newRow("Polish letters") << u"Łódź, część {n}"_qs << int(PageNumberPosition::bottomRight);
}

// Each page, also one turned by /Rotate 90 and one with a crop box, gets its number at the bottom of
// the page as shown, inside what is shown, as text; what the page said before is still said.
void TestBundles::pageNumbersAtTheBottomAsShown()
{
    QFETCH(QString, numberTemplate);
    QFETCH(int, position);
    QTemporaryDir out;
    const QString turned = out.filePath(u"obrócony.pdf"_qs);
    QCOMPARE(TestSupport::run(u"qpdf"_qs, {fixture(u"wniosek.pdf"_qs), u"--rotate=+90:2"_qs, turned}), 0);
    const QString cropped = out.filePath(u"przycięty.pdf"_qs);
    QPDF pdf;
    pdf.processFile(QFile::encodeName(fixture(u"załącznik.pdf"_qs)).constData());
    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages())
        page.getObjectHandle().replaceKey("/CropBox", QPDFObjectHandle::parse("[100 150 450 600]"));
    QPDFWriter(pdf, QFile::encodeName(cropped).constData()).write();

    const QStringList files{turned, cropped, fixture(u"wniosek.pdf"_qs)};
    MergeService::Extras extras;
    extras.pageNumbers = numberTemplate;
    extras.position = PageNumberPosition(position);
    const QString bundle = out.filePath(u"numerowany.pdf"_qs);
    const MergeService::Result result = MergeService::merge(files, bundle, MergeService::SortOrder::none,
                                                            Signatures::SignedInput::refuse, extras);
    QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
    QString check;
    QVERIFY2(TestSupport::qpdfCheck(bundle, &check), qPrintable(check));

    QList<QSizeF> sizes;
    const QList<QList<Word>> pages = wordsByPage(bundle, &sizes);
    QCOMPARE(pages.size(), 8);
    QStringList before;
    for (const QString &file : files)
        before += TestSupport::pdfPageTexts(file);
    const QStringList after = TestSupport::pdfPageTexts(bundle);
    for (int page = 0; page < 8; ++page) {
        QString number = numberTemplate;
        number.replace(u"{n}"_qs, QString::number(page + 1)).replace(u"{N}"_qs, u"8"_qs);
        const QStringList words = number.split(u' ');
        const QList<Word> &all = pages[page];
        QVERIFY(all.size() >= words.size());
        const QList<Word> last = all.mid(all.size() - words.size());
        QStringList read;
        QRectF box;
        for (const Word &word : last) {
            read.append(word.text);
            box = box.isNull() ? word.box : box.united(word.box);
        }
        QCOMPARE(read.join(u' '), number);
        // At the bottom of the page as shown, inside it, upright (wider than tall), small.
        // What is shown of the page, in pdftotext's coordinates: those of the page as turned but
        // measured from the media box, whose size it gives unturned.
        QRectF shown(QPointF(0, 0), page == 1 ? sizes[page].transposed() : sizes[page]);
        if (page == 3 || page == 4)
            shown = QRectF(100, sizes[page].height() - 600, 350, 450);
        QVERIFY2(box.bottom() <= shown.bottom() && box.top() >= shown.bottom() - 40,
                 qPrintable(QString::number(page) + u": " + QString::number(box.top())));
        QVERIFY(box.left() >= shown.left() && box.right() <= shown.right());
        QVERIFY(box.height() < 12);
        QVERIFY(box.width() > box.height());
        if (position == int(PageNumberPosition::bottomCentre))
            QVERIFY(qAbs(box.center().x() - shown.center().x()) < 3);
        else
            QVERIFY(box.right() > shown.right() - 40);
        // Everything the page said before comes before its number, unchanged.
        QVERIFY2(after[page].startsWith(before[page]), qPrintable(after[page]));
    }
}

// Pages 6-10 of the report in one file: the bookmarks that lead there, now to pages 1-5, with the
// headings above them; one file per page gets none.
void TestBundles::extractionKeepsItsBookmarks()
{
    QTemporaryDir out;
    const QList<SplitService::Record> one =
        SplitService::extractPages(report(), {5, 6, 7, 8, 9}, false, out.path(), u"rozdział"_qs);
    QCOMPARE(one.size(), 1);
    QVERIFY(one.first().success);
    QList<Line> expected;
    for (const Line &line : outline(report())) {
        if (line.page >= 6 && line.page <= 10)
            expected.append({line.depth, line.title, line.page - 5});
    }
    QCOMPARE(expected.size(), 3);
    QCOMPARE(outline(*one.first().output), expected);

    const QList<SplitService::Record> separate =
        SplitService::extractPages(report(), {5, 6}, true, out.path(), u"strona"_qs);
    QCOMPARE(separate.size(), 2);
    for (const SplitService::Record &record : separate) {
        QVERIFY(record.success);
        QCOMPARE(outline(*record.output), QList<Line>());
    }
}

QTEST_MAIN(TestBundles)
#include "tst_bundles.moc"
