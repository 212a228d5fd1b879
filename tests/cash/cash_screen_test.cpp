// The cash desk's screens on the offscreen platform: every control named by its text, the cashier screen's buttons
// by mode, register and shift, the filters' colours, the refresh; the open-orders board and the employee picker.
// And a day as the staff live it, through the main screen: the cashier opens the shift, a waiter stores and prints
// an order on the board, it shows on the cashier screen within one refresh, the cashier pays it on the pay form and
// closes the shift with a Z report on the emulated register. With VELMORA_SHOTS set to a folder, the screens are
// saved there as PNGs to look at.

#include "app/screens.h"
#include "cash/div_order.h"
#include "cash/ui/cash_screen.h"
#include "cash/ui/div_order_screen.h"
#include "cash/ui/more_options_screen.h"
#include "cash/ui/open_orders_screen.h"
#include "cash/ui/return_screen.h"
#include "db/passwords.h"
#include "db/schema_setup.h"
#include "fakes/fake_services.h"
#include "fakes/scripted_prompts.h"
#include "fiscal/emulated/emulated_driver_factory.h"
#include "labels/ui/label_printing_screen.h"
#include "orders/sales_model.h"
#include "orders/ui/menu_button.h"
#include "orders/ui/pay_screen.h"
#include "orders/ui/sales_screen.h"
#include "orders/ui/select_employee_screen.h"
#include "print/ui/report_preview.h"
#include "shell/app_context.h"
#include "shell/sign_in.h"
#include "shell/ui/main_window.h"
#include "support/accessibility.h"
#include "support/context_fixture.h"
#include "support/qstring_print.h"
#include "support/top_level.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace Qt::StringLiterals;
using testing::ScriptedPrompts;
using testing::top_level;

// Printers of the test: the jobs are kept in memory.
class MemoryPrinters final : public print::PrinterSystem
{
public:
    // Only one printer exists, and it is also the default, so any printer choice the screens make
    // ends up as this one.
    QStringList printers() const override { return {u"Office"_s}; }
    QString default_printer() const override { return u"Office"_s; }
    // The printer argument is ignored, and each job's report name is appended to jobs. Every call
    // returns an empty QString.
    QString print(const print::PreparedReport &report, const QString &) override
    {
        jobs << report.name;
        return {};
    }
    // Report names in the order they were printed. Tests read this list; nothing else is kept of a
    // job.
    QStringList jobs;
};

// The fixture's context has a manual clock, emulated fiscal drivers writing under the temporary
// folder, and the memory printers. It is seeded with one point, three employees (one marked
// deleted), two payment types, one table and two menu items, all on point 1 and workplace 1.
class CashScreens : public test::ContextFixture
{
protected:
    // These ids match the employee rows inserted in SetUp. Employee 9 is the marked-deleted one
    // and has no constant.
    static constexpr qint64 cashier_id = 7;
    static constexpr qint64 waiter_id = 8;

    void SetUp() override
    {
        ContextParts parts;
        // A fixed clock makes the time label, the return screen's date field and the emulated tape
        // predictable. The time label is expected to read 09:00:00.
        parts.clock = std::make_unique<ManualClock>(QDateTime(QDate(2026, 12, 14), QTime(9, 0, 0)));
        // The driver factory writes into the fiscal folder of the test's directory and shares the
        // clock; tape() reads the shtrih tape file from that same folder.
        parts.drivers = std::make_unique<emulated::EmulatedDriverFactory>(m_dir.filePath(u"fiscal"_s), *parts.clock);
        parts.printers = std::make_unique<MemoryPrinters>();
        // The pointer is taken before parts is moved into the context. The context then owns the
        // printers; the fixture only observes them.
        m_printers = static_cast<MemoryPrinters *>(parts.printers.get());
        make_context(std::move(parts));
        // make_context can fail or skip the test, and then there is no base to seed, so setup
        // stops here.
        if (HasFatalFailure() || IsSkipped())
            return;
        TDM_BASE &base = m_context->base();
        // Point 1 has useFR and zreportonclose set, cash 1 and slip 2. The point config below
        // repeats these values, so the screens see the same settings through both routes.
        run(u"INSERT INTO s_automated_point (id, name, menuid, cashid, slipid, useFR, zreportonclose, "
            "pwdReportItogoviyReport) VALUES (1, ?, 0, 1, 2, 1, 1, 'secret')"_s,
            {u"Кафе"_s});
        // Employee 9 is marked deleted; the employee picker test expects it not to be listed.
        run(u"INSERT INTO s_employee (id, name, isuser, mark_deleted) VALUES (7, ?, 1, 0), (8, ?, 1, 0), "
            "(9, ?, 1, 1)"_s,
            {u"Айгерим"_s, u"Данияр"_s, u"Уволенный"_s});
        // All three employees belong to workplace 1, the one the base is set to below, so a
        // deleted employee is excluded for being deleted and not for the workplace.
        run(u"INSERT INTO t_employee_workplace (employeeid, wpid) VALUES (7, 1), (8, 1), (9, 1)"_s);
        run(u"INSERT INTO s_types_of_payment (id, name) VALUES (1, ?), (2, ?)"_s, {u"Наличные"_s, u"Карта"_s});
        run(u"INSERT INTO s_objects (id, name) VALUES (1, ?)"_s, {u"Стол 3"_s});
        // Two sellable, non-group items priced 150 and 320.5, each with an upper-case search name.
        // Капучино is item 1, the item every waiter_order line uses.
        run(u"INSERT INTO s_items (id, parentid, isgroup, name, search_item_name, price, weight, i_printer, "
            "i_useInMenu, mark_deleted) VALUES (1, 0, 0, ?, ?, 150, 0, 1, 1, 0), (2, 0, 0, ?, ?, 320.5, 0, 1, 1, 0)"_s,
            {u"Капучино"_s, u"КАПУЧИНО"_s, u"Сырники"_s, u"СЫРНИКИ"_s});
        // The base acts as point 1, workplace 1, with the cashier signed in. The main-screen test
        // sets the employee back to 0 before signing in by code.
        base.set_idap(1);
        base.set_wpid(1);
        base.set_employee(cashier_id);
        // The ESC and ENTER checks depend on these default key bindings, because the screens route
        // keys through the binding table.
        fill_default_key_bindings(*base.dbConnect(), base);
        // The point config is set by hand to match the s_automated_point row, with no_menu on and
        // the shtrih register in use.
        PointConfig &point = m_context->point_config();
        point.no_menu = true;
        point.use_FR = 1;
        point.zreportonclose = 1;
        point.cash_id = 1;
        point.slip_id = 2;
        point.which_fr_use = fiscal_shtrih;
        QString error;
        // The fiscal driver comes from the emulated factory, so receipts and the Z report end up
        // on the tape file that tape() reads.
        point.fiscal_driver = m_context->drivers().create_fiscal_driver(fiscal_shtrih, &error);
        m_context->shift().check_cloud_connection = nullptr;
    }

