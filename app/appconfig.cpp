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

QString AppConfig::supportEmail()
{
    return QStringLiteral(TEKSTORIA_SUPPORT_EMAIL);
}

QString AppConfig::websiteLabel()
{
    return QStringLiteral(TEKSTORIA_WEBSITE_LABEL);
}

QUrl AppConfig::websiteUrl()
{
    return QUrl(QStringLiteral(TEKSTORIA_WEBSITE_URL));
}

QUrl AppConfig::reportProblemUrl()
{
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
    return QUrl(u"mailto:" + supportEmail() + u"?subject=Pytania%2Fsugestie", QUrl::StrictMode);
}

bool AppConfig::cloudConfigured()
{
    return AzureDocumentService::isConfigured();
}
