#include "base/clock.h"
#include "base/diagnostic_log.h"
#include "base/start_values.h"
#include "cloud/tdm_http.h"
#include "db/tdm_base.h"
#include "fakes/fake_services.h"
#include "fakes/scripted_prompts.h"
#include "platform/settings_store.h"
#include "support/test_http_server.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>

using namespace velmora;
using velmora::testing::TestHttpServer;

TEST(ReplacementAnswer, ByPathThenByErrorText)
{
    struct Case
    {
        QString path;
        QString error;
        QString expected;
    };
    const QString other = QStringLiteral("/front/php_local/work_with_cash.php");
    const Case cases[] = {
        {cloud_paths::base_changes, http_errors::read_timed_out, QStringLiteral("empty")},
        {cloud_paths::base_struct, http_errors::connect_timed_out, QStringLiteral("empty")},
        {cloud_paths::need_download, http_errors::read_timed_out, QString()},
        {cloud_paths::delete_rows, http_errors::read_timed_out, QStringLiteral("error")},
        {cloud_paths::get_data, http_errors::host_not_found, QStringLiteral("empty")},
        {other, http_errors::connect_timed_out, QStringLiteral("timeout")},
        {other, QStringLiteral("HTTP/1.1 302 Found"), QStringLiteral("HTTP/1.1 302 Found")},
        {other, http_errors::host_not_found, QStringLiteral("no_internet")},
        {other, http_errors::read_timed_out, http_errors::read_timed_out},
    };
    for (const Case &c : cases)
        EXPECT_EQ(replacement_answer(c.path, c.error), c.expected)
            << c.path.toStdString() << " / " << c.error.toStdString();
}

TEST(ResponseMessage, JsonValueOrTheAnswerItself)
{
    EXPECT_EQ(
        response_message(QStringLiteral(R"({"type":"error","message":"Неверный пароль"})"), QStringLiteral("message")),
        QStringLiteral("Неверный пароль"));
    EXPECT_EQ(response_message(QStringLiteral(R"({"id":15})"), QStringLiteral("id")), QStringLiteral("15"));
    EXPECT_EQ(response_message(QStringLiteral("<html>502</html>"), QStringLiteral("message")),
              QStringLiteral("<html>502</html>"));
    EXPECT_EQ(response_message(http_errors::host_not_found, QStringLiteral("message")),
              QStringLiteral("Проверьте подключение к интернету. ") + http_errors::host_not_found);
}

class TdmHttpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto &s = m_http.server();
        s.Get("/front/php_local/inet_status.php", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content(m_online ? "ok" : "maintenance", "text/plain");
        });
        s.Post("/front/php_local/need_download.php", [](const httplib::Request &, httplib::Response &res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            res.set_content("s_items;*", "text/plain");
        });
        s.Post("/front/php_local/delete_.php", [](const httplib::Request &, httplib::Response &res) {
            res.status = 500;
            res.set_content("partial", "text/plain");
        });
        s.Get("/login.php", [this](const httplib::Request &req, httplib::Response &res) {
            m_logged_out = req.get_param_value("do") == "logout";
            res.status = 302;
            res.set_header("Location", "/index.php");
        });
        m_http.start();
        m_start.base_url_prefix = QStringLiteral("http://127.0.0.1:");
        m_start.base_url_suffix = QString::number(m_http.port());
    }

    QString last_log() const { return m_log.lines().isEmpty() ? QString() : m_log.lines().constLast(); }

    TestHttpServer m_http;
    std::atomic<bool> m_online{true};
    std::atomic<bool> m_logged_out{false};
    QTemporaryDir m_dir;
    SettingsStore m_settings{m_dir.path()};
    DiagnosticLog m_log;
    StartValues m_start;
    velmora::testing::ScriptedPrompts m_prompts;
    velmora::testing::FakeServices m_services;
    ManualClock m_clock{QDateTime(QDate(2026, 12, 14), QTime(12, 0))};
    TDM_BASE m_base{m_settings, m_log, m_prompts, m_clock};
};

TEST_F(TdmHttpTest, ProbeAnswersOnlyOnExactOk)
{
    TDM_HTTP http(m_start, m_settings, m_log, m_base, m_services, m_clock);
    EXPECT_TRUE(http.check_internet_connection());
    EXPECT_TRUE(last_log().contains(QStringLiteral("Ответ... ")));
    m_online = false;
    EXPECT_FALSE(http.check_internet_connection());
    EXPECT_EQ(last_log(), QStringLiteral("%1) Проверка интернета...maintenance").arg(m_log.lines().size() - 1));
}

