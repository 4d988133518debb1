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

#include <QAbstractEventDispatcher>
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

#include <ctime>

Q_IMPORT_QML_PLUGIN(VarlenUIPlugin)
Q_IMPORT_QML_PLUGIN(Tekstoria_ToolsPlugin)
Q_IMPORT_QML_PLUGIN(TekstoriaPlugin)

namespace {

qint64 threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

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

    // Two measures of the main thread: the longest single pass of its event loop (from waking up
    // to going back to sleep: our handlers, and drawing when there is a window), and the longest
    // gap between ticks of a 1 ms timer, which also counts time the system gave to others (an
    // idle loop on a shared 2-core machine already sees gaps of tens of ms, measured below).
    QElapsedTimer clock;
    // A pass is timed in wall time and in the main thread's own CPU time; the second leaves out
    // the time the system took the core away.
    QElapsedTimer pass;
    qint64 passCpuStart = 0;
    qint64 longestPass = 0;
    qint64 longestPassCpu = 0;
    bool measuring = false;
    auto *dispatcher = QAbstractEventDispatcher::instance();
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] {
        pass.start();
        passCpuStart = threadCpuMs();
    });
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
        if (!measuring || !pass.isValid())
            return;
        longestPass = std::max(longestPass, pass.elapsed());
        longestPassCpu = std::max(longestPassCpu, threadCpuMs() - passCpuStart);
    });
    qint64 lastTick = 0;
    qint64 longestStall = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestStall = std::max(longestStall, now - lastTick);
        lastTick = now;
    });

    // Baseline: the same timer on an idle loop for a second.
    clock.start();
    ticker.start();
    QTimer::singleShot(1000, &app, [&] { QCoreApplication::exit(); });
    QCoreApplication::exec();
    ticker.stop();
    const qint64 idleStall = longestStall;
    longestStall = 0;
    longestPass = 0;

    clock.start();
    model->loadFile(QUrl::fromLocalFile(path));
    measuring = true;
    pass.invalidate();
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
    std::printf("thumbnails: %d of %d after %lld ms\n", model->thumbnailCount(), pages, all);
    std::printf(
        "meanwhile: longest event-loop pass %lld ms of main-thread CPU (%lld ms wall); longest 1 ms timer "
        "gap %lld ms (idle loop: %lld ms)\n",
        longestPassCpu, longestPass, longestStall, idleStall);
    return model->thumbnailCount() == pages ? 0 : 1;
}
