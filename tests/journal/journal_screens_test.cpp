// The booking journal, the record dialog, the salon register and the chat window as staff use them, on both
// database kinds: the masters' columns and the bookings in their rows at every step, a range booked with the right
// button, a refused one leaving nothing behind, a booking opened with a click; the dialog's rows per journal type
// and its colour; a receipt claimed from the barcode field with the earnings shown; the chat's conversation read
// only while the window is on screen; every control named.

#include "chat/ui/chat_screen.h"
#include "journal/ui/day_planner.h"
#include "journal/ui/journal_screens.h"
#include "orders/tdm_work_base.h"
#include "orders/ui/sales_screen.h"
#include "support/accessibility.h"
#include "support/context_fixture.h"
#include "support/qstring_print.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>

namespace velmora::test {
namespace {

using journal::DayPlanner;
using journal::JournalRecord;
using journal::JournalType;
using journal::TFM_CREATE_JOURNAL_RECORD;
using journal::TFM_JOURNAL;
using journal::TFM_SALON_REGISTER;

const QDate today(2026, 12, 14); // the clock: 12:30
const QDate tomorrow = today.addDays(1);

// Fixture for the screen tests. It fills the database with three users of workplace 3, one client,
// two points, an open shift and one closed receipt. The receipt holds a service line and a goods
// line that hangs under it. SetUp then makes point 1, workplace 3 and employee 4 the current ones.
class JournalScreensTest : public ContextFixture
{
protected:
    void SetUp() override
    {
        ContextParts parts;
        // The manual clock goes into the parts before make_context builds the context, so every
        // check of "now" on these screens sees 12:30 on the day above.
        parts.clock = std::make_unique<ManualClock>(QDateTime(today, QTime(12, 30)));
        make_context(std::move(parts));
        // If making the context skipped the test or failed fatally, there is no database for the
        // inserts below, so SetUp stops here.
        if (HasFatalFailure() || IsSkipped())
            return;
        for (const char *sql : {
                 "INSERT INTO s_employee (id, name, isuser, mark_deleted, e_itemservicepercent, e_itempercent) VALUES "
                 "(4, 'Администратор', 1, 0, 0, 0), (21, 'Жанна', 1, 0, 40, 10), (22, 'Алия', 1, 0, 50, 5)",
                 "INSERT INTO t_employee_workplace (id, employeeid, wpid) VALUES (1, 21, 3), (2, 22, 3), (3, 4, 3)",
                 "INSERT INTO t_employee_interface (id, employeeid, rollid) VALUES (1, 21, 7), (2, 22, 7), (3, 4, 6)",
                 "INSERT INTO s_clients (id, name) VALUES (50, 'Смирнова Ольга')",
                 "INSERT INTO s_automated_point (id, name, jTimeStart, jTimeEnd) VALUES "
                 "(1, 'Салон на Абая', '1899-12-30 09:00:00', '1899-12-30 21:00:00'), (2, 'Доставка', NULL, NULL)",
                 "INSERT INTO d_changes (id, dtopen, closed, employeeid, idautomated_point) VALUES "
                 "(1, '2026-12-14 08:00:00', 0, 4, 1)",
                 "INSERT INTO s_items (id, name, price, isservice) VALUES (40, 'Стрижка', 5000, 1), "
                 "(41, 'Краска', 800, 0)",
                 "INSERT INTO d_order (id, idout, changeid, employeeid, totalsum, closed, dtclose, creationdt, "
                 "barcode, "
                 "idautomated_point) VALUES (101, 7, 1, 0, 5800, 1, '2026-12-14 11:00:00', '2026-12-14 10:00:00', "
                 "'2000000001011', 1)",
                 "INSERT INTO t_order (id, orderid, parentid, itemid, quantity, price, sum, salesum) VALUES "
                 "(1, 101, 0, 40, 1, 5000, 5000, 5000), (2, 101, 1, 41, 1, 800, 800, 800)",
             })
            run(QString::fromUtf8(sql));
        // Point 1, workplace 3 and administrator 4 become current, so bookings made here carry
        // this point and this author.
        m_context->base().set_idap(1);
        m_context->base().set_wpid(3);
        m_context->base().set_employee(4);
        // The hours use the date-prefixed form that time_of_day reads. Twelve hours at a 30-minute
        // step give the planner's 24 rows.
        m_context->point_config().jTimeStart = QStringLiteral("1899-12-30 09:00:00");
        m_context->point_config().jTimeEnd = QStringLiteral("1899-12-30 21:00:00");
    }

