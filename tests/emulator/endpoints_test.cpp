// The back office's endpoints over real loopback HTTP: answers field by field, the login and cookie flow, the
// record of requests.

#include "backoffice/demo_venue.h"
#include "emulator/emulator_fixture.h"
#include "support/qstring_print.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace velmora::testing;

namespace {

const std::string check_path = "/front/php_local/answerToCheckConnection.php";

// The internet check is the only endpoint here that the test calls with no login before it, and it
// still expects 200 and "ok".
TEST(BackOfficeEndpoints, InternetStatusAnswersOkWithoutSession)
{
    EmulatorFixture emulator;
    const Reply reply = emulator.get("/front/php_local/inet_status.php");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, QStringLiteral("ok"));
}

// One login attempt: the case name shown by PrintTo, the form's login and password, and whether
// the back office should open a session for it.
struct LoginCase
{
    const char *name;
    const char *login;
    const char *password;
    bool accepted;
};

// Test names and failure messages show the case by its name.
void PrintTo(const LoginCase &c, std::ostream *os)
{
    *os << c.name;
}

class LoginAnswers : public ::testing::TestWithParam<LoginCase>
{
};

TEST_P(LoginAnswers, JsonTypeAndSessionCookie)
{
    const LoginCase &c = GetParam();
    EmulatorFixture emulator;
    // The "chk" field is the remember flag. It is 0 here, so any cookie it sets is a session
    // cookie; the thirty-day case below sends 1.
    const Reply reply = emulator.post("/login_ajax.php", {{"login", c.login}, {"password", c.password}, {"chk", "0"}});
    ASSERT_EQ(reply.status, 200);
    const QJsonObject answer = QJsonDocument::fromJson(reply.body.toUtf8()).object();
    // An empty object here means the body did not parse as a JSON object. The reply body is
    // printed so a non-JSON answer can be seen.
    ASSERT_FALSE(answer.isEmpty()) << reply.body.toStdString();
    // An accepted login is recognised only by the literal member "type":"login" in the body. A
    // refused one must not contain it.
    EXPECT_EQ(reply.body.contains(QStringLiteral("\"type\":\"login\"")), c.accepted);
    // The session cookie is set only on an accepted login, so every refused case must come back
    // with no PHPSESSID in Set-Cookie.
    EXPECT_EQ(reply.set_cookie.startsWith(QStringLiteral("PHPSESSID=")), c.accepted);
    if (!c.accepted) {
        // Every refused case gets the same fixed message, whatever the reason.
        EXPECT_EQ(answer.value(QStringLiteral("message")).toString(), QStringLiteral("Неверный логин или пароль!"));
    }
}

