#include "cloud/http_transport.h"

#include "base/url_text.h"
#include "cloud/cookie_store.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <algorithm>
#include <cstring>

namespace velmora {

namespace {

// A request body that can be read once only. The network layer sends a request again when the connection closed
// before the answer; it must rewind the body for that, and this one refuses, so the request fails instead of
// reaching the back office twice (a document twice, a deposit debited twice).
class OneShotBody final : public QIODevice
{
public:
    explicit OneShotBody(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_data.size() - m_read + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return m_read >= m_data.size() && QIODevice::atEnd(); }
    bool reset() override { return false; }
    qint64 size() const override { return m_data.size(); }

protected:
    qint64 readData(char *data, qint64 max) override
    {
        const qint64 n = std::min(max, qint64(m_data.size()) - m_read);
        std::memcpy(data, m_data.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_read = 0;
};

} // namespace

int request_deadline_ms(int connect_timeout_ms, int read_timeout_ms)
{
    return connect_timeout_ms + 2 * read_timeout_ms;
}

QString status_error_text(int status, const QString &reason)
{
    return QStringLiteral("HTTP/1.1 ") + QString::number(status) + u' ' + reason;
}

QByteArray encode_form(const FormFields &fields)
{
    QByteArray body;
    for (const auto &[name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

HttpTransport::HttpTransport(CookieStore &cookies, QString ca_file)
    : m_cookies(cookies), m_ca_file(std::move(ca_file)), m_manager(std::make_unique<QNetworkAccessManager>())
{
    m_manager->setCookieJar(new SharedCookieJar(m_cookies));
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_manager->setAutoDeleteReplies(false);
}

HttpTransport::~HttpTransport() = default;

void HttpTransport::prepare(QNetworkRequest &request) const
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(0); // our own timers tell a connect time-out from a read time-out
    if (request.url().scheme() == u"https") {
        // Certificates are verified (the default); a private back office may add its own authority.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        if (!m_ca_file.isEmpty()) {
            const auto extra = QSslCertificate::fromPath(m_ca_file);
            if (!extra.isEmpty())
                tls.addCaCertificates(extra);
        }
        request.setSslConfiguration(tls);
    }
}

HttpResult HttpTransport::get(const QUrl &url, int connect_timeout_ms, int read_timeout_ms)
{
    QNetworkRequest request(url);
    prepare(request);
    return run(nullptr, m_manager->get(request), connect_timeout_ms, read_timeout_ms);
}

HttpResult HttpTransport::post(const QUrl &url, const FormFields &fields, int connect_timeout_ms, int read_timeout_ms)
{
    return post_body(url, encode_form(fields), QByteArrayLiteral("application/x-www-form-urlencoded"),
                     connect_timeout_ms, read_timeout_ms);
}

HttpResult HttpTransport::post_json(const QUrl &url, const QByteArray &json, int connect_timeout_ms,
                                    int read_timeout_ms)
{
    return post_body(url, json, QByteArrayLiteral("application/json; charset=utf-8"), connect_timeout_ms,
                     read_timeout_ms);
}

HttpResult HttpTransport::post_body(const QUrl &url, const QByteArray &data, const QByteArray &content_type,
                                    int connect_timeout_ms, int read_timeout_ms)
{
    QNetworkRequest request(url);
    prepare(request);
    request.setHeader(QNetworkRequest::ContentTypeHeader, content_type);
    auto body = std::make_unique<OneShotBody>(data);
    // Read from the body as it goes out, not from a copy the network layer could send again.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
    QNetworkReply *reply = m_manager->post(request, body.get());
    return run(std::move(body), reply, connect_timeout_ms, read_timeout_ms);
}

HttpResult HttpTransport::run(std::unique_ptr<QIODevice> body, QNetworkReply *reply, int connect_timeout_ms,
                              int read_timeout_ms)
{
    // The reply goes before the body it reads from.
    const std::unique_ptr<QIODevice> upload = std::move(body);
    std::unique_ptr<QNetworkReply> owner(reply);
    m_busy = true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QTimer deadline;
    deadline.setSingleShot(true);
    bool connected = false;
    bool timed_out = false;
    bool too_large = false;
    const auto refuse_if_too_large = [&](qint64 size) {
        if (size <= max_answer_bytes || too_large)
            return;
        too_large = true;
        reply->abort();
        loop.quit();
    };

    // Until the request is on the wire the connect time-out runs; then every piece of the answer restarts the
    // read time-out.
    QObject::connect(reply, &QNetworkReply::requestSent, &loop, [&] {
        connected = true;
        timer.start(read_timeout_ms);
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        connected = true;
        timer.start(read_timeout_ms);
        bool known = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known)
            refuse_if_too_large(length);
    });
    // What the reply holds is counted as it arrives (after any decompression); the progress signal comes at
    // most every 100 ms and counts the bytes on the wire.
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        connected = true;
        timer.start(read_timeout_ms);
        refuse_if_too_large(reply->bytesAvailable());
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        connected = true;
        timer.start(read_timeout_ms);
        refuse_if_too_large(std::max(received, total));
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    const auto time_out = [&] {
        timed_out = true;
        reply->abort();
        loop.quit();
    };
    QObject::connect(&timer, &QTimer::timeout, &loop, time_out);
    QObject::connect(&deadline, &QTimer::timeout, &loop, time_out);
    timer.start(connect_timeout_ms);
    deadline.start(request_deadline_ms(connect_timeout_ms, read_timeout_ms));
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    m_busy = false;

    HttpResult result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (too_large) {
        result.error = http_errors::response_too_large;
        return result;
    }
    if (reply->isOpen())
        result.body = QString::fromUtf8(reply->readAll());
    if (timed_out) {
        result.error = connected ? http_errors::read_timed_out : http_errors::connect_timed_out;
        return result;
    }
    if (result.status == 200 && reply->error() == QNetworkReply::NoError) {
        result.ok = true;
        return result;
    }
    // A 200 whose answer broke off (the connection closed mid-answer) is a transport failure, told as such below.
    if (result.status != 0 && result.status != 200) {
        result.error =
            status_error_text(result.status, reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
        return result;
    }
    switch (reply->error()) {
    case QNetworkReply::HostNotFoundError:
        result.error = http_errors::host_not_found;
        break;
    case QNetworkReply::ConnectionRefusedError:
        result.error = http_errors::connection_refused;
        break;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ContentReSendError: // closed before the answer; the form is not sent again
        result.error = http_errors::connection_closed;
        break;
    case QNetworkReply::TimeoutError:
        result.error = connected ? http_errors::read_timed_out : http_errors::connect_timed_out;
        break;
    default:
        result.error = without_user_info(reply->errorString()); // Qt's text names the URL
        break;
    }
    return result;
}

} // namespace velmora
