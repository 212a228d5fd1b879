// The shift and report screens on the offscreen platform: every control named by its text, the shift menu's
// buttons by the shift's state, the chooser by the venue type, the cash dialog's form, the chart beside the total
// report. With VELMORA_SHOTS set to a folder, each screen is saved there as a PNG to look at.

#include "db/passwords.h"
#include "db/schema_setup.h"
#include "emulator/emulator_fixture.h"
#include "fakes/fake_services.h"
#include "fakes/scripted_prompts.h"
#include "reports/ui/report_screens.h"
#include "shell/app_context.h"
#include "shift/ui/shift_screens.h"
#include "support/accessibility.h"
#include "support/context_fixture.h"
#include "support/qstring_print.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace Qt::StringLiterals;
using testing::ScriptedPrompts;

// Fixture for the shift and report screens. VELMORA_ON_BOTH_KINDS at the end instantiates it, so
// each test runs once per parameter that macro supplies.
class ShiftScreens : public test::ContextFixture
{
protected:
    // Seeds automated point 1, user employee 4, cash reasons 1 and 2, and clients 3 and 5, then
    // makes them the current point, workplace and employee.
    void SetUp() override
    {
        make_context();
        // Stops early when make_context failed or skipped, so no inserts run against a missing
        // context.
        if (HasFatalFailure() || IsSkipped())
            return;
        TDM_BASE &base = m_context->base();
        run(u"INSERT INTO s_automated_point (id, name) VALUES (1, ?)"_s, {u"Кафе"_s});
        run(u"INSERT INTO s_employee (id, name, isuser, mark_deleted) VALUES (4, ?, 1, 0)"_s, {u"Ким Алина"_s});
        run(u"INSERT INTO s_type_inout (id, name) VALUES (1, ?), (2, ?)"_s, {u"Внесение размена"_s, u"Инкассация"_s});
        run(u"INSERT INTO s_clients (id, name) VALUES (3, ?), (5, ?)"_s, {u"Гость"_s, u"ТОО Поставщик"_s});
        base.set_idap(1);
        base.set_wpid(1);
        base.set_employee(4);
    }

    // Every control named; the screen saved when asked to.
    void look_at(QWidget &screen, const QString &name)
    {
        // The screen is shown before the name check and the optional grab, so both see it as it is
        // displayed.
        screen.show();
        EXPECT_EQ(testing::unnamed_controls(&screen), QStringList()) << name.toStdString();
        // When the variable is unset or empty, no image is written.
        const QString folder = qEnvironmentVariable("VELMORA_SHOTS");
        if (!folder.isEmpty())
            screen.grab().save(QDir(folder).filePath(name + u".png"_s));
    }
};

TEST_P(ShiftScreens, TheShiftMenuFollowsTheShift)
{
    // With use_FR set, the X-Report button is visible.
    m_context->point_config().use_FR = 1;
    TFM_SHIFT_MENU menu(*m_context);
    look_at(menu, u"shift_menu_closed"_s);
    EXPECT_TRUE(menu.button(u"Открыть смену"_s)->isEnabled());
    EXPECT_FALSE(menu.button(u"Закрыть смену"_s)->isEnabled());
    EXPECT_FALSE(menu.button(u"X-Report"_s)->isHidden());

    // The cloud-connection check is cleared, and one "yes" answers the open-shift confirmation.
    // After the open, change status 0 disables "open" and enables "close".
    m_context->shift().check_cloud_connection = nullptr;
    prompts().yes_no_answers = {true};
    menu.button(u"Открыть смену"_s)->click();
    EXPECT_EQ(m_context->base().get_change_status(), 0);
    EXPECT_FALSE(menu.button(u"Открыть смену"_s)->isEnabled());
    EXPECT_TRUE(menu.button(u"Закрыть смену"_s)->isEnabled());
    look_at(menu, u"shift_menu_open"_s);

    // The note goes through the keyboard and back into the shift.
    prompts().text_answers = {u"Размен 5 000 \"сотками\""_s};
    menu.button(u"Примечание"_s)->click();
    EXPECT_EQ(m_context->shift().read_note(), std::optional<QString>(u"Размен 5 000 \"сотками\""_s));
    EXPECT_EQ(prompts().asked_texts, QStringList{u"Примечание к смене"_s});

    // use_FR is turned off before closing, and after the close the menu hides X-Report. Status 1
    // marks the shift closed.
    m_context->point_config().use_FR = 0;
    prompts().yes_no_answers = {true};
    menu.button(u"Закрыть смену"_s)->click();
    EXPECT_EQ(m_context->base().get_change_status(), 1);
    EXPECT_TRUE(menu.button(u"X-Report"_s)->isHidden());
}

