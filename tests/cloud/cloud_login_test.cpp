// The account login against a scripted back office on loopback, on both database kinds.

#include "base/start_values.h"
#include "cloud/tdm_http.h"
#include "db/base_fixture.h"
#include "fakes/fake_services.h"
#include "support/test_http_server.h"

#include <QSignalSpy>
#include <atomic>
#include <mutex>

using namespace velmora;
using velmora::testing::FakeServices;
using velmora::testing::TestHttpServer;

namespace {

// The field order follows the connection answer's: point id 7, workplace 21, the back office's
// date, the point name that the status line shows, the workplace name, cash id 5, a bank id that
// is not a number, then account 99, server version "1,94" and account name "demo", which the tests
// below read back from options and settings.
const char *const good_answer =
    "ConnectionSuccessfull;7;21;14.03.2026 09:26:53;Кафе Велмора;Касса 1;5;abc;9;x;99;1,94;demo;";

} // namespace

// Each test gets a loopback HTTP server that plays the back office on three routes and a TDM_HTTP
// pointed at it; the routes read fields the test body changes, so those fields sit behind the
// mutex or are atomic.
class CloudLogin : public velmora::test::BaseTest
{
protected:
    void SetUp() override
    {
        BaseTest::SetUp();
        // When the base fixture skipped the test or failed fatally, no database is connected and
        // no server is started.
        if (IsSkipped() || HasFatalFailure())
            return;
        connect_base();
        auto &s = m_server.server();
        // m_reachable is atomic because this handler reads it on the server's side while test
        // bodies flip it to play an offline start.
        s.Get("/front/php_local/inet_status.php", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content(m_reachable ? "ok" : "down", "text/plain");
        });
        // The login and chk fields are recorded for the test to compare; only the password
        // "secret" earns a session cookie and a "login" answer, and any other password gets the
        // error JSON whose message the refused-login test expects.
        s.Post("/login_ajax.php", [this](const httplib::Request &req, httplib::Response &res) {
            std::lock_guard lock(m_mutex);
            m_login_fields = QString::fromStdString(req.get_param_value("login") + "|" + req.get_param_value("chk"));
            if (req.get_param_value("password") == "secret") {
                res.set_header("Set-Cookie", "PHPSESSID=s1; path=/");
                res.set_content(R"({"type":"login","message":"ok"})", "application/json");
            } else {
                res.set_content(R"({"type":"error","message":"Неверный логин или пароль"})", "application/json");
            }
        });
        // The answer is read under the mutex so answer_check_with can swap it between requests.
        s.Post("/front/php_local/answerToCheckConnection.php",
               [this](const httplib::Request &, httplib::Response &res) {
                   std::lock_guard lock(m_mutex);
                   res.set_content(m_check_answer, "text/plain; charset=utf-8");
               });
        m_server.start();
        m_start.base_url_prefix = QStringLiteral("http://127.0.0.1:");
        m_start.base_url_suffix = QString::number(m_server.port());
        m_http = std::make_unique<TDM_HTTP>(m_start, *m_settings, m_log, *m_base, m_services, m_clock);
    }
    void TearDown() override
    {
        // The client goes first, then the server, then the database.
        m_http.reset();
        m_server.stop();
        BaseTest::TearDown();
    }
    void answer_check_with(const std::string &answer)
    {
        std::lock_guard lock(m_mutex);
        m_check_answer = answer;
    }
    QString option(const char *key) { return m_base->get_option(QString::fromUtf8(key), QStringLiteral("<none>")); }

    TestHttpServer m_server;
    std::mutex m_mutex;
    std::string m_check_answer = good_answer;
    QString m_login_fields;
    std::atomic<bool> m_reachable{true};
    StartValues m_start;
    FakeServices m_services;
    std::unique_ptr<TDM_HTTP> m_http;
};