    // Opens shift 5 for the cashier on point 1, workplace 1, one hour before the clock's time. The
    // cashier screen's shift label is expected to show exactly this dtopen. waiter_order always
    // uses changeid 5.
    void open_shift()
    {
        run(u"INSERT INTO d_changes (id, dtopen, closed, employeeid, idautomated_point, idworkplace) VALUES (5, "
            "'2026-12-14 08:00:00', 0, 7, 1, 1)"_s);
    }
    // An order as a waiter's workstation stores it: header, one line, printed.
    void waiter_order(int id, int printed, qint64 employee = waiter_id)
    {
        // The header has idout equal to id, a total of 150, no client or table, and is unclosed
        // with paymentid 0. An employee of 0 means no waiter, which the list test checks by cell
        // colour.
        run(u"INSERT INTO d_order (id, idout, changeid, employeeid, clientid, objectid, totalsum, sumfromclient, "
            "printed, closed, paymentid, idautomated_point) VALUES (?, ?, 5, ?, 0, 0, 150, 0, ?, 0, 0, 1)"_s,
            {id, id, employee, printed});
        // The line id is id*10, so each order's line is unique; order 2's line is 20, which the
        // board test marks cooked. Quantity 2 at 75 gives 150, matching the header total.
        run(u"INSERT INTO t_order (id, orderid, parentid, itemid, quantity, price, sum, discountsum, servicesum, "
            "salesum, printerid, printed, measure_id) VALUES (?, ?, 0, 1, 2, 75, 150, 0, 0, 150, 1, 1, 0)"_s,
            {id * 10, id});
    }

    // Every control named; the screen saved when asked to.
    void look_at(QWidget &screen, const QString &name)
    {
        // Pending show and layout events are processed first, so the accessibility check and the
        // grab see the finished screen.
        QApplication::processEvents();
        // The list of unnamed controls must be empty. The screen name is streamed into the failure
        // message so it tells which screen failed.
        EXPECT_EQ(testing::unnamed_controls(&screen), QStringList()) << name.toStdString();
        const QString folder = qEnvironmentVariable("VELMORA_SHOTS");
        // Shots are saved only when the variable is non-empty, as name.png inside that folder.
        if (!folder.isEmpty())
            screen.grab().save(QDir(folder).filePath(name + u".png"_s));
    }