TEST_P(ShiftScreens, TheChooserHidesReportsByVenueType)
{
    struct Case
    {
        QString point_type;
        bool salon;
        bool refusals;
    };
    // By pointType: "0" shows both reports, "1" only refusals, "3" neither, and "4" only the salon
    // report.
    for (const Case &c :
         {Case{u"0"_s, true, true}, Case{u"1"_s, false, true}, Case{u"3"_s, false, false}, Case{u"4"_s, true, false}}) {
        m_context->settings().set_setting(u"pointType"_s, c.point_type);
        // A new chooser is built after each setting change, so it reads the current venue type.
        TFM_REPORTS chooser(*m_context);
        look_at(chooser, u"report_chooser_"_s + c.point_type);
        EXPECT_EQ(!chooser.button(u"Отчет по салону"_s)->isHidden(), c.salon) << c.point_type.toStdString();
        EXPECT_EQ(!chooser.button(u"Отчет по отказам"_s)->isHidden(), c.refusals) << c.point_type.toStdString();
    }
}

TEST_P(ShiftScreens, TheChooserRunsTheReportAndCloses)
{
    // Sets up an open shift for point 1. Employee 4 may view the act but not the refusals report.
    run(u"INSERT INTO d_changes (id, dtopen, closed, idautomated_point) VALUES (1, '2026-12-14 08:00:00', 0, 1)"_s);
    run(u"INSERT INTO t_employee_front_rights (empid, view_akt, view_refuse_report) VALUES (4, 1, 0)"_s);
    std::vector<QString> shown;
    // Previews are captured by name instead of being opened.
    m_context->reports().show_preview = [&shown](const ReportView &view) { shown.push_back(view.name); };

    TFM_REPORTS chooser(*m_context);
    chooser.rb_by_division()->setChecked(true);
    chooser.button(u"Акт реализации"_s)->click();
    EXPECT_EQ(shown, std::vector<QString>{u"act"_s});
    // Running the act fills its dataset and accepts the chooser.
    EXPECT_EQ(chooser.result(), int(QDialog::Accepted));
    const print::Dataset *act = m_context->reports().f_report().dataset(u"f_data_set_act"_s);
    ASSERT_NE(act, nullptr);

    TFM_REPORTS refused(*m_context);
    // The refused report shows only the rights message, adds no preview and leaves the chooser
    // unaccepted.
    refused.button(u"Отчет по отказам"_s)->click();
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(prompts().message_texts(), QStringList{u"Нет прав!"_s});
    EXPECT_NE(refused.result(), int(QDialog::Accepted));
}

TEST_P(ShiftScreens, TheChooserShowsTheErrorOfAReportThatFailed)
{
    run(u"INSERT INTO d_changes (id, dtopen, closed, idautomated_point) VALUES (1, '2026-12-14 08:00:00', 0, 1)"_s);
    run(u"INSERT INTO t_employee_front_rights (empid, view_refuse_report) VALUES (4, 1)"_s);
    std::vector<QString> shown;
    m_context->reports().show_preview = [&shown](const ReportView &view) { shown.push_back(view.name); };
    // given: the refusals report cannot read the order lines
    run(u"ALTER TABLE t_order RENAME TO t_order_away"_s);
    const QString error = m_context->reports().report_by_kind(u"refuse_report"_s);
    ASSERT_FALSE(error.isEmpty());
    ASSERT_NE(error, u"ok"_s);

    TFM_REPORTS chooser(*m_context);
    // The chooser shows that same error as its only message, opens no preview and still closes as
    // accepted.
    chooser.button(u"Отчет по отказам"_s)->click();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(prompts().message_texts(), QStringList{error});
    EXPECT_EQ(chooser.result(), int(QDialog::Accepted));
}