TEST_P(CloudLogin, PasswordLoginSavesIdentityCredentialsAndCookies)
{
    QSignalSpy status(m_http.get(), &TDM_HTTP::status_changed);
    // Seeded with text so the empty check below proves a successful login clears the response.
    QString response = QStringLiteral("stale");
    ASSERT_TRUE(m_http->tryLogin(*m_base->dbConnect(), QStringLiteral("kassa1.demo"), &response, true,
                                 QStringLiteral("secret")))
        << response.toStdString();
    EXPECT_TRUE(response.isEmpty());
    EXPECT_EQ(m_login_fields, QStringLiteral("kassa1.demo|1"));

    EXPECT_EQ(option("idap"), QStringLiteral("7"));
    EXPECT_EQ(option("account_id"), QStringLiteral("99"));
    EXPECT_EQ(option("program_date"), QStringLiteral("14.03.2026 09:26:53"));
    EXPECT_EQ(m_base->wpid(), 21);
    EXPECT_EQ(m_settings->get_setting(QStringLiteral("workplace")), QStringLiteral("21"));
    EXPECT_EQ(m_settings->get_setting(QStringLiteral("saveLogin")), QStringLiteral("1"));
    EXPECT_EQ(m_settings->get_setting(QStringLiteral("login")), QStringLiteral("kassa1.demo"));
    EXPECT_EQ(m_settings->get_setting(QStringLiteral("server_version")), QStringLiteral("1,94"));
    EXPECT_EQ(m_settings->get_setting(QStringLiteral("cookie_count")), QStringLiteral("1"));
    // The bank id field is "abc" in the answer and reads as 0.
    EXPECT_EQ(m_http->identity().bank_id, 0); // "abc"
    EXPECT_EQ(m_http->identity().cash_id, 5);
    ASSERT_EQ(status.size(), 1);
    EXPECT_EQ(status.at(0).at(0).toString(), QStringLiteral("Кафе Велмора\r\n"));

    // the offline login now works with the same credentials, and only with them
    m_reachable = false;
    QString offline;
    EXPECT_TRUE(m_http->tryLogin(*m_base->dbConnect(), QStringLiteral("kassa1.demo"), &offline, true,
                                 QStringLiteral("secret")));
    EXPECT_FALSE(
        m_http->tryLogin(*m_base->dbConnect(), QStringLiteral("kassa1.demo"), &offline, true, QStringLiteral("wrong")));
    // the password itself is never stored in clear
    const db::Result stored = conn().query(QStringLiteral("SELECT password FROM t_workplace WHERE workplaceid=21"));
    ASSERT_TRUE(stored.ok && !stored.empty());
    EXPECT_NE(stored.first_text(), QStringLiteral("secret"));
}

TEST_P(CloudLogin, RefusedLoginKeepsTheBackOfficesAnswer)
{
    QString response;
    // The fourth argument is false here; the back office's JSON stays in response, and no identity
    // option is written.
    EXPECT_FALSE(
        m_http->tryLogin(*m_base->dbConnect(), QStringLiteral("kassa1.demo"), &response, false, QStringLiteral("bad")));
    EXPECT_EQ(response_message(response, QStringLiteral("message")), QStringLiteral("Неверный логин или пароль"));
    EXPECT_EQ(option("idap"), QStringLiteral("<none>"));
}

TEST_P(CloudLogin, FirstStartWithoutInternetNeedsIt)
{
    // No login has happened yet, so with the probe down there are no stored credentials to fall
    // back on.
    m_reachable = false;
    QString response;
    EXPECT_FALSE(m_http->tryLogin(*m_base->dbConnect(), QStringLiteral("kassa1.demo"), &response, true,
                                  QStringLiteral("secret")));
    EXPECT_EQ(response, QStringLiteral("Для первого запуска программы необходимо подключение к интернету!"));
}

