/*
 * Keeps every cookie in one mutex-guarded list and uses a QNetworkCookieJar only for Qt's matching
 * rules. Each call loads the list into the jar and lets Qt match or merge; after a merge, the
 * result is copied back. The settings methods go through all, clear and set_cookies_from_url, so
 * each of those calls takes the mutex on its own.
 */
#include "cloud/cookie_store.h"

#include "platform/settings_store.h"

namespace velmora {

namespace {

// QNetworkCookieJar's matching rules are protected; this exposes them to the store without keeping state.
class MatchingJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::allCookies;
    using QNetworkCookieJar::setAllCookies;
};

} // namespace

QList<QNetworkCookie> CookieStore::cookies_for_url(const QUrl &url) const
{
    QMutexLocker lock(&m_mutex);
    auto &jar = const_cast<QNetworkCookieJar &>(m_jar_logic);
    // The jar is refilled on every call, so it carries nothing from one call to the next.
    // const_cast is needed because this method is const while the jar's contents change.
    static_cast<MatchingJar &>(jar).setAllCookies(m_cookies);
    return jar.cookiesForUrl(url);
}

void CookieStore::set_cookies_from_url(const QList<QNetworkCookie> &cookies, const QUrl &url)
{
    QMutexLocker lock(&m_mutex);
    auto &jar = static_cast<MatchingJar &>(m_jar_logic);
    jar.setAllCookies(m_cookies);
    // Qt's rules decide here which received cookies are kept and which replace existing ones, and
    // the merged list becomes the store.
    jar.setCookiesFromUrl(cookies, url);
    m_cookies = jar.allCookies();
}

QList<QNetworkCookie> CookieStore::all() const
{
    QMutexLocker lock(&m_mutex);
    return m_cookies;
}

void CookieStore::clear()
{
    QMutexLocker lock(&m_mutex);
    m_cookies.clear();
}

int CookieStore::count() const
{
    QMutexLocker lock(&m_mutex);
    return static_cast<int>(m_cookies.size());
}

void CookieStore::write_to_settings(SettingsStore &settings) const
{
    const QList<QNetworkCookie> cookies = all();
    for (int i = 0; i < cookies.size(); ++i)
        settings.set_setting(QStringLiteral("cookie_") + QString::number(i),
                             QString::fromUtf8(cookies.at(i).toRawForm(QNetworkCookie::Full)));
    settings.set_setting(QStringLiteral("cookie_count"), QString::number(cookies.size()));
}

int CookieStore::load_from_settings(const SettingsStore &settings, const QUrl &base_url)
{
    bool ok = false;
    // A count that is missing, unreadable or negative reads as 0, which leaves the store empty
    // after the clear below.
    int count = settings.get_setting(QStringLiteral("cookie_count")).toInt(&ok);
    if (!ok || count < 0)
        count = 0;
    QList<QNetworkCookie> parsed;
    for (int i = 0; i < count; ++i) {
        const QString raw = settings.get_setting(QStringLiteral("cookie_") + QString::number(i));
        // One stored text may hold several cookies, and all of them are taken.
        parsed += QNetworkCookie::parseCookies(raw.toUtf8());
    }
    clear();
    set_cookies_from_url(parsed, base_url);
    // This counts the cookies read, which can be more than set_cookies_from_url keeps for
    // base_url.
    return static_cast<int>(parsed.size());
}

QString CookieStore::names_text() const
{
    QStringList names;
    for (const QNetworkCookie &cookie : all())
        names.append(QString::fromUtf8(cookie.name()));
    return names.join(u' ');
}

} // namespace velmora