TEST_P(ShiftScreens, AnEmptyCashAnswerSaysThereIsNoData)
{
    // given: a back office whose cash report answer is empty
    testing::EmulatorFixture backoffice;
    m_context->settings().set_setting(u"login"_s, u"kassa1.demo"_s);
    m_context->settings().set_setting(u"pass"_s, u"demo2026"_s);
    m_context->start().base_url_prefix = u"http://127.0.0.1:"_s;
    m_context->start().base_url_suffix = QString::number(backoffice.port());
    m_context->start().use_https = false;
    // A cash row and a cash date already exist, so the test can see the refresh clear them.
    run(u"INSERT INTO temp_cash (cashid, cashname, inout_type, inout_name, sum_start, sum_in, sum_out, sum_end) "
        "VALUES (1, 'Касса', 0, 'Остаток', 100, 0, 0, 100)"_s);
    m_context->base().set_option(u"cash_date"_s, u"2026-12-13 22:00:00"_s);
    // The emulator answers the cash report request with an empty body.
    backoffice.fault({{"path", "/front/php_local/get_cash_report_data.php"}, {"mode", "blank"}});

    TFM_CASH_REPORT cash(*m_context);
    EXPECT_EQ(cash.lbl_date()->text(), u"Дата актуальных данных по кассе:2026-12-13 22:00:00"_s);
    cash.btn_refresh()->click();

    // After the empty answer the date reads as no data and temp_cash is emptied.
    EXPECT_EQ(cash.lbl_date()->text(), u"Дата актуальных данных по кассе: ДАННЫХ НЕТ"_s)
        << prompts().message_texts().join(u'\n').toStdString();
    EXPECT_EQ(m_context->base().dbConnect()->query(u"SELECT count(*) FROM temp_cash"_s).first_text(), u"0"_s);
}