    QString tape() const
    {
        // The tape is empty when the file cannot be opened, so the contains checks then fail
        // rather than crash.
        QFile file(m_dir.filePath(u"fiscal/shtrih.tape.txt"_s));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    MemoryPrinters *m_printers = nullptr;
};

TEST_P(CashScreens, ButtonsFollowTheModeTheRegisterAndTheShift)
{
    // full is the second TFM_CASH constructor argument. use_fr, which_fr and chat go into the
    // point config before the screen is built. shown and hidden list button texts to check for
    // visibility.
    struct Case
    {
        const char *name;
        bool full;
        int use_fr;
        int which_fr;
        bool chat;
        QStringList shown;
        QStringList hidden;
    };
    // Z-Report is hidden in the fiscal_shtrih cashier case and shown in the case with which_fr 99
    // and use_fr 1. Without a register (use_fr 0), X-Report is hidden for both cashier and
    // administrator.
    const Case cases[] = {
        {"cashier",
         true,
         1,
         fiscal_shtrih,
         false,
         {u"Оплата"_s, u"Предоплата"_s, u"Просмотр"_s, u"Опции"_s, u"Открыть смену"_s, u"Закрыть смену"_s,
          u"X-Report"_s, u"Итоговый отчет"_s, u"Другие отчеты"_s, u"Касса"_s, u"Примечание"_s, u"Выход"_s},
         {u"Z-Report"_s, u"Чат"_s}},
        {"cashier of the online service, with chat", true, 1, 99, true, {u"Z-Report"_s, u"X-Report"_s, u"Чат"_s}, {}},
        {"cashier without a register", true, 0, 99, false, {u"Оплата"_s}, {u"X-Report"_s, u"Z-Report"_s}},
        {"hall administrator",
         false,
         1,
         fiscal_shtrih,
         false,
         {u"Просмотр"_s, u"Опции"_s, u"X-Report"_s, u"Итоговый отчет"_s, u"Примечание"_s, u"Выход"_s},
         {u"Оплата"_s, u"Предоплата"_s, u"Открыть смену"_s, u"Закрыть смену"_s, u"Касса"_s, u"Z-Report"_s}},
        {"hall administrator without a register", false, 0, fiscal_shtrih, false, {u"Просмотр"_s}, {u"X-Report"_s}},
    };
    // One open shift and one printed order are shared by all cases, so every screen has a shift
    // and a non-empty list.
    open_shift();
    waiter_order(1, 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PointConfig &point = m_context->point_config();
        point.use_FR = c.use_fr;
        point.which_fr_use = c.which_fr;
        point.chat = c.chat;
        // Each case builds a new screen, after its point settings have been changed, so every
        // screen starts from that case's config.
        TFM_CASH screen(*m_context, c.full);
        screen.show();
        for (const QString &text : c.shown)
            EXPECT_TRUE(screen.button(text)->isVisible()) << text.toStdString();
        for (const QString &text : c.hidden)
            EXPECT_FALSE(screen.button(text)->isVisible()) << text.toStdString();
        // The tooltip is checked in every case, whether the button is shown or hidden.
        EXPECT_EQ(screen.button(u"Z-Report"_s)->toolTip(), u"Только для WEB-Kassa"_s);
        // Spaces and commas become underscores for the file name, so "cashier without a register"
        // is saved as cashier_without_a_register.png.
        look_at(screen, QString::fromUtf8(c.name).replace(u' ', u'_').replace(u',', u'_'));
    }
}

// The cashier screen shows its reports over itself; a report asked for after the screen was closed (the shift
// menu of the main screen, a later screen) opens on its own.
TEST_P(CashScreens, AReportAfterTheCashierScreenClosedOpensOnItsOwn)
{
    open_shift();
    waiter_order(1, 1);
    QStringList previews;
    // In round 0 the screen stays alive during the report; in round 1 it is destroyed first.
    for (int round = 0; round < 2; ++round) {
        // The optional tells "no preview appeared" apart from a preview whose parent is null.
        std::optional<QWidget *> parent_seen;
        auto screen = std::make_unique<TFM_CASH>(*m_context, true);
        screen->show();
        QApplication::processEvents();
        const bool last = round == 1;
        // Destroying the screen leaves the report with no cashier screen to open over.
        if (last)
            screen.reset();
        // The zero-delay timer runs inside the modal loop of the preview opened by
        // do_total_report. It records the title and parent, then rejects the preview so the call
        // can return.
        QTimer::singleShot(0, [&] {
            if (auto *preview = qobject_cast<ReportPreview *>(QApplication::activeModalWidget())) {
                previews << preview->windowTitle();
                parent_seen = preview->parentWidget();
                preview->reject();
            }
        });
        // The call is expected to return "ok" for the open shift's id once the preview has been
        // rejected.
        EXPECT_EQ(m_context->reports().do_total_report(false, m_context->base().get_change_id()), u"ok"_s);
        ASSERT_TRUE(parent_seen.has_value()) << "no preview in round " << round;
        // Round 0 expects the screen as parent, round 1 a null parent.
        EXPECT_EQ(*parent_seen, last ? nullptr : static_cast<QWidget *>(screen.get()));
    }
    EXPECT_EQ(previews.size(), 2);
}

TEST_P(CashScreens, TheListItsFiltersItsColoursAndItsRefresh)
{
    open_shift();
    waiter_order(1, 1);
    // Order 2 has no waiter and is unprinted. Order 3 is then closed with payment 2 (Карта), so
    // only orders 1 and 2 are unpaid.
    waiter_order(2, 0, 0);
    waiter_order(3, 1);
    run(u"UPDATE d_order SET closed=1, paymentid=2 WHERE id=3"_s);
    TFM_CASH screen(*m_context, true);
    // A fixed size makes the viewport width, and so the derived column width, reproducible.
    screen.resize(1280, 800);
    screen.show();
    QApplication::processEvents();
    EXPECT_EQ(screen.lbl_employee()->text(), u"Сотрудник: Айгерим"_s);
    EXPECT_EQ(screen.lbl_change()->text(), u"ОТ: 2026-12-14 08:00:00 ДО: --:--:--"_s);
    EXPECT_EQ(screen.lbl_time()->text(), u"14.12.2026 09:00:00"_s);
    EXPECT_FALSE(screen.button(u"Открыть смену"_s)->isEnabled());
    EXPECT_TRUE(screen.button(u"Закрыть смену"_s)->isEnabled());
    // With the shift open, the close-shift button's style sheet carries this red.
    EXPECT_TRUE(screen.button(u"Закрыть смену"_s)->styleSheet().contains(QColor(183, 10, 0).name()));

    QTableWidget *grid = screen.grid_orders();
    QStringList headers;
    for (int i = 0; i < grid->columnCount(); ++i)
        headers << grid->horizontalHeaderItem(i)->text();
    EXPECT_EQ(headers,
              (QStringList{u"Статус"_s, u"№"_s, u"Тип оплаты"_s, u"Итого"_s, u"Стол"_s, u"Сотрудник"_s, u"Клиент"_s}));
    EXPECT_EQ(grid->columnWidth(0), 85);
    EXPECT_EQ(grid->columnWidth(3), 100);
    // Column 5 is the viewport width divided by 5.3 and rounded. For example, a 1060-pixel
    // viewport gives 200.
    EXPECT_EQ(grid->columnWidth(5), static_cast<int>(std::lround(grid->viewport()->width() / 5.3)));
    // The list starts on the unpaid filter, so closed order 3 is missing.
    ASSERT_EQ(grid->rowCount(), 2) << "the unpaid filter at first";
    EXPECT_EQ(screen.selected_filter(), cash_filter::unpaid);
    // Newer orders come first: row 0 is order 2, whose employee cell is purple because it has no
    // waiter, and row 1 is printed order 1.
    EXPECT_EQ(grid->item(0, 0)->text(), u"Открыт"_s);
    EXPECT_EQ(grid->item(0, 4)->text(), u"Не выбран"_s);
    EXPECT_EQ(grid->item(0, 5)->background().color(), QColor(128, 0, 128)) << "no waiter";
    EXPECT_EQ(grid->item(1, 0)->background().color(), QColor(166, 202, 240)) << "printed";
    EXPECT_EQ(grid->item(1, 3)->text(), u"150.00"_s);

    // "Все" adds the closed order. The chosen filter button takes the green, the others keep the
    // blue.
    screen.button(u"Все"_s)->click();
    EXPECT_EQ(screen.selected_filter(), cash_filter::all);
    EXPECT_TRUE(screen.button(u"Все"_s)->styleSheet().contains(QColor(70, 222, 70).name()));
    EXPECT_TRUE(screen.button(u"Неоплаченные"_s)->styleSheet().contains(QColor(28, 152, 204).name()));
    ASSERT_EQ(grid->rowCount(), 3);
    // The screen reads itself again when activated, and the chosen filter stays.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&screen, &activate);
    EXPECT_EQ(screen.selected_filter(), cash_filter::all);
    ASSERT_EQ(grid->rowCount(), 3);
    // Row 0 is now order 3, which is closed and printed; it gets the paid colour, not the printed
    // one.
    EXPECT_EQ(grid->item(0, 0)->background().color(), QColor(192, 220, 192)) << "paid wins over printed";
    EXPECT_EQ(grid->item(0, 2)->text(), u"Карта"_s);

    // The refresh applies the selected filter again and keeps the selected order.
    grid->setCurrentCell(1, 0);
    EXPECT_EQ(screen.model().current()->order_id, 2);
    // Unprinted order 4 goes to the top, pushing order 2 from row 1 to row 2. The current row must
    // follow the order, not stay on its row number.
    waiter_order(4, 0);
    // The timer slot is called directly instead of waiting for the 15-second interval checked
    // below.
    screen.tmr_refreshTimer();
    ASSERT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(grid->item(0, 1)->text(), u"4"_s);
    EXPECT_EQ(grid->currentRow(), 2);
    EXPECT_EQ(screen.model().current()->order_id, 2);
    EXPECT_EQ(screen.tmr_refresh()->interval(), 15000);
    look_at(screen, u"cash_screen"_s);

    // Keys go through the binding table: ESC leaves.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // ESC must reject and hide the dialog.
    QCoreApplication::sendEvent(&screen, &esc);
    EXPECT_EQ(screen.result(), QDialog::Rejected);
    EXPECT_FALSE(screen.isVisible());
}

TEST_P(CashScreens, TheBoardListsTheWaitersOrdersAndItsModeIsKept)
{
    open_shift();
    waiter_order(1, 0);
    waiter_order(2, 1);
    waiter_order(3, 0, cashier_id);
    run(u"UPDATE d_order SET objectid=1 WHERE id=2"_s);
    run(u"UPDATE t_order SET coocked=1 WHERE id=20"_s);
    // Signing in as the waiter narrows the board to his two orders.
    m_context->base().set_employee(waiter_id);
    m_context->settings().set_setting(u"more_data_in_of"_s, u"1"_s);
    TFM_OF board(*m_context);
    board.show();
    QApplication::processEvents();
    EXPECT_EQ(board.lbl_employee()->text(), u"Сотрудник: Данияр"_s);
    EXPECT_FALSE(board.chk_full_mode()->isChecked());
    QTableWidget *grid = board.grid();
    QStringList headers;
    for (int i = 0; i < grid->columnCount(); ++i)
        headers << grid->horizontalHeaderItem(i)->text();
    EXPECT_EQ(headers, (QStringList{u"Статус"_s, u"#"_s, u"Стол"_s, u"Итого"_s, u"Клиент"_s, u"Товары"_s}));
    // Row 0 is order 2 (printed, at table 1); the cashier's order 3 is not listed.
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->item(0, 0)->text(), u"Распечатан"_s);
    EXPECT_EQ(grid->item(0, 2)->text(), u"Стол 3"_s);
    // The goods column stays empty until full mode is on.
    EXPECT_EQ(grid->item(0, 5)->text(), QString());
    EXPECT_EQ(grid->item(0, 1)->font().pointSize(), 20);
    EXPECT_EQ(grid->item(0, 3)->font().pointSize(), 16);
    // The number column is a twelfth of the viewport width, by integer division.
    EXPECT_EQ(grid->columnWidth(1), grid->viewport()->width() / 12);

