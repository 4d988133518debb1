// Renders the screens and the kit's widgets in their states to PNG files, without a display:
//   tekstoria-screenshots [OUTPUT_DIR]
#include "appstate.h"
#include "compressviewmodel.h"
#include "convertviewmodel.h"
#include "enginesetup.h"
#include "libreoffice.h"
#include "mergeviewmodel.h"
#include "ocrviewmodel.h"
#include "pdftowordviewmodel.h"
#include "protectviewmodel.h"
#include "qmlsingletons.h"
#include "splitviewmodel.h"
#include "testsupport.h"
#include "toolfactory.h"

#include <QApplication>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <functional>

// Links the statically built QML modules in, so the engine resolves their imports without plugin
// files on disk.
Q_IMPORT_QML_PLUGIN(VarlenUIPlugin)
Q_IMPORT_QML_PLUGIN(Tekstoria_ToolsPlugin)
Q_IMPORT_QML_PLUGIN(TekstoriaPlugin)

namespace {

// Each shot of shoot() is taken once per size here, and the size goes into the file name: a shot
// named main-none gives main-none-1010x750.png and main-none-800x600.png.
const QList<QSize> sizes{{1010, 750}, {800, 600}};

// Saves window grabs into one output folder and counts only the files really written; main returns
// failure when that count stays zero.
class Shooter
{
public:
    explicit Shooter(QString outDir) : m_outDir(std::move(outDir)) {}

