// The booking journal and the salon register without widgets, on both database kinds: the checks of a new booking
// on the application clock, the colour texts both ways, a record saved and edited with a note that holds quotes
// and line breaks, the day's bookings of this point only, the masters' columns, the claim of receipts by barcode
// and a master's earnings against figures worked out by hand.

#include "journal/journal_model.h"
#include "journal/salon_register.h"
#include "orders/order_fixture.h"
#include "support/qstring_print.h"

using namespace velmora;
using namespace velmora::journal;

namespace {

// The dates fall in March to match the order fixture's shift, whose receipts below are dated
// 2026-03-14.
const QDate today(2026, 3, 14); // the fixture's clock: 09:26:53
const QDate tomorrow = today.addDays(1);

// booking_refusal returns the first refusal text that applies, or nothing when the booking is
// allowed.
TEST(JournalCheck, refuses_bookings_in_the_order_the_journal_checks)
{
    const QDateTime now(today, QTime(9, 26, 53));
    // The working day is 09:00 to 21:00.
    const WorkingDay hours{QTime(9, 0), QTime(21, 0)};
    struct Case
    {
        QDate day;
        QTime start;
        QTime end;
        QString refusal; // empty: booked
    };
    const QString past_day = QStringLiteral("Дата создания записи, меньше текущей даты...");
    const QString past_time = QStringLiteral("Время начала записи, меньше текущего времени...");
    const QString before_work = QStringLiteral("Время начала записи, меньше времени начала работы...");
    const QString after_work = QStringLiteral("Время начала записи, больше времени окончания работы...");
    const QString ends_late = QStringLiteral("Время окончания записи, больше времени окончания работы...");
    const QString ends_early = QStringLiteral("Время окончания записи, больше времени начала записи...");
    // Each case isolates one check. 09:26:53 equals now and is refused, so a start must lie
    // strictly after now. A start of exactly 09:00 and an end of exactly 21:00 are both accepted,
    // and so is a five-minute booking. 21:30 is refused as a start after the close, while 20:30 to
    // 21:30 is refused only for its end.
    const Case cases[] = {
        {today.addDays(-1), QTime(14, 0), QTime(15, 0), past_day},
        {today.addDays(-1), QTime(8, 0), QTime(7, 0), past_day}, // the day is checked first
        {today, QTime(9, 0), QTime(10, 0), past_time},
        {today, QTime(9, 26, 53), QTime(10, 0), past_time}, // starting now is not after now
        {today, QTime(9, 30), QTime(10, 0), {}},
        {tomorrow, QTime(8, 30), QTime(9, 30), before_work},
        {tomorrow, QTime(21, 30), QTime(22, 0), after_work},
        {tomorrow, QTime(20, 30), QTime(21, 30), ends_late}, // starts inside the working day
        {tomorrow, QTime(12, 0), QTime(11, 0), ends_early},
        {tomorrow, QTime(20, 0), QTime(21, 0), {}},
        {tomorrow, QTime(9, 0), QTime(9, 5), {}},
    };
    for (const Case &c : cases) {
        const std::optional<QString> refusal = booking_refusal(c.day, c.start, c.end, hours, now);
        // On failure the day and both times are printed, so the failing case can be found.
        EXPECT_EQ(refusal.value_or(QString()), c.refusal)
            << c.day.toString(Qt::ISODate).toStdString() << ' ' << c.start.toString().toStdString() << '-'
            << c.end.toString().toStdString();
    }
}

TEST(JournalCheck, working_day_comes_from_the_configuration_texts)
{
    // time_of_day accepts HH:mm, HH:mm:ss and a full date-time, and keeps only the time. Empty or
    // other text gives an invalid time.
    EXPECT_EQ(time_of_day(QStringLiteral("09:30")), QTime(9, 30));
    EXPECT_EQ(time_of_day(QStringLiteral("21:00:00")), QTime(21, 0));
    EXPECT_EQ(time_of_day(QStringLiteral("1899-12-30 08:15:00")), QTime(8, 15));
    EXPECT_FALSE(time_of_day(QString()).isValid());
    EXPECT_FALSE(time_of_day(QStringLiteral("утро")).isValid());
}

TEST(JournalColor, texts_both_ways)
{
    struct Case
    {
        unsigned int rgb;
        QString text;
    };
    // A colour with a name is written as that name. Any other colour is written as $00 and its
    // bytes in reverse order: 0x123456 gives $00563412.
    const Case cases[] = {
        {0xC0DCC0, QStringLiteral("clMoneyGreen")}, {0xFF0000, QStringLiteral("clRed")},
        {0x0000FF, QStringLiteral("clBlue")},       {0x000080, QStringLiteral("clNavy")},
        {0xA6CAF0, QStringLiteral("clSkyBlue")},    {0x808080, QStringLiteral("clGray")},
        {0x4080C0, QStringLiteral("$00C08040")},    {0x123456, QStringLiteral("$00563412")},
        {0xFEFEFE, QStringLiteral("$00FEFEFE")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(color_text(c.rgb), c.text);
        EXPECT_EQ(color_from_text(c.text), std::optional<unsigned int>(c.rgb)) << c.text.toStdString();
    }
    // decimal colour values and names in any case are read; system colours and other texts are not colours
    EXPECT_EQ(color_from_text(QStringLiteral("255")), std::optional<unsigned int>(0xFF0000));
    EXPECT_EQ(color_from_text(QStringLiteral("clmoneygreen")), std::optional<unsigned int>(0xC0DCC0));
    // A non-zero first byte after $ is not read as a colour.
    EXPECT_EQ(color_from_text(QStringLiteral("$FF00000F")), std::nullopt);
    EXPECT_EQ(color_from_text(QStringLiteral("зелёный")), std::nullopt);
    EXPECT_EQ(color_from_text(QString()), std::nullopt);
    // the dialog's grey, never chosen, is kept as the money green
    EXPECT_EQ(stored_color_text(unchosen_color), QStringLiteral("clMoneyGreen"));
    // Any chosen colour is stored with color_text, as here with $00C08040.
    EXPECT_EQ(stored_color_text(0x4080C0), QStringLiteral("$00C08040"));
}

// Fixture for the journal and the register. On top of the order fixture's point, workplace, shift
// and employee it adds five employees, their workplaces and roles, and a client. It then builds a
// salon journal on the fixture's base, point configuration, clock and prompts.
class JournalTest : public velmora::test::OrderTest
{
protected:
    static constexpr int master_id = 21;
    static constexpr int client_id = 50;

    void SetUp() override
    {
        OrderTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The working day comes from these two texts of the point configuration.
        m_point.jTimeStart = QStringLiteral("1899-12-30 09:00:00");
        m_point.jTimeEnd = QStringLiteral("1899-12-30 21:00:00");
        // masters: two of this workplace with the salon register's role; a cashier, a master of another
        // workplace and a deleted one are not columns
        run(QStringLiteral("INSERT INTO s_employee (id, name, isuser, mark_deleted) VALUES (21, 'Жанна', 1, 0), "
                           "(22, 'Алия', 1, 0), (23, 'Кассир', 1, 0), (24, 'Чужой мастер', 1, 0), "
                           "(25, 'Уволена', 1, 1)"));
        // The four placeholders take the fixture's workplace id. Employee 24 sits at workplace 99,
        // and employee 21 also sits at workplace 77 with role 6, yet still appears only once as a
        // master.
        run(QStringLiteral("INSERT INTO t_employee_workplace (id, employeeid, wpid) VALUES (1, 21, ?), (2, 22, ?), "
                           "(3, 23, ?), (4, 24, 99), (5, 25, ?), (6, 21, 77)"),
            {workplace_id, workplace_id, workplace_id, workplace_id});
        run(QStringLiteral("INSERT INTO t_employee_interface (id, employeeid, rollid) VALUES (1, 21, 7), (2, 22, 7), "
                           "(3, 23, 2), (4, 24, 7), (5, 25, 7), (6, 21, 6)"));
        run(QStringLiteral("INSERT INTO s_clients (id, name) VALUES (?, 'Смирнова Ольга')"), {client_id});
        m_journal = std::make_unique<Journal>(*m_base, m_point, m_clock, m_prompts, JournalType::bs);
    }
    void TearDown() override
    {
        // The journal is destroyed before the base, configuration and prompts it was given.
        m_journal.reset();
        OrderTest::TearDown();
    }

    // A failed read becomes a failed expectation carrying the error text, and an empty list is
    // returned.
    std::vector<Booking> bookings(const QDate &day)
    {
        QString error;
        const auto rows = m_journal->bookings(day, &error);
        EXPECT_TRUE(rows.has_value()) << error.toStdString();
        return rows.value_or(std::vector<Booking>{});
    }

    std::unique_ptr<Journal> m_journal;
};

TEST_P(JournalTest, masters_are_the_workplace_s_salon_register_employees_by_name)
{
    const auto masters = m_journal->masters();
    ASSERT_TRUE(masters.has_value());
    std::vector<std::pair<qint64, QString>> got;
    for (const Master &m : *masters)
        got.emplace_back(m.id, m.name);
    // Only 21 and 22 qualify, ordered by name. 23 has role 2, 24 works elsewhere and 25 is
    // deleted.
    EXPECT_EQ(got,
              (std::vector<std::pair<qint64, QString>>{{22, QStringLiteral("Алия")}, {21, QStringLiteral("Жанна")}}));
    // the games journal has a single column without masters
    Journal games(*m_base, m_point, m_clock, m_prompts, JournalType::game);
    EXPECT_TRUE(games.masters().value().empty());
}

TEST_P(JournalTest, a_refused_booking_shows_its_message_and_stores_nothing)
{
    // 09:00 today is before the clock's 09:26:53. may_create shows the refusal as a message.
    EXPECT_FALSE(m_journal->may_create(today, QTime(9, 0), QTime(10, 0)));
    ASSERT_EQ(m_prompts.messages.size(), 1u);
    EXPECT_EQ(m_prompts.messages[0].text, QStringLiteral("Время начала записи, меньше текущего времени..."));
    // An allowed booking adds no message. may_create only checks and stores nothing.
    EXPECT_TRUE(m_journal->may_create(tomorrow, QTime(14, 0), QTime(15, 0)));
    EXPECT_EQ(m_prompts.messages.size(), 1u);
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM s_journal")).first_text(), QStringLiteral("0"));
}

TEST_P(JournalTest, a_record_is_saved_edited_and_deleted_with_its_note_bound)
{
    // The note mixes double and single quotes, a semicolon, CRLF, LF, a backslash and a percent
    // sign, so it must come back byte for byte.
    const QString note = QStringLiteral("Клиентка \"VIP\", позвонить за 'час';\r\nокрашивание\n\\ 100%");

    // given a new booking for tomorrow 14:00-15:00 without a client
    JournalRecord record(*m_base, m_prompts, JournalType::bs, 0, master_id, tomorrow, QTime(15, 0), QTime(14, 0));
    // For a new record, load fills the master's name from the master id.
    ASSERT_TRUE(record.load());
    EXPECT_EQ(record.employee_name(), QStringLiteral("Жанна"));
    record.note = note;
    // when saved: refused, nothing stored
    EXPECT_FALSE(record.save());
    EXPECT_EQ(m_prompts.messages.back().text, QStringLiteral("Не выбран клиент..."));
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM s_journal")).first_text(), QStringLiteral("0"));

    // when the client is chosen and a colour of no name
    record.set_client(client_id, QStringLiteral("Смирнова Ольга"));
    record.color = 0x4080C0;
    // The first successful save gives the record its stored id.
    ASSERT_TRUE(record.save());
    ASSERT_GT(record.record_id(), 0);

    // then the day shows it in its master's column, note and colour as typed
    std::vector<Booking> rows = bookings(tomorrow);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, record.record_id());
    EXPECT_EQ(rows[0].employee_id, master_id);
    EXPECT_EQ(rows[0].client_name, QStringLiteral("Смирнова Ольга"));
    EXPECT_EQ(rows[0].note, note);
    EXPECT_EQ(rows[0].color, QStringLiteral("$00C08040"));
    // Times are minutes since midnight: 14:00 is 840.
    EXPECT_EQ(rows[0].time_start, 14 * 60);
    EXPECT_EQ(rows[0].time_end, 15 * 60);
    EXPECT_EQ(rows[0].dtstart, QDateTime(tomorrow, QTime(14, 0)));
    // The author is the fixture's current employee, the object is -1 for a booking with no table,
    // and the point is the fixture's.
    const db::Result stored = run(QStringLiteral("SELECT authorid, objectid, idap FROM s_journal"));
    EXPECT_EQ(stored.value(0, u"authorid").toLongLong(), employee_id);
    EXPECT_EQ(stored.value(0, u"objectid").toLongLong(), -1);
    EXPECT_EQ(stored.value(0, u"idap").toLongLong(), point_id);
    EXPECT_TRUE(bookings(today).empty());

    // when it is opened again, given another master, the unchosen grey and a new note
    JournalRecord edit(*m_base, m_prompts, JournalType::bs, record.record_id(), master_id, tomorrow, QTime(16, 0),
                       QTime(15, 0));
    ASSERT_TRUE(edit.load());
    EXPECT_EQ(edit.client_id(), client_id);
    EXPECT_EQ(edit.client_name(), QStringLiteral("Смирнова Ольга"));
    EXPECT_EQ(edit.note, note);
    EXPECT_EQ(edit.color, 0x4080C0u);
    edit.set_employee(22);
    // The unchosen grey is stored as clMoneyGreen.
    edit.color = unchosen_color;
    edit.note = QStringLiteral("перенос\r\n\"без\" опоздания");
    ASSERT_TRUE(edit.save());

    // then master, colour and note change and the times stay
    rows = bookings(tomorrow);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].employee_id, 22);
    EXPECT_EQ(rows[0].color, QStringLiteral("clMoneyGreen"));
    EXPECT_EQ(rows[0].note, QStringLiteral("перенос\r\n\"без\" опоздания"));
    EXPECT_EQ(rows[0].time_start, 14 * 60);
    EXPECT_EQ(rows[0].time_end, 15 * 60);

    // deleting asks; "Нет" keeps it, "Да" removes it
    JournalRecord remove(*m_base, m_prompts, JournalType::bs, record.record_id(), 22, tomorrow, QTime(15, 0),
                         QTime(14, 0));
    // The answers are taken in order: the first remove gets no and keeps the record, the second
    // gets yes.
    m_prompts.yes_no_answers = {false, true};
    EXPECT_FALSE(remove.remove());
    EXPECT_EQ(bookings(tomorrow).size(), 1u);
    EXPECT_TRUE(remove.remove());
    // The confirmation question is recorded among the messages.
    EXPECT_EQ(m_prompts.messages.back().text, QStringLiteral("Хотите удалить запись?"));
    EXPECT_TRUE(bookings(tomorrow).empty());
}

