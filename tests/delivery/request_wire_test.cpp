// The delivery requests' wire form without a back office: the list condition for every filter, the texts as they
// are cleaned, and every kind of answer the back office may give (good, empty, refused, not JSON, wrong shape).

#include "delivery/request_wire.h"
#include "support/qstring_print.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace velmora::delivery;

namespace {

// All conditions end with date_part, which matches a request whose creation date or due date,
// formatted dd.mm.yyyy, falls on 14.03.2026.
const QDate day(2026, 3, 14);
const QString date_part = QStringLiteral(" and (DATE_FORMAT(df.create_dt,\"%d.%m.%Y\")=\"14.03.2026\" OR "
                                         "DATE_FORMAT(df.dt,\"%d.%m.%Y\")=\"14.03.2026\")");

struct ConditionCase
{
    ListFilter filter;
    int status_id;
    QString expected;
};

// Searches the pairs linearly and returns the first match; the "<missing>" text lets a test assert
// that a field is absent with a single comparison.
QString field(const Fields &fields, const QString &name)
{
    for (const auto &[key, value] : fields)
        if (key == name)
            return value;
    return QStringLiteral("<missing>");
}

QJsonObject object(const QString &text)
{
    // Text that is not a JSON object yields an empty object, so a later value lookup gives an
    // empty string and the comparison fails instead of crashing.
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

// Filters map to closed codes 0 to 3. Assigned checks create_ap_id instead of ap_id, and all
// checks only the point, with no trailing space. A non-zero status adds rs.id in quotes; for point
// 7 and status 3 that is df.ap_id=7 and closed=0 and rs.id="3" followed by date_part.
TEST(RequestWire, ListConditionForEveryFilterWithAndWithoutStatus)
{
    const std::vector<ConditionCase> cases = {
        {ListFilter::unprocessed, 0, QStringLiteral("df.ap_id=7 and closed=0 ") + date_part},
        {ListFilter::processed, 0, QStringLiteral("df.ap_id=7 and closed=1 ") + date_part},
        {ListFilter::printed, 0, QStringLiteral("df.ap_id=7 and closed=2 ") + date_part},
        {ListFilter::paid, 0, QStringLiteral("df.ap_id=7 and closed=3 ") + date_part},
        {ListFilter::assigned, 0, QStringLiteral("df.create_ap_id=7 ") + date_part},
        {ListFilter::all, 0, QStringLiteral("df.ap_id=7") + date_part},
        {ListFilter::unprocessed, 3, QStringLiteral("df.ap_id=7 and closed=0 and rs.id=\"3\"") + date_part},
        {ListFilter::assigned, 2, QStringLiteral("df.create_ap_id=7 and rs.id=\"2\"") + date_part},
        {ListFilter::paid, 1, QStringLiteral("df.ap_id=7 and closed=3 and rs.id=\"1\"") + date_part},
        // "Все" takes no status even when one is chosen.
        {ListFilter::all, 3, QStringLiteral("df.ap_id=7") + date_part},
    };
    for (const ConditionCase &c : cases)
        EXPECT_EQ(list_condition(c.filter, 7, c.status_id, day), c.expected)
            << "filter " << int(c.filter) << " status " << c.status_id;
}

// Both cleaners drop double quotes and apostrophes and turn tabs into spaces. A line break of any
// form (\n, \r\n or \r) becomes a space in a line text and <br> in a note; phone punctuation such
// as brackets and dashes is kept.
TEST(RequestWire, TextsAreCleanedForTheBackOffice)
{
    struct Case
    {
        QString input;
        QString line;
        QString note;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("ул. \"Абая\", д'5"), QStringLiteral("ул. Абая, д5"), QStringLiteral("ул. Абая, д5")},
        {QStringLiteral("a\tb"), QStringLiteral("a b"), QStringLiteral("a b")},
        {QStringLiteral("первая\nвторая"), QStringLiteral("первая вторая"), QStringLiteral("первая<br>вторая")},
        {QStringLiteral("первая\r\nвторая\rтретья"), QStringLiteral("первая вторая третья"),
         QStringLiteral("первая<br>вторая<br>третья")},
        {QStringLiteral("+7 (701) 555-12-34"), QStringLiteral("+7 (701) 555-12-34"),
         QStringLiteral("+7 (701) 555-12-34")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(clean_line_text(c.input), c.line) << c.input.toStdString();
        EXPECT_EQ(clean_note(c.input), c.note) << c.input.toStdString();
    }
    // note_from_wire reverses the note form, turning <br> back into a newline.
    EXPECT_EQ(note_from_wire(QStringLiteral("первая<br>вторая")), QStringLiteral("первая\nвторая"));
}

TEST(RequestWire, AddSendsEveryLineAndUpdateOnlyTheNewOnes)
{
    request_header_type header;
    header.request_id = 41;
    header.client_id = 11;
    // The tab becomes a space and the quotes are dropped, so the phone goes out as +7 701 555.
    header.tel = QStringLiteral("+7\t701 \"555\"");
    header.adress = QStringLiteral("Абая 5\nкв. 3");
    header.note = QStringLiteral("Домофон 3\nне звонить");
    header.ap_id = 2;
    header.status_id = 1;
    header.dt = QDateTime(day, QTime(18, 30));
    std::vector<RequestLine> lines = {
        {1, 5, QStringLiteral("Борщ"), 2, 450, 900, QString(), 1},
        {2, 9, QStringLiteral("Морс"), 1.5, 300, 450, QStringLiteral("без\nльда"), 0},
    };

    // The add carries employee 8 and creating point 1 in its head, and sends every line, numbered
    // from item0, so item1 is the second line.
    const Fields add = add_fields(header, lines, 8, 1);
    EXPECT_EQ(field(add, QStringLiteral("opearation")), QStringLiteral("add"));
    const QJsonObject head = object(field(add, QStringLiteral("head_data")));
    EXPECT_EQ(head.value(QStringLiteral("tel")).toString(), QStringLiteral("+7 701 555"));
    EXPECT_EQ(head.value(QStringLiteral("adress")).toString(), QStringLiteral("Абая 5 кв. 3"));
    EXPECT_EQ(head.value(QStringLiteral("note")).toString(), QStringLiteral("Домофон 3<br>не звонить"));
    // The due time is written as yyyy.MM.dd HH:mm:ss.
    EXPECT_EQ(head.value(QStringLiteral("dt")).toString(), QStringLiteral("2026.03.14 18:30:00"));
    EXPECT_EQ(head.value(QStringLiteral("emp_id")).toString(), QStringLiteral("8"));
    EXPECT_EQ(head.value(QStringLiteral("create_ap_id")).toString(), QStringLiteral("1"));
    EXPECT_EQ(field(add, QStringLiteral("item_count")), QStringLiteral("2"));
    EXPECT_EQ(object(field(add, QStringLiteral("item1"))).value(QStringLiteral("quantity")).toString(),
              QStringLiteral("1.5"));

    // The update sends only lines with old = 0, here Морс; it is renumbered as item0, the count
    // becomes 1 and no item1 exists.
    const Fields update = update_fields(header, lines);
    EXPECT_EQ(field(update, QStringLiteral("opearation")), QStringLiteral("update"));
    EXPECT_EQ(object(field(update, QStringLiteral("head_data"))).value(QStringLiteral("id")).toString(),
              QStringLiteral("41"));
    EXPECT_EQ(field(update, QStringLiteral("item_count")), QStringLiteral("1"));
    const QJsonObject only_new = object(field(update, QStringLiteral("item0")));
    EXPECT_EQ(only_new.value(QStringLiteral("item_id")).toString(), QStringLiteral("9"));
    EXPECT_EQ(only_new.value(QStringLiteral("note")).toString(), QStringLiteral("без<br>льда"));
    EXPECT_EQ(field(update, QStringLiteral("item1")), QStringLiteral("<missing>"));
}

TEST(RequestWire, StatusFieldsLeaveTheLinkOutOfADeletion)
{
    // Status 3 carries the given link in idlink.
    const Fields paid = status_fields(41, 17, QStringLiteral("2026-03-14 09:26:53"), 3);
    EXPECT_EQ(field(paid, QStringLiteral("opearation")), QStringLiteral("update_status"));
    EXPECT_EQ(field(paid, QStringLiteral("idlink")), QStringLiteral("2026-03-14 09:26:53"));
    EXPECT_EQ(field(paid, QStringLiteral("status")), QStringLiteral("3"));
    // With status 4 and an empty link, no idlink field is sent at all.
    const Fields deleted = status_fields(41, 0, {}, 4);
    EXPECT_EQ(field(deleted, QStringLiteral("idlink")), QStringLiteral("<missing>"));
    EXPECT_EQ(field(deleted, QStringLiteral("status")), QStringLiteral("4"));
}

// The first line, trimmed, must be exactly ok and the second a whole number above zero.
// ok\r\n15\r\n gives 15, while ok\n12.5, ok\n0 and ok\n-3 are refused. Every refusal has id 0 and
// a non-empty error, and every success has an empty one.
TEST(RequestWire, SaveAnswerNeedsOkOnTheFirstLineAndAWholeId)
{
    struct Case
    {
        QString answer;
        bool ok;
        int id;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("ok\n15"), true, 15},
        {QStringLiteral("ok\r\n15\r\n"), true, 15},
        {QStringLiteral("  ok \n 15 "), true, 15},
        {QStringLiteral("ok"), false, 0},
        {QStringLiteral("ok\nabc"), false, 0},
        {QStringLiteral("ok\n12.5"), false, 0},
        {QStringLiteral("ok\n0"), false, 0},
        {QStringLiteral("ok\n-3"), false, 0},
        {QStringLiteral("error\nok\n5"), false, 0},
        {QStringLiteral("not ok\n5"), false, 0},
        {QStringLiteral("<html>ok</html>\n5"), false, 0},
        {QStringLiteral("{\"type\":\"empty\"}"), false, 0},
        {QString(), false, 0},
        {QStringLiteral("Read timed out."), false, 0},
    };
    for (const Case &c : cases) {
        const SaveAnswer answer = parse_save_answer(c.answer);
        EXPECT_EQ(answer.ok, c.ok) << c.answer.toStdString();
        EXPECT_EQ(answer.id, c.id) << c.answer.toStdString();
        EXPECT_EQ(answer.error.isEmpty(), c.ok) << c.answer.toStdString();
    }
}

TEST(RequestWire, StatusAnswerIsOkOnlyByItsType)
{
    // Success is judged by the JSON type field or a bare ok; a message reading ok inside an error
    // type does not count.
    EXPECT_TRUE(status_answer_ok(QStringLiteral("{\"type\":\"ok\"}")));
    EXPECT_TRUE(status_answer_ok(QStringLiteral("ok")));
    EXPECT_FALSE(status_answer_ok(QStringLiteral("{\"type\":\"error\",\"message\":\"ok\"}")));
    EXPECT_FALSE(status_answer_ok(QStringLiteral("{\"type\":\"empty\"}")));
    EXPECT_FALSE(status_answer_ok(QString()));
    EXPECT_FALSE(status_answer_ok(QStringLiteral("<html><body>ok</body></html>")));
    // Here a text that is not JSON gives itself back as the field value.
    EXPECT_EQ(json_field(QStringLiteral("error"), QStringLiteral("type")), QStringLiteral("error"));
}

TEST(RequestWire, ListAnswers)
{
    const QString row1 = QStringLiteral(
        "{\"id\":\"5\",\"client_id\":\"11\",\"client_name\":\"Кузнецов\",\"ap_id\":\"1\",\"ap_name\":\"Кафе\","
        "\"status\":\"0\",\"datet\":\"2026-03-14 09:00:00\",\"status_name\":\"Срочно\",\"system_status\":"
        "\"Необработано\",\"order_id\":\"0\",\"dt\":\"2026-03-14 18:00:00\"}");
    // Ids may come as strings or as numbers, and a null order_id reads as 0.
    const QString row2 = QStringLiteral("{\"id\":6,\"client_id\":12,\"ap_id\":1,\"status\":2,\"order_id\":null}");

    // The empty type is a valid answer with no rows and no error.
    ListAnswer empty = parse_list_answer(QStringLiteral("{\"type\":\"empty\"}"));
    EXPECT_TRUE(empty.ok);
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_TRUE(empty.error.isEmpty());

    // Rows are one JSON object per line; both \r\n and \n separate them, and a trailing newline
    // adds no row.
    ListAnswer good = parse_list_answer(row1 + QStringLiteral("\r\n") + row2 + u'\n');
    ASSERT_TRUE(good.ok) << good.error.toStdString();
    ASSERT_EQ(good.rows.size(), 2u);
    EXPECT_EQ(good.rows[0].id, 5);
    EXPECT_EQ(good.rows[0].client_name, QStringLiteral("Кузнецов"));
    EXPECT_EQ(good.rows[0].system_status, QStringLiteral("Необработано"));
    EXPECT_EQ(good.rows[1].status, 2);
    EXPECT_EQ(good.rows[1].order_id, 0);

    // Not JSON: the back office's text is what the operator reads.
    for (const QString &text : {QStringLiteral("error"), QStringLiteral("<html><body>Fatal error</body></html>")}) {
        const ListAnswer refused = parse_list_answer(text);
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.error, text);
    }
    // A blank answer is refused with a message of its own, since there is no text to show.
    const ListAnswer blank = parse_list_answer(QStringLiteral(" \r\n"));
    EXPECT_FALSE(blank.ok);
    EXPECT_FALSE(blank.error.isEmpty());

