/*
 * Serves the application's fixed facts through static getters. Version and build number come
 * straight from build-time values. The support email and website live in one shared Contact that
 * setContact can overwrite. The mailto links are built from that contact and come out empty
 * whenever hasSupport finds no email.
 */
#include "appconfig.h"

#include "azuredocumentservice.h"
#include "naming.h"

QString AppConfig::version()
{
    return QString::fromLatin1(appVersion);
}

QString AppConfig::buildNumber()
{
    return QStringLiteral(TEKSTORIA_BUILD_NUMBER);
}

namespace {

struct Contact
{
    QString email = QStringLiteral(TEKSTORIA_SUPPORT_EMAIL);
    QString websiteLabel = QStringLiteral(TEKSTORIA_WEBSITE_LABEL);
    QUrl websiteUrl = QUrl(QStringLiteral(TEKSTORIA_WEBSITE_URL));
};

// Built from the build options on first call; every getter and setContact share this one value.
Contact &contact()
{
    static Contact value;
    return value;
}

} // namespace

QString AppConfig::supportEmail()
{
    return contact().email;
}

QString AppConfig::websiteLabel()
{
    return contact().websiteLabel;
}

QUrl AppConfig::websiteUrl()
{
    return contact().websiteUrl;
}

void AppConfig::setContact(const QString &email, const QString &websiteLabel, const QUrl &websiteUrl)
{
    contact() = {email, websiteLabel, websiteUrl};
}

QUrl AppConfig::reportProblemUrl()
{
    if (!hasSupport())
        return {};
    // Only the subject is percent-encoded. StrictMode makes a malformed address give an invalid
    // URL, which is returned as empty.
    const QByteArray subject = QUrl::toPercentEncoding(u"Problem z aplikacją Tekstoria"_qs);
    const QUrl url(u"mailto:" + supportEmail() + u"?subject=" + QString::fromLatin1(subject),
                   QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

QUrl AppConfig::updateFeed()
{
    return QUrl(QStringLiteral(TEKSTORIA_UPDATE_FEED));
}

QUrl AppConfig::contactUrl()
{
    if (!hasSupport())
        return {};
    return QUrl(u"mailto:" + supportEmail() + u"?subject=Pytania%2Fsugestie", QUrl::StrictMode);
}

bool AppConfig::cloudConfigured()
{
    return AzureDocumentService::isConfigured();
}