// The lambda turns each case's name into the test name, so a failure reads, for example,
// LoginAnswers/password_case_matters.
INSTANTIATE_TEST_SUITE_P(Cases, LoginAnswers,
                         ::testing::Values(LoginCase{"right", "kassa1.demo", "demo2026", true},
                                           LoginCase{"wrong_password", "kassa1.demo", "demo2025", false},
                                           LoginCase{"password_case_matters", "kassa1.demo", "DEMO2026", false},
                                           LoginCase{"unknown_workplace", "kassa9.demo", "demo2026", false},
                                           LoginCase{"empty", "", "", false},
                                           LoginCase{"injection", "kassa1.demo\" OR \"1\"=\"1", "x\" OR \"1\"=\"1",
                                                     false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(BackOfficeEndpoints, RememberedLoginCookieLastsThirtyDays)
{
    EmulatorFixture emulator;
    const Reply kept =
        emulator.post("/login_ajax.php", {{"login", "kassa1.demo"}, {"password", "demo2026"}, {"chk", "1"}});
    // 2592000 seconds is 30 × 86400, that is thirty days. The cookie is printed on failure.
    EXPECT_TRUE(kept.set_cookie.contains(QStringLiteral("Max-Age=2592000"))) << kept.set_cookie.toStdString();
    EXPECT_TRUE(kept.set_cookie.contains(QStringLiteral("expires=")));
    const Reply session =
        emulator.post("/login_ajax.php", {{"login", "kassa1.demo"}, {"password", "demo2026"}, {"chk", "0"}});
    // Without the remember flag the cookie carries no expiry, so the client keeps it only for its
    // own lifetime.
    EXPECT_FALSE(session.set_cookie.contains(QStringLiteral("expires=")));
    // The first segment of each header is name=value. Comparing the two shows that every login
    // hands out a new session id, not the same one again.
    EXPECT_NE(kept.set_cookie.section(QLatin1Char(';'), 0, 0), session.set_cookie.section(QLatin1Char(';'), 0, 0));
}

TEST(BackOfficeEndpoints, ConnectionCheckFieldByField)
{
    EmulatorFixture emulator;
    emulator.login();
    const Reply reply = emulator.post(check_path, {});
    ASSERT_EQ(reply.status, 200);
    // The answer is one line of 14 fields separated by ';'. Fields 9 and 13 are not checked by
    // this test.
    const QStringList fields = reply.body.split(QLatin1Char(';'));
    ASSERT_EQ(fields.size(), 14) << reply.body.toStdString();
    EXPECT_EQ(fields[0], QStringLiteral("ConnectionSuccessfull"));
    EXPECT_EQ(fields[1], QStringLiteral("1")); // point
    EXPECT_EQ(fields[2], QStringLiteral("1")); // workplace
    const QDateTime stamp = QDateTime::fromString(fields[3], QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    ASSERT_TRUE(stamp.isValid()) << fields[3].toStdString();
    // The stamp is read as local time and may be up to a minute away from this machine's clock.
    EXPECT_LE(qAbs(stamp.secsTo(QDateTime::currentDateTime())), 60);
    EXPECT_EQ(fields[4], QStringLiteral("Кафе «Велмора» на Абая"));
    EXPECT_EQ(fields[5], QStringLiteral("Касса 1"));
    EXPECT_EQ(fields[6], QStringLiteral("1")); // cash account
    EXPECT_EQ(fields[7], QStringLiteral("2")); // bank account
    EXPECT_EQ(fields[8], QStringLiteral("1")); // cash-operation type
    EXPECT_EQ(fields[10], QStringLiteral("1001"));
    EXPECT_EQ(fields[11], QStringLiteral("4.12.3"));
    EXPECT_EQ(fields[12], QStringLiteral("demo"));
}

TEST(BackOfficeEndpoints, ConnectionCheckDateFollowsTheBackOfficeClock)
{
    EmulatorFixture emulator;
    emulator.login();
    // The control endpoint sets the back office's own clock. The connection check must then report
    // that time, not the host's.
    ASSERT_EQ(emulator.post("/__emulator/clock", {{"datetime", "2027-03-08 09:15:00"}}).status, 200);
    const QStringList fields = emulator.post(check_path, {}).body.split(QLatin1Char(';'));
    ASSERT_GT(fields.size(), 3);
    const QDateTime stamp = QDateTime::fromString(fields[3], QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    // A five-second margin lets the clock run on between setting it and the check. For example,
    // 09:15:03 passes and 09:15:07 fails.
    EXPECT_LE(qAbs(stamp.secsTo(QDateTime(QDate(2027, 3, 8), QTime(9, 15)))), 5) << fields[3].toStdString();
}

TEST(BackOfficeEndpoints, EveryWorkingEndpointRefusesWithoutSession)
{
    EmulatorFixture emulator;
    for (const char *path : {"answerToCheckConnection.php", "statistic.php", "actualBaseStruct.php", "base_changes.php",
                             "need_download.php", "delete_.php", "getDataToLocal.php", "get_remains_report_data.php"}) {
        const Reply reply = emulator.post(std::string("/front/php_local/") + path,
                                          {{"type", "s_items"}, {"base_type", "sqlite"}, {"version", "-1"}});
        EXPECT_EQ(reply.body, QStringLiteral("error")) << path;
    }
    // A cookie of a session the back office never opened is no session.
    emulator.set_cookie("PHPSESSID=0123456789abcdefghijklmnop");
    EXPECT_EQ(emulator.post(check_path, {}).body, QStringLiteral("error"));
}

TEST(BackOfficeEndpoints, LogoutEndsTheSession)
{
    EmulatorFixture emulator;
    emulator.login();
    ASSERT_TRUE(emulator.post(check_path, {}).body.startsWith(QStringLiteral("ConnectionSuccessfull;")));
    const Reply logout = emulator.get("/login.php?do=logout");
    EXPECT_EQ(logout.status, 200);
    // Logout overwrites the cookie with the value "deleted". The fixture still holds and sends the
    // old id.
    EXPECT_TRUE(logout.set_cookie.startsWith(QStringLiteral("PHPSESSID=deleted")));
    EXPECT_EQ(emulator.post(check_path, {}).body, QStringLiteral("error")); // the old cookie no longer works
}

TEST(BackOfficeEndpoints, RememberedSessionSurvivesARestartUnlessExpired)
{
    EmulatorFixture emulator;
    emulator.login();
    // The restart keeps the same data folder, so a session stored there is expected to be valid
    // again after the restart.
    emulator.restart();
    EXPECT_TRUE(emulator.post(check_path, {}).body.startsWith(QStringLiteral("ConnectionSuccessfull;")));
    // The control endpoint expires the stored sessions. The same cookie must then be refused.
    ASSERT_EQ(emulator.post("/__emulator/sessions/expire", {}).status, 200);
    EXPECT_EQ(emulator.post(check_path, {}).body, QStringLiteral("error"));
}

TEST(BackOfficeEndpoints, QtCookieJarCarriesTheSession)
{
    // The workstation's transport is QNetworkAccessManager: its jar must take the cookie as the back office sets it.
    EmulatorFixture emulator;
    QNetworkAccessManager manager;
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(emulator.port());
    // Every request shares one manager, so one cookie jar, just as the workstation does. Manual
    // redirect policy returns a 302 as it is instead of following it.
    const auto post = [&](const QString &path, const QByteArray &body) {
        QNetworkRequest request(QUrl(base + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = manager.post(request, body);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // The spy waits up to five seconds for finished. If it times out, the expectation fails
        // and whatever was read so far is returned.
        EXPECT_TRUE(finished.wait(5000));
        const QString answer = QString::fromUtf8(reply->readAll());
        // deleteLater rather than delete, because the reply is still inside its signal handling.
        // The manager frees it on a later event-loop turn.
        reply->deleteLater();
        return answer;
    };
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("login"), QStringLiteral("kassa1.demo"));
    form.addQueryItem(QStringLiteral("password"), QStringLiteral("demo2026"));
    form.addQueryItem(QStringLiteral("chk"), QStringLiteral("1"));
    EXPECT_TRUE(post(QStringLiteral("/login_ajax.php"), form.toString(QUrl::FullyEncoded).toUtf8())
                    .contains(QStringLiteral("\"type\":\"login\"")));
    // The jar must hold exactly one cookie for the host, which shows it accepted the Set-Cookie
    // header as the back office formats it.
    const auto cookies = manager.cookieJar()->cookiesForUrl(QUrl(base));
    ASSERT_EQ(cookies.size(), 1);
    EXPECT_EQ(cookies.front().name(), QByteArray("PHPSESSID"));
    EXPECT_TRUE(cookies.front().isHttpOnly());
    // No cookie is set by hand here. The check succeeds only if the jar sends PHPSESSID back by
    // itself.
    EXPECT_TRUE(post(QStringLiteral("/front/php_local/answerToCheckConnection.php"), {})
                    .startsWith(QStringLiteral("ConnectionSuccessfull;1;1;")));
}

TEST(BackOfficeEndpoints, StatisticsAreTakenAndRecorded)
{
    EmulatorFixture emulator;
    emulator.login();
    const Reply reply = emulator.post(
        "/front/php_local/statistic.php",
        {{"acid", "1001"},
         {"apid", "1"},
         {"apname", "Кафе"},
         {"wpid", "1"},
         {"base_type", "sqlite"},
         {"front_version", "1,93"},
         {"item_count", "1"},
         {"interface0", R"({"interface":"2","interface_name":"Кассир","lastaction":"2026-12-14 10:00:00"})"}});
    // The statistics endpoint answers "ok". The fields are then checked in the record of requests,
    // not in the reply.
    EXPECT_EQ(reply.body, QStringLiteral("ok"));
    const QJsonArray recorded = emulator.requests(QStringLiteral("/front/php_local/statistic.php"));
    ASSERT_EQ(recorded.size(), 1);
    const QJsonObject fields = recorded[0].toObject().value(QStringLiteral("fields")).toObject();
    // The version is kept as the text sent, comma included, and is not parsed as a number.
    EXPECT_EQ(fields.value(QStringLiteral("front_version")).toString(), QStringLiteral("1,93"));
    EXPECT_EQ(fields.value(QStringLiteral("apname")).toString(), QStringLiteral("Кафе"));
    EXPECT_TRUE(fields.value(QStringLiteral("interface0")).toString().contains(QStringLiteral("Кассир")));
}

TEST(RequestRecord, KeepsMethodPathFieldsAndCookieNamesButNoSecrets)
{
    EmulatorFixture emulator;
    emulator.login();
    emulator.post(check_path, {});
    emulator.get("/front/php_local/inet_status.php");

    const QJsonArray all = emulator.requests();
    // Three records, in order: the login made by login(), the connection check and the internet
    // check.
    ASSERT_EQ(all.size(), 3);
    const QJsonObject login = all[0].toObject();
    EXPECT_EQ(login.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
    EXPECT_EQ(login.value(QStringLiteral("path")).toString(), QStringLiteral("/login_ajax.php"));
    // has_cookie is false because the login request went out before any cookie was kept.
    EXPECT_FALSE(login.value(QStringLiteral("has_cookie")).toBool());
    const QJsonObject fields = login.value(QStringLiteral("fields")).toObject();
    EXPECT_EQ(fields.value(QStringLiteral("login")).toString(), QStringLiteral("kassa1.demo"));
    // The password value is replaced by "***" in the record. The login name is kept as sent.
    EXPECT_EQ(fields.value(QStringLiteral("password")).toString(), QStringLiteral("***"));
    // field_order keeps the order in which the fields were posted, which the fields object alone
    // does not show.
    EXPECT_EQ(login.value(QStringLiteral("field_order")).toArray(),
              (QJsonArray{QStringLiteral("login"), QStringLiteral("password"), QStringLiteral("chk")}));

    const QJsonObject check = all[1].toObject();
    EXPECT_TRUE(check.value(QStringLiteral("has_cookie")).toBool());
    // session is true because the cookie sent matched an open session.
    EXPECT_TRUE(check.value(QStringLiteral("session")).toBool());
    EXPECT_EQ(check.value(QStringLiteral("cookie_names")).toArray(), QJsonArray{QStringLiteral("PHPSESSID")});
    // Each record is stamped with an ISO time that carries milliseconds.
    EXPECT_TRUE(QDateTime::fromString(check.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs).isValid());
    EXPECT_EQ(all[2].toObject().value(QStringLiteral("method")).toString(), QStringLiteral("GET"));

    // Neither the password nor the session id is anywhere in the record.
    const QByteArray text = QJsonDocument(all).toJson();
    EXPECT_FALSE(text.contains("demo2026"));
    // "PHPSESSID=" is ten characters long, so substr(10) leaves only the session id, which must
    // not appear anywhere in the record.
    EXPECT_FALSE(text.contains(QByteArray::fromStdString(emulator.cookie().substr(10))));

    // Filtered by path, and from a given record on.
    EXPECT_EQ(emulator.requests(QStringLiteral("/login_ajax.php")).size(), 1);
    // The id of the last record becomes the since= bound, so only later records are returned.
    const qint64 last = all[2].toObject().value(QStringLiteral("id")).toInteger();
    const auto since_last = [&] {
        // The since filter is read through a raw GET on the control path, because the fixture's
        // requests() takes only a path filter.
        return QJsonDocument::fromJson(emulator.get("/__emulator/requests?since=" + std::to_string(last)).body.toUtf8())
            .array();
    };
    // The control calls to /__emulator/requests made just before this one add no records, so the
    // list is empty.
    EXPECT_TRUE(since_last().isEmpty()); // the control requests themselves are not recorded
    emulator.get("/front/php_local/inet_status.php");
    EXPECT_EQ(since_last().size(), 1);
    ASSERT_EQ(emulator.post("/__emulator/requests/clear", {}).status, 200);
    EXPECT_TRUE(emulator.requests().isEmpty());
}

TEST(BackOfficeEndpoints, PostWithoutBodyIsAnsweredAtOnce)
{
    // A POST with neither a length nor chunks carries no body; the answer must not wait for the client to close.
    EmulatorFixture emulator;
    QTcpSocket socket;
    // A raw socket is used so that the request can be sent with neither Content-Length nor chunked
    // encoding, which higher-level clients always add.
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(emulator.port()));
    ASSERT_TRUE(socket.waitForConnected(2000));
    QElapsedTimer timer;
    timer.start();
    // No cookie is sent, so the expected body is "error". That short body also marks the end of
    // the answer for the loop below.
    socket.write("POST /front/php_local/answerToCheckConnection.php HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray answer;
    // The loop reads until the body "error" follows the headers, three seconds pass, or no more
    // data comes within three seconds.
    while (!answer.contains("\r\n\r\nerror") && timer.elapsed() < 3000 && socket.waitForReadyRead(3000))
        answer += socket.readAll();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.toStdString();
    EXPECT_TRUE(answer.endsWith("\r\n\r\nerror")) << answer.toStdString();
    // Under a second proves that the server answered without waiting for the client to close the
    // connection.
    EXPECT_LT(timer.elapsed(), 1000);
}

TEST(BackOfficeEndpoints, UnknownPathsAreNotFound)
{
    EmulatorFixture emulator;
    emulator.login();
    EXPECT_EQ(emulator.post("/front/php_local/no_such.php", {}).status, 404);
    EXPECT_EQ(emulator.get("/index.php").status, 404);
    // An unknown control path gets 400, while unknown ordinary paths get 404.
    EXPECT_EQ(emulator.post("/__emulator/nothing", {}).status, 400);
}

} // namespace

namespace velmora::testing {
namespace {

TEST(BackOfficeEndpoints, DocumentRequestsAreReadMemberByMemberInTheirOrder)
{
    EmulatorFixture emulator;
    emulator.login();
    // In this header the members are deliberately not in alphabetical order: client_id, total_sum,
    // emp_id, warehouse. The refused cases show that this order is required.
    const std::string head = R"({"client_id":"11","total_sum":"620.5","emp_id":"2","warehouse":"1"})";
    const std::string line = R"({"item_id":"5","quantity":"2","price":"150","sum":"300"})";
    struct Case
    {
        const char *what;
        std::string head, item0, count;
        bool taken;
    };
    // Each case varies one thing from the good request: member order, a missing member, a JSON
    // number instead of a string, an empty item id, or an item_count that does not match the one
    // line sent.
    const Case cases[] = {
        {"in order", head, line, "1", true},
        {"empty values", R"({"client_id":"","total_sum":"0","emp_id":"2","warehouse":""})", line, "1", true},
        {"header sorted by name", R"({"client_id":"11","emp_id":"2","total_sum":"620.5","warehouse":"1"})", line, "1",
         false},
        {"line sorted by name", head, R"({"item_id":"5","price":"150","quantity":"2","sum":"300"})", "1", false},
        {"a member missing", head, R"({"item_id":"5","quantity":"2","price":"150"})", "1", false},
        {"a number as a JSON number", head, R"({"item_id":5,"quantity":"2","price":"150","sum":"300"})", "1", false},
        {"no item id", head, R"({"item_id":"","quantity":"2","price":"150","sum":"300"})", "1", false},
        {"a line too few", head, line, "2", false},
        {"no lines", head, line, "0", false},
    };
    for (const Case &c : cases) {
        // SCOPED_TRACE names the case in every failure inside this iteration, because the cases
        // are not separate tests.
        SCOPED_TRACE(c.what);
        const Reply reply = emulator.post("/front/php_local/doc_request.php",
                                          {{"head_data", c.head}, {"item0", c.item0}, {"item_count", c.count}});
        EXPECT_EQ(reply.lines().first(), c.taken ? QStringLiteral("ok") : QStringLiteral("error"));
        // A taken document has a positive number on its second line. A refused one has none, and
        // value(1) then gives an empty string, which reads as 0.
        EXPECT_EQ(reply.lines().value(1).toLongLong() > 0, c.taken);
    }
}

TEST(BackOfficeEndpoints, CashDocumentsAreReadAsJsonAndReported)
{
    EmulatorFixture emulator;
    emulator.login();
    struct Case
    {
        std::string doc_type;
        std::string value;
        QString first_line;
    };
    // The note holds escaped quotes. This is valid JSON, which the hand-made case below is not.
    const std::string good = R"({"employee_id":"2","organization_id":"ТОО","clientid":"5","cash_id":"1",)"
                             R"("amount":"150.5","note":"\"сдача\"","type_inout":"2"})";
    const Case cases[] = {
        {"add", good, QStringLiteral("ok")},
        {"take", good, QStringLiteral("ok")},
        {"give", good, QStringLiteral("error")},
        // The old hand-made text with a quote in the comment is not JSON.
        {"add", R"({"employee_id":"2","note":""сдача"","amount":"1"})", QStringLiteral("error")},
        {"add", R"({"employee_id":"2","amount":"1"})", QStringLiteral("error")},
        {"add",
         R"({"employee_id":"2","organization_id":"","clientid":"5","cash_id":"1","amount":"-3","note":"",)"
         R"("type_inout":"2"})",
         QStringLiteral("error")},
    };
    for (const Case &c : cases) {
        const Reply reply =
            emulator.post("/front/php_local/work_with_cash.php", {{"doc_type", c.doc_type}, {"value", c.value}});
        EXPECT_EQ(reply.lines().first(), c.first_line) << c.value;
        EXPECT_EQ(reply.lines().value(1).toLongLong() > 0, c.first_line == u"ok") << c.value;
    }
    // 150.5 in and 150.5 out under reason 2, and the desk's balance line.
    const Reply report =
        emulator.post("/front/php_local/get_cash_report_data.php", {{"change_id", "0"}, {"cash_id", "1"}});
    const QStringList lines = report.lines();
    ASSERT_EQ(lines.size(), 2);
    // The first line is the desk's balance line with no movement in or out.
    EXPECT_EQ(lines[0], QStringLiteral("1;Основная касса;0;Остаток;50000;0;0;50000"));
    EXPECT_EQ(lines[1], QStringLiteral("1;Основная касса;2;Инкассация;0;150.5;150.5;0"));
}

} // namespace
} // namespace velmora::testing
