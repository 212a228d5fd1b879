// Clients on both database kinds: the client list's searches and folders, the discounts that apply to a client at
// a moment of the application clock, taking a client for an order; and, against the back-office emulator over
// loopback, adding a client, his photo, deposit top-ups, certificate checks and gifts for points or for a paid order.

#include "backoffice/backoffice_store.h"
#include "base/number_text.h"
#include "base/start_values.h"
#include "clients/client_cloud.h"
#include "clients/client_directory.h"
#include "clients/client_selection.h"
#include "clients/gift_model.h"
#include "cloud/tdm_http.h"
#include "emulator/emulator_fixture.h"
#include "fakes/fake_services.h"
#include "fiscal/emulated/emulated_driver_factory.h"
#include "fiscal/fiscal_registers.h"
#include "orders/order_fixture.h"
#include "support/qstring_print.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <set>

using namespace velmora;
using velmora::testing::EmulatorFixture;
using velmora::testing::FakeServices;

namespace {

// Exercises the client directory, client selection, the cloud calls for clients and the gift
// model, first on local tables alone, then against a back-office emulator reached over loopback.
// ClientsTest seeds clients through insert_client and seed_clients; ClientCloudTest adds the
// emulator, logs an HTTP client in and wraps it in ClientCloud, with fault() and sent() to steer
// and inspect the emulator; GiftTest adds an emulated fiscal register, an open shift, payment
// types and gift levels. Each layer's SetUp calls its parent's first and stops when that skipped
// or failed, and TearDown releases in reverse order. Prompts and the clock are fixture fakes whose
// queued answers steer the dialogs.
class ClientsTest : public velmora::test::OrderTest
{
protected:
    // Inserts one s_clients row with bound values; empty phone, card or birthday become SQL NULL,
    // the search columns get the upper-cased name and phone, and deleted can be passed as a null
    // QVariant to leave the mark NULL.
    void insert_client(int id, int parent, int isgroup, const QString &name, const QString &phone = {},
                       const QString &card = {}, const QString &birthday = {}, const QVariant &deleted = 0)
    {
        // An empty text maps to a null QVariant, so an absent phone or card is stored as NULL
        // rather than as an empty string.
        const auto text = [](const QString &t) { return t.isEmpty() ? QVariant() : QVariant(t); };
        run(QStringLiteral("INSERT INTO s_clients (id, parentid, isgroup, name, phone, shtrih, birthday, mark_deleted, "
                           "search_client_name, search_client_phone) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {id, parent, isgroup, name, text(phone), text(card), text(birthday), deleted, name.toUpper(),
             text(phone.toUpper())});
    }
    // The raw connection, handed to tryLogin in the cloud fixture.
    db::Connection &db() { return *m_base->dbConnect(); }
    // Runs a query and returns its first cell as text, as the count checks below compare against
    // strings such as "1".
    QString value(const QString &sql, const QVariantList &params = {}) { return run(sql, params).first_text(); }

