// Faults ordered through the control endpoint, seen by a client over loopback HTTP.

#include "emulator/emulator_fixture.h"
#include "support/qstring_print.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <thread>

using namespace velmora::testing;

namespace {

// Both paths are shared by the fault orders and the requests below, so a fault is aimed at exactly
// the path that is then called.
const std::string data_path = "/front/php_local/getDataToLocal.php";
const std::string check_path = "/front/php_local/answerToCheckConnection.php";

// Counts the ';' separators in the first line only. For example, "id;name;price" gives 2, and
// split() then yields 3 elements.
int columns_of(const QString &body)
{
    return int(body.section(QLatin1Char('\n'), 0, 0).count(QLatin1Char(';')));
}

struct RowFaultCase
{
    const char *name;
    const char *garbage;
    // With +1 the spoilt row has one element more than a good row, and with -1 one element fewer.
    int element_shift; // elements of a spoilt row compared to a good one (columns + 1)
};

// Test names and failure messages show the case by its name.
void PrintTo(const RowFaultCase &c, std::ostream *os)
{
    *os << c.name;
}

class RowFaults : public ::testing::TestWithParam<RowFaultCase>
{
};

TEST_P(RowFaults, SpoilOnlyTheChosenRowsOfTheChosenTable)
{
    const RowFaultCase &c = GetParam();
    EmulatorFixture emulator;
    emulator.login();
    emulator.fault(
        {{"path", data_path}, {"mode", "garbage"}, {"garbage", c.garbage}, {"table", "s_items"}, {"lines", "3"}});

    const QStringList lines = emulator.post(data_path, {{"type", "s_items"}, {"syncDt", "0"}}).lines();
    const int good = columns_of(lines[0]) + 1;
    // More than five lines are required so that there are good rows on both sides of the spoilt
    // row 3.
    ASSERT_GT(lines.size(), 5);
    for (int i = 1; i < lines.size(); ++i) {
        const int elements = int(lines[i].split(QLatin1Char(';')).size());
        // Only row 3 may differ, and only by the case's shift. Every other row must match the
        // header's width.
        if (i == 3)
            EXPECT_EQ(elements, good + c.element_shift) << lines[i].toStdString();
        else
            EXPECT_EQ(elements, good) << "row " << i;
    }
    // Another table is served as it is.
    const QStringList menu = emulator.post(data_path, {{"type", "s_menu"}, {"syncDt", "0"}}).lines();
    // The s_menu answer is expected to have exactly three lines, and its data row must match its
    // header.
    EXPECT_EQ(menu.size(), 3);
    EXPECT_EQ(menu[1].split(QLatin1Char(';')).size(), columns_of(menu[0]) + 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RowFaults,
                         ::testing::Values(RowFaultCase{"too_many", "too_many", +1},
                                           RowFaultCase{"too_few", "too_few", -1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Faults, RefuseAnswersErrorAndFailAnswers500)
{
    EmulatorFixture emulator;
    emulator.login();
    // "times" 1 makes the fault apply to one request only. The next check must succeed again.
    emulator.fault({{"path", check_path}, {"mode", "refuse"}, {"times", "1"}});
    EXPECT_EQ(emulator.post(check_path, {}).body, QStringLiteral("error"));
    EXPECT_TRUE(emulator.post(check_path, {}).body.startsWith(QStringLiteral("ConnectionSuccessfull;")))
        << "a one-time fault is used up";

    // This fault has no "times", so it stays in force until it is turned off with "off" at the end
    // of the test.
    emulator.fault({{"path", "/login_ajax.php"}, {"mode", "fail"}});
    const Reply failed =
        emulator.post("/login_ajax.php", {{"login", "kassa1.demo"}, {"password", "demo2026"}, {"chk", "1"}});
    EXPECT_EQ(failed.status, 500);
    // A 500 from a failed login carries no Set-Cookie, so no session is opened.
    EXPECT_TRUE(failed.set_cookie.isEmpty()) << "a failed login opens no session";
    emulator.fault({{"path", "/login.php"}, {"mode", "refuse"}, {"times", "1"}});
    // The logout is refused, so the cookie from the earlier login must still open the connection
    // check.
    EXPECT_EQ(emulator.get("/login.php?do=logout").body, QStringLiteral("error"));
    EXPECT_TRUE(emulator.post(check_path, {}).body.startsWith(QStringLiteral("ConnectionSuccessfull;")))
        << "a refused logout leaves the session open";
    emulator.fault({{"path", "/login_ajax.php"}, {"mode", "off"}});
    // After "off" the login answers 200 again. No "chk" field is sent, and the test still expects
    // 200.
    EXPECT_EQ(emulator.post("/login_ajax.php", {{"login", "kassa1.demo"}, {"password", "demo2026"}}).status, 200);
}

TEST(Faults, RedirectToTheLoginPage)
{
    EmulatorFixture emulator;
    emulator.login();
    emulator.fault({{"path", check_path}, {"mode", "redirect"}, {"times", "1"}});
    const Reply reply = emulator.post(check_path, {});
    EXPECT_EQ(reply.status, 302);
    // The 302 answer carries a small "302 Found" body. The fixture does not follow the redirect,
    // so the status stays 302.
    EXPECT_TRUE(reply.body.contains(QStringLiteral("302 Found")));
    EXPECT_TRUE(emulator.post(check_path, {}).body.startsWith(QStringLiteral("ConnectionSuccessfull;")));
}

TEST(Faults, HtmlInsteadOfTheShortAnswer)
{
    EmulatorFixture emulator;
    emulator.login();
    emulator.fault({{"path", "/front/php_local/need_download.php"}, {"mode", "garbage"}, {"garbage", "html"}});
    const Reply reply =
        emulator.post("/front/php_local/need_download.php", {{"s_items", R"({"dt_edit":"0","hash_sum":""})"}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.body.startsWith(QStringLiteral("<!DOCTYPE html>")));
    // The HTML page must contain no '*', so it cannot be mistaken for the star-separated short
    // answer.
    EXPECT_FALSE(reply.body.contains(QLatin1Char('*')));
}

TEST(Faults, TruncatedTableAnswerEndsMidRow)
{
    EmulatorFixture emulator;
    emulator.login();
    // The whole answer is fetched before the fault is set, so the two answers can be compared
    // directly.
    const QString whole = emulator.post(data_path, {{"type", "s_clients"}, {"syncDt", "0"}}).body;
    emulator.fault({{"path", data_path}, {"mode", "garbage"}, {"garbage", "truncated"}});
    const QString cut = emulator.post(data_path, {{"type", "s_clients"}, {"syncDt", "0"}}).body;
    ASSERT_LT(cut.size(), whole.size());
    // The cut answer must be a prefix of the whole one, with the same number of lines and a last
    // line that is short of columns.
    EXPECT_TRUE(whole.startsWith(cut));
    const QStringList lines = cut.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), whole.split(QLatin1Char('\n')).size());
    EXPECT_LT(lines.last().split(QLatin1Char(';')).size(), columns_of(lines[0]) + 1);
}

TEST(Faults, NonNumericIds)
{
    EmulatorFixture emulator;
    emulator.login();
    emulator.fault({{"path", check_path}, {"mode", "garbage"}, {"garbage", "non_numeric_ids"}});
    const QStringList check = emulator.post(check_path, {}).body.split(QLatin1Char(';'));
    ASSERT_EQ(check.size(), 14);
    EXPECT_EQ(check[0], QStringLiteral("ConnectionSuccessfull"));
    // The garbage replaces the numeric id fields with "abc" while the answer keeps its 14 fields.
    EXPECT_EQ(check[1], QStringLiteral("abc"));
    EXPECT_EQ(check[2], QStringLiteral("abc"));
    EXPECT_EQ(check[6], QStringLiteral("abc"));

    emulator.fault({{"path", data_path}, {"mode", "garbage"}, {"garbage", "non_numeric_ids"}});
    const QStringList rows = emulator.post(data_path, {{"type", "s_menu"}, {"syncDt", "0"}}).lines();
    // The first data row's leading id is replaced by "abc".
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("abc;")));

    emulator.fault({{"path", "/front/php_local/delete_.php"}, {"mode", "garbage"}, {"garbage", "non_numeric_ids"}});
    // For delete_.php, this garbage turns the answer into a text that is not a list of plain ids,
    // built from the ids sent.
    EXPECT_EQ(emulator.post("/front/php_local/delete_.php", {{"table", "s_menu"}, {"index_array", "1,9"}}).body,
              QStringLiteral("9) OR (1=1"));
}

TEST(Faults, StallOutlastsTheClientsTimeOutThenAnswers)
{
    EmulatorFixture emulator;
    emulator.login();
    emulator.fault({{"path", check_path}, {"mode", "stall"}, {"delay_ms", "1500"}, {"times", "1"}});
    QElapsedTimer timer;
    timer.start();
    // The 300 ms read time-out is much shorter than the 1500 ms stall, so the fixture reports
    // status 0.
    const Reply timed_out = emulator.post(check_path, {}, 300);
    EXPECT_EQ(timed_out.status, 0) << "no answer within the read time-out";
    // 1400 ms is below the 1500 ms stall, which shows the client gave up and did not wait the
    // stall out.
    EXPECT_LT(timer.elapsed(), 1400);
    // The stalled request is recorded once it is answered.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const QJsonArray recorded = emulator.requests(QString::fromStdString(check_path));
    ASSERT_EQ(recorded.size(), 1);
    // The record names the fault as mode and delay, "stall:1500".
    EXPECT_EQ(recorded[0].toObject().value(QStringLiteral("fault")).toString(), QStringLiteral("stall:1500"));
    // The fault was limited to one request, so this check is answered within one second.
    EXPECT_TRUE(emulator.post(check_path, {}, 1000).body.startsWith(QStringLiteral("ConnectionSuccessfull;")));
}

TEST(Faults, StoppingTheServerEndsAStall)
{
    auto emulator = std::make_unique<EmulatorFixture>();
    emulator->login();
    emulator->fault({{"path", check_path}, {"mode", "stall"}, {"delay_ms", "60000"}});
    // The client gives up after 300 ms. The server is left with a request stalled for 60 seconds
    // when join returns.
    std::thread waiting([&] { emulator->post(check_path, {}, 300); });
    waiting.join();
    QElapsedTimer timer;
    timer.start();
    // Destroying the fixture stops the server. This must not wait out the 60-second stall, so it
    // must take under ten seconds.
    emulator.reset();
    EXPECT_LT(timer.elapsed(), 10000);
}

TEST(Faults, ListedAndCleared)
{
    EmulatorFixture emulator;
    // The fault is listed back with its table, which shows that the list keeps every field of the
    // order.
    emulator.fault({{"path", data_path}, {"mode", "refuse"}, {"table", "s_items"}});
    emulator.fault({{"path", check_path}, {"mode", "stall"}, {"delay_ms", "100"}});
    // The faults are listed in the order they were given: listed[0] is the s_items one.
    const QJsonArray listed = QJsonDocument::fromJson(emulator.get("/__emulator/faults").body.toUtf8()).array();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].toObject().value(QStringLiteral("table")).toString(), QStringLiteral("s_items"));
    emulator.clear_faults();
    EXPECT_EQ(emulator.get("/__emulator/faults").body, QStringLiteral("[]"));
}

struct BadControl
{
    const char *name;
    Fields fields;
};

// Test names and failure messages show the case by its name.
void PrintTo(const BadControl &c, std::ostream *os)
{
    *os << c.name;
}

class ControlRefuses : public ::testing::TestWithParam<BadControl>
{
};

TEST_P(ControlRefuses, BadOrders)
{
    EmulatorFixture emulator;
    const Reply reply = emulator.post("/__emulator/fault", GetParam().fields);
    EXPECT_EQ(reply.status, 400) << reply.body.toStdString();
    // A refused order leaves the list of faults empty, so nothing was stored in part.
    EXPECT_EQ(emulator.get("/__emulator/faults").body, QStringLiteral("[]"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ControlRefuses,
    ::testing::Values(BadControl{"no_path", {{"mode", "refuse"}}},
                      BadControl{"relative_path", {{"path", "login_ajax.php"}, {"mode", "refuse"}}},
                      BadControl{"unknown_mode", {{"path", "/login_ajax.php"}, {"mode", "explode"}}},
                      BadControl{"unknown_garbage",
                                 {{"path", "/login_ajax.php"}, {"mode", "garbage"}, {"garbage", "x"}}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