TEST_P(JournalTest, the_day_lists_only_this_point_s_own_records)
{
    const QString day = tomorrow.toString(QStringLiteral("yyyy-MM-dd"));
    // Each row has author 7, master 21, client 50, colour clRed and an end at 18:00. Only the id,
    // object, point, day and start vary.
    const auto insert = [&](int id, int object, int point, const QString &on_day, const QString &from) {
        run(QStringLiteral("INSERT INTO s_journal (id, dtstart, dtend, authorid, employeeid, objectid, clientid, dt_j, "
                           "note, color, idap) VALUES (?, ?, ?, 7, 21, ?, ?, ?, '', 'clRed', ?)"),
            {id, QString(on_day + u' ' + from), QString(on_day + QStringLiteral(" 18:00:00")), object, client_id,
             QString(on_day + QStringLiteral(" 00:00:00")), point});
    };
    insert(1, -1, point_id, day, QStringLiteral("17:00:00"));
    insert(2, -1, point_id, day, QStringLiteral("11:00:00"));
    insert(3, -1, point_id + 10, day, QStringLiteral("12:00:00")); // another point, id starting with the same digit
    insert(4, 8, point_id, day, QStringLiteral("13:00:00"));       // a table's booking, not written here
    // A record of today, not of the day asked for.
    insert(5, -1, point_id, today.toString(QStringLiteral("yyyy-MM-dd")), QStringLiteral("16:00:00"));
    std::vector<qint64> ids;
    for (const Booking &b : bookings(tomorrow))
        ids.push_back(b.id);
    // Only records 1 and 2 remain, ordered by start: 2 at 11:00 before 1 at 17:00.
    EXPECT_EQ(ids, (std::vector<qint64>{2, 1}));
}