    // Two folders, clients in them, one deleted and one whose mark is NULL.
    void seed_clients()
    {
        // Folders 1 and 2 at the root; the clients below are spread over them.
        insert_client(1, 0, 1, QStringLiteral("Постоянные гости"));
        insert_client(2, 0, 1, QStringLiteral("Корпоративные клиенты"));
        // Client 10 has a leap-day birthday and the card 2000000000015 that the card and phone
        // cases below look for.
        insert_client(10, 1, 0, QStringLiteral("Смирнова Ольга Викторовна"), QStringLiteral("+7 701 555 12 34"),
                      QStringLiteral("2000000000015"), QStringLiteral("1988-02-29"));
        insert_client(11, 1, 0, QStringLiteral("Кузнецов Игорь Петрович"), QStringLiteral("+7 705 321 45 67"),
                      QStringLiteral("2000000000022"));
        insert_client(20, 2, 0, QStringLiteral("ТОО «Альфа-Трейд»"), QStringLiteral("+7 727 250 10 10"),
                      QStringLiteral("2000000000091"));
        // Client 21 is marked deleted, so none of the searches or listings may return him even
        // though his name starts like client 10's.
        insert_client(21, 1, 0, QStringLiteral("Смирнов Удалённый"), QStringLiteral("+7 701 000 00 00"),
                      QStringLiteral("2000000000999"), {}, 1);
        // Client 22's mark is left NULL and must count as active; his phone is the only one
        // holding a 9 and the only one without a 7.
        insert_client(22, 1, 0, QStringLiteral("Ёлкина Анна"), QStringLiteral("8 900 000 00 01"), {}, {}, QVariant());
    }
};

// A failed query becomes the single name "<error>", so it shows as a mismatch and not as an empty
// result.
QStringList names(const std::optional<std::vector<ClientRow>> &rows)
{
    QStringList out;
    if (!rows)
        return {QStringLiteral("<error>")};
    for (const ClientRow &row : *rows)
        out << row.client_name;
    return out;
}

TEST_P(ClientsTest, SearchesByNameCardAndPhoneWithBoundValues)
{
    seed_clients();
    ClientDirectory directory(*m_base, false, 0);
    const QString smirnova = QStringLiteral("Смирнова Ольга Викторовна");
    struct Case
    {
        ClientFilter filter;
        QString text;
        QStringList expected;
    };
    // Each case pairs a filter and typed text with the active clients expected; the quote-laden
    // texts must match nothing at all.
    const Case cases[] = {
        {ClientFilter::fio, QStringLiteral("смирн"), {smirnova}}, // the deleted Смирнов is not found
        {ClientFilter::fio, QStringLiteral("ОЛЬГА"), {smirnova}},
        {ClientFilter::fio, QStringLiteral("ёлк"), {QStringLiteral("Ёлкина Анна")}}, // a NULL mark is active
        {ClientFilter::fio, QStringLiteral("\" OR \"\"=\""), {}},
        {ClientFilter::card, QStringLiteral("2000000000015"), {smirnova}},
        {ClientFilter::card, QStringLiteral("200000000001"), {}}, // the card matches exactly
        {ClientFilter::card, QStringLiteral("' OR '1'='1"), {}},
        {ClientFilter::tel, QStringLiteral("9"), {QStringLiteral("Ёлкина Анна")}}, // one typed digit counts
        {ClientFilter::tel, QStringLiteral("12 34"), {smirnova}},
        {ClientFilter::tel,
         QStringLiteral("7"),
         {QStringLiteral("Кузнецов Игорь Петрович"), smirnova, QStringLiteral("ТОО «Альфа-Трейд»")}},
    };
    // Both lists are sorted, so a case checks which clients are found and not their order.
    for (const Case &c : cases) {
        QStringList found = names(directory.fill_clients_grid(0, c.filter, 0, c.text));
        found.sort();
        QStringList expected = c.expected;
        expected.sort();
        EXPECT_EQ(found, expected) << c.text.toStdString();
    }
}

TEST_P(ClientsTest, ListsFoldersFirstWithTheWayBack)
{
    seed_clients();
    ClientDirectory plain(*m_base, false, 0);
    // Folders first, then the clients of the root (the fixture's cash client).
    EXPECT_EQ(names(plain.fill_clients_grid(0, ClientFilter::none, 0, {})),
              (QStringList{QStringLiteral("Корпоративные клиенты"), QStringLiteral("Постоянные гости"),
                           QStringLiteral("Гость")}));
    // Folder 1 lists the way back first, then clients 22, 11 and 10; deleted client 21 is left
    // out.
    const auto folder = plain.fill_clients_grid(1, ClientFilter::none, 0, {});
    ASSERT_TRUE(folder);
    EXPECT_EQ(names(folder),
              (QStringList{QStringLiteral("Все"), QStringLiteral("Ёлкина Анна"),
                           QStringLiteral("Кузнецов Игорь Петрович"), QStringLiteral("Смирнова Ольга Викторовна")}));
    // The way-back row has client_id 0 and isgroup 1, so clicking it leads to the root like a
    // folder.
    EXPECT_EQ(folder->front().client_id, 0);
    EXPECT_EQ(folder->front().isgroup, 1);
    // The third argument 11 narrows the listing to that one client.
    EXPECT_EQ(names(plain.fill_clients_grid(0, ClientFilter::none, 11, {})),
              QStringList{QStringLiteral("Кузнецов Игорь Петрович")});

    // Opening in the point's default folder: no way back from it, and the way back from elsewhere leads to it; a
    // name search stays in the folder, a card search does not.
    ClientDirectory in_default(*m_base, true, 1);
    // Opened with default folder 1, the root request shows that folder's clients at once, with no
    // way-back row ahead of client 22.
    EXPECT_EQ(names(in_default.fill_clients_grid(0, ClientFilter::none, 0, {})).first(), QStringLiteral("Ёлкина Анна"));
    const auto other = in_default.fill_clients_grid(2, ClientFilter::none, 0, {});
    ASSERT_TRUE(other);
    EXPECT_EQ(other->front().client_name, QStringLiteral("Все"));
    // From folder 2 the way back carries client_id 1, the default folder, instead of 0.
    EXPECT_EQ(other->front().client_id, 1);
    // A name search stays inside the default folder, so the company in folder 2 is not found; its
    // card is found across folders.
    EXPECT_EQ(names(in_default.fill_clients_grid(0, ClientFilter::fio, 0, QStringLiteral("альфа"))), QStringList{});
    EXPECT_EQ(names(in_default.fill_clients_grid(0, ClientFilter::card, 0, QStringLiteral("2000000000091"))),
              QStringList{QStringLiteral("ТОО «Альфа-Трейд»")});
}

TEST_P(ClientsTest, OffersTheDiscountsThatApplyAtTheMoment)
{
    seed_clients();
    const int point = int(m_base->idap());
    run(QStringLiteral(
        "INSERT INTO s_discount (id, name, percentvalue, useCumulativeDiscount, sumForCumulativeDiscount) VALUES "
        "(1, 'Гость 10%', 10, 0, 0), (2, 'Накопительная 5000', 3, 1, 5000), (3, 'Накопительная 10000', 5, 1, 10000), "
        "(4, 'Накопительная 20000', 7, 1, 20000), (5, 'Папка 7%', 7, 0, 0), (6, 'Счастливые часы', 15, 0, 0), "
        "(7, 'Другая точка', 50, 0, 0), (8, 'Чужой клиент', 20, 0, 0), (9, 'Выходные', 12, NULL, 0)"));
    // Every discount is tied to this point except discount 7, tied to point 99, which is therefore
    // never offered.
    for (int id = 1; id <= 9; ++id)
        run(QStringLiteral("INSERT INTO t_discount_ap (discountid, apid) VALUES (?, ?)"), {id, id == 7 ? 99 : point});
    // Client -1 ties a discount to every client, discount 5 is tied to folder 1 and so reaches
    // both of its clients, and 1 and 8 belong to one client each.
    run(QStringLiteral("INSERT INTO t_discount_clients (discountid, clientid) VALUES (1, 10), (2, -1), (3, -1), "
                       "(4, -1), (5, 1), (6, -1), (7, -1), (8, 11), (9, -1)"));
    // Purchases at a point none of his discounts is given at do not count.
    run(QStringLiteral("INSERT INTO r_client_sum (clientid, idap, summa) VALUES (10, ?, 15000), (10, 98, 90000)"),
        {point});
    // Discount 6 holds on weekdays from 15:00 to 18:00 within its year; discount 9 holds all day
    // on Saturday and Sunday over two years.
    run(QStringLiteral("INSERT INTO t_discount_time (id, discountid, datebegin, dateend, timestart, timeend, one, two, "
                       "three, four, five, six, seven) VALUES (1, 6, '2026-01-01', '2026-12-31', '15:00:00', "
                       "'18:00:00', 1, 1, 1, 1, 1, 0, 0), (2, 9, '2026-01-01', '2027-12-31', '00:00:00', '23:59:59', "
                       "0, 0, 0, 0, 0, 1, 1)"));
    ClientDirectory directory(*m_base, false, 0);
    struct Case
    {
        int client;
        int folder;
        QDateTime at;
        std::set<int> expected;
    };
    const QDate monday(2026, 12, 14);
    // With 15000 counted, levels 5000 and 10000 are both reached but only discount 3 (the 10000
    // level) is offered; had the 90000 at point 98 counted, 105000 would reach the 20000 level.
    const Case cases[] = {
        // 15 000 of purchases at this point: the 10 000 level only, beside the other discounts.
        {10, 1, QDateTime(monday, QTime(16, 0)), {1, 3, 5, 6}},
        {10, 1, QDateTime(monday, QTime(15, 0)), {1, 3, 5, 6}},
        {10, 1, QDateTime(monday, QTime(18, 0, 1)), {1, 3, 5}},
        {10, 1, QDateTime(QDate(2026, 12, 19), QTime(16, 0)), {1, 3, 5, 9}}, // Saturday
        {10, 1, QDateTime(QDate(2026, 12, 20), QTime(9, 0)), {1, 3, 5, 9}},  // Sunday
        {10, 1, QDateTime(QDate(2026, 12, 31), QTime(17, 0)), {1, 3, 5, 6}}, // the rule's last day
        {10, 1, QDateTime(QDate(2027, 1, 4), QTime(16, 0)), {1, 3, 5}},      // past it
        {11, 1, QDateTime(monday, QTime(10, 0)), {5, 8}},                    // no purchases: no cumulative level
        {20, 2, QDateTime(monday, QTime(10, 0)), {}},
    };
    // Each case collects the offered ids into a set, so order and duplicates do not matter.
    for (const Case &c : cases) {
        const auto found = directory.applicable_discounts(c.client, c.folder, c.at);
        ASSERT_TRUE(found);
        std::set<int> ids;
        for (const discount_struct &d : *found)
            ids.insert(d.discount_id);
        EXPECT_EQ(ids, c.expected) << c.client << " at " << c.at.toString(Qt::ISODate).toStdString();
    }
    // The purchase sum is 15000, the 90000 at point 98 left out.
    EXPECT_DOUBLE_EQ(directory.purchase_sum(10, 1), 15000);
}

TEST_P(ClientsTest, TakesAClientWithHisPriceTypeDiscountAndCertificate)
{
    seed_clients();
    const int point = int(m_base->idap());
    run(QStringLiteral("INSERT INTO s_prices_types (id, name) VALUES (2, 'Банкетная')"));
    run(QStringLiteral("INSERT INTO s_prices_types_link (clientid, pricetypeid) VALUES (11, 2)"));
    run(QStringLiteral("INSERT INTO s_certificates (id, itemid, sum) VALUES (1, 1, 3000.4)"));
    run(QStringLiteral("INSERT INTO s_discount (id, name, percentvalue, usecertificates, certificateid) VALUES "
                       "(1, 'Сертификат 3000', 0, 1, 1)"));
    run(QStringLiteral("INSERT INTO t_discount_ap (discountid, apid) VALUES (1, ?)"), {point});
    run(QStringLiteral("INSERT INTO t_discount_clients (discountid, clientid) VALUES (1, 11)"));
    // Two balance rows, 200 and -80, add up to the 120 points shown in front of client 11's name.
    run(QStringLiteral("INSERT INTO d_balance (id, clientid, points) VALUES (1, 11, 200), (2, 11, -80)"));
    ClientDirectory directory(*m_base, false, 0);
    ClientSelection selection(directory, m_prompts, m_clock);

    // A client with no price types and no discounts is taken without a dialog.
    const auto company = selection.by_id(20);
    ASSERT_TRUE(company);
    EXPECT_TRUE(m_prompts.row_choices.empty());
    EXPECT_EQ(company->discount.discount_id, 0);

    // Кузнецов: his price type, his points in the name, the certificate checked for the discount's kind.
    std::vector<int> asked;
    // Records the kind asked for and confirms certificate 103; the discount's certificateid of 1
    // is the kind passed, and 103 replaces it in the chosen discount.
    selection.check_certificate = [&](int kind) -> std::optional<int> {
        asked.push_back(kind);
        return 103;
    };
    // Two row choices are answered in turn, 1 then 0.
    m_prompts.row_answers = {1, 0};
    const auto chosen = selection.by_card(QStringLiteral("2000000000022"));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->client.price_type_id, 2);
    EXPECT_EQ(chosen->client.client_name, QStringLiteral("(120) Кузнецов Игорь Петрович"));
    EXPECT_EQ(asked, std::vector<int>{1});
    EXPECT_EQ(chosen->discount.certificateid, 103);
    // The certificate's stored 3000.4 comes back as 3000.
    EXPECT_DOUBLE_EQ(chosen->discount.certificate_sum, 3000);