    // Checking full mode stores the option of_full_mode as "1" and fills the goods column with
    // "quantity x name" plus a readiness tag, using colour names that of_cell_html turns into HTML
    // colours.
    board.chk_full_mode()->setChecked(true);
    EXPECT_EQ(m_context->base().get_option(u"of_full_mode"_s, {}), u"1"_s);
    EXPECT_EQ(grid->item(0, 5)->text(), u"2 x Капучино <FONT color=\"clGreen\">Готово</FONT>"_s);
    EXPECT_EQ(of_cell_html(grid->item(0, 5)->text()), u"2 x Капучино <FONT color=\"green\">Готово</FONT>"_s);
    // Order 1's line is not cooked, so it is tagged with the other colour and text.
    EXPECT_EQ(grid->item(1, 5)->text(), u"2 x Капучино <FONT color=\"clRed\">Не готово</FONT>"_s);
    look_at(board, u"open_orders_board"_s);

    // The next opening starts in the extended mode.
    TFM_OF again(*m_context);
    EXPECT_TRUE(again.chk_full_mode()->isChecked());
    // "Просмотр" on an empty list does nothing.
    run(u"UPDATE d_order SET closed=1"_s);
    again.show();
    QApplication::processEvents();
    ASSERT_EQ(again.grid()->rowCount(), 0);
    again.button(u"Просмотр"_s)->click();
    EXPECT_EQ(top_level<TFM_SALES>(), nullptr);
    EXPECT_TRUE(again.isVisible());
}

