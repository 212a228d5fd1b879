/*
 * Carries every request to the back office as text in and text out. getQuery, postQuery,
 * post_reverse and post_result build a URL from the start values' base URL and a path. Each hands
 * the request to send, which picks the calling thread's transport, and logs the start of the
 * answer. They differ only in what they return when the transport fails: an empty string on a
 * redirect, a replacement answer chosen by path, the error text, or the raw result. Every
 * transport is made with the same cookie store, which the cookie helpers move to and from the
 * settings store.
 */
#include "cloud/tdm_http.h"

#include "base/diagnostic_log.h"
#include "base/start_values.h"
#include "platform/settings_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QThread>

namespace velmora {

namespace {

constexpr int logged_answer_chars = 300; // a table download can be megabytes; the memo needs the start only

// Succeeds only if the TCP handshake completes within probe_timeout_ms (5000 ms). Nothing is sent,
// and the socket is aborted either way, so no connection stays open after the probe.
bool probe_tcp(const QString &host, quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(host, port);
    const bool connected = socket.waitForConnected(probe_timeout_ms);
    socket.abort();
    return connected;
}

} // namespace

// The checks run in order, and the path wins over the error. A failed structure, changes or data
// download reads as "empty", need_download as an empty string, and delete_rows as "error",
// whatever the cause. Only for other paths is the error mapped: a connect timeout becomes
// "timeout" and a text containing 11001 becomes "no_internet". Anything else, including a 302, is
// returned unchanged.
QString replacement_answer(const QString &path, const QString &error)
{
    if (path == cloud_paths::base_changes || path == cloud_paths::base_struct || path == cloud_paths::get_data)
        return QStringLiteral("empty");
    if (path == cloud_paths::need_download)
        return QString();
    if (path == cloud_paths::delete_rows)
        return QStringLiteral("error");
    if (error.contains(QStringLiteral("Connect timed out")))
        return QStringLiteral("timeout");
    if (error.contains(QStringLiteral("302")))
        return error;
    if (error.contains(QStringLiteral("11001")))
        return QStringLiteral("no_internet");
    return error;
}

// A JSON object answer yields the key's value. A non-string value is converted through QVariant,
// so a number becomes its digits and a missing key becomes an empty string. Any answer that is not
// a JSON object passes through unchanged, prefixed with a hint when it mentions Host not found.
QString response_message(const QString &answer, const QString &key)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(answer.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        const QJsonValue value = document.object().value(key);
        return value.isString() ? value.toString() : value.toVariant().toString();
    }
    if (answer.contains(QStringLiteral("Host not found")))
        return QStringLiteral("Проверьте подключение к интернету. ") + answer;
    return answer;
}

TDM_HTTP::TDM_HTTP(StartValues &start, SettingsStore &settings, DiagnosticLog &log, TDM_BASE &base,
                   SystemServices &services, const Clock &clock, QObject *parent)
    : QObject(parent), m_start(start), m_settings(settings), m_log(log), m_base(base), m_services(services),
      m_clock(clock)
{
    setObjectName(QStringLiteral("TDM_HTTP"));
}

TDM_HTTP::~TDM_HTTP() = default;

QString TDM_HTTP::base_url() const
{
    return m_start.base_url();
}

QUrl TDM_HTTP::url_for(const QString &path) const
{
    return QUrl(base_url() + path);
}

namespace {
// The transport that an open ThreadTransport scope installed on this thread. It is null when no
// scope is open, and each thread sees only its own.
thread_local HttpTransport *t_thread_transport = nullptr;
}

std::unique_ptr<HttpTransport> TDM_HTTP::make_transport()
{
    return std::make_unique<HttpTransport>(m_cookies, m_settings.get_setting(QStringLiteral("ca_file")));
}

// Scopes nest: the thread's previous transport is saved here and restored by the destructor, so
// closing an inner scope puts the outer one back in place.
TDM_HTTP::ThreadTransport::ThreadTransport(TDM_HTTP &http)
    : m_transport(http.make_transport()), m_previous(t_thread_transport)
{
    t_thread_transport = m_transport.get();
}

TDM_HTTP::ThreadTransport::~ThreadTransport()
{
    t_thread_transport = m_previous;
}

// There are three cases, by thread. The owner thread reuses one transport made on first use.
// Another thread uses its open ThreadTransport scope. Otherwise a transport is made for this one
// request and destroyed when the request returns.
HttpResult TDM_HTTP::send(const std::function<HttpResult(HttpTransport &)> &request)
{
    if (QThread::currentThread() == thread()) {
        if (!m_own)
            m_own = make_transport();
        return request(*m_own);
    }
    if (t_thread_transport)
        return request(*t_thread_transport);
    return request(*make_transport());
}

HttpResult TDM_HTTP::send_get(const QUrl &url, int timeout_ms)
{
    // timeout_ms is passed for both of the transport's timeout arguments; send_post does the same.
    return send([&](HttpTransport &t) { return t.get(url, timeout_ms, timeout_ms); });
}

HttpResult TDM_HTTP::send_post(const QUrl &url, const FormFields &fields, int timeout_ms)
{
    return send([&](HttpTransport &t) { return t.post(url, fields, timeout_ms, timeout_ms); });
}