    // A certificate not confirmed, or a cancelled choice, takes nobody.
    selection.check_certificate = [](int) -> std::optional<int> { return std::nullopt; };
    m_prompts.row_answers = {1, 0};
    EXPECT_FALSE(selection.by_card(QStringLiteral("2000000000022")));
    // A cancelled first choice takes nobody.
    m_prompts.row_answers = {std::nullopt};
    EXPECT_FALSE(selection.by_card(QStringLiteral("2000000000022")));
    // An unknown card.
    m_prompts.messages.clear();
    EXPECT_FALSE(selection.by_card(QStringLiteral("' OR 1=1 -- ")));
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("не найден")));
}

TEST(ClientBirthday, GreetsOnTheDayAndMonthOnly)
{
    const struct
    {
        QString birthday;
        QDate today;
        bool greet;
    } cases[] = {
        {QStringLiteral("1988-02-29"), QDate(2028, 2, 29), true},
        {QStringLiteral("1988-02-29"), QDate(2027, 2, 28), false},
        {QStringLiteral("1988-02-29"), QDate(2027, 3, 1), false},
        {QStringLiteral("1979-11-02"), QDate(2026, 11, 2), true},
        {QStringLiteral("1979-11-02 00:00:00"), QDate(2026, 11, 2), true},
        {QString(), QDate(2026, 11, 2), false},
    };
    // A leap-day birthday is greeted only in a leap year on that day, not the day before or after
    // in other years; a trailing time is accepted and an empty birthday never greets.
    for (const auto &c : cases)
        EXPECT_EQ(birthday_today(c.birthday, c.today), c.greet) << c.birthday.toStdString();
    // Each digit is wrapped in %, so "0123" becomes "%0%%1%%2%%3%".
    EXPECT_EQ(sqlite_phone_pattern(QStringLiteral("0123")), QStringLiteral("%0%%1%%2%%3%"));
}

