/*
 * Prepares a QML engine with the resource import path and the icon and thumbnail image providers,
 * and installs Qt's Polish qtbase translation when it loads.
 */
#include "enginesetup.h"

#include "iconprovider.h"
#include "thumbnailstore.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QQmlEngine>
#include <QTranslator>

void setUpEngine(QQmlEngine &engine)
{
    engine.addImportPath(u"qrc:/qt/qml"_qs);
    engine.addImageProvider(u"icon"_qs, new IconProvider);
    engine.addImageProvider(u"thumbnail"_qs, new ThumbnailProvider);
}

void loadPolishTranslations(QCoreApplication &app)
{
    // Parented to the application so it lives as long as app; a failed load leaves the default
    // texts.
    auto *translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Polish), u"qtbase"_qs, u"_"_qs,
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}
