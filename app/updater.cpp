/*
 * Checks an RSS feed for a newer version. checkForUpdates sends one GET with a transfer timeout
 * and a redirect policy that refuses less safe redirects. newestItem picks the highest-numbered
 * item that has a usable page, and finish clears the checking flag and emits the result. That flag
 * is what canCheckForUpdates reads, so every reply must reach finish. CheckForUpdatesViewModel
 * mirrors the flag and stores only results meant to be shown.
 */
#include "updater.h"

#include "panelhelper.h"
#include "settings.h"

#include <QDateTime>
#include <QNetworkReply>
#include <QVersionNumber>
#include <QXmlStreamReader>

namespace {

QString failureMessage(const QString &reason)
{
    return u"Nie udało się sprawdzić aktualizacji: " + reason;
}

// Transport failures map to fixed reasons. Any other error falls back to the HTTP status, so a 404
// reply yields the status text with 404, and a reply without a status yields the generic text.
QString networkReason(QNetworkReply *reply)
{
    switch (reply->error()) {
    // An expired transfer timeout aborts the reply with OperationCanceledError, so it is grouped
    // with TimeoutError.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return u"serwer nie odpowiedział na czas"_qs;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        return u"brak połączenia z serwerem aktualizacji"_qs;
    case QNetworkReply::SslHandshakeFailedError:
        return u"nie można nawiązać bezpiecznego połączenia"_qs;
    default:
        break;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 0)
        return u"serwer odpowiedział kodem " + QString::number(status);
    return u"błąd sieci"_qs;
}

} // namespace

// A disallowed feed becomes an empty URL, which keeps canCheckForUpdates false for this object's
// lifetime.
Updater::Updater(const QUrl &feed, const QString &currentVersion, QObject *parent)
    : QObject(parent), m_feed(isAllowedUrl(feed) ? feed : QUrl()), m_currentVersion(currentVersion)
{}

bool Updater::isAllowedUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == u"https")
        return true;
    return url.scheme() == u"http" && (url.host() == u"127.0.0.1" || url.host() == u"localhost");
}

int Updater::compareVersions(const QString &a, const QString &b)
{
    // "2.4" and "2.4.0" are the same version.
    return QVersionNumber::compare(QVersionNumber::fromString(a).normalized(),
                                   QVersionNumber::fromString(b).normalized());
}

std::optional<Updater::Item> Updater::newestItem(const QByteArray &feed, QString *error)
{
    QXmlStreamReader xml(feed);
    std::optional<Item> newest;
    Item current;
    bool inItem = false;
    bool sawRss = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // name() is the local name, so a namespace prefix on version or shortVersionString is
            // ignored.
            const QStringView name = xml.name();
            if (name == u"rss")
                sawRss = true;
            if (name == u"item") {
                inItem = true;
                current = Item();
            } else if (inItem && name == u"shortVersionString") {
                // shortVersionString always overwrites, while version is taken only when nothing
                // is set, so shortVersionString wins whichever comes first.
                current.version = xml.readElementText().trimmed();
            } else if (inItem && name == u"version" && current.version.isEmpty()) {
                current.version = xml.readElementText().trimmed();
            } else if (inItem && name == u"link") {
                // link always overwrites, while the enclosure url fills only an empty page, so
                // link wins in either order.
                current.downloadPage = QUrl(xml.readElementText().trimmed());
            } else if (inItem && name == u"enclosure") {
                for (const QXmlStreamAttribute &attribute : xml.attributes()) {
                    if (attribute.name() == u"shortVersionString" ||
                        (attribute.name() == u"version" && current.version.isEmpty()))
                        current.version = attribute.value().trimmed().toString();
                    if (attribute.name() == u"url" && current.downloadPage.isEmpty())
                        current.downloadPage = QUrl(attribute.value().toString());
                }
            }
        } else if (xml.isEndElement() && xml.name() == u"item") {
            inItem = false;
            // Ties keep the earlier item: items 2.9.1, 2.10.0 and 2.10 give 2.10.0, since 2.10
            // compares equal after normalizing.
            const QVersionNumber version = QVersionNumber::fromString(current.version);
            // An item without a number, or with a page we would not open, does not count.
            if (!version.isNull() && isAllowedUrl(current.downloadPage) &&
                (!newest || compareVersions(current.version, newest->version) > 0))
                newest = current;
        }
    }
    // A well-formed document without an rss element, or without a qualifying item, gets the same
    // reason as malformed XML.
    if (xml.hasError() || !sawRss || !newest) {
        if (error)
            *error = u"nieprawidłowy kanał aktualizacji"_qs;
        return std::nullopt;
    }
    return newest;
}