// -- against the back office

class ClientCloudTest : public ClientsTest
{
protected:
    void SetUp() override
    {
        // The local fixture is built first; the emulator and cloud parts come after it and are
        // skipped with it.
        ClientsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_emulator = std::make_unique<EmulatorFixture>();
        // The base URL is the loopback prefix followed by the emulator's port.
        m_start.base_url_prefix = QStringLiteral("http://127.0.0.1:");
        m_start.base_url_suffix = QString::number(m_emulator->port());
        m_http = std::make_unique<TDM_HTTP>(m_start, *m_settings, m_log, *m_base, m_services, m_clock);
        QString response;
        // A failed login stops the test, printing the server's response.
        ASSERT_TRUE(m_http->tryLogin(db(), QStringLiteral("kassa1.demo"), &response, true, QStringLiteral("demo2026")))
            << response.toStdString();
        m_cloud = std::make_unique<ClientCloud>(*m_base, *m_http, m_prompts);
        // Messages from the login are dropped so they cannot satisfy a later saw() check.
        m_prompts.messages.clear();
    }
    void TearDown() override
    {
        // Released in reverse order of use: ClientCloud holds the HTTP client, which talks to the
        // emulator.
        m_cloud.reset();
        m_http.reset();
        m_emulator.reset();
        ClientsTest::TearDown();
    }
    // Tells the emulator how to answer the given path (answer with text, blank, refuse, garbage,
    // fail, or off); the setting lasts until changed, which is why the add-client test later posts
    // mode off.
    void fault(const std::string &path, const std::string &mode, const std::string &text = {})
    {
        m_emulator->post("/__emulator/fault", {{"path", path}, {"mode", mode}, {"text", text}, {"garbage", "html"}});
    }
    // Returns the "fields" object of each request the emulator recorded for a path, oldest first.
    std::vector<QJsonObject> sent(const QString &path)
    {
        std::vector<QJsonObject> fields;
        for (const QJsonValue &request : m_emulator->requests(path))
            fields.push_back(request.toObject().value(QStringLiteral("fields")).toObject());
        return fields;
    }

    std::unique_ptr<EmulatorFixture> m_emulator;
    StartValues m_start;
    FakeServices m_services;
    std::unique_ptr<TDM_HTTP> m_http;
    std::unique_ptr<ClientCloud> m_cloud;
};

TEST_P(ClientCloudTest, AddsAClientWhoseTextsReachTheBackOfficeAsTyped)
{
    // Names holding quotes, backslashes, an apostrophe, a newline, a carriage return and a tab,
    // each of which must reach the back office unchanged.
    const QString names[] = {
        QStringLiteral("Иванов \"Ваня\" Пётр"),
        QStringLiteral("Путь C:\\клиенты\\ и \\\" слэш"),
        QStringLiteral("O'Brien\nвторая строка\r\tтаб"),
    };
    int n = 0;
    for (const QString &name : names) {
        NewClient client;
        client.parent_id = 1;
        client.fio = name;
        client.card = QStringLiteral("30000000000") + QString::number(++n);
        client.tel = QStringLiteral("+7 700 000 00 0") + QString::number(n);
        client.adr = name + QStringLiteral(", адрес");
        client.sup_inf = QStringLiteral("{\"json\": [1]}");
        client.dbir = QDate(1990, 5, 17);
        // One yes is queued for the confirmation that add_client asks before sending.
        m_prompts.yes_no_answers = {true};
        const std::optional<int> id = m_cloud->add_client(client, true);
        ASSERT_TRUE(id) << m_prompts.message_texts().join(u'\n').toStdString();
        // The request's "value" field is itself JSON text, parsed back to compare each field as
        // sent.
        const QJsonObject received =
            QJsonDocument::fromJson(
                sent(client_paths::add_client).back().value(QStringLiteral("value")).toString().toUtf8())
                .object();
        EXPECT_EQ(received.value(QStringLiteral("fio")).toString(), name);
        EXPECT_EQ(received.value(QStringLiteral("adr")).toString(), client.adr);
        EXPECT_EQ(received.value(QStringLiteral("sup_inf")).toString(), client.sup_inf);
        EXPECT_EQ(received.value(QStringLiteral("parent_id")).toString(), QStringLiteral("1"));
        // The birthday is sent as "yyyy.MM.dd 00:00:00".
        EXPECT_EQ(received.value(QStringLiteral("dbir")).toString(), QStringLiteral("1990.05.17 00:00:00"));
        // The name must come out the same at the back office, in the local copy, and upper-cased
        // in the local search column.
        const auto stored =
            std::get<QString>(m_emulator->store().cell(QStringLiteral("s_clients"), *id, QStringLiteral("name")));
        EXPECT_EQ(stored, name);
        EXPECT_EQ(value(QStringLiteral("SELECT name FROM s_clients WHERE id=?"), {*id}), name);
        EXPECT_EQ(value(QStringLiteral("SELECT search_client_name FROM s_clients WHERE id=?"), {*id}), name.toUpper());
        EXPECT_TRUE(m_prompts.saw(QStringLiteral("Клиент ") + name + QStringLiteral(" был успешно добавлен!")));
    }
    // The body keeps its documented order of fields.
    EXPECT_TRUE(sent(client_paths::add_client)
                    .back()
                    .value(QStringLiteral("value"))
                    .toString()
                    .startsWith(QStringLiteral("{\"parent_id\":\"1\",\"fio\":")));
}

