// The PDF-to-Word screen: its folder and names, its messages, and LibreOffice's import for real.

#include "pdftowordviewmodel.h"

#include "convertservice.h"
#include "officeworker.h"
#include "testsupport.h"

#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// No LibreOffice in any place (the chosen path is set to one that does not exist).
const LibreOffice::Installation withoutLibreOffice{QStringList()};

} // namespace

class TestPdfToWordViewModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void outputFolderAndFreeNames();
    void failuresAreCountedAndListed();
    void libreOfficeImport();

private:
    QTemporaryDir m_dir;
};

void TestPdfToWordViewModel::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestPdfToWordViewModel::init()
{
    QSettings().clear();
}

void TestPdfToWordViewModel::outputFolderAndFreeNames()
{
    ConvertService::setCustomSofficePath(m_dir.filePath(u"no-soffice"_qs));
    const QString a = m_dir.filePath(u"one/a.pdf"_qs);
    const QString b = m_dir.filePath(u"two/b.pdf"_qs);
    QVERIFY(TestSupport::writeTextPdf(a, {{u"A"_qs}}));
    QVERIFY(TestSupport::writeTextPdf(b, {{u"B"_qs}}));
    PdfToWordViewModel model(nullptr, withoutLibreOffice);
    QVERIFY(!model.isLibreOfficeInstalled());
    model.addFiles(TestSupport::urls({a, b, a, m_dir.filePath(u"one/notes.txt"_qs)}));
    QCOMPARE(model.files().size(), 2);
    QSignalSpy finished(&model, &PdfToWordViewModel::finished);
    model.convert();
    QVERIFY(finished.wait(120000));
    QCOMPARE(model.resultMessage(), u"Przekonwertowano 2 pliki na Word"_qs);
    QVERIFY(!model.resultIsError());
    QCOMPARE(model.lastOutputURLs(),
             TestSupport::urls({m_dir.filePath(u"one/a.docx"_qs), m_dir.filePath(u"one/b.docx"_qs)}));

    // Again: free names, nothing overwritten; the old result makes way for the new batch.
    model.addFiles({QUrl::fromLocalFile(a)});
    QCOMPARE(model.files().size(), 1);
    QVERIFY(!model.hasResult());
    model.convert();
    QVERIFY(finished.wait(120000));
    QCOMPARE(model.lastOutputURLs(), TestSupport::urls({m_dir.filePath(u"one/a (2).docx"_qs)}));
}

void TestPdfToWordViewModel::failuresAreCountedAndListed()
{
    ConvertService::setCustomSofficePath(m_dir.filePath(u"no-soffice"_qs));
    const QString good = m_dir.filePath(u"errors/dobry.pdf"_qs);
    QVERIFY(TestSupport::writeTextPdf(good, {{u"Tekst"_qs}}));
    const QString scan = TestSupport::corpusPath(u"pdf/c02-22.pdf"_qs);
    const QString empty = TestSupport::corpusPath(u"nasty/im_empty.pdf"_qs);

    PdfToWordViewModel model(nullptr, withoutLibreOffice);
    model.setUseCustomOutputDir(true);
    model.setOutputDir(QUrl::fromLocalFile(m_dir.filePath(u"errors"_qs)));
    QSignalSpy finished(&model, &PdfToWordViewModel::finished);
    model.addFiles(TestSupport::urls({good, scan}));
    model.convert();
    QVERIFY(finished.wait(120000));
    QVERIFY(model.resultIsError());
    QCOMPARE(model.resultMessage(), u"Przekonwertowano 1 z 2 plików na Word"_qs);
    QCOMPARE(model.failureLines(),
             QStringList{u"Nie znaleziono tekstu w pliku (skan? użyj OCR): c02-22.pdf"_qs});
    QCOMPARE(model.lastOutputURLs().size(), 1);

    model.addFiles(TestSupport::urls({empty, scan, good}));
    model.convert();
    QVERIFY(finished.wait(120000));
    QCOMPARE(model.resultMessage(), u"Przekonwertowano 1 z 3 plików na Word"_qs);
    QCOMPARE(model.failureLines().size(), 2);

    model.addFiles(TestSupport::urls({scan, empty}));
    model.convert();
    QVERIFY(finished.wait(120000));
    QCOMPARE(model.resultMessage(), u"Przekonwertowano 0 z 2 plików na Word"_qs);
    QCOMPARE(model.failureLines(),
             (QStringList{u"Nie znaleziono tekstu w pliku (skan? użyj OCR): c02-22.pdf"_qs,
                          u"Nie można otworzyć: im_empty.pdf — Plik jest pusty"_qs}));
    QVERIFY(model.lastOutputURLs().isEmpty());
}

void TestPdfToWordViewModel::libreOfficeImport()
{
    const std::optional<QString> soffice = ConvertService::findSoffice();
    TEKSTORIA_REQUIRE(soffice.has_value(), "LibreOffice (soffice)");
    const QString out = m_dir.filePath(u"libreoffice"_qs);
    const QString pdf = m_dir.filePath(u"libreoffice/ruling.pdf"_qs);
    QDir().mkpath(out);
    // Three pages of the ruling: LibreOffice lays its import out slowly, frame by frame.
    QCOMPARE(TestSupport::run(u"qpdf"_qs,
                              {u"--empty"_qs, u"--pages"_qs,
                               TestSupport::corpusPath(u"pdf/kio_sample.pdf"_qs), u"1-3"_qs, u"--"_qs, pdf}),
             0);
    TestSupport::writeFile(out + u"/ruling.docx", "the user's own document");
    const PdfToWordViewModel::Outcome outcome =
        PdfToWordViewModel::convertWithLibreOffice(*soffice, pdf, out);
    QVERIFY2(outcome.success, qPrintable(outcome.error.value_or(QString())));
    QCOMPARE(outcome.url->toLocalFile(), QString(out + u"/ruling (2).docx"));
    QCOMPARE(TestSupport::readFile(out + u"/ruling.docx"), QByteArray("the user's own document"));
    QVERIFY(TestSupport::zipEntries(outcome.url->toLocalFile()).contains(u"word/document.xml"_qs));
    // Through a LibreOffice kept for the next run (for a minute; the check of the text below
    // takes longer than that on a busy machine).
    const QList<qint64> worker = OfficeWorker::processIds();
    QCOMPARE(worker.size(), 1);

    // With LibreOffice present the screen uses it, one look per run; a run a moment after the
    // last one starts no LibreOffice.
    PdfToWordViewModel model;
    QVERIFY(model.isLibreOfficeInstalled());
    model.addFiles({QUrl::fromLocalFile(pdf)});
    QSignalSpy finished(&model, &PdfToWordViewModel::finished);
    model.convert();
    QVERIFY(finished.wait(600000));
    QVERIFY2(!model.resultIsError(), qPrintable(model.resultMessage()));
    QCOMPARE(model.lastOutputURLs(), TestSupport::urls({out + u"/ruling (3).docx"}));
    QCOMPARE(OfficeWorker::processIds(), worker);

    // The import keeps the words, though as one frame per line, all three pages on one.
    const QString text = TestSupport::documentText(outcome.url->toLocalFile());
    QVERIFY2(text.contains(u"Sygn. akt: KIO") && text.contains(u"Przewodniczący"),
             qPrintable(text.left(400)));
}

QTEST_MAIN(TestPdfToWordViewModel)
#include "tst_pdftowordviewmodel.moc"
