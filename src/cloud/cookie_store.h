#pragma once

// The session cookies of the back office: one store per process, shared by the request managers of every thread,
// and kept in the settings store between runs as cookie_count and cookie_0..cookie_{n-1} in Set-Cookie form.

#include <QList>
#include <QMutex>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QUrl>

namespace velmora {

class SettingsStore;

class CookieStore
{
public:
    QList<QNetworkCookie> cookies_for_url(const QUrl &url) const;
    void set_cookies_from_url(const QList<QNetworkCookie> &cookies, const QUrl &url);
    QList<QNetworkCookie> all() const;
    void clear();
    int count() const;

    // writeCookieToFile: every cookie as "cookie_" + index, then cookie_count.
    void write_to_settings(SettingsStore &settings) const;
    // Empties the store and adds the stored cookies as if received from base_url; returns how many were read.
    int load_from_settings(const SettingsStore &settings, const QUrl &base_url);
    // The names of the cookies, for the diagnostic log (never their values).
    QString names_text() const;

private:
    mutable QMutex m_mutex;
    QNetworkCookieJar m_jar_logic; // used only for Qt's domain and path matching, under m_mutex
    QList<QNetworkCookie> m_cookies;
};

// A jar for one thread's network manager that keeps nothing itself and asks the shared store.
class SharedCookieJar final : public QNetworkCookieJar
{
public:
    explicit SharedCookieJar(CookieStore &store, QObject *parent = nullptr) : QNetworkCookieJar(parent), m_store(store)
    {
    }

    QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const override { return m_store.cookies_for_url(url); }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookies, const QUrl &url) override
    {
        m_store.set_cookies_from_url(cookies, url);
        return !cookies.isEmpty();
    }

private:
    CookieStore &m_store;
};

} // namespace velmora