// None of these answers gives a whole id: no id, letters, a fraction, an id with trailing text, or
// an error; each must be refused with the error message and store nothing.
TEST_P(ClientCloudTest, StoresNothingUnlessTheBackOfficeGivesAWholeId)
{
    const std::string path = "/front/php_local/add_client.php";
    const std::string answers[] = {"ok", "ok\nabc", "ok\n12.5", "ok\n12 OR 1=1", "error\nНет поля fio"};
    const QString before = value(QStringLiteral("SELECT count(*) FROM s_clients"));
    NewClient client;
    client.fio = QStringLiteral("Новый Клиент");
    client.card = QStringLiteral("3000000000999");
    for (const std::string &answer : answers) {
        // Messages are cleared per answer so each saw() checks that answer's own message.
        fault(path, "answer", answer);
        m_prompts.messages.clear();
        m_prompts.yes_no_answers = {true};
        EXPECT_FALSE(m_cloud->add_client(client, true)) << answer;
        EXPECT_TRUE(m_prompts.saw(QStringLiteral("Ошибка при добавлении клиента! "))) << answer;
    }
    fault(path, "garbage");
    m_prompts.yes_no_answers = {true};
    EXPECT_FALSE(m_cloud->add_client(client, true));
    fault(path, "fail");
    m_prompts.yes_no_answers = {true};
    EXPECT_FALSE(m_cloud->add_client(client, true));
    // After all seven failures the local client count is unchanged.
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM s_clients")), before);

    // Refused before the back office is asked.
    m_emulator->post("/__emulator/fault", {{"path", path}, {"mode", "off"}});
    // The request count taken here proves the three refusals below happen before any request is
    // sent.
    const auto requests = sent(client_paths::add_client).size();
    m_prompts.messages.clear();
    m_prompts.yes_no_answers = {true};
    // The second argument false refuses with the message about no folder being chosen.
    EXPECT_FALSE(m_cloud->add_client(client, false));
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Вы не выбрали папку в которую будет помещен клиент!")));
    NewClient nameless = client;
    nameless.fio = QStringLiteral("  ");
    m_prompts.yes_no_answers = {true};
    // A name of spaces only counts as empty.
    EXPECT_FALSE(m_cloud->add_client(nameless, true));
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Заполните поле ФИО!")));
    NewClient cardless = client;
    cardless.card.clear();
    // Without a card, a second question is asked and answered no, and the client is not added.
    m_prompts.yes_no_answers = {true, false};
    EXPECT_FALSE(m_cloud->add_client(cardless, true));
    EXPECT_EQ(sent(client_paths::add_client).size(), requests);
}

class FileCamera final : public ClientCamera
{
public:
    // Records the id asked for and writes four bytes to the given file; it returns an error text
    // when the file cannot be opened and an empty string on success.
    QString getPhotoForm(int client_id, const QString &photo_file) override
    {
        asked.push_back(client_id);
        QFile file(photo_file);
        if (!file.open(QIODevice::WriteOnly))
            return QStringLiteral("не записать ") + photo_file;
        file.write("JPEG");
        return {};
    }
    std::vector<int> asked;
};

TEST_P(ClientCloudTest, ReplacesOnlyTheClientsOwnPhoto)
{
    insert_client(10, 1, 0, QStringLiteral("Смирнова Ольга Викторовна"));
    // The column names a file elsewhere: changing the photo never deletes it.
    const QString elsewhere = m_dir.filePath(QStringLiteral("важный_файл.txt"));
    {
        QFile file(elsewhere);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    run(QStringLiteral("UPDATE s_clients SET photo=? WHERE id=10"), {elsewhere});
    FileCamera camera;
    // The photo is written to the client's own file, and the directory then reports that file as
    // his photo.
    ASSERT_TRUE(m_cloud->take_photo(10, &camera, true));
    EXPECT_TRUE(QFile::exists(elsewhere));
    const QString own = client_photo_file(m_base->program_dir(), 10);
    EXPECT_TRUE(QFile::exists(own));
    ClientDirectory directory(*m_base, false, 0);
    EXPECT_EQ(directory.client_details(*directory.client_row(10)).photo, own);

    // Without a camera the photo is refused with a message.
    EXPECT_FALSE(m_cloud->take_photo(10, nullptr));
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Библиотека camshot.dll не найдена...")));
}

TEST_P(ClientCloudTest, TopsUpADepositOnlyWithTheBackOfficesOk)
{
    // The emulator's balance is read first so the top-ups can be checked as differences.
    const double before = m_emulator->store().deposit_balance(11);
    m_prompts.yes_no_answers = {true};
    // The sum is passed both as a number and as the text to send; the request carries the text,
    // the client id and the fixture's employee.
    EXPECT_TRUE(m_cloud->add_deposit(11, QStringLiteral("Кузнецов"), 500.5, QStringLiteral("500.5")));
    EXPECT_DOUBLE_EQ(m_emulator->store().deposit_balance(11), before + 500.5);
    const QJsonObject fields = sent(client_paths::add_deposit).back();
    EXPECT_EQ(fields.value(QStringLiteral("client_id")).toString(), QStringLiteral("11"));
    EXPECT_EQ(fields.value(QStringLiteral("value")).toString(), QStringLiteral("500.5"));
    EXPECT_EQ(fields.value(QStringLiteral("employee_id")).toString(), QString::number(employee_id));
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Депозит контрагента \"Кузнецов\", успешно пополнен на сумму \"500.5\"")));

    // Refused without asking anybody.
    m_prompts.messages.clear();
    // A zero sum is refused with exactly one message and nothing asked.
    EXPECT_FALSE(m_cloud->add_deposit(11, QStringLiteral("Кузнецов"), 0, QStringLiteral("0")));
    EXPECT_EQ(m_prompts.message_texts(), QStringList{QStringLiteral("Проверьте начисляемую сумму!")});
    EXPECT_FALSE(m_cloud->add_deposit(0, QString(), 10, QStringLiteral("10")));
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Не выбран контрагент!")));

    const struct
    {
        std::string mode;
        QString message;
    } failures[] = {
        {"blank",
         QStringLiteral("Ошибка при пополнении депозита у контрагента \"Кузнецов\"... Ответ от сервера пуст!")},
        {"refuse",
         QStringLiteral("Ошибка при пополнении депозита у контрагента \"Кузнецов\"... Ответ от сервера: error")},
        // The answer spoilt on its way back after the back office took the top-up.
        {"garbage", QStringLiteral("Ошибка при пополнении депозита у контрагента \"Кузнецов\"... Ответ от сервера: "
                                   "<!DOCTYPE html>")},
    };
    // Each failure returns false with its message; the garbage case is the one the back office
    // still applied, so the balance ends 500.5 plus 100 higher.
    for (const auto &f : failures) {
        fault("/front/php_local/add_client_deposit.php", f.mode);
        m_prompts.messages.clear();
        m_prompts.yes_no_answers = {true};
        EXPECT_FALSE(m_cloud->add_deposit(11, QStringLiteral("Кузнецов"), 100, QStringLiteral("100")));
        EXPECT_TRUE(m_prompts.saw(f.message)) << m_prompts.message_texts().join(u'|').toStdString();
    }
    EXPECT_DOUBLE_EQ(m_emulator->store().deposit_balance(11), before + 500.5 + 100);
}