    // Selects the rows of a column from one time to another (exclusive) and presses the right button on them.
    void book(DayPlanner *planner, int column, const QTime &from, const QTime &to)
    {
        // row_of takes minutes since midnight: 14:00 is 840, which is row 10 with a 09:00 start
        // and a 30-minute step.
        const int first = planner->row_of(from.hour() * 60 + from.minute());
        // One is taken from the end row because the end is exclusive: 14:00 to 15:00 selects rows
        // 10 and 11 and not row 12, which starts at 15:00.
        const int last = planner->row_of(to.hour() * 60 + to.minute()) - 1;
        // The first row becomes the current cell and the whole range is selected, so the handler
        // finds both the column and the span of rows.
        planner->setCurrentCell(first, column);
        planner->setRangeSelected(QTableWidgetSelectionRange(first, column, last, column), true);
        // The event is built at the centre of the first cell, with its local and global positions,
        // and sent straight to the viewport. This reaches the planner's right-button handling
        // without a real mouse.
        const QRect cell = planner->visualRect(planner->model()->index(first, column));
        QContextMenuEvent event(QContextMenuEvent::Mouse, cell.center(),
                                planner->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(planner->viewport(), &event);
    }

    // Counts every stored record of any day, point or type, so a refusal must leave the count at
    // zero.
    int journal_rows() { return value(QStringLiteral("SELECT count(*) FROM s_journal")).toInt(); }
};

TEST_P(JournalScreensTest, the_salon_books_a_master_from_two_to_three)
{
    // The salon journal type, which gets one column per master.
    TFM_JOURNAL screen(*m_context, JournalType::bs);
    screen.resize(1280, 1024);
    screen.show();
    DayPlanner *planner = screen.planner();
    // The default step is 30 minutes and the default scale is 24.
    EXPECT_EQ(screen.step_box()->currentText(), QStringLiteral("30"));
    EXPECT_EQ(screen.scale_box()->currentText(), QStringLiteral("24"));
    // The columns are ordered by name, so Алия (22) comes before Жанна (21).
    EXPECT_EQ(planner->columnCount(), 2);
    EXPECT_EQ(planner->horizontalHeaderItem(0)->text(), QStringLiteral("Алия"));
    EXPECT_EQ(planner->horizontalHeaderItem(1)->text(), QStringLiteral("Жанна"));
    EXPECT_EQ(planner->rowCount(), 24); // 09:00 to 21:00 by 30 minutes
    // Row 10 is 09:00 plus 10 × 30 minutes.
    EXPECT_EQ(planner->verticalHeaderItem(10)->text(), QStringLiteral("14:00"));

    // a booking in the past is refused with its message and nothing is left on the grid
    std::vector<qint64> dialog_for;
    // Stands in for the modal record dialog. It notes which master the booking was opened for,
    // fills a client, a note with quotes and a CRLF, and a colour, then returns what save returns.
    screen.run_record_dialog = [&](JournalRecord &record) {
        dialog_for.push_back(record.employee_id());
        record.set_client(50, QStringLiteral("Смирнова Ольга"));
        record.note = QStringLiteral("Стрижка \"каскад\"\r\nбез укладки");
        record.color = 0xA6CAF0;
        return record.save();
    };
    // 10:00 today is before the clock's 12:30, so the booking is refused before the dialog is ever
    // called.
    book(planner, 1, QTime(10, 0), QTime(11, 0));
    ASSERT_FALSE(prompts().messages.empty());
    EXPECT_EQ(prompts().messages.back().text, QStringLiteral("Время начала записи, меньше текущего времени..."));
    EXPECT_TRUE(dialog_for.empty());
    EXPECT_FALSE(planner->has_temporary());
    // Row 2 is 10:00 in Жанна's column.
    EXPECT_FALSE(planner->item_at(2, 1).has_value());

    // the next day, Жанна from 14:00 to 15:00
    screen.day_field()->setDate(tomorrow);
    // Tomorrow has no time-of-day check against the clock, so 14:00 to 15:00 reaches the dialog.
    book(planner, 1, QTime(14, 0), QTime(15, 0));
    // Column 1 is Жанна, so the dialog opens with employee 21.
    EXPECT_EQ(dialog_for, std::vector<qint64>{21});
    ASSERT_EQ(journal_rows(), 1);
    // 0xA6CAF0 is one of the named colours, so it is stored as its name and not as a $-number.
    EXPECT_EQ(value(QStringLiteral("SELECT color FROM s_journal")), QStringLiteral("clSkyBlue"));
    const qint64 id = value(QStringLiteral("SELECT id FROM s_journal")).toLongLong();
    // drawn over the two rows of its hour, with the client and the note
    EXPECT_EQ(planner->item_at(10, 1), std::optional<qint64>(id));
    EXPECT_EQ(planner->item_at(11, 1), std::optional<qint64>(id));
    EXPECT_FALSE(planner->item_at(12, 1).has_value());
    EXPECT_FALSE(planner->item_at(10, 0).has_value());
    EXPECT_EQ(planner->rowSpan(10, 1), 2);
    // The cell shows the client, then "Примечание: " and the note exactly as typed, CRLF included.
    EXPECT_EQ(planner->item(10, 1)->text(),
              QStringLiteral("Смирнова Ольга\nПримечание: Стрижка \"каскад\"\r\nбез укладки"));
    // The cell's background is the stored colour.
    EXPECT_EQ(planner->item(10, 1)->background().color(), QColor(0xA6, 0xCA, 0xF0));

    // a step of 15 minutes: four rows from 14:00
    screen.step_box()->setCurrentIndex(screen.step_box()->findText(QStringLiteral("15")));
    // Twelve hours at 15 minutes make 48 rows. Row 20 is 09:00 plus 20 × 15 minutes, which is
    // 14:00, and the hour now spans 60 / 15 = 4 rows.
    EXPECT_EQ(planner->rowCount(), 48);
    EXPECT_EQ(planner->rowSpan(20, 1), 4);
    screen.scale_box()->setCurrentIndex(screen.scale_box()->findText(QStringLiteral("50")));
    // The scale box sets the row height in pixels.
    EXPECT_EQ(planner->rowHeight(0), 50);

    // a click opens it with its master
    std::vector<std::pair<qint64, qint64>> opened;
    // This dialog cancels without saving, so the click only opens the record and changes nothing.
    screen.run_record_dialog = [&](JournalRecord &record) {
        opened.emplace_back(record.record_id(), record.employee_id());
        EXPECT_EQ(record.client_name(), QStringLiteral("Смирнова Ольга"));
        return false;
    };
    // At the 15-minute step, row 20 is 14:00, inside the booking.
    const QRect cell = planner->visualRect(planner->model()->index(20, 1));
    QTest::mouseClick(planner->viewport(), Qt::LeftButton, {}, cell.center());
    // The record opens with its stored id and its master 21, not with a new record.
    EXPECT_EQ(opened, (std::vector<std::pair<qint64, qint64>>{{id, 21}}));
    // unnamed_controls lists controls that lack a name; on failure the list is printed one per
    // line.
    EXPECT_TRUE(velmora::testing::unnamed_controls(&screen).isEmpty())
        << velmora::testing::unnamed_controls(&screen).join(u'\n').toStdString();
}

TEST_P(JournalScreensTest, the_games_journal_has_one_column_without_masters)
{
    // The games journal has no masters, so there is a single column.
    TFM_JOURNAL screen(*m_context, JournalType::game);
    screen.day_field()->setDate(tomorrow);
    ASSERT_EQ(screen.planner()->columnCount(), 1);
    std::vector<qint64> employees;
    screen.run_record_dialog = [&](JournalRecord &record) {
        employees.push_back(record.employee_id());
        record.set_client(50, QStringLiteral("Смирнова Ольга"));
        return record.save();
    };
    book(screen.planner(), 0, QTime(18, 0), QTime(19, 30));
    // A games booking is made for employee -1, and that value is what is stored.
    EXPECT_EQ(employees, std::vector<qint64>{-1});
    EXPECT_EQ(value(QStringLiteral("SELECT employeeid FROM s_journal")), QStringLiteral("-1"));
    // 18:00 is row 18 (09:00 + 18 × 30 minutes). 18:00 to 19:30 spans three 30-minute rows.
    EXPECT_EQ(screen.planner()->rowSpan(18, 0), 3);
}

TEST_P(JournalScreensTest, the_record_dialog_shows_its_rows_per_type_and_keeps_the_chosen_colour)
{
    // The arguments after the master are the day, then the end, then the start. The labels below
    // show 14:00 as the start and 15:00 as the end. Record id 0 makes this a new record.
    JournalRecord record(m_context->base(), prompts(), JournalType::bs, 0, 21, tomorrow, QTime(15, 0), QTime(14, 0));
    TFM_CREATE_JOURNAL_RECORD dialog(*m_context, record);
    // The date is shown as dd.MM.yyyy.
    EXPECT_EQ(dialog.label(QStringLiteral("lbl_date"))->text(), QStringLiteral("Запись на дату: 15.12.2026"));
    EXPECT_EQ(dialog.label(QStringLiteral("lbl_start"))->text(), QStringLiteral("Время с: 14:00"));
    EXPECT_EQ(dialog.label(QStringLiteral("lbl_end"))->text(), QStringLiteral("по: 15:00"));
    // A salon record shows its master's name as a button. A new record has no delete button.
    EXPECT_TRUE(dialog.button(QStringLiteral("Жанна"))->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.button(QStringLiteral("Удалить"))->isVisibleTo(&dialog));
    EXPECT_TRUE(velmora::testing::unnamed_controls(&dialog).isEmpty())
        << velmora::testing::unnamed_controls(&dialog).join(u'\n').toStdString();

    // no client: refused, the dialog stays
    dialog.note()->setPlainText(QStringLiteral("первый визит"));
    // The note typed above is kept in the dialog, but with no client the save is refused and the
    // dialog is not closed, so its result stays 0.
    dialog.button(QStringLiteral("Сохранить"))->click();
    EXPECT_EQ(prompts().messages.back().text, QStringLiteral("Не выбран клиент..."));
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(journal_rows(), 0);

    // the colour chooser's answer is what is stored; a cancelled chooser changes nothing
    dialog.choose_color = [](unsigned int current) -> std::optional<unsigned int> {
        EXPECT_EQ(current, journal::unchosen_color);
        return 0x4080C0;
    };
    dialog.color_panel()->click();
    dialog.choose_color = [](unsigned int) -> std::optional<unsigned int> { return std::nullopt; };
    // A second click whose chooser returns nothing leaves 0x4080C0 in place.
    dialog.color_panel()->click();
    // The client is set on the record that the dialog edits, so the next save finds it.
    record.set_client(50, QStringLiteral("Смирнова Ольга"));
    dialog.button(QStringLiteral("Сохранить"))->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // 0x4080C0 has no name, so it is stored as $00 followed by its bytes in reverse: C0 80 40.
    EXPECT_EQ(value(QStringLiteral("SELECT color FROM s_journal")), QStringLiteral("$00C08040"));
    EXPECT_EQ(value(QStringLiteral("SELECT note FROM s_journal")), QStringLiteral("первый визит"));

    // outside the salon there is no master row; an existing record can be deleted
    JournalRecord game(m_context->base(), prompts(), JournalType::game, record.record_id(), -1, tomorrow, QTime(15, 0),
                       QTime(14, 0));
    // load reads the stored note into the record, and the dialog shows it.
    ASSERT_TRUE(game.load());
    TFM_CREATE_JOURNAL_RECORD game_dialog(*m_context, game);
    // Outside the salon the master row is hidden.
    EXPECT_FALSE(game_dialog.label(QStringLiteral("lbl_employee"))->isVisibleTo(&game_dialog));
    EXPECT_EQ(game_dialog.note()->toPlainText(), QStringLiteral("первый визит"));
    ASSERT_TRUE(game_dialog.button(QStringLiteral("Удалить"))->isVisibleTo(&game_dialog));
    // The next yes/no question is answered yes, so the delete confirms and removes the record.
    prompts().yes_no_answers = {true};
    game_dialog.button(QStringLiteral("Удалить"))->click();
    EXPECT_EQ(game_dialog.result(), QDialog::Accepted);
    EXPECT_EQ(journal_rows(), 0);
}

TEST_P(JournalScreensTest, a_master_claims_a_receipt_and_sees_his_earnings)
{
    // Employee 21 becomes current before the screen is built, so its labels show Жанна and her 10
    // % and 40 %.
    m_context->base().set_employee(21);
    TFM_SALON_REGISTER screen(*m_context);
    screen.resize(1280, 1024);
    screen.show();
    EXPECT_EQ(screen.label(QStringLiteral("lbl_employee"))->text(), QStringLiteral("Сотрудник:Жанна"));
    EXPECT_EQ(screen.label(QStringLiteral("lbl_goods_percent"))->text(), QStringLiteral("Процент с товаров: 10%"));
    EXPECT_EQ(screen.label(QStringLiteral("lbl_services_percent"))->text(), QStringLiteral("Процент с услуг: 40%"));
    EXPECT_EQ(screen.receipts_grid()->rowCount(), 0);
    // Nothing has been claimed yet, so nothing is earned.
    EXPECT_EQ(screen.label(QStringLiteral("lbl_earned"))->text(), QStringLiteral("Заработано: 0"));

    QTest::keyClicks(screen.barcode_field(), QStringLiteral("2000000001011"));
    // Return claims receipt 101 for Жанна, and the field is emptied for the next scan.
    QTest::keyClick(screen.barcode_field(), Qt::Key_Return);
    EXPECT_TRUE(screen.barcode_field()->text().isEmpty());
    ASSERT_EQ(screen.receipts_grid()->rowCount(), 1);
    // Column 0 holds the receipt's idout 7 and column 1 its total of 5800.
    EXPECT_EQ(screen.receipts_grid()->item(0, 0)->text(), QStringLiteral("7"));
    EXPECT_EQ(screen.receipts_grid()->item(0, 1)->text(), QStringLiteral("5800"));
    ASSERT_EQ(screen.lines_grid()->rowCount(), 2);
    // Row 1 is the paint. Its column 2 names the line it belongs to, the haircut.
    EXPECT_EQ(screen.lines_grid()->item(1, 0)->text(), QStringLiteral("Краска"));
    EXPECT_EQ(screen.lines_grid()->item(1, 2)->text(), QStringLiteral("Стрижка"));
    // (5000 - 800) × 40 %
    EXPECT_EQ(screen.label(QStringLiteral("lbl_services"))->text(), QStringLiteral("Услуги: 1680"));
    // The paint hangs under the haircut, so it counts as consumption and not as goods. The earned
    // amount is therefore the services' 1680 alone.
    EXPECT_EQ(screen.label(QStringLiteral("lbl_consumption"))->text(), QStringLiteral("Затраты: 800"));
    EXPECT_EQ(screen.label(QStringLiteral("lbl_earned"))->text(), QStringLiteral("Заработано: 1680"));
    // The total is the sum of the claimed receipts, here 5800.
    EXPECT_EQ(screen.label(QStringLiteral("lbl_total"))->text(), QStringLiteral("Общий итог: 5800"));

    // the same receipt again
    QTest::keyClicks(screen.barcode_field(), QStringLiteral("2000000001011"));
    // A second scan of the same barcode finds it already Жанна's. It shows a message and adds no
    // row.
    QTest::keyClick(screen.barcode_field(), Qt::Key_Return);
    EXPECT_EQ(prompts().messages.back().text,
              QStringLiteral("Чек с таким штрихкодом уже зарегистрирован на данного сотрудника..."));
    EXPECT_EQ(screen.receipts_grid()->rowCount(), 1);
    EXPECT_TRUE(velmora::testing::unnamed_controls(&screen).isEmpty())
        << velmora::testing::unnamed_controls(&screen).join(u'\n').toStdString();
}

TEST_P(JournalScreensTest, the_chat_window_reads_a_conversation_only_while_shown)
{
    // Two messages from point 2 to point 1, one with viewed 0 and one with viewed NULL. The tree
    // counts both as unread, hence the (2) after the name.
    run(QStringLiteral("INSERT INTO chat (id, from_ap, from_employee, to_ap, to_employee, msg, dt, viewed) VALUES "
                       "(1, 2, 0, 1, 0, 'Пришлите счёт', '2026-12-14 12:00:00', 0), "
                       "(2, 2, 0, 1, 0, 'Срочно', '2026-12-14 12:01:00', NULL)"));
    // The window is built but not shown, which decides whether messages get read.
    chat::TFM_CHAT window(*m_context, nullptr);
    window.build_tree_ap();
    // node_item finds the tree item of point 2 under the points root.
    QTreeWidgetItem *point = window.node_item(chat::points_root, 2);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->text(0), QStringLiteral("Доставка(2)"));