// -- the salon register

class SalonRegisterTest : public JournalTest
{
protected:
    static constexpr int other_master = 22;

    void SetUp() override
    {
        JournalTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Master 21 becomes the current employee whose receipts and earnings the register works
        // with.
        m_base->set_employee(master_id);
        run(QStringLiteral("UPDATE s_employee SET e_itemservicepercent=40, e_itempercent=10 WHERE id=?"), {master_id});
        run(QStringLiteral("UPDATE s_employee SET e_itemservicepercent=50, e_itempercent=50 WHERE id=?"),
            {other_master});
        // Items 40 and 43 are services, and 41 and 42 are goods.
        run(QStringLiteral("INSERT INTO s_items (id, parentid, isgroup, name, price, isservice, mark_deleted) VALUES "
                           "(40, 0, 0, 'Стрижка', 5000, 1, 0), (41, 0, 0, 'Краска', 800, 0, 0), "
                           "(42, 0, 0, 'Шампунь', 1200, 0, 0), (43, 0, 0, 'Укладка', 3000, 1, 0)"));
        // the master's own percent for the styling
        run(QStringLiteral("INSERT INTO t_employee_item_service (empid, itemid, percent) VALUES (?, 43, 25)"),
            {master_id});
        // receipts of the shift: 101 and 102 unclaimed, 103 his, 104 another master's; 105 of another shift
        const auto order = [&](int id, int employee, int shift, const QString &barcode, double total,
                               const QString &closed) {
            run(QStringLiteral("INSERT INTO d_order (id, idout, changeid, employeeid, totalsum, closed, dtclose, "
                               "creationdt, barcode, idautomated_point) VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?, ?)"),
                {id, QString::number(id - 100), shift, employee, total, closed, closed, barcode, point_id});
        };
        order(101, 0, shift_id, QStringLiteral("2000000001011"), 7000, QStringLiteral("2026-03-14 10:00:00"));
        order(102, 0, shift_id, QStringLiteral("2000000001028"), 3000, QStringLiteral("2026-03-14 11:00:00"));
        order(103, master_id, shift_id, QStringLiteral("2000000001035"), 1200, QStringLiteral("2026-03-14 09:00:00"));
        order(104, other_master, shift_id, QStringLiteral("2000000001042"), 10000,
              QStringLiteral("2026-03-14 09:10:00"));
        order(105, master_id, shift_id + 1, QStringLiteral("2000000001059"), 900,
              QStringLiteral("2026-03-13 12:00:00"));
        // Receipt 104 loses its barcode, so an empty scan must not match it. It gets the barcode
        // back at the end of claims_by_barcode.
        run(QStringLiteral("UPDATE d_order SET barcode='' WHERE id=104"));
        // Each line has quantity 1, and its price, sum and sale sum all equal the sum.
        const auto line = [&](int id, int order_id, int parent, int item, double sum) {
            run(QStringLiteral("INSERT INTO t_order (id, orderid, parentid, itemid, quantity, price, sum, salesum) "
                               "VALUES (?, ?, ?, ?, 1, ?, ?, ?)"),
                {id, order_id, parent, item, sum, sum, sum});
        };
        line(1, 101, 0, 40, 5000); // a haircut with the paint it used
        line(2, 101, 1, 41, 800);
        line(3, 101, 0, 42, 1200);
        line(4, 102, 0, 43, 3000); // styling at his own 25 %
        line(5, 104, 0, 40, 10000);
        line(6, 105, 0, 40, 900);
        // The register is built after the data, and the messages are cleared so each test sees
        // only its own.
        m_register = std::make_unique<SalonRegister>(*m_base, m_prompts);
        m_prompts.messages.clear();
    }
    void TearDown() override
    {
        m_register.reset();
        JournalTest::TearDown();
    }