    // Setup runs again after each resize, so it must give the same picture when repeated, as
    // setSelectedIndex with the same index does. The 120 ms wait lets the resize and the setup's
    // changes be laid out and rendered before grabWindow reads the frame.
    void shoot(QQuickWindow *window, const QString &name, const std::function<void()> &setup = {})
    {
        for (const QSize &size : sizes) {
            window->resize(size);
            if (setup)
                setup();
            QTest::qWait(120);
            const QString file =
                QStringLiteral("%1-%2x%3.png").arg(name).arg(size.width()).arg(size.height());
            // A failed save is only left uncounted; nothing is printed for it.
            if (window->grabWindow().save(QDir(m_outDir).filePath(file)))
                ++m_written;
        }
    }
    // A window of fixed size (settings, help), as it is.
    void shootAsIs(QQuickWindow *window, const QString &name)
    {
        // There is no resize here, so the file name has no size suffix; the longer wait gives a
        // newly shown window time to draw.
        QTest::qWait(150);
        if (window->grabWindow().save(QDir(m_outDir).filePath(name + u".png")))
            ++m_written;
    }
    int written() const { return m_written; }

private:
    QString m_outDir;
    int m_written = 0;
};

// The engine keeps every root object it has loaded, so the last one belongs to the file just
// loaded: the gallery load gets the gallery, not Main. Gives null when nothing loaded or the root
// is not a QQuickWindow.
QQuickWindow *load(QQmlApplicationEngine &engine, const QUrl &url)
{
    engine.load(url);
    return engine.rootObjects().isEmpty() ? nullptr
                                          : qobject_cast<QQuickWindow *>(engine.rootObjects().constLast());
}

// Writes a file whose bytes are no image, under a picture's name, so one OCR input fails. A failed
// open is ignored.
void writeBrokenPicture(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("not a picture");
}

// Follows the object named detail, its item property and that item's viewModel property. Any
// missing link gives null, and each state helper then skips its shot.
template<typename Model> Model *screenModel(QQuickWindow *window)
{
    auto *loader = window->findChild<QObject *>(u"detail"_qs);
    auto *item = loader ? loader->property("item").value<QObject *>() : nullptr;
    return item ? item->property("viewModel").value<Model *>() : nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    // Both settings come before the QApplication and the first window: the offscreen platform
    // needs no display, and the software scene graph renders on the CPU, so grabWindow works
    // without a GPU.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    // Without an argument the images go to a screenshots folder under the current directory,
    // created if missing.
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"screenshots"_qs;
    QDir().mkpath(outDir);
    Shooter shooter(outDir);

    // The merge, split, compress and protect screens' states come from services that answer as
    // told and wait while told to.
    ToolFactory::Services services;
    // LibreOffice is only the chosen script below (or none), run once per document.
    services.office = {QStringList(), false};
    // The merge stub holds each call on release while block is set, then returns whatever next
    // holds at that moment. Everything is captured by reference, so main steers later results by
    // assigning next and block.
    QSemaphore release;
    MergeService::Result next;
    bool block = false;
    services.merge = [&](const QStringList &, const QString &, MergeService::SortOrder,
                         Signatures::SignedInput, const MergeService::Extras &) {
        if (block)
            release.acquire();
        return next;
    };
    // Same pattern for split: splitBlock holds the call, and splitNext is the record list it
    // returns.
    QSemaphore splitRelease;
    bool splitBlock = false;
    QList<SplitViewModel::Record> splitNext;
    services.split = [&](const QString &, const QList<int> &, bool, const QString &, const QString &,
                         Signatures::SignedInput) {
        if (splitBlock)
            splitRelease.acquire();
        return splitNext;
    };
    QSemaphore compressRelease;
    bool compressBlock = false;
    services.compress = [&](const QString &path, const QString &, CompressionLevel, CompressionMethod,
                            Signatures::SignedInput) {
        if (compressBlock)
            compressRelease.acquire();
        // The compress result is chosen by file name: a path containing uszkodzony fails, one
        // containing zwarty is reported as already compact, and any other is written at 412000
        // bytes under the path plus _skompresowany.pdf.
        if (path.contains(u"uszkodzony"))
            return CompressViewModel::FileResult::failure(u"Nie można otworzyć: uszkodzony skan.pdf"_qs);
        if (path.contains(u"zwarty")) {
            CompressViewModel::FileResult same;
            same.alreadyCompact = true;
            return same;
        }
        return CompressViewModel::FileResult::written(path + u"_skompresowany.pdf"_qs, 412'000);
    };
    QSemaphore protectRelease;
    bool protectBlock = false;
    services.protect.encryptPdf = [&](const QString &path, const QString &, const QString &,
                                      Signatures::SignedInput) {
        if (protectBlock)
            protectRelease.acquire();
        // Protect decides by name the same way: uszkodzony fails with a message, and anything else
        // succeeds with _zabezpieczony.pdf appended.
        if (path.contains(u"uszkodzony"))
            return ProtectViewModel::Record{false, std::nullopt,
                                            u"Nie można otworzyć: uszkodzony skan.pdf"_qs};
        return ProtectViewModel::Record{true, path + u"_zabezpieczony.pdf"_qs, std::nullopt};
    };
    // Archive creation is not stubbed; the real ProtectService function is used.
    services.protect.createEncryptedZip = &ProtectService::createEncryptedZip;
    ToolFactory factory(services);
    // The QML singletons reach the factory and the app state through these pointers, so they are
    // set before Main.qml is loaded.
    ToolFactoryForeign::instance = &factory;

    AppState state;
    AppStateForeign::instance = &state;
    QQmlApplicationEngine engine;
    setUpEngine(engine);
    QQuickWindow *window = load(engine, QUrl(u"qrc:/qt/qml/Tekstoria/Main.qml"_qs));
    // Without the main window there is nothing to shoot, so the run fails at once.
    if (!window)
        return 1;

    const QStringList names{u"convert"_qs,   u"merge"_qs,   u"split"_qs, u"compress"_qs,
                            u"pdftoword"_qs, u"protect"_qs, u"ocr"_qs};
    // Index -1 is the shot with no tool chosen, named main-none; 0 to 6 follow the order of names,
    // so index 2 gives main-split.
    for (int index = -1; index < names.size(); ++index) {
        shooter.shoot(window, u"main-" + (index < 0 ? u"none"_qs : names[index]),
                      [&] { state.setSelectedIndex(index); });
    }

    // The convert screen over a fake soffice that writes a PDF, fails for "zły*" names and
    // waits while a "block" file exists.
    QTemporaryDir convertDir;
    const QString soffice = convertDir.filePath(u"soffice"_qs);
    // While this file exists every run of the fake script waits; removing it lets them go on.
    const QString sofficeBlock = convertDir.filePath(u"block"_qs);
    {
        QFile script(soffice);
        script.open(QIODevice::WriteOnly);
        // The script walks its arguments until only the input is left, keeping the --outdir value
        // and the --convert-to format up to its first colon. It waits while the block file exists
        // and exits 81 for any input name starting with z. Otherwise it writes %PDF into an output
        // named from the input's base name and that format: umowa najmu.docx converted to pdf
        // gives umowa najmu.pdf.
        script.write("#!/bin/sh\n"
                     "while [ $# -gt 1 ]; do case \"$1\" in --outdir) out=\"$2\";; --convert-to) "
                     "ext=\"${2%%:*}\";; esac; "
                     "shift; done\n"
                     "while [ -e \"" +
                     QFile::encodeName(sofficeBlock) +
                     "\" ]; do sleep 0.1; done\n"
                     "name=$(basename \"$1\"); case \"$name\" in z*) exit 81;; esac\n"
                     "printf '%%PDF' > \"$out/${name%.*}.$ext\"\n");
        // The owner execute bit is what lets the convert service start the script directly.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QList<QUrl> documents;
    // One-byte files: only their names and extensions matter to the screens and the fake
    // converter.
    for (const QString &name : {u"umowa najmu.docx"_qs, u"budżet 2026.xlsx"_qs,
                                u"prezentacja zarządu.pptx"_qs, u"zestawienie.csv"_qs}) {
        QFile document(convertDir.filePath(name));
        document.open(QIODevice::WriteOnly);
        document.write("x");
        documents.append(QUrl::fromLocalFile(document.fileName()));
    }
    // Selecting -1 first makes choosing the convert row a real change every time, even when it was
    // already selected. The 50 ms lets the screen be created before its view model is looked up;
    // the 600 ms after setup lets the fake conversions start or finish.
    const auto convertState = [&](const QString &name, const std::function<void(ConvertViewModel *)> &setup) {
        state.setSelectedIndex(-1);
        state.setSelectedIndex(int(SidebarItem::convert));
        QTest::qWait(50);
        if (ConvertViewModel *model = screenModel<ConvertViewModel>(window)) {
            setup(model);
            QTest::qWait(600);
            shooter.shoot(window, u"convert-" + name);
        }
    };
    // A path that does not exist makes LibreOffice count as absent for this one state; the next
    // line restores the fake.
    ConvertService::setCustomSofficePath(convertDir.filePath(u"missing"_qs));
    convertState(u"no-libreoffice"_qs, [](ConvertViewModel *) {});
    ConvertService::setCustomSofficePath(soffice);
    convertState(u"empty"_qs, [](ConvertViewModel *) {});
    convertState(u"files"_qs, [&](ConvertViewModel *m) {
        m->addFiles(documents.mid(0, 3));
        m->setUseCustomOutputDir(true);
        m->setOutputDir(QUrl::fromLocalFile(u"/home/ala/Dokumenty/PDF z biura rachunkowego"_qs));
    });
    convertState(u"running"_qs, [&](ConvertViewModel *m) {
        m->setUseCustomOutputDir(false);
        // The block file is made before convert(), so the script runs stay waiting while the
        // screen is shot.
        QFile(sofficeBlock).open(QIODevice::WriteOnly);
        m->addFiles(documents.mid(0, 3));
        m->convert();
    });
    // Lets the held scripts finish; the second that follows is for them to end before the next
    // state opens the screen again.
    QFile::remove(sofficeBlock);
    QTest::qWait(1000);
    convertState(u"success"_qs, [&](ConvertViewModel *m) {
        m->addFiles(documents.mid(0, 3));
        m->convert();
    });
    convertState(u"error"_qs, [&](ConvertViewModel *m) {
        // All four documents: zestawienie.csv starts with z, so the script exits 81 for it while
        // the other three convert.
        m->addFiles(documents);
        m->convert();
    });

    // PDF to Word over the same fake soffice (it writes whatever it is asked for).
    QList<QUrl> pdfs;
    // A folder of their own: the conversions above left PDFs of the same names.
    QDir(convertDir.path()).mkpath(u"pdf"_qs);
    for (const QString &name : {u"umowa najmu.pdf"_qs, u"zestawienie roczne.pdf"_qs}) {
        const QString path = convertDir.filePath(u"pdf/" + name);
        // Both inputs are copies of the same corpus PDF under different names.
        QFile::copy(QStringLiteral(TEKSTORIA_SOURCE_DIR "/../shared/corpus/pdf/kio_sample.pdf"), path);
        pdfs.append(QUrl::fromLocalFile(path));
    }
    // Same reselection pattern as convertState, with a 700 ms settle.
    const auto pdfToWordState = [&](const QString &name,
                                    const std::function<void(PdfToWordViewModel *)> &setup) {
        state.setSelectedIndex(-1);
        state.setSelectedIndex(int(SidebarItem::pdfToWord));
        QTest::qWait(50);
        if (auto *model = screenModel<PdfToWordViewModel>(window)) {
            setup(model);
            QTest::qWait(700);
            shooter.shoot(window, u"pdftoword-" + name);
        }
    };
    // Missing LibreOffice again, for the state named empty-no-libreoffice.
    ConvertService::setCustomSofficePath(convertDir.filePath(u"missing"_qs));
    pdfToWordState(u"empty-no-libreoffice"_qs, [](PdfToWordViewModel *) {});
    ConvertService::setCustomSofficePath(soffice);
    pdfToWordState(u"files"_qs, [&](PdfToWordViewModel *m) {
        m->addFiles(pdfs);
        m->setUseCustomOutputDir(true);
    });
    pdfToWordState(u"running"_qs, [&](PdfToWordViewModel *m) {
        QFile(sofficeBlock).open(QIODevice::WriteOnly);
        m->addFiles(pdfs);
        m->convert();
    });
    QFile::remove(sofficeBlock);
    QTest::qWait(1000);
    pdfToWordState(u"success"_qs, [&](PdfToWordViewModel *m) {
        m->addFiles(pdfs.mid(0, 1));
        m->convert();
    });
    // "Otwórz plik" where no program opens Word files: the answer of xdg-open under the buttons.
    pdfToWordState(u"success-no-viewer"_qs, [&](PdfToWordViewModel *m) {
        m->addFiles(pdfs.mid(0, 1));
        QSignalSpy done(m, &PdfToWordViewModel::isProcessingChanged);
        m->convert();
        // Waits up to 20 s for this conversion to stop before looking for the open button.
        QTRY_VERIFY_WITH_TIMEOUT(!m->isProcessing(), 20000);
        QTest::qWait(200);
        // Clicks the centre, in scene coordinates, of the first visible item titled Otwórz plik;
        // nothing is clicked if none is found. The 1500 ms afterwards gives the open attempt time
        // to answer before the shot.
        for (QQuickItem *item : window->findChildren<QQuickItem *>()) {
            if (item->isVisible() && item->property("title").toString() == u"Otwórz plik") {
                QTest::mouseClick(window, Qt::LeftButton, {},
                                  item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
                break;
            }
        }
        QTest::qWait(1500);
    });
    // With LibreOffice missing again, converting the corpus file cannot succeed; the path stays
    // missing until it is cleared after the OCR states.
    ConvertService::setCustomSofficePath(convertDir.filePath(u"missing"_qs));
    pdfToWordState(u"error"_qs, [&](PdfToWordViewModel *m) {
        m->addFiles(
            {QUrl::fromLocalFile(QStringLiteral(TEKSTORIA_SOURCE_DIR "/../shared/corpus/pdf/c02-22.pdf"))});
        m->convert();
    });

    // OCR with the real local engine on pictures of the corpus.
    const QString images = QStringLiteral(TEKSTORIA_SOURCE_DIR "/../shared/corpus/images/");
    // Two corpus images for the files state; the first one is also the input of the finished runs.
    const QList<QUrl> scans2{QUrl::fromLocalFile(images + u"testTIFF_multipage.tif"),
                             QUrl::fromLocalFile(images + u"python.bmp")};
    // Unlike the other helpers, the wait after setup is given per state.
    const auto ocrState = [&](const QString &name, const std::function<void(OCRViewModel *)> &setup,
                              int waitMs) {
        state.setSelectedIndex(-1);
        state.setSelectedIndex(int(SidebarItem::ocr));
        QTest::qWait(50);
        if (auto *model = screenModel<OCRViewModel>(window)) {
            setup(model);
            QTest::qWait(waitMs);
            shooter.shoot(window, u"ocr-" + name);
        }
    };
    ocrState(
        u"empty"_qs, [](OCRViewModel *) {}, 100);
    ocrState(
        u"files"_qs, [&](OCRViewModel *m) { m->addFiles(scans2); }, 100);
    // Shot 300 ms after recognize() starts; the fixed wait after this call gives the run time to
    // end.
    ocrState(
        u"running"_qs,
        [&](OCRViewModel *m) {
            m->addFiles({QUrl::fromLocalFile(
                images + u"sample_pl-part2-helvetica-scanner_HP_DeskJet_F4180_300dpi.tif")});
            m->setUseCustomOutputDir(true);
            m->setOutputDir(QUrl::fromLocalFile(convertDir.path()));
            m->recognize();
        },
        300);
    // A fixed 20 s for the running state's recognition to end, since nothing here waits for its
    // finished signal.
    QTest::qWait(20000);
    // Recognises into the temporary folder and waits up to 60 s for finished, so the shot shows
    // the end state; a run that outlasts that is shot while still busy.
    const auto ocrRun = [&](OCRViewModel *m, const QList<QUrl> &inputs) {
        m->addFiles(inputs);
        m->setUseCustomOutputDir(true);
        m->setOutputDir(QUrl::fromLocalFile(convertDir.path()));
        QSignalSpy done(m, &OCRViewModel::finished);
        m->recognize();
        done.wait(60000);
    };
    ocrState(
        u"success"_qs, [&](OCRViewModel *m) { ocrRun(m, {scans2.first()}); }, 100);
    // A file named as a JPEG that holds no image, so one of the two inputs fails.
    writeBrokenPicture(convertDir.filePath(u"zdjęcie.jpg"_qs));
    ocrState(
        u"error"_qs,
        [&](OCRViewModel *m) {
            ocrRun(m, {scans2.first(), QUrl::fromLocalFile(convertDir.filePath(u"zdjęcie.jpg"_qs))});
        },
        100);
    // A PDF with a text layer: written here, the cloud switch out of play.
    ocrState(
        u"pdf-success"_qs,
        [&](OCRViewModel *m) {
            m->setSearchablePdf(true);
            ocrRun(m, {QUrl::fromLocalFile(images + u"typewriter.png")});
        },
        100);

    // Clears the custom path, which was left pointing at a missing file.
    ConvertService::setCustomSofficePath(std::nullopt);

    // Paths under a home folder that need not exist; the merge stub never reads its inputs.
    const QList<QUrl> files{QUrl::fromLocalFile(u"/home/ala/Dokumenty/umowa najmu.pdf"_qs),
                            QUrl::fromLocalFile(u"/home/ala/Dokumenty/aneks nr 2.pdf"_qs),
                            QUrl::fromLocalFile(u"/home/ala/Dokumenty/zał. 1 — protokół.pdf"_qs)};
    // No extra settle after setup, since the merge stub answers at once unless block is set.
    const auto mergeState = [&](const QString &name, const std::function<void(MergeViewModel *)> &setup) {
        state.setSelectedIndex(-1);
        state.setSelectedIndex(int(SidebarItem::merge));
        QTest::qWait(50);
        MergeViewModel *model = screenModel<MergeViewModel>(window);
        if (!model)
            return;
        setup(model);
        shooter.shoot(window, u"merge-" + name);
    };
    mergeState(u"empty"_qs, [](MergeViewModel *) {});
    mergeState(u"one-file"_qs, [&](MergeViewModel *m) { m->addFiles({files.first()}); });
    mergeState(u"files"_qs, [&](MergeViewModel *m) { m->addFiles(files); });
    mergeState(u"page-numbers"_qs, [&](MergeViewModel *m) {
        m->addFiles(files);
        m->setPageNumberStyle(3);
        m->setPageNumberPosition(1);
    });
    // An input's own name typed as the output's: refused under the field.
    mergeState(u"name-of-an-input"_qs, [&](MergeViewModel *m) {
        m->addFiles(files);
        m->setOutputFilename(u"aneks nr 2"_qs);
    });
    mergeState(u"running"_qs, [&](MergeViewModel *m) {
        // block is set first, so the merge call waits on release and the screen stays in its
        // running state.
        block = true;
        m->addFiles(files);
        m->merge();
    });
    // The merge goes on while another tool is shown; its sidebar row says so.
    state.setSelectedIndex(int(SidebarItem::split));
    QTest::qWait(100);
    shooter.shoot(window, u"merge-working-behind-split"_qs);
    // One permit frees the one held call, which returns next as it stands, still
    // default-constructed. block is cleared only afterwards, once the held call has already passed
    // its check.
    release.release();
    QTest::qWait(100);
    block = false;
    // Assigned before the state, since the stub reads next only when it is called.
    next = {u"/home/ala/Dokumenty/Scalony.pdf"_qs, 7, true, std::nullopt, std::nullopt};
    mergeState(u"success"_qs, [&](MergeViewModel *m) {
        m->addFiles(files);
        m->merge();
        QTest::qWait(100);
    });
    // A result with no output and a message, for the error state.
    next = {std::nullopt, 0, false, u"Nie można otworzyć PDF: aneks nr 2.pdf"_qs, std::nullopt};
    mergeState(u"error"_qs, [&](MergeViewModel *m) {
        m->addFiles(files);
        m->merge();
        QTest::qWait(100);
    });

    // A document signed electronically in the list, and the question asked before the merge.
    QTemporaryDir signedDir;
    const QString signedPdf = signedDir.filePath(u"umowa najmu.pdf"_qs);
    // qpdf copies pages 1-3 of a corpus PDF into wyrok.pdf, which is then signed as umowa
    // najmu.pdf. The && skips signing when qpdf fails, and either failure leaves haveSigned false.
    const bool haveSigned =
        TestSupport::run(u"qpdf"_qs,
                         {u"--empty"_qs, u"--pages"_qs,
                          QStringLiteral(TEKSTORIA_SOURCE_DIR "/../shared/corpus/pdf/kio_sample.pdf"),
                          u"1-3"_qs, u"--"_qs, signedDir.filePath(u"wyrok.pdf"_qs)}) == 0 &&
        TestSupport::signPdf(signedDir.filePath(u"wyrok.pdf"_qs), signedPdf);
    const QList<QUrl> withSigned{QUrl::fromLocalFile(signedPdf), files[1], files[2]};
    // Polls up to 100 times at 50 ms, 5 s in all, until the view model lists a signed file, so the
    // shot waits for the signature check.
    const auto addSigned = [&](BatchViewModel *m) {
        m->addFiles(withSigned);
        for (int tries = 0; tries < 100 && m->signedFiles().isEmpty(); ++tries)
            QTest::qWait(50);
    };
    // The message names the signing tools, but a qpdf failure also lands here.
    if (!haveSigned)
        std::fprintf(stderr, "no signed document (certutil, pdfsig): its screens are left out\n");
    if (haveSigned) {
        mergeState(u"signed-file"_qs, addSigned);
        mergeState(u"signed-question"_qs, [&](MergeViewModel *m) {
            addSigned(m);
            m->merge();
            QTest::qWait(300);
        });
    }

    // The split screen on a real document of the corpus.
    const QUrl pdf =
        QUrl::fromLocalFile(QStringLiteral(TEKSTORIA_SOURCE_DIR "/../shared/corpus/pdf/kio_sample.pdf"));
    // 400 ms settle for the split screen after loading the real PDF.
    const auto splitState = [&](const QString &name, const std::function<void(SplitViewModel *)> &setup) {
        state.setSelectedIndex(-1);
        state.setSelectedIndex(int(SidebarItem::split));
        QTest::qWait(50);
        if (SplitViewModel *model = screenModel<SplitViewModel>(window)) {
            setup(model);
            QTest::qWait(400);
            shooter.shoot(window, u"split-" + name);
        }
    };
    splitState(u"empty"_qs, [](SplitViewModel *) {});
    splitState(u"file"_qs, [&](SplitViewModel *m) {
        m->loadFile(pdf);
        // Pages 2, 3 and 6 of the document.
        m->selectRange(u"2-3, 6"_qs);
    });
    splitState(u"running"_qs, [&](SplitViewModel *m) {
        // splitBlock is set before extract(), so the split stub waits on splitRelease during the
        // shot.
        splitBlock = true;
        m->loadFile(pdf);
        m->selectRange(u"1-2"_qs);
        m->extract();
    });
    // Frees the held extract; splitBlock is cleared afterwards, as for merge.
    splitRelease.release();
    QTest::qWait(100);
    splitBlock = false;
    // One successful record with an output path, returned by the stub for the next extract.
    splitNext = {{true, u"/home/ala/kio_sample_strony_2-6.pdf"_qs, {}}};
    splitState(u"success"_qs, [&](SplitViewModel *m) {
        m->loadFile(pdf);
        m->selectRange(u"2-3, 6"_qs);
        m->extract();
    });
    // One record with no output, for the error state.
    splitNext = {{false, std::nullopt, {}}};
    splitState(u"error"_qs, [&](SplitViewModel *m) {
        m->loadFile(pdf);
        m->selectRange(u"2"_qs);
        m->extract();
    });

    // The compress screen: outputs of made-up sizes, a blocked run, a failed file.
    const QList<QUrl> scans{QUrl::fromLocalFile(u"/home/ala/Skany/faktura 03-2026.pdf"_qs),
                            QUrl::fromLocalFile(u"/home/ala/Skany/umowa najmu lokalu użytkowego.pdf"_qs),
                            QUrl::fromLocalFile(u"/home/ala/Skany/uszkodzony skan.pdf"_qs)};
    // 150 ms settle, since the compress stub answers at once when not blocked.
    const auto compressState = [&](const QString &name,
                                   const std::function<void(CompressViewModel *)> &setup) {
        state.setSelectedIndex(-1);
        state.setSelectedIndex(int(SidebarItem::compress));
        QTest::qWait(50);
        if (CompressViewModel *model = screenModel<CompressViewModel>(window)) {
            setup(model);
            QTest::qWait(150);
            shooter.shoot(window, u"compress-" + name);
        }
    };
    compressState(u"empty"_qs, [](CompressViewModel *) {});
    compressState(u"files"_qs, [&](CompressViewModel *m) { m->addFiles(scans.mid(0, 2)); });
    compressState(u"running"_qs, [&](CompressViewModel *m) {
        // Two files with compressBlock set: each of the two stub calls waits for its own permit.
        compressBlock = true;
        m->addFiles(scans.mid(0, 2));
        m->compress();
    });
    // Two permits, because two calls were held, one per file.
    compressRelease.release(2);
    QTest::qWait(150);
    compressBlock = false;
    compressState(u"success"_qs, [&](CompressViewModel *m) {
        m->addFiles(scans.mid(0, 2));
        m->compress();
    });
    compressState(u"error"_qs, [&](CompressViewModel *m) {
        // The third file, uszkodzony skan.pdf, takes the stub's failure branch.
        m->addFiles(scans);
        m->compress();
    });
    // A file that cannot get smaller: a notice, not a success.
    compressState(u"already-compact"_qs, [&](CompressViewModel *m) {
        // The name contains zwarty, so the stub reports the file as already compact.
        m->addFiles({QUrl::fromLocalFile(u"/home/ala/Dokumenty/zwarty raport.pdf"_qs)});
        m->compress();
    });
    compressState(u"raster-option"_qs, [&](CompressViewModel *m) {
        m->addFiles(scans.mid(0, 1));
        m->setRasterize(true);
    });
    // The keyboard focus ring on a check box, as Tab leaves it.
    compressState(u"keyboard-focus"_qs, [&](CompressViewModel *m) {
        m->addFiles(scans.mid(0, 2));
        // Finds the check box by object name inside the current screen; when it is missing the
        // state is shot without focus. Tab is passed as the reason for controls that draw a ring
        // only for keyboard focus.
        auto *loader = window->findChild<QObject *>(u"detail"_qs);
        auto *screen = loader ? loader->property("item").value<QQuickItem *>() : nullptr;
        if (auto *check = screen ? screen->findChild<QQuickItem *>(u"outputFolderCheck"_qs) : nullptr)
            check->forceActiveFocus(Qt::TabFocusReason);
    });

    // The protect screen.
    const auto protectState = [&](const QString &name, const std::function<void(ProtectViewModel *)> &setup) {
        state.setSelectedIndex(-1);
        state.setSelectedIndex(int(SidebarItem::protect));
        QTest::qWait(50);
        if (ProtectViewModel *model = screenModel<ProtectViewModel>(window)) {
            setup(model);
            QTest::qWait(150);
            shooter.shoot(window, u"protect-" + name);
        }
    };
    // Sets the password and its confirmation; a confirmation that differs, as in files-mismatch,
    // gives the mismatch state.
    const auto withPassword = [](ProtectViewModel *m, const QString &confirm) {
        m->setPassword(u"tajne hasło"_qs);
        m->setPasswordConfirm(confirm);
    };
    protectState(u"empty"_qs, [](ProtectViewModel *) {});
    protectState(u"files-mismatch"_qs, [&](ProtectViewModel *m) {
        m->addFiles(scans.mid(0, 2));
        withPassword(m, u"tajne has"_qs);
    });
    protectState(u"zip"_qs, [&](ProtectViewModel *m) {
        // Mixed inputs: a PDF and a DOCX.
        m->addFiles({scans.first(), QUrl::fromLocalFile(u"/home/ala/Dokumenty/umowa.docx"_qs)});
        withPassword(m, u"tajne hasło"_qs);
    });
    protectState(u"running"_qs, [&](ProtectViewModel *m) {
        protectBlock = true;
        m->addFiles(scans.mid(0, 2));
        withPassword(m, u"tajne hasło"_qs);
        m->protect();
    });
    // Two permits, one per held file.
    protectRelease.release(2);
    QTest::qWait(150);
    protectBlock = false;
    protectState(u"success"_qs, [&](ProtectViewModel *m) {
        m->addFiles(scans.mid(0, 2));
        withPassword(m, u"tajne hasło"_qs);
        m->protect();
    });
    protectState(u"error"_qs, [&](ProtectViewModel *m) {
        // uszkodzony skan.pdf, the third scan, fails in the protect stub.
        m->addFiles(scans);
        withPassword(m, u"tajne hasło"_qs);
        m->protect();
    });
    // The archive is offered for a signed document: it keeps the signature.
    if (haveSigned) {
        protectState(u"signed-question"_qs, [&](ProtectViewModel *m) {
            addSigned(m);
            withPassword(m, u"tajne hasło"_qs);
            m->protect();
            QTest::qWait(300);
        });
    }

    // The settings window, both tabs, and the help window at its top and bottom.
    QMetaObject::invokeMethod(window, "showSettings");
    // The settings window comes from the main window's settingsWindow property after showSettings.
    // It is shot only when its child named settingsView is found, and currentTab 1 switches to the
    // second tab.
    if (auto *settings = window->property("settingsWindow").value<QQuickWindow *>()) {
        QQuickItem *view = nullptr;
        for (QQuickItem *child : settings->contentItem()->childItems()) {
            if (child->objectName() == u"settingsView")
                view = child;
        }
        if (view) {
            shooter.shootAsIs(settings, u"settings-general"_qs);
            view->setProperty("currentTab", 1);
            shooter.shootAsIs(settings, u"settings-advanced"_qs);
        }
        settings->close();
    }
    QMetaObject::invokeMethod(window, "showHelp");
    // The help window is shot as shown, then again after scrollToEnd is called on its helpView
    // child.
    if (auto *help = window->property("helpWindow").value<QQuickWindow *>()) {
        shooter.shootAsIs(help, u"help-top"_qs);
        for (QQuickItem *child : help->contentItem()->childItems()) {
            if (child->objectName() == u"helpView")
                QMetaObject::invokeMethod(child, "scrollToEnd");
        }
        shooter.shootAsIs(help, u"help-bottom"_qs);
        help->close();
    }

    // The kit gallery loads into the same engine; load returns it because it is the newest root
    // object.
    QQuickWindow *gallery = load(engine, QUrl(u"qrc:/screenshots/KitGallery.qml"_qs));
    if (gallery)
        shooter.shoot(gallery, u"kit"_qs);

    std::printf("%d screenshots in %s\n", shooter.written(), qPrintable(outDir));
    // Exit 1 when not a single file was written.
    return shooter.written() > 0 ? 0 : 1;
}
