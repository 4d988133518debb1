#pragma once

#include "appstate.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

// Exposes the application's one AppState to QML; main() sets the instance before loading QML.
struct AppStateForeign
{
    Q_GADGET
    QML_FOREIGN(AppState)
    QML_NAMED_ELEMENT(AppState)
    QML_SINGLETON

public:
    static AppState *create(QQmlEngine *, QJSEngine *engine)
    {
        Q_ASSERT(instance);
        Q_ASSERT(instance->thread() == engine->thread());
        QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
        return instance;
    }
    inline static AppState *instance = nullptr;
};

#include "appconfig.h"
#include "naming.h"
#include "updater.h"

// Exposes the update check of the menu. main() sets the instance over the application's updater;
// without one (tests, screenshots) a check with no feed is made, which is never possible.
struct CheckForUpdatesForeign
{
    Q_GADGET
    QML_FOREIGN(CheckForUpdatesViewModel)
    QML_NAMED_ELEMENT(CheckForUpdates)
    QML_SINGLETON

public:
    static CheckForUpdatesViewModel *create(QQmlEngine *, QJSEngine *engine)
    {
        if (!instance) {
            auto *updater = new Updater(QUrl(), QString::fromLatin1(appVersion), engine);
            instance = new CheckForUpdatesViewModel(updater, engine);
        }
        QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
        return instance;
    }
    inline static CheckForUpdatesViewModel *instance = nullptr;
};
