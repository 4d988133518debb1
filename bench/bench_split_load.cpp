// Loading a 500-page PDF into the split screen: how long loadFile blocks the main thread, the
// longest stall of the main thread while the thumbnails arrive, and when the last one arrives.
// The window is drawn by Qt's software renderer on the main thread, so stalls include whole
// frames drawn in software; --bare leaves the screen out.
//   bench_split_load [CORPUS_PDF] [--bare]   (default: the corpus' GeoTopo-komprimiert.pdf)
#include "appstate.h"
#include "enginesetup.h"
#include "pdfdocument.h"
#include "qmlsingletons.h"
#include "splitviewmodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(VarlenUIPlugin)
Q_IMPORT_QML_PLUGIN(TekstoriaPlugin)

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    const QString source =
        argc > 1 && argv[1][0] != '-'
            ? QString::fromLocal8Bit(argv[1])
            : QStringLiteral(TEKSTORIA_SOURCE_DIR "/../shared/corpus/pdf/GeoTopo-komprimiert.pdf");

    // 500 pages of real content, repeated from the source.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"500.pdf"_qs);
    {
        std::vector<std::unique_ptr<PdfDocument>> sources;
        PdfWriter writer;
        while (writer.pageCount() < 500) {
            sources.push_back(PdfDocument::open(source));
            if (!sources.back()) {
                std::fprintf(stderr, "cannot open %s\n", qPrintable(source));
                return 2;
            }
            for (int i = 0; i < sources.back()->pageCount() && writer.pageCount() < 500; ++i)
                writer.insertPage(*sources.back(), i);
        }
        writer.write(path);
    }

    AppState state;
    AppStateForeign::instance = &state;
    QQmlApplicationEngine engine;
    SplitViewModel bare;
    SplitViewModel *model = &bare;
    // With --bare there is no screen at all: what remains is the view model's own work.
    if (!app.arguments().contains(u"--bare"_qs)) {
        setUpEngine(engine);
        engine.load(QUrl(u"qrc:/qt/qml/Tekstoria/Main.qml"_qs));
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        state.setSelectedItem(SidebarItem::split);
        QCoreApplication::processEvents();
        auto *loader = window->findChild<QObject *>(u"detail"_qs);
        model = loader->property("item").value<QObject *>()->property("viewModel").value<SplitViewModel *>();
    }

    // The longest gap between ticks of a 1 ms timer is the longest the main thread was busy.
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestStall = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestStall = std::max(longestStall, now - lastTick);
        lastTick = now;
    });

    clock.start();
    model->loadFile(QUrl::fromLocalFile(path));
    const qint64 loaded = clock.elapsed();
    const int pages = model->pageCount();
    lastTick = clock.elapsed();
    ticker.start();
    QEventLoop loop;
    QObject::connect(model, &SplitViewModel::thumbnailsChanged, &loop, [&] {
        if (model->thumbnailCount() == pages)
            loop.quit();
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    const qint64 all = clock.elapsed();
    ticker.stop();

    std::printf("500-page PDF (%s)\n", qPrintable(source));
    std::printf("loadFile returned with file, document and %d pages after %lld ms\n", pages, loaded);
    std::printf("thumbnails: %d of %d after %lld ms; longest main-thread stall meanwhile %lld ms\n",
                model->thumbnailCount(), pages, all, longestStall);
    return model->thumbnailCount() == pages ? 0 : 1;
}