TEST_P(CashScreens, TheEmployeePickerListsWhoMaySignInHere)
{
    TFM_SELECT_EMPLOYEE picker(*m_context);
    // The picker reads its list in the constructor; loaded() must be true before any rows are
    // read.
    ASSERT_TRUE(picker.loaded());
    EXPECT_EQ(picker.windowTitle(), u"Выбор сотрудника"_s);
    QStringList names;
    for (int i = 0; i < picker.grid()->rowCount(); ++i)
        names << picker.grid()->item(i, 0)->text();
    // The first row is the no-employee entry, followed by the two non-deleted employees of
    // workplace 1.
    EXPECT_EQ(names, (QStringList{u"БЕЗ СОТРУДНИКА"_s, u"Айгерим"_s, u"Данияр"_s})) << "deleted ones are not listed";
    picker.show();
    look_at(picker, u"select_employee"_s);
    // ENTER chooses the current row through the key binding table.
    picker.grid()->setCurrentCell(2, 0);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&picker, &enter);
    ASSERT_TRUE(picker.chosen());
    EXPECT_EQ(picker.chosen()->id, waiter_id);
    EXPECT_EQ(picker.chosen()->name, u"Данияр"_s);
    EXPECT_EQ(picker.result(), QDialog::Accepted);

    // A second picker, closed with ESC, chooses no one and is rejected.
    TFM_SELECT_EMPLOYEE closed(*m_context);
    closed.show();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&closed, &esc);
    EXPECT_FALSE(closed.chosen());
    EXPECT_EQ(closed.result(), QDialog::Rejected);
}