    // Lines of the wrong shape are not dropped silently: the good rows stay, the operator is told about the rest.
    const QStringList wrong = {QStringLiteral("{\"client_id\":\"11\"}"), QStringLiteral("{\"id\":\"x\"}"),
                               QStringLiteral("[1,2]"), QStringLiteral("{\"id\":\"7\",\"status\":\"new\"}")};
    for (const QString &line : wrong) {
        // Each wrong line, whether it lacks an id, has a non-numeric id or status, or is an array,
        // makes the answer not ok while row1 is kept, and the error quotes the bad line.
        const ListAnswer mixed = parse_list_answer(row1 + u'\n' + line);
        EXPECT_FALSE(mixed.ok) << line.toStdString();
        EXPECT_EQ(mixed.rows.size(), 1u) << line.toStdString();
        EXPECT_TRUE(mixed.error.contains(line)) << mixed.error.toStdString();
    }
}

TEST(RequestWire, ReadAnswers)
{
    const QString head = QStringLiteral(
        "{\"id\":\"5\",\"client_id\":\"11\",\"client_name\":\"Кузнецов\",\"ap_id\":\"2\",\"ap_name\":\"Доставка\","
        "\"closed\":\"1\",\"status_id\":\"3\",\"status_name\":\"Срочно\",\"tel\":\"+7 701\",\"adress\":\"Абая 5\","
        "\"note\":\"Домофон<br>3\",\"dt\":\"2026-03-14 18:30:00\"}");
    const QString item = QStringLiteral("{\"itemid\":\"9\",\"name\":\"Морс\",\"quantity\":\"1.5\",\"price\":\"300\","
                                        "\"sum\":\"450\",\"note\":\"\"}");

    // The first line is the head and each later line an item.
    const ReadAnswer read = parse_read_answer(head + u'\n' + item);
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    EXPECT_FALSE(read.empty);
    EXPECT_EQ(read.header.request_id, 5);
    // closed "1" becomes header.status 1.
    EXPECT_EQ(read.header.status, 1);
    EXPECT_EQ(read.header.note, QStringLiteral("Домофон\n3"));
    EXPECT_EQ(read.header.dt, QDateTime(day, QTime(18, 30)));
    ASSERT_EQ(read.lines.size(), 1u);
    // Items are numbered from 1 and marked old = 1, which the form uses to keep saved lines from
    // deletion.
    EXPECT_EQ(read.lines[0].num, 1);
    EXPECT_EQ(read.lines[0].old, 1);
    EXPECT_DOUBLE_EQ(read.lines[0].quantity, 1.5);

    // An empty answer is ok, with the empty flag set.
    const ReadAnswer empty = parse_read_answer(QStringLiteral("{\"type\":\"empty\"}"));
    EXPECT_TRUE(empty.ok);
    EXPECT_TRUE(empty.empty);

    // A request read in part would lose lines when saved again: it is refused whole.
    const ReadAnswer broken = parse_read_answer(head + u'\n' + item + QStringLiteral("\n{\"itemid\":\"x\"}"));
    EXPECT_FALSE(broken.ok);
    EXPECT_TRUE(broken.error.contains(QStringLiteral("{\"itemid\":\"x\"}")));
    // An error text, nothing at all, or a head with a non-numeric id is each refused with a
    // non-empty error.
    for (const QString &text : {QStringLiteral("error"), QString(), QStringLiteral("{\"id\":\"abc\"}")}) {
        const ReadAnswer refused = parse_read_answer(text);
        EXPECT_FALSE(refused.ok) << text.toStdString();
        EXPECT_FALSE(refused.error.isEmpty()) << text.toStdString();
    }
}