TEST_P(CloudLogin, AnswersThatCannotNameTheWorkstationChangeNothing)
{
    QString response;
    ASSERT_TRUE(m_http->tryLogin(*m_base->dbConnect(), QStringLiteral("kassa1.demo"), &response, true,
                                 QStringLiteral("secret")));
    // The answers are, in turn, an error word, an empty body, workplace 0 and a point id that is
    // not a number; each must leave the identity from the first login untouched and emit one
    // status with two error lines.
    for (const char *answer : {"error", "", "ConnectionSuccessfull;8;0;14.03.2026 10:00:00;X;Y;1;1;1;x;99;2;d;",
                               "ConnectionSuccessfull;abc;22;14.03.2026 10:00:00;X;Y;1;1;1;x;99;2;d;"}) {
        answer_check_with(answer);
        QSignalSpy status(m_http.get(), &TDM_HTTP::status_changed);
        EXPECT_EQ(m_http->checkConnection(*m_base->dbConnect(), false), ConnectionCheck::failed) << answer;
        EXPECT_EQ(option("idap"), QStringLiteral("7")) << answer;
        EXPECT_EQ(m_base->wpid(), 21) << answer;
        EXPECT_EQ(option("program_date"), QStringLiteral("14.03.2026 09:26:53")) << answer;
        ASSERT_EQ(status.size(), 1);
        EXPECT_EQ(status.at(0).at(0).toString(), QStringLiteral("ОШИБКА АВТОРИЗАЦИИ!"));
        EXPECT_EQ(status.at(0).at(1).toString(), QStringLiteral("ПРОВЕРЬТЕ ИНТЕРНЕТ!"));
    }
}

TEST_P(CloudLogin, LightCheckWritesOnlyTheDateAndAccount)
{
    // A saved cookie stands in for an earlier login, so tryLoginUseCookies can check without a
    // password.
    m_settings->set_setting(QStringLiteral("cookie_0"), QStringLiteral("PHPSESSID=s1; path=/"));
    m_settings->set_setting(QStringLiteral("cookie_count"), QStringLiteral("1"));
    ASSERT_TRUE(m_http->tryLoginUseCookies(*m_base->dbConnect(), true));
    EXPECT_EQ(option("account_id"), QStringLiteral("99"));
    EXPECT_EQ(option("program_date"), QStringLiteral("14.03.2026 09:26:53"));
    // Unlike the password login, this check leaves the server version, the login and the workplace
    // table empty.
    EXPECT_EQ(m_settings->get_setting(QStringLiteral("server_version")), QString());
    EXPECT_EQ(m_settings->get_setting(QStringLiteral("login")), QString());
    const db::Result saved = conn().query(QStringLiteral("SELECT count(*) FROM t_workplace"));
    EXPECT_EQ(saved.first_text(), QStringLiteral("0"));
}

TEST_P(CloudLogin, BackOfficeClockIsAppliedWhenItDiffers)
{
    // The local clock reads 08:00 while the answer says 09:26:53, so the client asks the services
    // to set the clock to the answer's date.
    m_clock.set(QDateTime(QDate(2026, 3, 14), QTime(8, 0)));
    QString response;
    ASSERT_TRUE(m_http->tryLogin(*m_base->dbConnect(), QStringLiteral("kassa1.demo"), &response, true,
                                 QStringLiteral("secret")));
    ASSERT_FALSE(m_services.clock_set_to.isEmpty());
    EXPECT_EQ(m_services.clock_set_to.constLast(), QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53)));

    // an account the technician asked to hold to the back office's clock stops the start when it cannot be set
    m_settings->set_setting(QStringLiteral("strict_clock_account"), QStringLiteral("demo"));
    QSignalSpy fatal(m_http.get(), &TDM_HTTP::clock_fatal);
    EXPECT_EQ(m_http->checkConnection(*m_base->dbConnect(), false), ConnectionCheck::clock_fatal);
    ASSERT_EQ(fatal.size(), 1);
    EXPECT_TRUE(fatal.at(0).at(0).toString().startsWith(
        QStringLiteral("Установить правильную системную дату и время не удалось!")));
}

// Each test above runs once per database kind.
VELMORA_ON_BOTH_KINDS(CloudLogin);
