#include "cloud/cookie_store.h"
#include "cloud/http_transport.h"
#include "platform/settings_store.h"
#include "support/test_http_server.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>

using namespace velmora;
using velmora::testing::TestHttpServer;

class HttpTransportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto &s = m_http.server();
        s.Get("/front/php_local/inet_status.php",
              [](const httplib::Request &, httplib::Response &res) { res.set_content("ok", "text/plain"); });
        s.Post("/echo", [](const httplib::Request &req, httplib::Response &res) {
            std::string out;
            for (const auto &[name, value] : req.params)
                out += name + "=" + value + "\n";
            res.set_content(out, "text/plain; charset=utf-8");
        });
        s.Post("/login_ajax.php", [](const httplib::Request &, httplib::Response &res) {
            res.set_header("Set-Cookie", "PHPSESSID=abc123; path=/");
            res.set_content(R"({"type":"login"})", "application/json");
        });
        s.Get("/whoami", [](const httplib::Request &req, httplib::Response &res) {
            res.set_content(req.get_header_value("Cookie"), "text/plain");
        });
        s.Get("/moved", [](const httplib::Request &, httplib::Response &res) {
            res.status = 302;
            res.set_header("Location", "/front/php_local/inet_status.php");
        });
        s.Get("/broken", [](const httplib::Request &, httplib::Response &res) {
            res.status = 500;
            res.set_content("<html>fatal</html>", "text/html");
        });
        s.Get("/stall", [](const httplib::Request &, httplib::Response &res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1200));
            res.set_content("late", "text/plain");
        });
        // One byte every 50 ms, 200 in all: each piece comes well within the read time-out, the whole takes 10 s.
        const auto trickle = [this](const httplib::Request &, httplib::Response &res) {
            res.set_content_provider(200, "text/plain", [this](size_t, size_t, httplib::DataSink &sink) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                ++m_trickled;
                return sink.write("x", 1);
            });
        };
        s.Get("/trickle", trickle);
        s.Post("/trickle", trickle);
        // An answer without a length that goes on past the cap, 1 MiB at a time. Sent as it is: a compressed run of
        // one letter would be stopped by Qt itself as an archive bomb before our cap is reached.
        s.Get("/endless", [this](const httplib::Request &, httplib::Response &res) {
            res.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink &sink) {
                const std::string piece(1 << 20, 'x');
                m_sent_bytes += qint64(piece.size());
                return m_sent_bytes <= 4 * max_answer_bytes && sink.write(piece.data(), piece.size());
            });
        });
        // A length above the cap announced, a few bytes sent, then nothing more.
        s.Get("/announced", [](const httplib::Request &, httplib::Response &res) {
            res.set_content_provider(size_t(max_answer_bytes) + 1, "text/plain",
                                     [](size_t offset, size_t, httplib::DataSink &sink) {
                                         if (offset > 0) {
                                             std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                             return false;
                                         }
                                         return sink.write("abc", 3);
                                     });
        });
        m_http.start();
    }

    TestHttpServer m_http;
    CookieStore m_cookies;
    std::atomic<int> m_trickled{0};
    std::atomic<qint64> m_sent_bytes{0};
};

TEST_F(HttpTransportTest, GetAndPostCarryTextAndFieldsExactly)
{
    HttpTransport transport(m_cookies);
    const HttpResult probe = transport.get(m_http.url(QStringLiteral("/front/php_local/inet_status.php")), 1500, 1500);
    EXPECT_TRUE(probe.ok);
    EXPECT_EQ(probe.body, QStringLiteral("ok"));

    // Values that would break a hand-built body: separators, plus, quotes, Cyrillic, a line break.
    const FormFields fields = {{QStringLiteral("login"), QStringLiteral("kassa1.demo")},
                               {QStringLiteral("note"), QStringLiteral("a&b=c+d \"кафе\" 'x'\nвторая")}};
    const HttpResult echo = transport.post(m_http.url(QStringLiteral("/echo")), fields, 1500, 1500);
    ASSERT_TRUE(echo.ok) << echo.error.toStdString();
    EXPECT_EQ(echo.body, QStringLiteral("login=kassa1.demo\nnote=a&b=c+d \"кафе\" 'x'\nвторая\n"));
}

TEST_F(HttpTransportTest, SessionCookieIsSharedKeptAndRestored)
{
    {
        HttpTransport transport(m_cookies);
        ASSERT_TRUE(transport.post(m_http.url(QStringLiteral("/login_ajax.php")), {}, 1500, 1500).ok);
    }
    // another thread's transport sends the same cookie
    HttpTransport other(m_cookies);
    EXPECT_EQ(other.get(m_http.url(QStringLiteral("/whoami")), 1500, 1500).body, QStringLiteral("PHPSESSID=abc123"));
    EXPECT_EQ(m_cookies.names_text(), QStringLiteral("PHPSESSID"));

    // kept in the settings store and read back into an empty store
    QTemporaryDir dir;
    SettingsStore settings(dir.path());
    m_cookies.write_to_settings(settings);
    EXPECT_EQ(settings.get_setting(QStringLiteral("cookie_count")), QStringLiteral("1"));
    EXPECT_TRUE(settings.get_setting(QStringLiteral("cookie_0")).startsWith(QStringLiteral("PHPSESSID=abc123")));
    CookieStore restored;
    EXPECT_EQ(restored.load_from_settings(settings, m_http.url(QStringLiteral("/"))), 1);
    HttpTransport third(restored);
    EXPECT_EQ(third.get(m_http.url(QStringLiteral("/whoami")), 1500, 1500).body, QStringLiteral("PHPSESSID=abc123"));
}