// A day at the café, through the main screen as the staff sign in.
TEST_P(CashScreens, AWaitersOrderIsPaidAtTheCashDeskAndTheShiftClosesWithAZReport)
{
    TFM_MAIN main_screen(*m_context);
    // Registering the working screens lets a sign-in open the cashier screen or the board.
    register_working_screens(main_screen, *m_context);
    // No one is signed in, so each checkPassword below signs in by code.
    m_context->base().set_employee(0);
    // Code 2222 goes to employee 7 with interface 20 (value 2, named as cashier); code 3333 goes
    // to employee 8 with interface 30 (value 3, named as waiter). Passwords are stored as keys
    // built from the code and the default salts.
    for (const auto &[id, code, interface_id, value] :
         std::initializer_list<std::tuple<int, QString, int, int>>{{7, u"2222"_s, 20, 2}, {8, u"3333"_s, 30, 3}}) {
        run(u"UPDATE s_employee SET password=? WHERE id=?"_s,
            {passwords::employee_code_key(code, default_point_pwd_salt, default_employee_pwd_salt), id});
        run(u"INSERT INTO s_interfaces (id, name, value) VALUES (?, ?, ?)"_s,
            {interface_id, value == 2 ? u"Кассир"_s : u"Официант"_s, value});
        run(u"INSERT INTO t_employee_interface (employeeid, rollid) VALUES (?, ?)"_s, {id, interface_id});
    }

    // Morning: the cashier opens the shift on the cashier screen.
    bool cash_seen = false;
    // The timer fires inside the screen that checkPassword opens. If no cashier screen is on top,
    // cash_seen stays false and the assertion below stops the test.
    QTimer::singleShot(0, [&] {
        TFM_CASH *cash = top_level<TFM_CASH>();
        if (!cash)
            return;
        cash_seen = true;
        // The single yes answers the confirmation that opening the shift asks for. Clicking
        // "Выход" then lets checkPassword return.
        prompts().yes_no_answers = {true};
        cash->button(u"Открыть смену"_s)->click();
        cash->button(u"Выход"_s)->click();
    });
    EXPECT_TRUE(main_screen.checkPassword(u"2222"_s));
    ASSERT_TRUE(cash_seen);
    // After the shift is opened the status is 0; after the Z report at the end it is 1. The
    // prompts' messages are printed to explain any failure.
    ASSERT_EQ(m_context->base().get_change_status(), 0) << prompts().message_texts().join(u'\n').toStdString();

    // A waiter without a hall map works from the board: a new order, Капучино twice, the pre-bill; printing
    // sends the waiter back to the main screen.
    bool board_closed = false;
    // The outer callback runs inside the board. The inner timer is queued before "Новый счет" is
    // clicked, so it runs inside the sales screen that the click opens.
    QTimer::singleShot(0, [&] {
        TFM_OF *board = top_level<TFM_OF>();
        if (!board)
            return;
        QTimer::singleShot(0, [&] {
            TFM_SALES *sales = top_level<TFM_SALES>();
            if (!sales)
                return;
            for (QPushButton *b : sales->menu_buttons())
                if (b->isVisible() && b->accessibleName().startsWith(u"Капучино"_s)) {
                    b->click();
                    b->click();
                }
            sales->button(u"Печать счета"_s)->click();
        });
        board->button(u"Новый счет"_s)->click();
        // This is read after the click returns: printing the bill is expected to have closed the
        // board as well.
        board_closed = !board->isVisible();
    });
    EXPECT_TRUE(main_screen.checkPassword(u"3333"_s));
    EXPECT_TRUE(board_closed);
    // Signed in again, the waiter finds the order printed on the board.
    int board_rows = -1;
    QString board_status;
    // A second sign-in by the same code reopens the board, so the stored and printed order can be
    // checked there.
    QTimer::singleShot(0, [&] {
        TFM_OF *board = top_level<TFM_OF>();
        if (!board)
            return;
        board_rows = board->grid()->rowCount();
        if (board_rows > 0)
            board_status = board->grid()->item(0, 0)->text();
        look_at(*board, u"board_of_the_waiter"_s);
        board->button(u"Выход"_s)->click();
    });
    EXPECT_TRUE(main_screen.checkPassword(u"3333"_s));
    EXPECT_EQ(board_rows, 1);
    EXPECT_EQ(board_status, u"Распечатан"_s);
    // The id of the waiter's printed order; later the cashier screen's selection is compared with
    // it.
    const QString first_order = value(u"SELECT id FROM d_order WHERE employeeid=8 AND printed=1"_s);
    ASSERT_FALSE(first_order.isEmpty()) << prompts().message_texts().join(u'\n').toStdString();

    // The cashier: the order is on the list; another waiter's order arrives and shows after one refresh; both are
    // paid on the pay form; the shift closes with a Z report.
    QStringList steps;
    QTimer::singleShot(0, [&] {
        TFM_CASH *cash = top_level<TFM_CASH>();
        if (!cash)
            return;
        // On the cashier screen the waiter's order is the only unpaid row, and it is selected
        // before the second order arrives.
        QTableWidget *grid = cash->grid_orders();
        steps << u"rows %1"_s.arg(grid->rowCount());
        grid->setCurrentCell(0, 0);
        // The second order is stored as another workstation stores it.
        {
            // A second SalesModel on the same bases stores an order the way another workstation
            // would. The block ends before the refresh, so only the stored rows remain.
            SalesModel other(m_context->base(), m_context->work_base(), m_context->point_config(), prompts(),
                             m_context->clock());
            other.init_order();
            other.order_header.employee_id = static_cast<int>(waiter_id);
            other.menu_sql(0);
            // menu_sql(0) loads the root menu, and only the Сырники entry is clicked.
            for (std::size_t i = 0; i < other.menu_store.size(); ++i)
                if (other.menu_store[i].name == u"Сырники")
                    other.menuClick(static_cast<int>(i));
            const int id = other.store_order();
            // Marking the order printed makes it a second printed order by the same waiter.
            m_context->work_base().set_printed_order(id);
        }
        // After one refresh the list has 2 rows, and the selection stays on the first order even
        // though the new one is listed above it.
        cash->tmr_refreshTimer();
        steps << u"rows %1, selected %2"_s.arg(grid->rowCount()).arg(grid->item(grid->currentRow(), 1)->text());
        // Each round selects row 0 and pays it. The first payment removes one order, so row 0 is
        // the remaining one in the second round.
        for (int paid = 0; paid < 2; ++paid) {
            grid->setCurrentCell(0, 0);
            // Queued before "Оплата" is clicked, this runs inside the pay form: it types 1000 on
            // the pad and pays.
            QTimer::singleShot(0, [&] {
                auto *form = top_level<TFM_PAY_FORM>();
                if (!form)
                    return;
                for (const QChar c : u"1000"_s)
                    form->press(QString(c));
                form->btn_payClick();
            });
            cash->button(u"Оплата"_s)->click();
        }
        steps << u"rows %1"_s.arg(grid->rowCount());
        // The yes answers the close-shift confirmation.
        prompts().yes_no_answers = {true};
        cash->button(u"Закрыть смену"_s)->click();
        // left(4) keeps "ОТ: " and an enabled open button appends " open", which is why the
        // expected text has two spaces.
        steps << cash->lbl_change()->text().left(4) +
                     (cash->button(u"Открыть смену"_s)->isEnabled() ? u" open"_s : u""_s);
        cash->button(u"Выход"_s)->click();
    });
    EXPECT_TRUE(main_screen.checkPassword(u"2222"_s));
    EXPECT_EQ(steps, (QStringList{u"rows 1"_s, u"rows 2, selected %1"_s.arg(first_order), u"rows 0"_s, u"ОТ:  open"_s}))
        << prompts().message_texts().join(u'\n').toStdString();
    // Both orders must be closed with emp_pay set to the cashier.
    EXPECT_EQ(value(u"SELECT count(*) FROM d_order WHERE closed=1 AND emp_pay=7"_s), u"2"_s);
    EXPECT_FALSE(m_context->base().get_option(u"program_date"_s, {}).isEmpty());
    EXPECT_EQ(m_context->base().get_change_status(), 1);
    // Each dish and the Z report heading must be on the emulated register's tape.
    EXPECT_TRUE(tape().contains(u"Капучино"_s));
    EXPECT_TRUE(tape().contains(u"Сырники"_s));
    EXPECT_TRUE(tape().contains(u"ОТЧЕТ О ЗАКРЫТИИ СМЕНЫ (Z)"_s)) << tape().toStdString();
}