TEST_P(ClientCloudTest, ChecksACertificateAsTheBackOfficeAnswers)
{
    struct Case
    {
        QString type;
        int kind;
        QString bar_code;
        std::string answer; // a fault's answer, or nothing
        bool close;
        int id;
        QString message;
    };
    // Each case gives type, kind, bar code, a faulted answer or none, then the expected close,
    // confirmed id and message part.
    const Case cases[] = {
        {QStringLiteral("use"), 2, QStringLiteral("2990000001036"), {}, true, 103, {}},
        {QStringLiteral("sale"), 1, QStringLiteral("2990000001012"), {}, true, 101, {}},
        {QStringLiteral("use"), 1, QStringLiteral("2990000001012"), {}, false, 0, QStringLiteral("не был продан")},
        {QStringLiteral("use"), 2, QStringLiteral("2990000001043"), {}, false, 0, QStringLiteral("уже использован")},
        {QStringLiteral("use"), 1, QStringLiteral("2990000001036"), {}, false, 0, QStringLiteral("другого вида")},
        {QStringLiteral("use"), 2, QStringLiteral("\" OR 1=1"), {}, false, 0, QStringLiteral("не найден")},
        {QStringLiteral("use"), 2, QStringLiteral("2990000001036"), "001\nabc", true, 0, {}},
        {QStringLiteral("use"), 2, QStringLiteral("2990000001036"), "001", true, 0, {}},
        {QStringLiteral("use"), 2, QStringLiteral("2990000001036"), "<html><body>502</body></html>", false, 0,
         QStringLiteral("<html>")},
    };
    for (const Case &c : cases) {
        // A faulted answer stays set for the cases after it; only the last three cases set one.
        if (!c.answer.empty())
            fault("/front/php_local/check_certificate.php", "answer", c.answer);
        m_prompts.messages.clear();
        const ClientCloud::CertificateAnswer answer = m_cloud->check_certificate(c.type, c.kind, c.bar_code);
        EXPECT_EQ(answer.close, c.close) << c.bar_code.toStdString() << ' ' << c.answer;
        EXPECT_EQ(answer.confirmed, c.id != 0) << c.bar_code.toStdString();
        EXPECT_EQ(answer.id, c.id) << c.bar_code.toStdString();
        if (!c.message.isEmpty()) {
            EXPECT_TRUE(m_prompts.saw(c.message)) << m_prompts.message_texts().join(u'|').toStdString();
        }
    }
    // The first request carries the type, the bar code and the kind as certificate_id.
    const QJsonObject fields = sent(client_paths::check_certificate).front();
    EXPECT_EQ(fields.value(QStringLiteral("type")).toString(), QStringLiteral("use"));
    EXPECT_EQ(fields.value(QStringLiteral("bar_code")).toString(), QStringLiteral("2990000001036"));
    EXPECT_EQ(fields.value(QStringLiteral("certificate_id")).toString(), QStringLiteral("2"));
}

// -- gifts

class GiftTest : public ClientCloudTest
{
protected:
    // Payment type 5 is the gift type inserted in SetUp; card 1 selects the gift levels of the
    // first discount.
    static constexpr int gift_pay_type = 5;
    static constexpr int guest_card = 1;
    static constexpr int client = 13; // 250 points at the back office, 120 known here

