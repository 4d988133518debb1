// Renders the main window in its states to PNG files, without a display:
//   tekstoria-screenshots [OUTPUT_DIR]
#include "appstate.h"
#include "qmlsingletons.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(VarlenUIPlugin)
Q_IMPORT_QML_PLUGIN(TekstoriaPlugin)

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"screenshots"_qs;
    QDir().mkpath(outDir);

    AppState state;
    AppStateForeign::instance = &state;
    QQmlApplicationEngine engine;
    engine.addImportPath(u"qrc:/qt/qml"_qs);
    engine.load(QUrl(u"qrc:/qt/qml/Tekstoria/Main.qml"_qs));
    auto *window = engine.rootObjects().isEmpty()
                       ? nullptr
                       : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return 1;

    const QList<QSize> sizes{{1010, 750}, {800, 600}};
    const QStringList names{u"convert"_qs,   u"merge"_qs,   u"split"_qs, u"compress"_qs,
                            u"pdftoword"_qs, u"protect"_qs, u"ocr"_qs};
    int written = 0;
    for (const QSize &size : sizes) {
        window->resize(size);
        for (int index = -1; index < names.size(); ++index) {
            state.setSelectedIndex(index);
            QTest::qWait(50);
            const QString name = QStringLiteral("main-%1-%2x%3.png")
                                     .arg(index < 0 ? u"none"_qs : names[index])
                                     .arg(size.width())
                                     .arg(size.height());
            if (window->grabWindow().save(QDir(outDir).filePath(name)))
                ++written;
        }
    }
    std::printf("%d screenshots in %s\n", written, qPrintable(outDir));
    return written > 0 ? 0 : 1;
}