    // Returns the employee a receipt now belongs to, read straight from the database.
    qint64 owner(int order_id)
    {
        return run(QStringLiteral("SELECT employeeid FROM d_order WHERE id=?"), {order_id}).first_text().toLongLong();
    }

    std::unique_ptr<SalonRegister> m_register;
};

TEST_P(SalonRegisterTest, claims_by_barcode)
{
    const QString mine = QStringLiteral("Чек с таким штрихкодом уже зарегистрирован на данного сотрудника...");
    const QString another = QStringLiteral("Чек с таким штрихкодом уже зарегистрирован на другого сотрудника...");
    const QString none = QStringLiteral("Чеков по данному штрихкоду не найдено...");
    struct Case
    {
        QString code;
        Claim claim;
        QString message; // empty: none shown
        int sound;
        int order_id; // whose owner is then checked
        qint64 owner;
    };
    // The cases run in order against the same data. Claiming 101 first makes the next scan of the
    // same code already_mine.
    const Case cases[] = {
        {QStringLiteral("2000000001011"), Claim::claimed, {}, 0, 101, master_id},
        {QStringLiteral("2000000001011"), Claim::already_mine, mine, sound_info, 101, master_id}, // scanned twice
        {QStringLiteral(" 2000000001028\r\n"), Claim::claimed, {}, 0, 102, master_id},
        {QStringLiteral("2000000001035"), Claim::already_mine, mine, sound_info, 103, master_id},
        {QStringLiteral("9999999999994"), Claim::not_found, none, sound_warning, 101, master_id},
        {QStringLiteral("\" OR 1=1 --"), Claim::not_found, none, sound_warning, 104, other_master},
        // an empty scan finds no receipt, not every receipt printed without a barcode
        {QString(), Claim::not_found, none, sound_warning, 104, other_master},
    };
    for (const Case &c : cases) {
        m_prompts.messages.clear();
        EXPECT_EQ(m_register->claim(c.code), c.claim) << c.code.toStdString();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(m_prompts.messages.empty()) << c.code.toStdString();
        } else {
            ASSERT_EQ(m_prompts.messages.size(), 1u) << c.code.toStdString();
            EXPECT_EQ(m_prompts.messages[0].text, c.message);
            EXPECT_EQ(m_prompts.messages[0].sound, c.sound);
        }
        EXPECT_EQ(owner(c.order_id), c.owner) << c.code.toStdString();
    }
    // another master's receipt stays his
    run(QStringLiteral("UPDATE d_order SET barcode='2000000001042' WHERE id=104"));
    m_prompts.messages.clear();
    EXPECT_EQ(m_register->claim(QStringLiteral("2000000001042")), Claim::another_master);
    EXPECT_EQ(m_prompts.messages.at(0).text, another);
    EXPECT_EQ(owner(104), other_master);
}