    void SetUp() override
    {
        ClientCloudTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The register is emulated with its files under the fiscal folder in the test directory.
        m_drivers =
            std::make_unique<emulated::EmulatedDriverFactory>(m_dir.filePath(QStringLiteral("fiscal")), m_clock);
        m_point.use_FR = 1;
        m_point.which_fr_use = fiscal_shtrih;
        m_point.giftpaytype = gift_pay_type;
        QString error;
        m_point.fiscal_driver = m_drivers->create_fiscal_driver(fiscal_shtrih, &error);
        m_fiscal = std::make_unique<FiscalRegisters>(*m_base, m_point, *m_drivers);
        // An open shift for the employee and this point, needed before a gift order can be saved.
        run(QStringLiteral("INSERT INTO d_changes (id, dtopen, closed, employeeid, idautomated_point) VALUES "
                           "(?, '2026-03-14 08:00:00', 0, ?, ?)"),
            {shift_id + 1, employee_id, m_base->idap()});
        run(QStringLiteral("INSERT INTO s_types_of_payment (id, name) VALUES (1, 'Наличные'), (5, 'Подарок')"));
        insert_client(client, 1, 0, QStringLiteral("Соколова Мария Андреевна"));
        run(QStringLiteral("INSERT INTO d_balance (id, clientid, points) VALUES (3, ?, 120)"), {client});
        // With 120 points on card 1 only level 2 (100 points) is affordable; level 3 needs 150 and
        // level 5 belongs to card 2; level 1 is bought with two units of item 2.
        run(QStringLiteral("INSERT INTO s_giftlevels (id, name, leveltype, pointscount, leveldiscountid, itemid, "
                           "itemcount) VALUES (2, 'Кофе за 100 баллов', 0, 100, 1, NULL, NULL), (3, 'Десерт за 150 "
                           "баллов', 0, 150, 1, NULL, NULL), (5, 'Кофе другой карты', 0, 10, 2, NULL, NULL), (1, "
                           "'Сырники за покупку', 1, 500, 0, 2, 2)"));
        run(QStringLiteral("INSERT INTO s_gifts (levelid, itemid, quantity) VALUES (2, 1, 1), (3, 2, 1), (5, 1, 1), "
                           "(1, 1, 2)"));
    }
    void TearDown() override
    {
        m_fiscal.reset();
        m_drivers.reset();
        ClientCloudTest::TearDown();
    }
    std::unique_ptr<GiftModel> model()
    {
        // The gift model works on the fixture's database, cloud client, register and fakes; its
        // print hook stores each text so the tests can read it.
        auto gifts =
            std::make_unique<GiftModel>(*m_base, *m_work, *m_http, m_fiscal.get(), m_point, m_prompts, m_clock);
        gifts->print_ord_pay = [this](int, const QString &text) {
            m_point_texts << text;
            return QString();
        };
        return gifts;
    }
    QString count(const QString &sql) { return value(sql); }
    // The register's control file: what it is told to fail.
    void control(const QString &line)
    {
        // Truncates the control file and writes one instruction for the emulated register.
        QFile control(m_dir.filePath(QStringLiteral("fiscal/shtrih.control")));
        ASSERT_TRUE(control.open(QIODevice::WriteOnly | QIODevice::Truncate));
        control.write(line.toUtf8() + '\n');
    }

    std::unique_ptr<emulated::EmulatedDriverFactory> m_drivers;
    std::unique_ptr<FiscalRegisters> m_fiscal;
    QStringList m_point_texts;
};

TEST_P(GiftTest, SpendsPointsOnAffordableLevelsAndGivesThemBack)
{
    auto gifts = model();
    // Opening for client 13 on card 1 with no order shows only the one level his 120 points buy.
    ASSERT_TRUE(gifts->open(client, guest_card, 0));
    ASSERT_EQ(gifts->levels().size(), 1u) << "only the level of his card that 120 points buy";
    EXPECT_EQ(gifts->levels().front().levelname, QStringLiteral("Кофе за 100 баллов"));
    EXPECT_EQ(gifts->panel_text(), QStringLiteral("Осталось баллов: 120"));
    // Taking the level spends 100 points, leaving 20, too few to take it again.
    ASSERT_TRUE(gifts->take(0));
    EXPECT_EQ(gifts->panel_text(), QStringLiteral("Осталось баллов: 20"));
    EXPECT_FALSE(gifts->take(0));
    // Removing the choice gives the 100 points back.
    gifts->remove(0);
    EXPECT_EQ(gifts->points_remaining(), 120);
    EXPECT_TRUE(gifts->chosen().empty());
    EXPECT_TRUE(gifts->take(0));

    // Nothing affordable: nothing opens.
    run(QStringLiteral("UPDATE d_balance SET points=5 WHERE clientid=?"), {client});
    m_prompts.messages.clear();
    EXPECT_FALSE(model()->open(client, guest_card, 0));
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Нехватает баллов для выбора подарка...")));
    m_point.giftpaytype = 0;
    EXPECT_FALSE(model()->open(client, guest_card, 0));
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Тип оплаты для подарков не выбран...")));
}

TEST_P(GiftTest, SavesThePaidGiftOrderWithTheDebitInOneCommit)
{
    // With printorderpay set, the model prints the points as "120-100=20".
    m_point.printorderpay = 1;
    auto gifts = model();
    ASSERT_TRUE(gifts->open(client, guest_card, 0));
    ASSERT_TRUE(gifts->take(0));
    const double cloud_before = m_emulator->store().points_balance(client);
    // The cloud balance is read before saving to check the 100 debited.
    ASSERT_TRUE(gifts->save()) << m_prompts.message_texts().join(u'\n').toStdString();

    // One closed order, paid by the gift type, for client 13, with a single line for item 1.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM d_order WHERE closed=1 AND paymentid=5 AND clientid=13")),
              QStringLiteral("1"));
    const QString order = count(QStringLiteral("SELECT id FROM d_order"));
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM t_order WHERE orderid=? AND itemid=1"), {order}).first_text(),
              QStringLiteral("1"));
    const db::Result debit =
        run(QStringLiteral("SELECT id, employeeid, clientid, points FROM d_balance WHERE points<0"));
    ASSERT_EQ(debit.rows.size(), 1u);
    EXPECT_EQ(debit.value(0, u"employeeid").toInt(), employee_id);
    EXPECT_EQ(debit.value(0, u"clientid").toInt(), client);
    EXPECT_DOUBLE_EQ(debit.value(0, u"points").toDouble(), -100);
    EXPECT_DOUBLE_EQ(m_emulator->store().points_balance(client), cloud_before - 100);
    // The local row carries the back office's id of the movement.
    const auto cloud_points = m_emulator->store().cell(QStringLiteral("d_balance"), debit.value(0, u"id").toLongLong(),
                                                       QStringLiteral("points"));
    ASSERT_TRUE(std::holds_alternative<double>(cloud_points));
    EXPECT_DOUBLE_EQ(std::get<double>(cloud_points), -100);
    const QJsonObject fields = sent(client_paths::set_gift_points).back();
    // The back office gets the 100 points as text, order id "0", and an idlink that starts with
    // the local order id.
    EXPECT_EQ(fields.value(QStringLiteral("value")).toString(), QStringLiteral("100"));
    EXPECT_EQ(fields.value(QStringLiteral("client_id")).toString(), QStringLiteral("13"));
    EXPECT_EQ(fields.value(QStringLiteral("orderid")).toString(), QStringLiteral("0"));
    EXPECT_TRUE(fields.value(QStringLiteral("idlink")).toString().startsWith(order));
    EXPECT_EQ(m_point_texts, QStringList{QStringLiteral("120-100=20")});
    // The register's tape must contain the gift item's name.
    QFile tape(m_dir.filePath(QStringLiteral("fiscal/shtrih.tape.txt")));
    ASSERT_TRUE(tape.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(tape.readAll()).contains(QStringLiteral("Капучино")));
}

