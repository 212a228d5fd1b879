#pragma once

// One thread's HTTP client for the back office: a network manager of its own, real connect and read time-outs,
// an overall deadline and a size cap on every answer, redirects not followed, a form sent once per request, the
// shared cookie store, and every failure turned into the text callers test for.

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <memory>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace velmora {

class CookieStore;

using FormFields = QList<QPair<QString, QString>>;

struct HttpResult
{
    bool ok = false; // an answer with status 200 arrived in time
    int status = 0;  // HTTP status, 0 when none arrived
    QString body;    // the answer text (also on an HTTP error status)
    QString error;   // the failure text when !ok: "Connect timed out.", "Read timed out.", ...
};

// Failure texts, as the callers have always compared them.
namespace http_errors {
inline const QString connect_timed_out = QStringLiteral("Connect timed out.");
inline const QString read_timed_out = QStringLiteral("Read timed out.");
inline const QString host_not_found = QStringLiteral("Socket Error # 11001\r\nHost not found.");
inline const QString connection_refused = QStringLiteral("Socket Error # 10061\r\nConnection refused.");
inline const QString connection_closed = QStringLiteral("Connection Closed Gracefully.");
inline const QString response_too_large = QStringLiteral("Response too large.");
} // namespace http_errors

// The most an answer may hold. The largest honest answer is a reference table of getDataToLocal.php sent whole:
// the goods of a large venue (s_items of the emulator's year data, 50,000 items) come to about 6.4 MB, its 20,000
// clients to 2.5 MB; the cap leaves five times the largest and keeps a broken or hostile server from filling the
// memory.
inline constexpr qint64 max_answer_bytes = 32LL * 1024 * 1024;

// However the answer trickles in, a request ends this long after it started: its connect time-out and its read
// time-out twice over (a "10 s" request ends within 30 s, a "1.5 s" one within 4.5 s), besides the read time-out
// between two pieces of the answer.
int request_deadline_ms(int connect_timeout_ms, int read_timeout_ms);

// "HTTP/1.1 302 Found" style text for an answer that is not 200.
QString status_error_text(int status, const QString &reason);

// Fields as an application/x-www-form-urlencoded body; every name and value is percent-encoded.
QByteArray encode_form(const FormFields &fields);

class HttpTransport
{
public:
    // ca_file: an extra certificate authority for a private back office (empty: the system's authorities only).
    HttpTransport(CookieStore &cookies, QString ca_file = {});
    ~HttpTransport();
    HttpTransport(const HttpTransport &) = delete;
    HttpTransport &operator=(const HttpTransport &) = delete;

    // Blocks the calling thread (its events still run, user input excluded) until the answer, a time-out or the
    // request's deadline. A POST goes out once: when the connection drops before the answer, the request fails
    // (the network layer does not send it again by itself) and the caller decides whether to try later.
    HttpResult get(const QUrl &url, int connect_timeout_ms, int read_timeout_ms);
    HttpResult post(const QUrl &url, const FormFields &fields, int connect_timeout_ms, int read_timeout_ms);
    // A JSON text (UTF-8, "application/json; charset=utf-8"), sent once like a form.
    HttpResult post_json(const QUrl &url, const QByteArray &json, int connect_timeout_ms, int read_timeout_ms);

    // True while a request of this transport waits; timers that must not run inside one check it.
    bool busy() const { return m_busy; }

private:
    // body: the upload a POST reads from; it outlives the reply.
    HttpResult run(std::unique_ptr<QIODevice> body, QNetworkReply *reply, int connect_timeout_ms, int read_timeout_ms);
    void prepare(QNetworkRequest &request) const;
    HttpResult post_body(const QUrl &url, const QByteArray &data, const QByteArray &content_type,
                         int connect_timeout_ms, int read_timeout_ms);

    CookieStore &m_cookies;
    QString m_ca_file;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    bool m_busy = false;
};

} // namespace velmora