TEST_P(ShiftScreens, ReportRightsAndPasswords)
{
    // The remains password is stored as a hash made with the point's salt, as report_allowed
    // compares against it.
    run(u"UPDATE s_automated_point SET pwdReportRemains=?"_s,
        {passwords::point_password_hash(u"5050"_s, m_context->work_base().point_salt())});
    struct Case
    {
        const char *name;
        std::optional<int> right; // the employee's rights row, none when absent
        std::optional<QString> typed;
        bool allowed;
        QStringList messages;
    };
    const QString help = u"HELP: Пароли для отчетов можно задать в настройках"_s;
    // A rights row decides alone without asking for a password. Only when there is no row is the
    // password asked, and a wrong one gives "Неверный пароль".
    const Case cases[] = {
        {"the right given", 1, std::nullopt, true, {}},
        {"the right refused", 0, std::nullopt, false, {u"Нет прав!"_s}},
        {"no rights row, the password typed", std::nullopt, u"5050"_s, true, {}},
        {"no rights row, a wrong password", std::nullopt, u"1234"_s, false, {u"Неверный пароль"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Rights, messages and answers are reset per case, so an earlier row or a leftover typed
        // answer cannot decide the next case.
        run(u"DELETE FROM t_employee_front_rights"_s);
        if (c.right)
            run(u"INSERT INTO t_employee_front_rights (empid, view_remainder_report) VALUES (4, ?)"_s, {*c.right});
        prompts().messages.clear();
        prompts().text_answers.clear();
        if (c.typed)
            prompts().text_answers.push_back(*c.typed);
        EXPECT_EQ(
            report_allowed(*m_context, u"view_remainder_report"_s, u"pwdReportRemains"_s, u"\"Остатки на складе\""_s),
            c.allowed);
        EXPECT_EQ(prompts().message_texts(), c.messages);
        if (!c.messages.isEmpty() && c.messages.first() == u"Неверный пароль") {
            // The wrong-password message carries the help hint in its kind.
            EXPECT_TRUE(prompts().messages.back().kind.startsWith(help));
        }
    }
}

TEST_P(ShiftScreens, TheCashDialogGathersItsForm)
{
    TFM_CASH_IN_OUT dialog(*m_context, u"take"_s);
    look_at(dialog, u"cash_take"_s);
    EXPECT_EQ(dialog.windowTitle(), u"Изъятие денег из кассы"_s);
    // The two seeded reasons fill the list, so index 1 is reason id 2.
    EXPECT_EQ(dialog.cb_reason()->count(), 2);
    dialog.cb_reason()->setCurrentIndex(1);
    // The amount is typed with a comma and stored with a point: "1500,50" becomes "1500.50".
    prompts().value_answers = {u"1500,50"_s};
    // The amount and counterparty buttons are found by their text.
    for (QPushButton *b : dialog.findChildren<QPushButton *>())
        if (b->text() == u"Введите сумму")
            b->click();
    ASSERT_FALSE(prompts().pad_requests.empty());
    EXPECT_EQ(prompts().pad_requests.back().caption, u"Введите сумму"_s);
    dialog.edt_comment()->setText(u"инкассация \"вечер\""_s);

    // Without a counterparty the dialog stays.
    dialog.btn_acceptClick();
    EXPECT_EQ(prompts().message_texts(), QStringList{u"Не выбран контрагент!"_s});
    EXPECT_TRUE(dialog.btn_accept()->isVisible());

    // Row 1 of the client list is the second seeded client, id 5.
    prompts().row_answers = {1};
    for (QPushButton *b : dialog.findChildren<QPushButton *>())
        if (b->text() == u"Выбрать контрагента")
            b->click();
    const CashForm form = dialog.form();
    EXPECT_EQ(form.type_, u"take"_s);
    EXPECT_EQ(form.amount_text, u"1500.50"_s);
    EXPECT_EQ(form.reason_id, 2);
    EXPECT_EQ(form.reason_name, u"Инкассация"_s);
    EXPECT_EQ(form.client_id, 5);
    EXPECT_EQ(form.client_name, u"ТОО Поставщик"_s);
    EXPECT_EQ(form.comment, u"инкассация \"вечер\""_s);
}

TEST_P(ShiftScreens, CashMenuWithoutACashDeskIsGrey)
{
    // No cash desk is seeded, so add, take and report are all disabled.
    TFM_CASH_OPERATIONS menu(*m_context);
    look_at(menu, u"cash_operations"_s);
    EXPECT_FALSE(menu.btn_add()->isEnabled());
    EXPECT_FALSE(menu.btn_take()->isEnabled());
    EXPECT_FALSE(menu.btn_report()->isEnabled());
    // Events are processed first, so a message queued while the menu was built has been shown
    // before the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(prompts().message_texts(), QStringList{shift_texts::no_cash_desk});
}

TEST_P(ShiftScreens, ReportScreensAndTheChart)
{
    run(u"INSERT INTO s_items (id, name, search_item_name, critical_min) VALUES (1, ?, ?, 10), (2, ?, ?, NULL)"_s,
        {u"Капучино"_s, u"КАПУЧИНО"_s, u"Сырники"_s, u"СЫРНИКИ"_s});
    // Item 1 has 4 left against a critical minimum of 10, and item 2 has none.
    run(u"INSERT INTO temp_remains (id, item_id, quantity, warehouseid) VALUES (1, 1, 4, 1), (2, 2, 0, 1)"_s);
    TFM_REMAINS remains(*m_context);
    remains.chk_critical()->setChecked(true);
    look_at(remains, u"remains"_s);
    EXPECT_EQ(remains.grid()->rowCount(), 2);
    // The below-minimum quantity is painted red.
    EXPECT_EQ(remains.grid()->item(0, 2)->background().color(), QColor(0xF0, 0x60, 0x60));
    // Hiding zero rows drops item 2. The name filter then matches only that hidden item, leaving
    // no rows.
    remains.chk_no_zero()->setChecked(true);
    EXPECT_EQ(remains.grid()->rowCount(), 1);
    remains.edt_name()->setText(u"сыр"_s);
    EXPECT_EQ(remains.grid()->rowCount(), 0);
    // The checkbox choices are saved as options, so a new remains screen opens with both boxes
    // checked.
    EXPECT_EQ(m_context->base().get_option(u"NoShowZeroRemains"_s, {}), u"1"_s);
    {
        TFM_REMAINS again(*m_context);
        EXPECT_TRUE(again.chk_no_zero()->isChecked());
        EXPECT_TRUE(again.chk_critical()->isChecked());
    }

    TFM_CASH_REPORT cash(*m_context);
    look_at(cash, u"cash_report"_s);
    // With no cash date stored, the label shows the quoted no-data text.
    EXPECT_EQ(cash.lbl_date()->text(), u"Дата актуальных данных по кассе:\"НЕТ ДАННЫХ!\""_s);
    TFM_MATERIAL_REPORT material(*m_context);
    look_at(material, u"material_report"_s);
    TFM_CHANGES changes(*m_context);
    look_at(changes, u"working_time"_s);

    ShiftChart chart;
    // The charts include a negative return and a negative hour, so both bar colours must appear.
    chart.by_payment = {{u"Наличные"_s, 941}, {u"Наличные (Возврат)"_s, -300}, {u"Карта"_s, 365}};
    chart.by_hour = {{9, 620.5}, {10, 165}, {13, -300}, {14, 320.5}};
    ShiftChartWidget widget(chart);
    widget.resize(widget.sizeHint());
    look_at(widget, u"chart"_s);
    const QImage image = widget.grab().toImage();
    int green = 0;
    int red = 0;
    // Counts pixels of the exact sale and return colours; more than 100 of each means both kinds
    // of bars were drawn.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            green += c == QColor(62, 136, 60);
            red += c == QColor(183, 10, 0);
        }
    EXPECT_GT(green, 100); // the sales' bars
    EXPECT_GT(red, 100);   // the return's
}

VELMORA_ON_BOTH_KINDS(ShiftScreens);

} // namespace
} // namespace velmora