TEST_P(GiftTest, RollsBackOnAFiscalErrorAndTellsOfTheDebitLeftBehind)
{
    // The gift order is paid otherwise than by cash or card: the register prints it as a plain receipt, which fails.
    control(QStringLiteral("raise.CutCheck=Нет связи с ФР"));
    auto gifts = model();
    ASSERT_TRUE(gifts->open(client, guest_card, 0));
    ASSERT_TRUE(gifts->take(0));
    const double cloud_before = m_emulator->store().points_balance(client);
    // The save fails and nothing local survives: no order and no debit row.
    EXPECT_FALSE(gifts->save());
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM d_order")), QStringLiteral("0"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM d_balance WHERE points<0")), QStringLiteral("0"));
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Ошибка сохранения счета! ")));
    // The back office took the points before the register refused: said, logged and journalled.
    EXPECT_DOUBLE_EQ(m_emulator->store().points_balance(client), cloud_before - 100);
    EXPECT_TRUE(m_prompts.saw(QStringLiteral("Баллы клиента списаны в облаке (100")));
    EXPECT_EQ(gifts->chosen().size(), 1u) << "the dialog stays with the choice";
    // Every wait opened during the failed save was closed again.
    EXPECT_EQ(m_prompts.waits.size(), std::size_t(m_prompts.closed_waits));
}

TEST_P(GiftTest, AnswersWithoutAMovementIdStoreNothing)
{
    // A blank answer, no id, an id with trailing text, an HTML page and a negative number all
    // count as no movement id.
    const std::string answers[] = {"", "ok", "12abc", "<html><body>502</body></html>", "-4"};
    for (const std::string &answer : answers) {
        if (answer.empty())
            fault("/front/php_local/set_gift_points.php", "blank");
        else
            fault("/front/php_local/set_gift_points.php", "answer", answer);
        auto gifts = model();
        ASSERT_TRUE(gifts->open(client, guest_card, 0));
        ASSERT_TRUE(gifts->take(0));
        m_prompts.messages.clear();
        // Each failure shows its message and leaves no order and no debit row.
        EXPECT_FALSE(gifts->save()) << answer;
        EXPECT_TRUE(m_prompts.saw(QStringLiteral("Не удалось сохранить счет попробуйте снова..."))) << answer;
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM d_order")), QStringLiteral("0")) << answer;
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM d_balance WHERE points<0")), QStringLiteral("0"));
    }
    // The tape either does not exist or holds no gift item, so the register was never asked to
    // print.
    QFile tape(m_dir.filePath(QStringLiteral("fiscal/shtrih.tape.txt")));
    EXPECT_FALSE(tape.open(QIODevice::ReadOnly) &&
                 QString::fromUtf8(tape.readAll()).contains(QStringLiteral("Капучино")))
        << "the register was never asked";
}

TEST_P(GiftTest, CountsAnItemOverTheWholePaidOrder)
{
    // The level needs 2 Сырники (item 2); the order's lines are summed, refusals included.
    struct Case
    {
        std::vector<double> counts;
        std::size_t levels;
    };
    // Item 2's counts are summed over the lines: 1+1=2, 3, and 2+1-1=2 reach the needed 2; 1+1-1=1
    // and 1 do not.
    const Case cases[] = {
        {{1, 1}, 1}, {{3}, 1}, {{2, 1, -1}, 1}, {{1, 1, -1}, 0}, {{1}, 0},
    };
    for (const Case &c : cases) {
        order_header_struct header = m_work->new_order_header();
        header.client_id = client;
        order_table_type lines;
        for (double n : c.counts)
            lines.push_back(menu_line(2, n, 320.5));
        const int order = store(header, lines);
        ASSERT_GT(order, 0);
        auto gifts = model();
        // Card 0 with an order id opens the purchase levels for that order.
        const bool opened = gifts->open(client, 0, order);
        EXPECT_EQ(opened ? gifts->levels().size() : 0u, c.levels) << c.counts.size();
        if (!opened)
            continue;
        EXPECT_EQ(gifts->panel_text(), QStringLiteral("Осталось подарков: 1"));
        ASSERT_TRUE(gifts->take(0));
        EXPECT_FALSE(gifts->take(0)) << "one gift per level";
        // The taken gift has count 2, the quantity its level lists in s_gifts.
        EXPECT_EQ(gifts->chosen().front().count, 2);
        gifts->remove(0);
        EXPECT_TRUE(gifts->take(0));
    }
}

// Each fixture runs once per database kind.
VELMORA_ON_BOTH_KINDS(ClientsTest);
VELMORA_ON_BOTH_KINDS(ClientCloudTest);
VELMORA_ON_BOTH_KINDS(GiftTest);

} // namespace