    // hidden: the refresh shows the conversation without reading it
    window.get_messages(chat::points_root, 2);
    // While hidden, loading the conversation marks no message viewed and keeps the counter.
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM chat WHERE viewed=1")), QStringLiteral("0"));
    EXPECT_EQ(point->text(0), QStringLiteral("Доставка(2)"));

    // shown: selecting it reads both
    window.show();
    // Point 1 is selected first, so that selecting point 2 is a change of the current item.
    window.tree()->setCurrentItem(window.node_item(chat::points_root, 1));
    window.tree()->setCurrentItem(window.node_item(chat::points_root, 2));
    // Shown and selected, both messages of point 2 are marked viewed, and the counter leaves its
    // name.
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM chat WHERE viewed=1")), QStringLiteral("2"));
    EXPECT_EQ(window.node_item(chat::points_root, 2)->text(0), QStringLiteral("Доставка"));
    EXPECT_EQ(window.caption_line()->text(), QStringLiteral("Доставка"));
    // Each message is headed by the sender's point and its time in brackets.
    EXPECT_TRUE(window.view()->toPlainText().contains(QStringLiteral("[Доставка]  [2026-12-14 12:01:00]")));
    EXPECT_TRUE(window.view()->toPlainText().contains(QStringLiteral("Срочно")));
    // a root hides the conversation
    window.tree()->setCurrentItem(window.tree()->topLevelItem(1));
    EXPECT_FALSE(window.conversation_panel()->isVisible());
    EXPECT_EQ(window.current_node(), 0);
    // the keyboard adds a line; an empty input sends nothing
    prompts().text_answers = {QStringLiteral("Добрый день")};
    window.keyboardClick();
    EXPECT_EQ(window.input()->toPlainText(), QStringLiteral("Добрый день"));
    EXPECT_TRUE(velmora::testing::unnamed_controls(&window).isEmpty())
        << velmora::testing::unnamed_controls(&window).join(u'\n').toStdString();
}

TEST_P(JournalScreensTest, the_salon_s_sales_screen_opens_the_salon_journal_behind_its_password)
{
    QStringList opened;
    // open_journal is replaced to record the journal type asked for instead of opening a window.
    m_context->open_journal = [&](QWidget *, const QString &type) {
        opened.append(type);
        return true;
    };
    // With no_menu set and the salon interface, the sales form is expected to show a Журнал
    // button.
    m_context->point_config().no_menu = true;
    m_context->work_base().set_interface_type(InterfaceType::salon);
    TFM_SALES sales(*m_context, InterfaceType::salon);
    sales.init_form(false);
    QPushButton *journal = sales.button(QStringLiteral("Журнал"));
    ASSERT_NE(journal, nullptr);
    EXPECT_TRUE(journal->isVisibleTo(&sales));
    journal->click();
    // The salon's sales screen asks for the salon journal type "bs".
    EXPECT_EQ(opened, QStringList{QStringLiteral("bs")});

    // with the point's journal password set, a wrong one opens nothing
    run(QStringLiteral("UPDATE s_automated_point SET pwdclient='0123456789abcdef0123456789abcdef' WHERE id=1"));
    // With pwdclient set on point 1, the queued answer 1111 is refused and open_journal is not
    // called again.
    prompts().text_answers = {QStringLiteral("1111")};
    journal->click();
    EXPECT_EQ(opened.size(), 1);
    // The interface type is set back to none once the checks are done.
    m_context->work_base().set_interface_type(InterfaceType::none);
}

// Runs every test of the suite on both database kinds.
VELMORA_ON_BOTH_KINDS(JournalScreensTest);

} // namespace
} // namespace velmora::test