TEST_P(CashScreens, MoreOptionsShowWhatThePlaceUsesAndTheStopListTakesTouches)
{
    open_shift();
    waiter_order(21, 1);
    // The cashier is given the rights to unblock orders, use the stop list and print labels.
    run(u"INSERT INTO t_employee_front_rights (empid, can_unblock_order, can_stop_list, can_print_label) "
        "VALUES (7, 1, 1, 1)"_s);
    {
        // With the third argument true, the four buttons below must be visible and so must "Печать
        // этикеток".
        TFM_MORE_OPTIONS options(*m_context, 21, true);
        options.show();
        look_at(options, u"more_options"_s);
        for (const QString &shown : {u"Сменить сотрудника"_s, u"Разбить счет"_s, u"Возврат"_s, u"Дизайнер столов"_s})
            EXPECT_TRUE(options.button(shown)->isVisible()) << shown.toStdString();
        // The label printing screen opens from here.
        ASSERT_TRUE(options.button(u"Печать этикеток"_s)->isVisible());
        bool labels_opened = false;
        // The label screen opens modally; the timer closes it with close_result so the click
        // returns.
        QTimer::singleShot(0, [&] {
            if (auto *labels = top_level<TFM_PRINT_STICKER>()) {
                labels_opened = true;
                labels->done(TFM_PRINT_STICKER::close_result);
            }
        });
        options.button(u"Печать этикеток"_s)->click();
        EXPECT_TRUE(labels_opened);
        // The printed order unlocked from here, behind its right.
        options.button(u"Разблокировать счет"_s)->click();
        EXPECT_EQ(db().query(u"SELECT printed FROM d_order WHERE id=21"_s).first_text(), u"0"_s);
        EXPECT_TRUE(prompts().saw(u"был разблокирован!"_s));
    }
    {
        // With pointType 3 and the flag false, the split, stop-list, return and table designer
        // buttons are hidden, but changing the employee stays.
        m_context->settings().set_setting(u"pointType"_s, u"3"_s);
        TFM_MORE_OPTIONS shop(*m_context, 21, false);
        shop.show();
        for (const QString &hidden : {u"Разбить счет"_s, u"Стоп лист"_s, u"Возврат"_s, u"Дизайнер столов"_s})
            EXPECT_FALSE(shop.button(hidden)->isVisible()) << hidden.toStdString();
        EXPECT_TRUE(shop.button(u"Сменить сотрудника"_s)->isVisible());
    }
    TFM_STOP_LIST stop_list(*m_context);
    stop_list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stop_list));
    look_at(stop_list, u"stop_list"_s);
    // There is one menu button for each of the two seeded items.
    ASSERT_EQ(stop_list.menu_buttons().size(), 2);
    // Clicking the first button lists Капучино in the stop list, and deleting the selected row
    // empties the list again.
    stop_list.menu_buttons()[0]->click();
    ASSERT_EQ(stop_list.grid()->rowCount(), 1);
    EXPECT_EQ(stop_list.grid()->item(0, 1)->text(), u"Капучино"_s);
    stop_list.grid()->selectRow(0);
    stop_list.findChild<QPushButton *>(u"btn_delete"_s)->click();
    EXPECT_EQ(stop_list.grid()->rowCount(), 0);
}