TEST_F(TdmHttpTest, FailedPostsGiveTheReplacementAndLogWhy)
{
    TDM_HTTP http(m_start, m_settings, m_log, m_base, m_services, m_clock);
    EXPECT_EQ(http.postQuery(cloud_paths::need_download, {}, {}, 200), QString());
    EXPECT_TRUE(last_log().contains(QStringLiteral("ERROR! Ошибка! При POST запросе=")));
    EXPECT_TRUE(last_log().contains(QStringLiteral("Read timed out.")));
    EXPECT_TRUE(last_log().endsWith(QStringLiteral(" Искуственный ответ: ")));

    EXPECT_EQ(http.postQuery(cloud_paths::delete_rows, {{QStringLiteral("table"), QStringLiteral("s_items")}}),
              QStringLiteral("error"));
    EXPECT_TRUE(last_log().contains(QStringLiteral("partial\r\n Искуственный ответ: error")));

    EXPECT_EQ(http.post_reverse(QStringLiteral("/front/php_local/missing.php"), {}),
              QStringLiteral("HTTP/1.1 404 Not Found"));
}

TEST_F(TdmHttpTest, RedirectedGetIsEmptyAndLogged)
{
    TDM_HTTP http(m_start, m_settings, m_log, m_base, m_services, m_clock);
    http.logout();
    EXPECT_TRUE(m_logged_out);
    EXPECT_TRUE(last_log().contains(QStringLiteral("РЕДИРЕКТ! При GET запросе=")));
    EXPECT_EQ(http.getQuery(cloud_paths::logout), QString());
}

TEST_F(TdmHttpTest, UnreachableBackOfficeIsAnAnswerNotACrash)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    m_start.base_url_suffix = QString::number(probe.serverPort());
    probe.close();
    TDM_HTTP http(m_start, m_settings, m_log, m_base, m_services, m_clock);
    EXPECT_FALSE(http.check_internet_connection());
    EXPECT_EQ(http.postQuery(cloud_paths::get_data, {}), QStringLiteral("empty"));
    EXPECT_EQ(http.postQuery(QStringLiteral("/front/php_local/work_with_cash.php"), {}),
              http_errors::connection_refused);
}

TEST_F(TdmHttpTest, UrlsAreLoggedWithoutTheirUserInfo)
{
    // A back office (or its proxy) reached with a user and password in its address.
    m_start.base_url_prefix = QStringLiteral("http://kassa1:s3cr3t-pass@127.0.0.1:");
    TDM_HTTP http(m_start, m_settings, m_log, m_base, m_services, m_clock);
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString closed = QStringLiteral("http://kassa1:s3cr3t-pass@127.0.0.1:%1/x.php").arg(probe.serverPort());
    probe.close();

    const int before = int(m_log.lines().size());
    http.logout();                                                                 // a redirect
    EXPECT_EQ(http.postQuery(cloud_paths::need_download, {}, {}, 200), QString()); // a time-out
    EXPECT_EQ(http.post_reverse(QStringLiteral("/front/php_local/missing.php"), {}),
              QStringLiteral("HTTP/1.1 404 Not Found"));
    EXPECT_EQ(http.postQuery(QStringLiteral("/x.php"), {}, closed), http_errors::connection_refused);
    EXPECT_TRUE(http.check_internet_connection());
    const QStringList lines = m_log.lines().mid(before);
    ASSERT_GE(lines.size(), 5);
    for (const QString &line : lines) {
        EXPECT_FALSE(line.contains(QStringLiteral("s3cr3t"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("kassa1"))) << line.toStdString();
    }
    EXPECT_TRUE(lines.join(u'\n').contains(QStringLiteral("=http://127.0.0.1:")));
}

TEST_F(TdmHttpTest, CookiesAreLoggedByNameAndClearedFromTheStore)
{
    TDM_HTTP http(m_start, m_settings, m_log, m_base, m_services, m_clock);
    m_settings.set_setting(QStringLiteral("cookie_0"), QStringLiteral("PHPSESSID=s3cr3t-value; path=/"));
    m_settings.set_setting(QStringLiteral("cookie_count"), QStringLiteral("1"));
    EXPECT_EQ(http.load_cookies(), 1);
    http.show_cookies();
    EXPECT_TRUE(last_log().contains(QStringLiteral("PHPSESSID")));
    for (const QString &line : m_log.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("s3cr3t"))) << line.toStdString();

    http.clear_stored_cookies();
    EXPECT_EQ(m_settings.get_setting(QStringLiteral("cookie_count")), QStringLiteral("0"));
    EXPECT_EQ(m_settings.get_setting(QStringLiteral("cookie_0")), QString());
    EXPECT_EQ(http.cookies().count(), 0);
}

TEST_F(TdmHttpTest, BackgroundThreadUsesItsOwnManager)
{
    TDM_HTTP http(m_start, m_settings, m_log, m_base, m_services, m_clock);
    bool with_scope = false;
    bool without_scope = false;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        without_scope = http.check_internet_connection();
        TDM_HTTP::ThreadTransport scope(http);
        with_scope = http.check_internet_connection() && http.check_internet_connection();
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(20000));
    EXPECT_TRUE(without_scope);
    EXPECT_TRUE(with_scope);
    EXPECT_TRUE(http.check_internet_connection()); // and the owner thread still has its own
}
