#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

// The application's fixed facts for the screens: version, build number and the maker's
// addresses (build options; empty when the build names none, and then nothing shows them).
// Read-only for the screens.
class AppConfig : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString buildNumber READ buildNumber CONSTANT)
    Q_PROPERTY(QString supportEmail READ supportEmail CONSTANT)
    Q_PROPERTY(QString websiteLabel READ websiteLabel CONSTANT)
    Q_PROPERTY(QUrl websiteUrl READ websiteUrl CONSTANT)
    Q_PROPERTY(bool hasSupport READ hasSupport CONSTANT)
    Q_PROPERTY(bool hasWebsite READ hasWebsite CONSTANT)

public:
    using QObject::QObject;

    static QString appName() { return u"Tekstoria"_qs; }
    static QString version();
    static QString buildNumber();
    static QString supportEmail();
    static QString websiteLabel();
    static QUrl websiteUrl();
    static bool hasSupport() { return !supportEmail().isEmpty(); }
    static bool hasWebsite() { return !websiteLabel().isEmpty() && websiteUrl().isValid(); }
    // Replaces the build's addresses for windows made afterwards (tests of both kinds of build).
    static void setContact(const QString &email, const QString &websiteLabel, const QUrl &websiteUrl);
    // The appcast feed of the update check (a build option); empty when none.
    static QUrl updateFeed();

    // "mailto:<support>?subject=Problem%20z%20aplikacj%C4%85%20Tekstoria"; empty without an address.
    Q_INVOKABLE static QUrl reportProblemUrl();
    // "mailto:<support>?subject=Pytania%2Fsugestie", the help page's contact link; empty without one.
    Q_INVOKABLE static QUrl contactUrl();
    // Whether the cloud analysis has an endpoint and a key now.
    Q_INVOKABLE static bool cloudConfigured();
};