TEST_P(CashScreens, DishesMoveToAnotherOpenOrderOfTheShift)
{
    open_shift();
    // Orders 21 and 22 are both open in shift 5, so 22 is the only target.
    waiter_order(21, 0);
    waiter_order(22, 0);
    // As the order store writes them: a line without a note has an empty one.
    run(u"UPDATE t_order SET note=''"_s);
    TFM_MOVE_ITEMS move(*m_context, 21);
    move.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&move));
    look_at(move, u"move_items"_s);
    ASSERT_EQ(move.targets()->rowCount(), 1) << "the other open order only";
    // With no target selected, "next" only shows the message asking for an order.
    move.targets()->setCurrentCell(-1, -1);
    move.btn_nextClick();
    ASSERT_FALSE(prompts().message_texts().isEmpty());
    EXPECT_EQ(prompts().message_texts().back(), u"Выберите счет..."_s);
    move.targets()->selectRow(0);
    move.btn_nextClick();
    ASSERT_EQ(move.source_grid()->rowCount(), 1);
    move.source_grid()->selectRow(0);
    // Yes, then a quantity of 1: the source line goes from 2 to 1 and the target from 2 to 3. The
    // target total rises from 150 to 225 (one more at 75).
    prompts().yes_no_answers = {true};
    prompts().value_answers = {u"1"_s};
    move.btn_moveClick();
    EXPECT_EQ(move.source_grid()->item(0, 1)->text(), u"1"_s) << prompts().message_texts().join(u"|").toStdString();
    EXPECT_EQ(move.target_grid()->item(0, 1)->text(), u"3"_s);
    EXPECT_EQ(value(u"SELECT totalsum FROM d_order WHERE id=22"_s).toDouble(), 225);
}

TEST_P(CashScreens, AnOrderIsDividedOnTheScreenAndStoredWhenAccepted)
{
    open_shift();
    waiter_order(21, 0);
    run(u"INSERT INTO s_objects (id, name) VALUES (9, 'Стол 9')"_s);
    TFM_DIV_ORDER div(*m_context, 21);
    ASSERT_TRUE(div.loaded());
    div.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&div));
    // The upper labels describe order 21 with its total of 150; the lower ones describe the new,
    // empty part with a total of 0.
    EXPECT_EQ(div.labels_text(), u"Счет № 21\nСтол: -----\nСервис: 0%\nСкидка: 0%\nВсего: 150\nСервис: 0%\n"
                                 "Скидка: 0%\nВсего: 0"_s);
    // Asked and refused, then 1 of 2 moved across.
    prompts().yes_no_answers = {false};
    div.source_row_clicked(0);
    EXPECT_EQ(div.new_grid()->rowCount(), 0);
    prompts().yes_no_answers = {true};
    prompts().value_answers = {u"1"_s};
    div.source_row_clicked(0);
    ASSERT_EQ(div.new_grid()->rowCount(), 1);
    EXPECT_EQ(div.source_grid()->item(0, 3)->text(), u"1"_s);
    EXPECT_EQ(div.new_grid()->item(0, 4)->text(), u"75"_s);
    look_at(div, u"div_order"_s);
    // Accepting asks first; a "no" stores nothing.
    prompts().yes_no_answers = {false};
    div.btn_acceptClick();
    EXPECT_EQ(value(u"SELECT count(*) FROM d_order"_s), u"1"_s);
    prompts().yes_no_answers = {true};
    div.btn_acceptClick();
    EXPECT_EQ(div.result(), QDialog::Accepted) << prompts().message_texts().join(u"|").toStdString();
    EXPECT_EQ(value(u"SELECT count(*) FROM d_order"_s), u"2"_s);
    EXPECT_EQ(value(u"SELECT totalsum FROM d_order WHERE id=21"_s).toDouble(), 75);
    EXPECT_EQ(value(u"SELECT sum(quantity) FROM t_order WHERE orderid=21"_s).toDouble(), 1);
}

TEST_P(CashScreens, TheReturnAsksForTheOrderFirst)
{
    // Only the right to return is granted, and no shift is opened in this test.
    run(u"INSERT INTO t_employee_front_rights (empid, can_return) VALUES (7, 1)"_s);
    {
        // No open shift: no return.
        TFM_MORE_OPTIONS options(*m_context, 0, true);
        // Order id 0 and no open shift make the return stop at the shift message.
        options.button(u"Возврат"_s)->click();
        EXPECT_EQ(prompts().message_texts().back(), u"Смена не открыта!"_s);
    }
    TFM_RETURN ret(*m_context);
    ret.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ret));
    look_at(ret, u"return"_s);
    // The return starts on page 1, with the date field taken from the clock.
    EXPECT_EQ(ret.page(), 1);
    EXPECT_EQ(ret.date_field()->text(), u"14.12.2026"_s);
    // Hours and minutes take two digits from the pad: one gets its zero, three are not taken.
    prompts().value_answers = {u"9"_s, u"123"_s};
    for (QPushButton *b : ret.findChildren<QPushButton *>())
        if (b->text() == u"Набрать часы"_s) {
            b->click();
            b->click();
        }
    EXPECT_EQ(ret.hours_field()->text(), u"09"_s);
    // With no receipt number entered, "next" asks for one.
    ret.btn_nextClick();
    EXPECT_EQ(prompts().message_texts().back(), u"Введите номер чека!"_s);
    // An impossible date is refused and the screen stays on page 1.
    ret.date_field()->setText(u"31.02.2026"_s);
    ret.btn_nextClick();
    EXPECT_EQ(prompts().message_texts().back(), u"Неверная дата счета!"_s);
    EXPECT_EQ(ret.page(), 1);
}

// The TEST_P tests above run with the parameters this macro instantiates.
VELMORA_ON_BOTH_KINDS(CashScreens);

} // namespace
} // namespace velmora
