#include "appconfig.h"
#include "appdelegate.h"
#include "appstate.h"
#include "azuredocumentservice.h"
#include "enginesetup.h"
#include "instance.h"
#include "naming.h"
#include "ocrservice.h"
#include "officeworker.h"
#include "processrunner.h"
#include "qmlsingletons.h"
#include "updater.h"
#include "windowactivation.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtConcurrent/QtConcurrentRun>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <csignal>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(VarlenUIPlugin)
Q_IMPORT_QML_PLUGIN(Tekstoria_ToolsPlugin)
Q_IMPORT_QML_PLUGIN(TekstoriaPlugin)

namespace {

// Test hook: each routed delivery as one JSON line on standard output.
void printDeliveries(AppState &state)
{
    QObject::connect(
        &state, &AppState::filesDelivered, &state, [](SidebarItem tool, const QList<QUrl> &files) {
            QJsonArray paths;
            for (const QUrl &url : files)
                paths.append(url.toLocalFile());
            const QJsonObject line{{u"tool"_qs, SidebarItems::actionName(tool)}, {u"files"_qs, paths}};
            std::fputs(QJsonDocument(line).toJson(QJsonDocument::Compact).append('\n').constData(), stdout);
            std::fflush(stdout);
        });
}

// Ended by the session or by `kill`: LibreOffice, ours or a kept one, goes with us. The handler
// runs once; the signal then ends the program as it would have.
void endChildrenOnSignals()
{
    struct sigaction action = {};
    action.sa_handler = [](int signal) {
        ProcessGroups::endAll();
        std::raise(signal);
    };
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

} // namespace

int main(int argc, char *argv[])
{
    limitOpenMPThreads(argv);
    // Read before the windowing system's client, which takes the token out of the environment.
    const QString launchToken = Instance::activationToken();
    QApplication app(argc, argv);
    QGuiApplication::setOrganizationName(u"Tekstoria"_qs);
    QGuiApplication::setApplicationName(u"Tekstoria"_qs);
    QGuiApplication::setApplicationVersion(QString::fromLatin1(appVersion));
    QGuiApplication::setDesktopFileName(u"tekstoria"_qs);
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));

    const QStringList arguments =
        Instance::absoluteArguments(QApplication::arguments().mid(1), QDir::currentPath());

    InstanceServer instance;
    switch (instance.startOrForward(Instance::defaultSocketPath(), arguments, launchToken)) {
    case InstanceServer::Start::forwarded:
        return 0;
    case InstanceServer::Start::failed:
        std::fputs("tekstoria: nie udało się uruchomić ani przekazać plików działającej aplikacji\n", stderr);
        return 1;
    case InstanceServer::Start::primary:
        break;
    }

    loadPolishTranslations(app);
    endChildrenOnSignals();

    AppState appState;
    AppDelegate delegate;
    if (qEnvironmentVariableIsSet("TEKSTORIA_TEST_PRINT_DELIVERIES"))
        printDeliveries(appState);
    // The desktop's token of the launch that asked for the window last: the window manager lets
    // the window come forward with it.
    QString activationToken;
    // Test hook: each activation request as a line on standard output.
    if (qEnvironmentVariableIsSet("TEKSTORIA_TEST_PRINT_ACTIVATIONS")) {
        QObject::connect(&delegate, &AppDelegate::activationRequested, &delegate, [&activationToken] {
            const QJsonObject line{{u"activated"_qs, true}, {u"token"_qs, activationToken}};
            std::fputs(QJsonDocument(line).toJson(QJsonDocument::Compact).append('\n').constData(), stdout);
            std::fflush(stdout);
        });
    }

    // The arguments of this launch arrive before the window exists, as early events.
    delegate.handleArguments(arguments);
    QObject::connect(&instance, &InstanceServer::argumentsReceived, &delegate,
                     [&delegate, &activationToken](const QStringList &received, const QString &token) {
                         activationToken = token;
                         delegate.handleArguments(received);
                     });

    // The cloud client's endpoint and key: read off the main thread, since a secret store that
    // must first be started over D-Bus can take seconds.
    (void)QtConcurrent::run(&AzureDocumentService::configureFromStore);

    Updater updater(AppConfig::updateFeed(), QString::fromLatin1(appVersion));
    CheckForUpdatesViewModel updates(&updater);
    CheckForUpdatesForeign::instance = &updates;

    AppStateForeign::instance = &appState;
    QQmlApplicationEngine engine;
    setUpEngine(engine);
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(u"qrc:/qt/qml/Tekstoria/Main.qml"_qs));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return 1;

    QObject::connect(&delegate, &AppDelegate::activationRequested, window, [window, &activationToken] {
        WindowActivation::activate(window, activationToken);
        activationToken.clear();
    });
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &delegate,
                     [&delegate](Qt::ApplicationState s) {
                         if (s == Qt::ApplicationActive)
                             delegate.applicationDidBecomeActive();
                     });
    // Benchmark hook: the wall-clock time of the first frame, then quit.
    if (qEnvironmentVariableIsSet("TEKSTORIA_BENCH_QUIT_WHEN_SHOWN")) {
        QObject::connect(
            window, &QQuickWindow::frameSwapped, &app,
            [] {
                std::printf("shown %lld\n", QDateTime::currentMSecsSinceEpoch());
                std::fflush(stdout);
                QCoreApplication::quit();
            },
            Qt::SingleShotConnection);
    }
    // The start-up drain runs once the window's content is on screen; an automatic update check
    // (at most daily) a little later, never before.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &delegate,
        [&delegate, &appState, &updater] {
            delegate.startupDrain(&appState);
            QTimer::singleShot(5000, &updater, [&updater] { updater.checkAutomaticallyIfDue(); });
        },
        Qt::SingleShotConnection);

    const int code = QApplication::exec();
    // A LibreOffice kept for the next batch is not kept past us.
    OfficeWorker::endAll();
    return code;
}