void TDM_HTTP::log_answer(const QUrl &url, const QString &answer)
{
    // One memo line an answer: its line breaks are shown, not followed.
    QString shown = answer.left(logged_answer_chars);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral(" | "));
    shown.replace(u'\n', QStringLiteral(" | "));
    // A shortened answer ends with its full length in characters, so the log shows how much was
    // left out.
    if (answer.size() > logged_answer_chars)
        shown += QStringLiteral("... (") + QString::number(answer.size()) + QStringLiteral(" символов)");
    m_log.log_line(QStringLiteral("Ответ... ") + url.toString(QUrl::RemoveUserInfo) + u' ' + shown);
}

// Status and logout requests wait up to long_timeout_ms (10000 ms); every other GET waits 1500 ms.
// A redirect is logged and returned as an empty string. Any other failure returns its error text
// as if it were the answer, so callers must compare the text itself, as check_internet_connection
// does with ok.
QString TDM_HTTP::getQuery(const QString &path)
{
    const bool long_wait =
        path.contains(QStringLiteral("inet_status.php")) || path.contains(QStringLiteral("do=logout"));
    const int timeout = long_wait ? long_timeout_ms : ordinary_get_timeout_ms;
    const QUrl url = url_for(path);
    const HttpResult result = send_get(url, timeout);
    if (result.ok) {
        log_answer(url, result.body);
        return result.body;
    }
    if (result.error.contains(QStringLiteral("302 Found"))) {
        m_log.log_line(QStringLiteral("РЕДИРЕКТ! При GET запросе=") + url.toString(QUrl::RemoveUserInfo) + u' ' +
                       result.error);
        return QString();
    }
    log_answer(url, result.error);
    return result.error;
}

// The caller receives the replacement answer, not the error. For the five paths that have a fixed
// replacement, the log line also carries the start of the failed body and the replacement, joined
// by CRLF.
QString TDM_HTTP::postQuery(const QString &path, const FormFields &params, const QString &full_url, int time_out)
{
    const QUrl url = full_url.isEmpty() ? url_for(path) : QUrl(full_url);
    const HttpResult result = send_post(url, params, time_out);
    if (result.ok) {
        log_answer(url, result.body);
        return result.body;
    }
    const QString replacement = replacement_answer(path, result.error);
    const bool listed = path == cloud_paths::base_changes || path == cloud_paths::base_struct ||
                        path == cloud_paths::need_download || path == cloud_paths::delete_rows ||
                        path == cloud_paths::get_data;
    QString line =
        QStringLiteral("ERROR! Ошибка! При POST запросе=") + url.toString(QUrl::RemoveUserInfo) + u' ' + result.error;
    if (listed)
        line += QStringLiteral("\r\n") + result.body.left(logged_answer_chars) +
                QStringLiteral("\r\n Искуственный ответ: ") + replacement;
    m_log.log_line(line);
    return replacement;
}

// Works like postQuery with the long timeout, except that a failure returns the error text itself
// instead of a replacement.
QString TDM_HTTP::post_reverse(const QString &path, const FormFields &params)
{
    const QUrl url = url_for(path);
    const HttpResult result = send_post(url, params, long_timeout_ms);
    if (result.ok) {
        log_answer(url, result.body);
        return result.body;
    }
    m_log.log_line(QStringLiteral("Ошибка! При POST запросе=") + url.toString(QUrl::RemoveUserInfo) + u' ' +
                   result.error);
    return result.error;
}

HttpResult TDM_HTTP::post_result(const QString &path, const FormFields &params, int time_out)
{
    const QUrl url = url_for(path);
    const HttpResult result = send_post(url, params, time_out);
    if (result.ok)
        log_answer(url, result.body);
    else
        m_log.log_line(QStringLiteral("Ошибка! При POST запросе=") + url.toString(QUrl::RemoveUserInfo) + u' ' +
                       result.error);
    return result;
}

bool TDM_HTTP::check_internet_connection()
{
    // Only the exact answer ok counts. An error text, an empty redirect answer or any other body
    // is logged and reads as offline.
    const QString answer = getQuery(cloud_paths::inet_status);
    if (answer == u"ok")
        return true;
    m_log.log_line(QStringLiteral("Проверка интернета...") + answer);
    return false;
}

bool TDM_HTTP::checkInternetFiles()
{
    const QUrl base(base_url());
    if (!base.host().isEmpty() && probe_tcp(base.host(), 80))
        return true;
    const QString public_host = m_settings.get_setting(QStringLiteral("probe_host"), QStringLiteral("www.google.com"));
    return probe_tcp(public_host, 80);
}

void TDM_HTTP::logout()
{
    getQuery(cloud_paths::logout);
}

void TDM_HTTP::writeCookieToFile()
{
    m_cookies.write_to_settings(m_settings);
}

void TDM_HTTP::show_cookies()
{
    // Only the names: a session cookie in the log would let anyone who reads it act as this workplace.
    m_log.log_line(QStringLiteral("---") + m_cookies.names_text());
}

int TDM_HTTP::load_cookies()
{
    return m_cookies.load_from_settings(m_settings, QUrl(base_url()));
}

// Blanks each stored cookie_N up to the stored count, and skips that step when the count is not a
// number. It then writes a count of 0 and empties the cookie store in memory.
void TDM_HTTP::clear_stored_cookies()
{
    bool ok = false;
    const int count = m_settings.get_setting(QStringLiteral("cookie_count")).toInt(&ok);
    for (int i = 0; ok && i < count; ++i)
        m_settings.set_setting(QStringLiteral("cookie_") + QString::number(i), QString());
    m_settings.set_setting(QStringLiteral("cookie_count"), QStringLiteral("0"));
    m_cookies.clear();
}

} // namespace velmora