TEST_P(SalonRegisterTest, shows_his_receipts_lines_percents_and_earnings)
{
    EXPECT_EQ(m_register->employee_name(), QStringLiteral("Жанна"));
    EXPECT_EQ(m_register->goods_percent_text(), QStringLiteral("Процент с товаров: 10%"));
    EXPECT_EQ(m_register->services_percent_text(), QStringLiteral("Процент с услуг: 40%"));
    // The second register is built while 21 is current, yet it shows 0 % after the switch. The
    // text therefore reads the current employee when asked, not when the register was built.
    SalonRegister other(*m_base, m_prompts);
    m_base->set_employee(employee_id); // no percentages
    EXPECT_EQ(other.goods_percent_text(), QStringLiteral("Процент с товаров: 0%"));
    m_base->set_employee(master_id);

    ASSERT_EQ(m_register->claim(QStringLiteral("2000000001011")), Claim::claimed);
    ASSERT_EQ(m_register->claim(QStringLiteral("2000000001028")), Claim::claimed);
    const auto receipts = m_register->receipts();
    ASSERT_TRUE(receipts.has_value());
    std::vector<qint64> ids;
    for (const Receipt &r : *receipts)
        ids.push_back(r.order_id);
    // 102 was claimed after 101, and 103 was his from the start. Receipt 105 belongs to another
    // shift.
    EXPECT_EQ(ids, (std::vector<qint64>{102, 101, 103})); // latest registration first; not another shift's
    EXPECT_EQ(receipts->front().num, QStringLiteral("2"));
    EXPECT_DOUBLE_EQ(receipts->front().summa, 3000);

    const auto lines = m_register->lines(101);
    ASSERT_TRUE(lines.has_value());
    ASSERT_EQ(lines->size(), 3u);
    EXPECT_EQ((*lines)[0].item_name, QStringLiteral("Стрижка"));
    // A service is marked Услуга and a good Товар. The percent reads Общий when the master's
    // general percent applies.
    EXPECT_EQ((*lines)[0].type, QStringLiteral("Услуга"));
    EXPECT_EQ((*lines)[0].parent_name, QString());
    EXPECT_EQ((*lines)[0].percent, QStringLiteral("Общий"));
    EXPECT_EQ((*lines)[1].item_name, QStringLiteral("Краска"));
    EXPECT_EQ((*lines)[1].type, QStringLiteral("Товар"));
    EXPECT_EQ((*lines)[1].parent_name, QStringLiteral("Стрижка")); // the line it belongs to
    EXPECT_DOUBLE_EQ((*lines)[1].salesum, 800);
    // The styling shows the master's own 25 from t_employee_item_service.
    EXPECT_EQ(m_register->lines(102)->at(0).percent, QStringLiteral("25"));

    // by hand: services (5000 - 800) × 40 % + 3000 × 25 % = 1680 + 750; goods 1200 × 10 % = 120; paint used 800;
    // receipts 7000 + 3000 + 1200
    const auto earned = m_register->earnings(*receipts);
    ASSERT_TRUE(earned.has_value());
    EXPECT_DOUBLE_EQ(double(earned->services), 2430);
    EXPECT_DOUBLE_EQ(double(earned->goods), 120);
    EXPECT_DOUBLE_EQ(double(earned->consumption), 800);
    // Earned is services plus goods: 2430 + 120 = 2550. The paint's 800 is already taken off the
    // haircut before the 40 %.
    EXPECT_DOUBLE_EQ(double(earned->earned()), 2550);
    // The total is the sum of the three receipts: 7000 + 3000 + 1200 = 11200.
    EXPECT_DOUBLE_EQ(double(earned->total), 11200);
}

// Both suites run on both database kinds.
VELMORA_ON_BOTH_KINDS(JournalTest);
VELMORA_ON_BOTH_KINDS(SalonRegisterTest);

} // namespace
