// recieveDoc.php over loopback: a document is stored only when every member is there, in its order and of its
// form; a refused one is answered with the kind's refusal word and never stored; a repeat keeps its id.

#include "emulator/emulator_fixture.h"
#include "support/qstring_print.h"

#include <QJsonObject>
#include <gtest/gtest.h>

using namespace velmora::testing;

namespace {

// Every post in this file goes to this one endpoint.
const std::string path = "/front/php_local/recieveDoc.php";

// A complete shift record; members are in the order the endpoint requires and every value is a
// string, even numbers.
const std::string shift =
    R"({"id":"4","employee_id":"5","dt_open":"2026-03-04 08:00:00","dt_closed":"","closed":"0","idautomated_point":"1","note":"","id_workplace":"1"})";
// A complete order header with `payment_id` 1; the bad cases each alter one member of this text.
const std::string header =
    R"({"id":"7","id_out":"1007","parent_id":"0","creation_dt":"2026-03-04 12:00:00","change_id":"","employee_id":"5","client_id":"0","object_id":"0","payment_id":"1","service_percent":"0","service_sum":"0","discount_percent":"0","discount_sum":"0","dt_close":"","guest_count":"1","printed":"1","closed":"1","total_sum":"100","sum_from_client":"100","idautomated_point":"1","wp_id":"1","emp_pay":"5","ofd_number":"","cash_type":"","discount_id":"0"})";
// One complete order line; posted as `item0` together with `item_count` 1.
const std::string line =
    R"({"id":"70","parent_id":"0","item_id":"101","sum":"100","count":"1","price":"100","dt":"2026-03-04 12:00:00","printed":"1","printer_id":"1","complex":"0","note":"","service_sum":"0","discount_sum":"0","measure_id":"1","coocked":"0","sale_sum":"100"})";

// Swaps the first occurrence of `from` only; `from` must be in `text`, or `find` yields npos and
// `std::string::replace` throws `std::out_of_range`.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

// One malformed post: a label for failure messages, the form fields sent, and the exact body
// expected back.
struct BadDocument
{
    const char *what;
    Fields fields;
    const char *refusal;
};

// The refusal word depends on the kind: `d_changes`, `z_logs`, `z_strange_actions` and an unknown
// type get "empty", the order kinds "err", and `z_manage_msg` "error".
TEST(RecieveDoc, DocumentsThatDoNotReadAreRefusedAndNotStored)
{
    EmulatorFixture emulator;
    emulator.login();
    // Each case breaks one rule against a good document: a member dropped or reordered, a date or
    // number in another form, a count that disagrees with the items sent, payment parts that
    // contradict `payment_id`, or a record missing from a batch.
    const BadDocument cases[] = {
        {"shift member missing", {{"type", "d_changes"}, {"value", replaced(shift, R"("note":"",)", "")}}, "empty"},
        {"shift members swapped",
         {{"type", "d_changes"},
          {"value", replaced(shift, R"("id":"4","employee_id":"5")", R"("employee_id":"5","id":"4")")}},
         "empty"},
        {"shift date of another form",
         {{"type", "d_changes"}, {"value", replaced(shift, "2026-03-04 08:00:00", "04.03.2026 08:00")}},
         "empty"},
        {"shift raw quote",
         {{"type", "d_changes"}, {"value", replaced(shift, R"("note":"")", R"("note":"a"b")")}},
         "empty"},
        {"order without lines count", {{"type", "d_order"}, {"value", header}, {"item0", line}}, "err"},
        {"order line count too small",
         {{"type", "d_order"}, {"value", header}, {"item0", line}, {"item1", line}, {"item_count", "1"}},
         "err"},
        {"order sum not a number",
         {{"type", "d_order"},
          {"value", replaced(header, R"("total_sum":"100")", R"("total_sum":"1,5")")},
          {"item_count", "0"}},
         "err"},
        {"order paid by a type with payment parts",
         {{"type", "d_order"}, {"value", header}, {"item_count", "0"}, {"type_price_count", "0"}},
         "err"},
        {"order by price types without them",
         {{"type", "d_order"},
          {"value", replaced(header, R"("payment_id":"1")", R"("payment_id":"0")")},
          {"item_count", "0"}},
         "err"},
        {"open order with fiscal fields", {{"type", "d_order_online"}, {"value", header}, {"item_count", "0"}}, "err"},
        {"journal record missing",
         {{"type", "z_logs"},
          {"item_count", "2"},
          {"logs0", R"({"id":"1","dt":"","id_employee":"5","descr":"x","type":"1"})"}},
         "empty"},
        {"audit without its shift",
         {{"type", "z_strange_actions"},
          {"item_count", "1"},
          {"actions0",
           R"({"id":"1","dt":"","action":"2","descr":"","order_id":"","item_id":"","order_value":"","change_id":"","empid":"5"})"}},
         "empty"},
        {"message not JSON", {{"type", "z_manage_msg"}, {"managerMsg", "{id:1}"}}, "error"},
        {"unknown kind", {{"type", "d_orders"}, {"value", header}}, "empty"},
    };
    // The demo venue comes with the orders its cash desk uploaded before (what a return finds).
    const qsizetype seeded = emulator.store().documents({}).size();
    // Refusals still come with HTTP 200, so only the body tells them apart from success.
    for (const BadDocument &c : cases) {
        const Reply reply = emulator.post(path, c.fields);
        EXPECT_EQ(reply.status, 200) << c.what;
        EXPECT_EQ(reply.body, QString::fromLatin1(c.refusal)) << c.what;
    }
    // The count taken before the posts is the baseline, so no refused case, whatever its kind, may
    // have added a document.
    EXPECT_EQ(emulator.store().documents({}).size(), seeded);
}

// The first post must answer an id followed by ';'; an identical second post must answer the same
// id and raise the stored `times` to 2 instead of adding a document.
TEST(RecieveDoc, AGoodDocumentIsStoredOnceAndARepeatKeepsItsId)
{
    EmulatorFixture emulator;
    emulator.login();
    // Only `d_order` documents are counted, since the demo venue already holds some.
    const qsizetype seeded = emulator.store().documents(QStringLiteral("d_order")).size();
    const Reply first =
        emulator.post(path, {{"type", "d_order"}, {"value", header}, {"item0", line}, {"item_count", "1"}});
    ASSERT_TRUE(first.body.endsWith(u';')) << first.body.toStdString();
    const Reply again =
        emulator.post(path, {{"type", "d_order"}, {"value", header}, {"item0", line}, {"item_count", "1"}});
    EXPECT_EQ(again.body, first.body);
    const QJsonArray docs = emulator.store().documents(QStringLiteral("d_order"));
    // Two posts but one new document: the repeat was recognised as the same order.
    ASSERT_EQ(docs.size(), seeded + 1);
    const QJsonObject stored = docs.last().toObject();
    EXPECT_EQ(stored.value(QStringLiteral("times")).toInteger(), 2);
    // The answer is the stored id as a decimal number with ';' appended, e.g. id 12 gives "12;".
    EXPECT_EQ(QString::number(stored.value(QStringLiteral("id")).toInteger()) + u';', first.body);

    // a batch answers one id per record, in order
    const Reply batch =
        emulator.post(path, {{"type", "z_logs"},
                             {"item_count", "2"},
                             {"logs0", R"({"id":"1","dt":"","id_employee":"5","descr":"a","type":"1"})"},
                             {"logs1", R"({"id":"2","dt":"","id_employee":"5","descr":"b","type":"1"})"}});
    // Two records answer "a;b;", which splits into three parts with an empty last one after the
    // trailing ';'.
    const QStringList ids = batch.body.split(u';');
    ASSERT_EQ(ids.size(), 3) << batch.body.toStdString();
    EXPECT_NE(ids.at(0), ids.at(1));
    EXPECT_TRUE(ids.at(2).isEmpty());
    // without a session nothing is taken
    emulator.forget_session();
    // Without a session the endpoint answers "error" even for the valid shift, and stores nothing.
    EXPECT_EQ(emulator.post(path, {{"type", "d_changes"}, {"value", shift}}).body, QStringLiteral("error"));
    EXPECT_TRUE(emulator.store().documents(QStringLiteral("d_changes")).isEmpty());
}

} // namespace