TEST_F(HttpTransportTest, FailuresBecomeTheTextsCallersTestFor)
{
    HttpTransport transport(m_cookies);

    const HttpResult moved = transport.get(m_http.url(QStringLiteral("/moved")), 1500, 1500);
    EXPECT_FALSE(moved.ok);
    EXPECT_EQ(moved.status, 302);
    EXPECT_EQ(moved.error, QStringLiteral("HTTP/1.1 302 Found")); // not followed

    const HttpResult broken = transport.get(m_http.url(QStringLiteral("/broken")), 1500, 1500);
    EXPECT_EQ(broken.error, QStringLiteral("HTTP/1.1 500 Internal Server Error"));
    EXPECT_EQ(broken.body, QStringLiteral("<html>fatal</html>"));

    const HttpResult stalled = transport.get(m_http.url(QStringLiteral("/stall")), 1500, 200);
    EXPECT_FALSE(stalled.ok);
    EXPECT_EQ(stalled.error, http_errors::read_timed_out);

    // a port nobody listens on
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closed_port = probe.serverPort();
    probe.close();
    const HttpResult refused =
        transport.get(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(closed_port)), 1500, 1500);
    EXPECT_EQ(refused.error, http_errors::connection_refused);
}

TEST_F(HttpTransportTest, ATrickledAnswerEndsAtTheRequestsDeadline)
{
    // The read time-out alone would wait for all 200 bytes; the deadline (connect + twice the read time-out) ends
    // the request long before.
    EXPECT_EQ(request_deadline_ms(10000, 10000), 30000) << "a \"10 s\" request ends within 30 s";
    HttpTransport transport(m_cookies);
    for (const bool post : {false, true}) {
        SCOPED_TRACE(post ? "POST" : "GET");
        const QUrl url = m_http.url(QStringLiteral("/trickle"));
        const HttpResult r = post ? transport.post(url, {{QStringLiteral("a"), QStringLiteral("1")}}, 400, 400)
                                  : transport.get(url, 400, 400);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, http_errors::read_timed_out);
        EXPECT_LT(m_trickled.load(), 200);
    }
}

TEST_F(HttpTransportTest, AnAnswerAboveTheCapIsRefused)
{
    HttpTransport transport(m_cookies);
    // Sent without a length: read up to the cap, then the request is dropped.
    const HttpResult endless = transport.get(m_http.url(QStringLiteral("/endless")), 5000, 5000);
    EXPECT_FALSE(endless.ok);
    EXPECT_EQ(endless.error, http_errors::response_too_large);
    EXPECT_TRUE(endless.body.isEmpty());
    EXPECT_LT(m_sent_bytes.load(), 4 * max_answer_bytes) << "the client stopped reading";

    // Announced above the cap: refused at the header, without waiting for the body.
    const HttpResult announced = transport.get(m_http.url(QStringLiteral("/announced")), 5000, 5000);
    EXPECT_FALSE(announced.ok);
    EXPECT_EQ(announced.error, http_errors::response_too_large);

    // The transport still serves the next request.
    EXPECT_TRUE(transport.get(m_http.url(QStringLiteral("/front/php_local/inet_status.php")), 1500, 1500).ok);
}

TEST(HttpTransportPost, AFormIsSentOnceWhenTheConnectionDropsBeforeTheAnswer)
{
    velmora::testing::ClosingHttpServer server;
    CookieStore cookies;
    HttpTransport transport(cookies);
    const FormFields fields = {{QStringLiteral("type"), QStringLiteral("d_order")},
                               {QStringLiteral("data"), QStringLiteral("{\"id\":\"501\"}")}};
    // Twice on one transport: the first on a fresh connection, the next one after it.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        const HttpResult r =
            transport.post(server.url(QStringLiteral("/front/php_local/recieveDoc.php")), fields, 2000, 2000);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, http_errors::connection_closed);
        EXPECT_EQ(server.requests(), attempt) << "one request per attempt, none sent again";
    }
    EXPECT_NE(server.last_request().find("type=d_order&data=%7B%22id%22%3A%22501%22%7D"), std::string::npos)
        << server.last_request();
}

TEST(HttpForm, EncodesEveryNameAndValue)
{
    EXPECT_EQ(
        encode_form({{QStringLiteral("a b"), QStringLiteral("x&y=z")}, {QStringLiteral("п"), QStringLiteral("+")}}),
        QByteArray("a%20b=x%26y%3Dz&%D0%BF=%2B"));
    EXPECT_EQ(encode_form({}), QByteArray());
}
