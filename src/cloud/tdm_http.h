#pragma once

// TDM_HTTP: every exchange with the back office. Paths under the base URL, form fields, short text answers; a
// failure never reaches the caller as an exception but as a text ("timeout", "no_internet", a replacement answer).

#include "cloud/cookie_store.h"
#include "cloud/http_transport.h"

#include <QMutex>
#include <QObject>
#include <functional>
#include <memory>

namespace velmora {

class Clock;
class DiagnosticLog;
class SettingsStore;
class SystemServices;
class TDM_BASE;
struct StartValues;

namespace db {
class Connection;
}

// What the last successful connection check said about this workstation; shared with the sync thread.
struct CloudIdentity
{
    qint64 point_id = 0;
    qint64 workplace_id = 0;
    qint64 account_id = 0;
    QString point_name;
    QString workplace_name;
    QString server_version;
    QString account_name;
    QString date_text;
    qint64 cash_id = 0;
    qint64 bank_id = 0;
    qint64 type_inout_id = 0;
    QString extra;
};

enum class ConnectionCheck { ok, failed, clock_fatal };

struct Credentials
{
    QString login;
    QString password;
};

namespace cloud_paths {
inline const QString inet_status = QStringLiteral("/front/php_local/inet_status.php");
inline const QString logout = QStringLiteral("/login.php?do=logout");
inline const QString login = QStringLiteral("/login_ajax.php");
inline const QString check_connection = QStringLiteral("/front/php_local/answerToCheckConnection.php");
inline const QString statistic = QStringLiteral("/front/php_local/statistic.php");
inline const QString base_changes = QStringLiteral("/front/php_local/base_changes.php");
inline const QString base_struct = QStringLiteral("/front/php_local/actualBaseStruct.php");
inline const QString need_download = QStringLiteral("/front/php_local/need_download.php");
inline const QString delete_rows = QStringLiteral("/front/php_local/delete_.php");
inline const QString get_data = QStringLiteral("/front/php_local/getDataToLocal.php");
inline const QString recieve_doc = QStringLiteral("/front/php_local/recieveDoc.php");
inline const QString remains = QStringLiteral("/front/php_local/get_remains_report_data.php");
} // namespace cloud_paths

inline constexpr int ordinary_get_timeout_ms = 1500;
inline constexpr int long_timeout_ms = 10000;
inline constexpr int probe_timeout_ms = 5000;

// The answer postQuery gives in place of a failed request, by path.
QString replacement_answer(const QString &path, const QString &error);

// The value under key of a JSON answer; otherwise the answer itself, with a hint when the host was not found.
QString response_message(const QString &answer, const QString &key);

class TDM_HTTP : public QObject
{
    Q_OBJECT
public:
    TDM_HTTP(StartValues &start, SettingsStore &settings, DiagnosticLog &log, TDM_BASE &base, SystemServices &services,
             const Clock &clock, QObject *parent = nullptr);
    ~TDM_HTTP() override;

    QString base_url() const;

    QString getQuery(const QString &path);
    // full_url, when not empty, replaces base URL + path.
    QString postQuery(const QString &path, const FormFields &params, const QString &full_url = {},
                      int time_out = long_timeout_ms);
    QString post_reverse(const QString &path, const FormFields &params);
    // A POST whose caller must tell a refusal from a request that may have reached the back office (delivery_of,
    // cloud/cash_moves.h): the transport's result as it is, logged like the others.
    HttpResult post_result(const QString &path, const FormFields &params, int time_out = long_timeout_ms);

    bool check_internet_connection();
    // A plain TCP connection to port 80 of the back-office host, else of the public probe host.
    bool checkInternetFiles();
    void logout();

    void writeCookieToFile();
    void show_cookies();
    // Loads the stored cookies into the jar as if received from the base URL; returns how many.
    int load_cookies();
    void clear_stored_cookies();

    CookieStore &cookies() { return m_cookies; }

    // The connection check. light: with stored cookies, writes only the date and the account. typed: the
    // credentials of a login in progress, saved for the offline login instead of the stored ones. It never shows
    // anything itself: the screens listen to status_changed and clock_fatal.
    ConnectionCheck checkConnection(db::Connection &connection, bool light, const Credentials *typed = nullptr);
    // Login by login and password; on failure response holds what to show (a JSON answer or a local-login text).
    bool tryLogin(db::Connection &connection, const QString &login, QString *response, bool remember,
                  const QString &password);
    bool tryLoginUseCookies(db::Connection &connection, bool light);
    // The background thread's login: stored cookies, else the stored login and password.
    bool auth(db::Connection &connection);
    void send_statistics(db::Connection &connection);

    CloudIdentity identity() const;

signals:
    // Main-screen status: the point and workplace captions, or the two warning texts when ok is false.
    void status_changed(const QString &point_text, const QString &workplace_text, bool ok);
    // The back office's clock differs and the computer's cannot be set: the program must stop (exit code 1).
    void clock_fatal(const QString &text);

public:
    // A background thread keeps one of these for the length of its run, so its requests share one network manager
    // of its own; without one, each request of that thread makes a manager for itself.
    class ThreadTransport
    {
    public:
        explicit ThreadTransport(TDM_HTTP &http);
        ~ThreadTransport();
        ThreadTransport(const ThreadTransport &) = delete;
        ThreadTransport &operator=(const ThreadTransport &) = delete;

    private:
        std::unique_ptr<HttpTransport> m_transport;
        HttpTransport *m_previous = nullptr;
    };

private:
    QUrl url_for(const QString &path) const;
    void log_answer(const QUrl &url, const QString &answer);
    // The request on the calling thread's transport: the owner's, the thread's scope, or one made for it.
    HttpResult send(const std::function<HttpResult(HttpTransport &)> &request);
    HttpResult send_get(const QUrl &url, int timeout_ms);
    HttpResult send_post(const QUrl &url, const FormFields &fields, int timeout_ms);
    std::unique_ptr<HttpTransport> make_transport();
    void set_clock_from(const QDateTime &back_office_time);
    void write_server_version();
    void remember_login(const QString &login, const QString &password, bool remember);
    // The login on the stored credentials, read on the calling thread's connection.
    bool local_login(db::Connection &connection, const QString &login, const QString &password, QString *response,
                     bool remember, bool remember_on_success);

    StartValues &m_start;
    SettingsStore &m_settings;
    DiagnosticLog &m_log;
    TDM_BASE &m_base;
    SystemServices &m_services;
    const Clock &m_clock;
    mutable QMutex m_identity_mutex;
    CloudIdentity m_identity;
    CookieStore m_cookies;
    std::unique_ptr<HttpTransport> m_own; // the owner (user-interface) thread's; declared after the cookies it uses
};

} // namespace velmora
