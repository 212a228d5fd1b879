// The chat against the back-office emulator over loopback, on both database kinds: the tree's unread counts of
// this point, a conversation read only when it is seen, the refresh count, what chat.php receives for each kind of
// peer and the local copy of what it accepted, the answers that send nothing, and chat.php's own refusals and the
// control that writes to a point as the back office's staff would.

#include "backoffice/backoffice_store.h"
#include "base/start_values.h"
#include "chat/chat_model.h"
#include "cloud/tdm_http.h"
#include "emulator/emulator_fixture.h"
#include "fakes/fake_services.h"
#include "orders/order_fixture.h"
#include "support/qstring_print.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace velmora;
using namespace velmora::chat;
using velmora::testing::EmulatorFixture;
using velmora::testing::FakeServices;

namespace {

// The demo workplace's point, set as this point after the login. Unread counts are kept for
// messages addressed to it.
constexpr int own_point = 1; // the demo workplace's point
constexpr int other_point = 2;
// Matches employee 8, inserted below as "Менеджер Ким".
constexpr int manager = 8;

// Fixture for chat tests: an emulator on loopback, a logged-in HTTP client, seven local chat rows
// and a ChatModel built last over all of them.
class ChatTest : public velmora::test::OrderTest
{
protected:
    void SetUp() override
    {
        OrderTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_emulator = std::make_unique<EmulatorFixture>();
        m_start.base_url_prefix = QStringLiteral("http://127.0.0.1:");
        m_start.base_url_suffix = QString::number(m_emulator->port());
        m_http = std::make_unique<TDM_HTTP>(m_start, *m_settings, m_log, *m_base, m_services, m_clock);
        QString response;
        ASSERT_TRUE(m_http->tryLogin(*m_base->dbConnect(), QStringLiteral("kassa1.demo"), &response, true,
                                     QStringLiteral("demo2026")))
            << response.toStdString();
        // Set after the login so the point the tree counts for is 1.
        m_base->set_idap(own_point);
        run(QStringLiteral("INSERT INTO s_automated_point (id, name) VALUES (1, 'Кафе на Абая'), (2, 'Доставка')"));
        // Employee 9 is marked deleted and must not appear among the tree's employees.
        run(QStringLiteral("INSERT INTO s_employee (id, name, isuser, mark_deleted) VALUES (8, 'Менеджер Ким', 1, 0), "
                           "(9, 'Уволен', 1, 1)"));
        // two unread from the other point (0 and NULL), one read; one unread from the manager and one from the
        // account; one between other points; one of ours to the other point, never marked
        const auto message = [&](int id, QVariant from_ap, QVariant from_emp, QVariant to_ap, QVariant to_emp,
                                 const QString &msg, const QString &dt, QVariant viewed) {
            // Local rows are inserted straight into the chat table, so the back office never sees
            // them.
            run(QStringLiteral("INSERT INTO chat (id, from_ap, from_employee, to_ap, to_employee, msg, dt, viewed) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                {id, from_ap, from_emp, to_ap, to_emp, msg, dt, viewed});
        };
        // A null QVariant stores NULL in viewed. Message 4 then counts as unread, like message 2
        // with 0.
        const QVariant null;
        // Unread expected for Доставка: messages 2 and 4, giving "(2)". Message 1 is read, 3 is
        // ours, and 7 goes to point 3, so none of these three count.
        message(1, other_point, 0, own_point, 0, QStringLiteral("Старое"), QStringLiteral("2026-03-13 10:00:00"), 1);
        message(2, other_point, 0, own_point, 0, QStringLiteral("Пришлите \"Капучино\"\r\nдва"),
                QStringLiteral("2026-03-14 09:00:00"), 0);
        message(3, own_point, 0, other_point, 0, QStringLiteral("Сейчас"), QStringLiteral("2026-03-14 09:05:00"), null);
        message(4, other_point, 0, own_point, 0, QStringLiteral("Спасибо"), QStringLiteral("2026-03-14 09:10:00"),
                null);
        message(5, 0, manager, own_point, 0, QStringLiteral("Зайдите"), QStringLiteral("2026-03-14 08:00:00"), 0);
        // Message 6 is unread and from the account, yet the tree is expected to show "[Аккаунт]"
        // with no count.
        message(6, 0, account_node, own_point, 0, QStringLiteral("Новое меню"), QStringLiteral("2026-03-14 07:00:00"),
                0);
        message(7, other_point, 0, 3, 0, QStringLiteral("Не нам"), QStringLiteral("2026-03-14 07:30:00"), 0);
        // The back office's next ids lie above the local rows.
        m_emulator->store().put_row(QStringLiteral("chat"), {{QStringLiteral("id"), qint64(100)},
                                                             {QStringLiteral("from_employee"), qint64(account_node)},
                                                             {QStringLiteral("to_ap"), qint64(3)},
                                                             {QStringLiteral("msg"), QStringLiteral("Не нам")}});
        // Built after the rows are in place, so its first refresh count already covers all seven.
        m_chat = std::make_unique<ChatModel>(*m_base, *m_http, m_prompts, m_clock);
    }
    void TearDown() override
    {
        m_chat.reset();
        m_http.reset();
        m_emulator.reset();
        OrderTest::TearDown();
    }

    // "text" per node, roots and children in order.
    QStringList tree_texts()
    {
        QStringList out;
        const auto tree = m_chat->build_tree_ap();
        EXPECT_TRUE(tree.has_value());
        for (const ChatNode &root : tree.value_or(std::vector<ChatNode>{})) {
            out.append(root.text);
            for (const ChatNode &child : root.children)
                out.append(u"  " + child.text);
        }
        return out;
    }
    // A NULL viewed reads as an empty string, which is why message 4 compares to QString().
    QString viewed(int id) { return run(QStringLiteral("SELECT viewed FROM chat WHERE id=?"), {id}).first_text(); }
    // The fields of the last request chat.php received.
    QJsonObject sent_fields()
    {
        // Returns an empty object when chat.php has received nothing yet.
        const QJsonArray requests = m_emulator->requests(chat_path);
        return requests.isEmpty() ? QJsonObject()
                                  : requests.last().toObject().value(QStringLiteral("fields")).toObject();
    }

    StartValues m_start;
    FakeServices m_services;
    std::unique_ptr<EmulatorFixture> m_emulator;
    std::unique_ptr<TDM_HTTP> m_http;
    std::unique_ptr<ChatModel> m_chat;
};

TEST_P(ChatTest, tree_counts_unread_messages_to_this_point)
{
    // Children are indented by two spaces. Each unread count is appended to the peer's name with
    // no space.
    EXPECT_EQ(tree_texts(),
              (QStringList{QStringLiteral("Торговые точки"), QStringLiteral("  Кафе на Абая"),
                           QStringLiteral("  Доставка(2)"), QStringLiteral("Сотрудники"), QStringLiteral("  [Аккаунт]"),
                           QStringLiteral("  Айгерим"), QStringLiteral("  Менеджер Ким(1)")}));
    const auto tree = m_chat->build_tree_ap();
    // Roots carry their root marker in data and children carry the peer id. The account comes
    // first among the employees.
    EXPECT_EQ(tree->at(0).data, points_root);
    EXPECT_EQ(tree->at(1).data, employees_root);
    EXPECT_EQ(tree->at(1).children.at(0).data, account_node);
    EXPECT_EQ(tree->at(0).children.at(1).data, other_point);
}

TEST_P(ChatTest, a_conversation_is_marked_read_only_when_seen)
{
    // given the window hidden: the refresh reads the conversation, nothing becomes read
    auto conversation = m_chat->get_messages(points_root, other_point, false);
    ASSERT_TRUE(conversation.has_value());
    EXPECT_EQ(viewed(2), QStringLiteral("0"));
    EXPECT_EQ(viewed(4), QString());
    EXPECT_TRUE(tree_texts().contains(QStringLiteral("  Доставка(2)")));

    // the lines, oldest first: incoming in blue with the peer's name, ours in grey with the time only
    EXPECT_EQ(conversation->peer_name, QStringLiteral("Доставка"));
    std::vector<std::pair<ChatLine::Style, QString>> lines;
    for (const ChatLine &line : conversation->lines)
        lines.emplace_back(line.style, line.text);
    using S = ChatLine::Style;
    // Each message makes three lines: a header, the text with its CRLF kept, and a blank line.
    // Incoming headers hold the peer name and time separated by two spaces, while ours hold only
    // the time.
    const std::vector<std::pair<ChatLine::Style, QString>> expected = {
        {S::incoming, QStringLiteral("[Доставка]  [2026-03-13 10:00:00]")},
        {S::text, QStringLiteral("Старое")},
        {S::blank, QString()},
        {S::incoming, QStringLiteral("[Доставка]  [2026-03-14 09:00:00]")},
        {S::text, QStringLiteral("Пришлите \"Капучино\"\r\nдва")},
        {S::blank, QString()},
        {S::outgoing, QStringLiteral("[2026-03-14 09:05:00]")},
        {S::text, QStringLiteral("Сейчас")},
        {S::blank, QString()},
        {S::incoming, QStringLiteral("[Доставка]  [2026-03-14 09:10:00]")},
        {S::text, QStringLiteral("Спасибо")},
        {S::blank, QString()},
    };
    EXPECT_EQ(lines, expected);

    // when seen: every row of it is read, ours too, and the count goes; other conversations keep theirs
    ASSERT_TRUE(m_chat->get_messages(points_root, other_point, true).has_value());
    for (int id : {1, 2, 3, 4})
        EXPECT_EQ(viewed(id), QStringLiteral("1")) << id;
    EXPECT_EQ(viewed(7), QStringLiteral("0"));
    const QStringList texts = tree_texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("  Доставка")));
    EXPECT_TRUE(texts.contains(QStringLiteral("  Менеджер Ким(1)")));
}

TEST_P(ChatTest, the_account_s_messages_come_without_a_name)
{
    // Only message 6 belongs to the account's conversation, so there are three lines. Its header
    // has empty brackets.
    const auto conversation = m_chat->get_messages(employees_root, account_node, true);
    ASSERT_TRUE(conversation.has_value());
    ASSERT_EQ(conversation->lines.size(), 3u);
    EXPECT_EQ(conversation->lines[0].text, QStringLiteral("[]  [2026-03-14 07:00:00]"));
    EXPECT_EQ(conversation->lines[1].text, QStringLiteral("Новое меню"));
    EXPECT_EQ(viewed(6), QStringLiteral("1"));
    // Message 5 from the manager stays unread: marking is limited to the conversation shown.
    EXPECT_EQ(viewed(5), QStringLiteral("0"));
    // nothing selected: nothing shown
    EXPECT_FALSE(m_chat->get_messages(employees_root, 0, true).has_value());
}

TEST_P(ChatTest, the_refresh_count_changes_with_new_rows_only)
{
    // The first call sees 7 rows and reports a change. The next call sees the same count and
    // reports none.
    EXPECT_TRUE(m_chat->get_rec_count());
    EXPECT_EQ(m_chat->rec_count(), 7);
    EXPECT_FALSE(m_chat->get_rec_count());
    run(QStringLiteral(
        "INSERT INTO chat (id, from_ap, to_ap, msg, dt) VALUES (8, 2, 1, 'Ещё', '2026-03-14 09:20:00')"));
    // Row 8 raises the count to 8, so one call reports a change and the next does not.
    EXPECT_TRUE(m_chat->get_rec_count());
    EXPECT_FALSE(m_chat->get_rec_count());
}

TEST_P(ChatTest, sends_to_each_kind_of_peer_and_keeps_the_accepted_copy)
{
    // peer_field is the request field naming the peer, and to_column is where the local copy
    // stores it.
    struct Case
    {
        qint64 parent;
        qint64 node;
        QString peer_field;
        QString to_column;
    };
    const Case cases[] = {
        {points_root, other_point, QStringLiteral("ap_to"), QStringLiteral("to_ap")},
        {employees_root, manager, QStringLiteral("emp_to"), QStringLiteral("to_employee")},
        {employees_root, account_node, QStringLiteral("emp_to"), QStringLiteral("to_employee")},
    };
    const QString typed = QStringLiteral("Нужен \"размен\"\nпо 'тысяче'; срочно\r\n\\конец");
    // The lone "\n" is sent as "\r\n" and the existing "\r\n" stays as it is. Quotes, apostrophes,
    // the semicolon and the backslash are sent unchanged.
    const QString wire = QStringLiteral("Нужен \"размен\"\r\nпо 'тысяче'; срочно\r\n\\конец");
    for (const Case &c : cases) {
        const SendResult result = m_chat->send_msg(c.parent, c.node, typed);
        EXPECT_TRUE(result.sent) << result.error_line.toStdString();
        // The key is "opearation" exactly. chat.php refuses a request that uses "operation"
        // instead, as the last test shows.
        EXPECT_EQ(sent_fields(), (QJsonObject{{QStringLiteral("opearation"), QStringLiteral("send")},
                                              {QStringLiteral("ap_from"), QString::number(own_point)},
                                              {c.peer_field, QString::number(c.node)},
                                              {QStringLiteral("msg"), wire}}));
        // in the order the back office reads them
        EXPECT_EQ(
            m_emulator->requests(chat_path).last().toObject().value(QStringLiteral("field_order")).toArray(),
            (QJsonArray{QStringLiteral("opearation"), QStringLiteral("ap_from"), c.peer_field, QStringLiteral("msg")}));
        // the back office's id and time, copied here
        const db::Result local = run(QStringLiteral("SELECT id, from_ap, ") + c.to_column +
                                     QStringLiteral(" as peer, msg, dt FROM chat WHERE id>100 ORDER BY id DESC"));
        ASSERT_FALSE(local.empty());
        const qint64 id = local.value(0, u"id").toLongLong();
        EXPECT_EQ(local.value(0, u"from_ap").toLongLong(), own_point);
        EXPECT_EQ(local.value(0, u"peer").toLongLong(), c.node);
        EXPECT_EQ(local.value(0, u"msg").toString(), wire);
        EXPECT_EQ(std::get<QString>(m_emulator->store().cell(QStringLiteral("chat"), id, QStringLiteral("msg"))), wire);
        // and it shows in the conversation as ours
        const auto conversation = m_chat->get_messages(c.parent, c.node, true);
        ASSERT_TRUE(conversation.has_value());
        // With three lines per message, size - 3 is the header of the last one, which must be
        // styled as ours.
        EXPECT_EQ(conversation->lines.at(conversation->lines.size() - 3).style, ChatLine::Style::outgoing);
    }
    EXPECT_EQ(m_emulator->requests(chat_path).size(), 3);
    // an empty input box sends nothing
    EXPECT_FALSE(m_chat->send_msg(points_root, other_point, QStringLiteral(" \r\n ")).sent);
    EXPECT_EQ(m_emulator->requests(chat_path).size(), 3);
}

TEST_P(ChatTest, answers_without_a_numeric_id_send_nothing)
{
    struct Case
    {
        std::string mode;
        std::string text;
        QString error_line;
    };
    // The cases cover a plain text answer, a type of error, an id that is not a whole number above
    // 0, no id, a JSON array, and a refused request. Each failure appends the raw answer to the
    // error line, except the error-type case, and the refused request appends "error".
    const Case cases[] = {
        {"answer", "err", QStringLiteral("Сообщение не было отправлено... err")},
        {"answer", "{\"type\":\"error\",\"id\":\"12\"}", QStringLiteral("Сообщение не было отправлено...")},
        {"answer", "{\"type\":\"ok\",\"id\":\"abc\",\"dt\":\"2026-03-14 09:30:00\"}",
         QStringLiteral("Сообщение не было отправлено... {\"type\":\"ok\",\"id\":\"abc\",\"dt\":\"2026-03-14 "
                        "09:30:00\"}")},
        {"answer", "{\"type\":\"ok\",\"dt\":\"2026-03-14 09:30:00\"}",
         QStringLiteral("Сообщение не было отправлено... {\"type\":\"ok\",\"dt\":\"2026-03-14 09:30:00\"}")},
        {"answer", "{\"type\":\"ok\",\"id\":\"12.5\"}",
         QStringLiteral("Сообщение не было отправлено... {\"type\":\"ok\",\"id\":\"12.5\"}")},
        {"answer", "{\"type\":\"ok\",\"id\":\"0\"}",
         QStringLiteral("Сообщение не было отправлено... {\"type\":\"ok\",\"id\":\"0\"}")},
        {"answer", "[12]", QStringLiteral("Сообщение не было отправлено... [12]")},
        {"refuse", "", QStringLiteral("Сообщение не было отправлено... error")},
    };
    for (const Case &c : cases) {
        // "times" of 1 limits the fault to this one send. The next case gets its own fault.
        m_emulator->fault({{"path", chat_path.toStdString()}, {"mode", c.mode}, {"text", c.text}, {"times", "1"}});
        const SendResult result = m_chat->send_msg(points_root, other_point, QStringLiteral("Привет"));
        EXPECT_FALSE(result.sent) << c.text;
        EXPECT_EQ(result.error_line, c.error_line) << c.text;
        // The local chat still has its seven rows, so nothing was copied.
        EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM chat")).first_text(), QStringLiteral("7")) << c.text;
    }
    // a failed request: its text follows the message
    m_emulator->fault({{"path", chat_path.toStdString()}, {"mode", "fail"}, {"times", "1"}});
    const SendResult failed = m_chat->send_msg(points_root, other_point, QStringLiteral("Привет"));
    EXPECT_FALSE(failed.sent);
    EXPECT_TRUE(failed.error_line.startsWith(QStringLiteral("Сообщение не было отправлено... ")))
        << failed.error_line.toStdString();
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM chat")).first_text(), QStringLiteral("7"));
    // an id this point already holds for another message: the copy fails and says so, the old row stays
    m_emulator->fault({{"path", chat_path.toStdString()},
                       {"mode", "answer"},
                       {"text", "{\"type\":\"ok\",\"id\":\"2\",\"dt\":\"2026-03-14 09:30:00\"}"},
                       {"times", "1"}});
    // The back office answers ok with id 2, which is already a local message. The copy fails, send
    // reports not sent, and row 2 keeps its old text.
    const SendResult taken = m_chat->send_msg(points_root, other_point, QStringLiteral("Привет"));
    EXPECT_FALSE(taken.sent);
    EXPECT_TRUE(taken.error_line.startsWith(QStringLiteral("Сообщение не было отправлено... ")));
    EXPECT_EQ(run(QStringLiteral("SELECT msg FROM chat WHERE id=2")).first_text(),
              QStringLiteral("Пришлите \"Капучино\"\r\nдва"));
    // a numeric id as a JSON number is an id
    m_emulator->fault({{"path", chat_path.toStdString()},
                       {"mode", "answer"},
                       {"text", "{\"type\":\"ok\",\"id\":40,\"dt\":\"2026-03-14 09:30:00\"}"},
                       {"times", "1"}});
    // The id arrives as the JSON number 40 rather than a string and is accepted.
    EXPECT_TRUE(m_chat->send_msg(points_root, other_point, QStringLiteral("Привет")).sent);
    EXPECT_EQ(run(QStringLiteral("SELECT msg FROM chat WHERE id=40")).first_text(), QStringLiteral("Привет"));
}

TEST_P(ChatTest, chat_php_refuses_what_it_cannot_keep_and_the_control_writes_to_a_point)
{
    // The test posts to chat.php itself after logging in with the emulator.
    m_emulator->login();
    const auto post = [&](const velmora::testing::Fields &fields) {
        return m_emulator->post("/front/php_local/chat.php", fields).body;
    };
    const auto type_of = [](const QString &body) {
        return QJsonDocument::fromJson(body.toUtf8()).object().value(QStringLiteral("type")).toString();
    };
    // Refused in turn: a sender that is not point 1, two recipients, no recipient, a recipient
    // that is not a number, a blank message, and the "operation" key.
    const std::vector<velmora::testing::Fields> refused = {
        {{"opearation", "send"}, {"ap_from", "2"}, {"ap_to", "1"}, {"msg", "не от своей точки"}},
        {{"opearation", "send"}, {"ap_from", "1"}, {"ap_to", "2"}, {"emp_to", "8"}, {"msg", "двоим"}},
        {{"opearation", "send"}, {"ap_from", "1"}, {"msg", "никому"}},
        {{"opearation", "send"}, {"ap_from", "1"}, {"ap_to", "x"}, {"msg", "не номер"}},
        {{"opearation", "send"}, {"ap_from", "1"}, {"ap_to", "2"}, {"msg", "  "}},
        {{"operation", "send"}, {"ap_from", "1"}, {"ap_to", "2"}, {"msg", "не то поле"}},
    };
    const qint64 rows = m_emulator->store().row_count(QStringLiteral("chat"));
    for (const velmora::testing::Fields &fields : refused)
        EXPECT_EQ(type_of(post(fields)), QStringLiteral("error")) << fields.back().second;
    // None of the refused requests may add a row to the back office's chat table.
    EXPECT_EQ(m_emulator->store().row_count(QStringLiteral("chat")), rows);

    // the back office's staff write to point 1: from the account unless an employee is named
    const velmora::testing::Reply reply =
        m_emulator->post("/__emulator/chat", {{"to_ap", "1"}, {"msg", "Проверка связи"}});
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    const qint64 id = reply.body.toLongLong();
    ASSERT_GT(id, 0);
    EXPECT_EQ(std::get<qint64>(m_emulator->store().cell(QStringLiteral("chat"), id, QStringLiteral("from_employee"))),
              account_node);
    EXPECT_EQ(std::get<qint64>(m_emulator->store().cell(QStringLiteral("chat"), id, QStringLiteral("to_ap"))), 1);
    // Both the point and the message are required. Without either, the control does not answer
    // 200.
    EXPECT_NE(m_emulator->post("/__emulator/chat", {{"msg", "без точки"}}).status, 200);
    EXPECT_NE(m_emulator->post("/__emulator/chat", {{"to_ap", "1"}}).status, 200);
}

// Runs every chat test once per database kind.
VELMORA_ON_BOTH_KINDS(ChatTest);

} // namespace