void Updater::checkForUpdates(bool userInitiated)
{
    if (!canCheckForUpdates())
        return;
    m_checking = true;
    emit canCheckForUpdatesChanged();
    QNetworkRequest request(m_feed);
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString(u"Tekstoria/" + m_currentVersion));
    QNetworkReply *reply = m_network.get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, userInitiated] {
        reply->deleteLater();
        Result result;
        if (reply->error() != QNetworkReply::NoError) {
            result.message = failureMessage(networkReason(reply));
            finish(result, userInitiated);
            return;
        }
        // Feeds are small; anything much larger is not one.
        const QByteArray body = reply->read(4 << 20);
        QString error;
        const std::optional<Item> item = newestItem(body, &error);
        if (!item) {
            result.message = failureMessage(error);
        } else if (compareVersions(item->version, m_currentVersion) > 0) {
            result = {Outcome::newer, item->version, item->downloadPage,
                      u"Dostępna jest nowa wersja " + item->version + u" (masz " + m_currentVersion + u")."};
        } else {
            result = {Outcome::upToDate, item->version, QUrl(), u"Masz najnowszą wersję"_qs};
        }
        // The time is saved for any reply that arrived, even with an invalid feed, so a bad feed
        // is not fetched again automatically for a day. Network failures return earlier and leave
        // it unchanged.
        Settings().setLastUpdateCheck(QDateTime::currentDateTimeUtc());
        finish(result, userInitiated);
    });
}

void Updater::finish(const Result &result, bool userInitiated)
{
    m_checking = false;
    emit canCheckForUpdatesChanged();
    emit checkFinished(result, userInitiated);
}

bool Updater::checkAutomaticallyIfDue()
{
    if (!canCheckForUpdates())
        return false;
    const QDateTime last = Settings().lastUpdateCheck();
    // The check is skipped only when the last one lies within the past 24 hours. A stored time
    // later than now does not postpone it.
    if (last.isValid() && last.secsTo(QDateTime::currentDateTimeUtc()) < 24 * 60 * 60 &&
        last <= QDateTime::currentDateTimeUtc())
        return false;
    checkForUpdates(false);
    return true;
}

CheckForUpdatesViewModel::CheckForUpdatesViewModel(Updater *updater, QObject *parent)
    : QObject(parent), m_updater(updater), m_canCheckForUpdates(updater->canCheckForUpdates())
{
    connect(updater, &Updater::canCheckForUpdatesChanged, this, [this] {
        // The updater emits on both start and finish, so only real changes are forwarded.
        if (m_canCheckForUpdates == m_updater->canCheckForUpdates())
            return;
        m_canCheckForUpdates = m_updater->canCheckForUpdates();
        emit canCheckForUpdatesChanged();
    });
    connect(updater, &Updater::checkFinished, this,
            [this](const Updater::Result &result, bool userInitiated) {
                // Automatic checks that failed or found nothing new stay silent and leave the
                // stored result untouched.
                if (!userInitiated && result.outcome != Updater::Outcome::newer)
                    return;
                m_result = result;
                emit resultChanged();
                emit showResult();
            });
}

void CheckForUpdatesViewModel::checkForUpdates()
{
    m_updater->checkForUpdates(true);
}

void CheckForUpdatesViewModel::openDownloadPage()
{
    // An up-to-date or failed result has an empty downloadPage, so this guard opens nothing for
    // those.
    if (newerAvailable())
        PanelHelper::openFile(m_result.downloadPage);
}
