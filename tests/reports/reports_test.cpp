// The shift reports against the fixture shift, figures worked out by hand from its orders; the period text; the
// back office's cash and material answers into the work tables; the remains grid's filter.

#include "base/number_text.h"
#include "reports/report_answers.h"
#include "reports/shift_fixture.h"
#include "support/qstring_print.h"

namespace velmora::test {
namespace {

using namespace Qt::StringLiterals;
using Rows = std::vector<QStringList>;

// Reads back what the latest report call left in f_report, so each dataset or variable check must
// follow the call that fills it. A later call replaces the earlier content, as the act tests show
// by reading f_data_set_act twice. m_shown collects every preview the test has caused.
class ReportsTest : public ShiftTest
{
protected:
    // The rows of a dataset of f_report, only the named columns, in order.
    Rows rows(const QString &dataset, const QStringList &columns)
    {
        Rows out;
        // A missing dataset adds a non-fatal failure and returns an empty Rows, so the test's own
        // comparison fails as well instead of dereferencing a null pointer.
        const print::Dataset *d = m_reports->f_report().dataset(dataset);
        if (!d) {
            ADD_FAILURE() << "no dataset " << dataset.toStdString();
            return out;
        }
        // One QStringList per dataset row, holding only the requested columns, in the requested
        // order, each passed through normal().
        for (qsizetype r = 0; r < qsizetype(d->rows.size()); ++r) {
            QStringList row;
            for (const QString &column : columns)
                row << normal(d->value(r, column));
            out.push_back(row);
        }
        return out;
    }
    // Numbers as the number text, whatever form the database kind gave them ("9.00", "9", "9.0").
    static QString normal(const QString &value)
    {
        bool ok = false;
        const double number = value.toDouble(&ok);
        return ok ? number_text(number) : value;
    }
    // Report variables go through the same normalisation, so they compare equal whatever decimal
    // form they were stored in.
    QString variable(const QString &name) { return normal(m_reports->f_report().variable(name)); }
};

TEST_P(ReportsTest, TotalReportOfTheFixtureShift)
{
    // The totals count all six fixture orders, the unpaid one included: guests are 2+1+3+0+2+1 =
    // 9, and there are six bills, the return among them.
    fixture_shift();
    ASSERT_EQ(m_reports->do_total_report(false), u"ok"_s);

    EXPECT_EQ(variable(u"guests"_s), u"9"_s);
    EXPECT_EQ(variable(u"total_bill"_s), u"6"_s);
    EXPECT_EQ(variable(u"total_order"_s), u"8"_s); // 2+1, 1, 1 combo, 2, 1: returns and refusals not counted
    EXPECT_EQ(variable(u"total_refuse"_s), u"-1"_s);
    EXPECT_EQ(variable(u"sum_refuse"_s), u"-320.5"_s);
    // The shift is still open, so its end shows as --:--:--.
    EXPECT_EQ(variable(u"period"_s), u"ОТ: 2026-03-14 08:00:00 ДО: --:--:--"_s);

    // Cash 620.5 + 320.5; the return on its own line; card 165 + the split's 200; the certificate 300.
    EXPECT_EQ(rows(u"f_data_set_payment"_s, {u"group_field"_s, u"typepayname"_s, u"summa"_s}),
              (Rows{{u"1"_s, u"Наличные"_s, u"941"_s},
                    {u"1"_s, u"Наличные (Возврат)"_s, u"-300"_s},
                    {u"1"_s, u"Карта"_s, u"365"_s},
                    {u"1"_s, u"Сертификат"_s, u"300"_s}}));
    // Per waiter over every order, the unpaid one included. Employee 7's four bills are 620.5 +
    // 500 - 300 + 150 = 970.5. Employee 8's two are 165 + 320.5 = 485.5, and his handsum 15 is the
    // service on order 2.
    EXPECT_EQ(rows(u"f_data_set_employee"_s, {u"waitername"_s, u"billcount"_s, u"summa"_s, u"handsum"_s}),
              (Rows{{u"Айгерим"_s, u"4"_s, u"970.5"_s, u"0"_s}, {u"Данияр"_s, u"2"_s, u"485.5"_s, u"15"_s}}));
    // Per subdivision by printerid. The bar's coffee is 2 + 1 - 2 + 1 = 2 for 300 + 165 - 300 +
    // 150 = 315, with the 15 of service. The kitchen's cheesecakes are 1 + 2 - 1 = 2 for 641. The
    // combo on printerid 0 counts once at its salesum 500; its two components (parent 31) add
    // nothing here.
    EXPECT_EQ(rows(u"f_data_set_divisions"_s, {u"category"_s, u"quantity"_s, u"avgsum"_s, u"servicesum"_s}),
              (Rows{{u"Бар"_s, u"2"_s, u"315"_s, u"15"_s},
                    {u"Кухня"_s, u"2"_s, u"641"_s, u"0"_s},
                    {u"Отсутствует"_s, u"1"_s, u"500"_s, u"0"_s}}));
    // Client 0 has no name, hence the empty first column; its bills total 165 - 300 + 320.5 + 150
    // = 335.5. The guest's two bills are 620.5 + 500 = 1120.5, and summa2 1170.5 adds back order
    // 3's 50 of discount.
    EXPECT_EQ(rows(u"f_data_set_clients"_s, {u"clientname"_s, u"billcount"_s, u"poscount"_s, u"summa"_s, u"summa2"_s}),
              (Rows{{QString(), u"4"_s, u"1"_s, u"335.5"_s, u"335.5"_s},
                    {u"Гость"_s, u"2"_s, u"4"_s, u"1120.5"_s, u"1170.5"_s}}));

    // Shown, not printed; the chart has the payment types and the hours of the paid orders.
    ASSERT_EQ(m_shown.size(), 1u);
    // With false the report goes to show_preview only, so KeptPrinters records no job.
    EXPECT_TRUE(m_printers.jobs.empty());
    ASSERT_TRUE(m_shown[0].chart.has_value());
    const ShiftChart &chart = *m_shown[0].chart;
    // The four entries follow the payment rows' order, so index 2 is the card at 165 + 200.
    ASSERT_EQ(chart.by_payment.size(), 4u);
    EXPECT_EQ(chart.by_payment[2].first, u"Карта"_s);
    EXPECT_DOUBLE_EQ(chart.by_payment[2].second, 365);
    // Hour 15 is absent because order 6 at 15:00 is unpaid. The return at 13:30 puts -300 into
    // hour 13.
    const std::vector<std::pair<int, double>> hours = {{9, 620.5}, {10, 165}, {12, 500}, {13, -300}, {14, 320.5}};
    EXPECT_EQ(chart.by_hour, hours);
    // The certificate reaches the drawn pages as well as the dataset.
    EXPECT_TRUE(m_shown[0].pages.plain_text().contains(u"Сертификат"_s));
}

// With true the report goes to the printer named by default_printer_final ("Final" in the
// fixture), and nothing is shown. The open shift has no orders, so the counts are 0 and the row
// datasets empty.
TEST_P(ReportsTest, TotalReportOfAnEmptyShiftPrintsOnTheFinalPrinter)
{
    open_fixture_shift();
    ASSERT_EQ(m_reports->do_total_report(true), u"ok"_s);
    EXPECT_EQ(variable(u"guests"_s), u"0"_s);
    EXPECT_EQ(variable(u"total_bill"_s), u"0"_s);
    EXPECT_EQ(variable(u"total_order"_s), u"0"_s);
    EXPECT_TRUE(rows(u"f_data_set_payment"_s, {u"summa"_s}).empty());
    EXPECT_TRUE(rows(u"f_data_set_clients"_s, {u"summa"_s}).empty());
    ASSERT_EQ(m_printers.jobs.size(), 1u);
    EXPECT_EQ(m_printers.jobs[0].printer, u"Final"_s);
    EXPECT_TRUE(m_shown.empty());
}

TEST_P(ReportsTest, SalesActsOfTheFixtureShift)
{
    fixture_shift();
    // Coffee: 2 + 1 - 2 (returned) + 1 for 300 + 165 - 300 + 150; the combo has no unit.
    ASSERT_EQ(m_reports->do_act(0), u"ok"_s);
    // price is avgsum divided by quantity: 315 / 2 = 157.5 for the coffee and 641 / 2 = 320.5 for
    // the cheesecakes. The combo's components get no rows of their own.
    const QStringList columns = {u"group_field"_s, u"name"_s, u"quantity"_s, u"price"_s, u"avgsum"_s};
    EXPECT_EQ(rows(u"f_data_set_act"_s, columns),
              (Rows{{u"Без группировки"_s, u"Бизнес-ланч"_s, u"1"_s, u"500"_s, u"500"_s},
                    {u"Без группировки"_s, u"Капучино (шт)"_s, u"2"_s, u"157.5"_s, u"315"_s},
                    {u"Без группировки"_s, u"Сырники (шт)"_s, u"2"_s, u"320.5"_s, u"641"_s}}));

    // Mode 1 groups by subdivision name. The combo sits on printerid 0, which matches no
    // subdivision, so it falls under "Без подразделения".
    ASSERT_EQ(m_reports->do_act(1), u"ok"_s);
    EXPECT_EQ(rows(u"f_data_set_act"_s, columns),
              (Rows{{u"Бар"_s, u"Капучино (шт)"_s, u"2"_s, u"157.5"_s, u"315"_s},
                    {u"Без подразделения"_s, u"Бизнес-ланч"_s, u"1"_s, u"500"_s, u"500"_s},
                    {u"Кухня"_s, u"Сырники (шт)"_s, u"2"_s, u"320.5"_s, u"641"_s}}));

    // The big act sets the planned sum, plan_price times quantity, against the sum taken. Profit
    // is 315 - 300 = 15 for the coffee, 500 - 550 = -50 for the lunch sold with 50 discount, and
    // 641 - 641 = 0 for the cheesecakes.
    ASSERT_EQ(m_reports->report_by_kind(u"big_akt"_s), u"ok"_s);
    EXPECT_EQ(rows(u"f_data_set_big_act"_s,
                   {u"name"_s, u"discountsum"_s, u"servicesum"_s, u"plan_price"_s, u"plan_sum"_s, u"profit"_s}),
              (Rows{{u"Бизнес-ланч"_s, u"50"_s, u"0"_s, u"550"_s, u"550"_s, u"-50"_s},
                    {u"Капучино (шт)"_s, u"0"_s, u"15"_s, u"150"_s, u"300"_s, u"15"_s},
                    {u"Сырники (шт)"_s, u"0"_s, u"0"_s, u"320.5"_s, u"641"_s, u"0"_s}}));
    // One preview for each of the three report calls in this test.
    EXPECT_EQ(m_shown.size(), 3u);
}

TEST_P(ReportsTest, ReturnsRefusalsAndSalonOfTheFixtureShift)
{
    fixture_shift();
    // Only order 4's returned coffee is listed: -2 at 150 = -300, named as a return.
    ASSERT_EQ(m_reports->return_report(), u"ok"_s);
    EXPECT_EQ(rows(u"f_data_set_big_act"_s,
                   {u"name"_s, u"quantity"_s, u"price"_s, u"avgsum"_s, u"plan_price"_s, u"plan_sum"_s}),
              (Rows{{u"Капучино (возврат)"_s, u"-2"_s, u"150"_s, u"-300"_s, u"150"_s, u"-300"_s}}));

    ASSERT_EQ(m_reports->report_by_kind(u"refuse_report"_s), u"ok"_s);
    EXPECT_EQ(rows(u"f_data_set_refuse"_s, {u"idout"_s, u"name"_s, u"count"_s, u"price"_s, u"sum"_s}),
              (Rows{{u"5"_s, u"Сырники"_s, u"-1"_s, u"320.5"_s, u"-320.5"_s}}));

    // Айгерим: goods 300 + 320.5 - 300 + 150 = 470.5 at 4 % = 18.82; the lunch 500 less its materials 250 at 20 %
    // = 50. Данияр: coffee 165 at 10 % = 16.5, cheesecakes 320.5 at his own 20 % = 64.1.
    ASSERT_EQ(m_reports->report_by_kind(u"salon"_s), u"ok"_s);
    // sumserviceorder is the combo, item 10 being a service, and consumption 250 is its two
    // components, 100 + 150. Employee 8 sold no service, so his service and consumption are 0.
    EXPECT_EQ(rows(u"f_data_set_salon"_s,
                   {u"emp_name"_s, u"sumserviceorder"_s, u"sumitemorder"_s, u"consumption"_s, u"sumsalary"_s}),
              (Rows{{u"Айгерим"_s, u"500"_s, u"470.5"_s, u"250"_s, u"68.82"_s},
                    {u"Данияр"_s, u"0"_s, u"485.5"_s, u"0"_s, u"80.6"_s}}));
    EXPECT_EQ(variable(u"total_cash"_s), u"1306.58"_s); // 500 - 68.82 + 470.5 + 0 - 80.6 + 485.5
}

TEST_P(ReportsTest, ShiftPeriodText)
{
    // With no shift row the period is the placeholder. Once the row is stored, closing it fills
    // the end time. An id with no row gives the placeholder again.
    EXPECT_EQ(m_reports->shift_period_text(), u"--.--.--"_s);
    open_fixture_shift();
    EXPECT_EQ(m_reports->shift_period_text(), u"ОТ: 2026-03-14 08:00:00 ДО: --:--:--"_s);
    run(u"UPDATE d_changes SET closed=1, dtclosed='2026-03-14 23:05:47' WHERE id=?"_s, {shift_id});
    EXPECT_EQ(m_reports->shift_period_text(), u"ОТ: 2026-03-14 08:00:00 ДО: 2026-03-14 23:05:47"_s);
    EXPECT_EQ(m_reports->shift_period_text(shift_id + 1), u"--.--.--"_s);
}

TEST_P(ReportsTest, XAndZGoToTheRegister)
{
    // The X report runs before the register's shift has been opened.
    EXPECT_EQ(m_reports->report_by_kind(u"x_rep"_s), u"ok"_s);
    m_fiscal->FR_money(u"in"_s, 1000); // opens the register's shift
    EXPECT_EQ(m_reports->report_by_kind(u"z_rep"_s), u"ok"_s);
    // The emulated driver keeps its tape as text under the test folder's fiscal subfolder, where
    // the fixture pointed the factory.
    QFile tape(m_dir.filePath(u"fiscal/shtrih.tape.txt"_s));
    ASSERT_TRUE(tape.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(tape.readAll());
    EXPECT_GE(text.indexOf(u"ОТЧЕТ БЕЗ ГАШЕНИЯ (X)"_s), 0) << text.toStdString();
    // The X heading must come before the Z heading, so the two reports reached the register in
    // call order.
    EXPECT_LT(text.indexOf(u"ОТЧЕТ БЕЗ ГАШЕНИЯ (X)"_s), text.indexOf(u"ОТЧЕТ О ЗАКРЫТИИ СМЕНЫ (Z)"_s));
    // For "akt", report_by_kind answers with an empty string, unlike the kinds above, which answer
    // "ok".
    EXPECT_TRUE(m_reports->report_by_kind(u"akt"_s).isEmpty());
}

TEST_P(ReportsTest, CashReportFromTheBackOffice)
{
    open_fixture_shift();
    // The emulator's starting cash for cash 1, the cash the fixture's point uses; the report reads
    // it back as sum_start.
    m_server.store().set_meta(u"cash_start_1"_s, u"1000"_s);
    // Two documents in the back office: 500 in under reason 1, 200 out under reason 2.
    m_config.use_FR = 0;
    const CashForm in{u"add"_s, u"500"_s, u"размен"_s, 1, u"Внесение размена"_s, 101, u"ТОО"_s};
    const CashForm out{u"take"_s, u"200"_s, QString(), 2, u"Инкассация"_s, 101, u"ТОО"_s};
    // Both forms must be accepted; the local temp_cash table stays empty until refresh_cash runs.
    ASSERT_TRUE(m_shift->accept_cash_operation(in));
    ASSERT_TRUE(m_shift->accept_cash_operation(out));

    EXPECT_TRUE(m_reports->cash_date_text().endsWith(u"\"НЕТ ДАННЫХ!\""_s));
    ASSERT_EQ(m_reports->report_by_kind(u"cash"_s), u"ok"_s); // the table is empty until refreshed
    EXPECT_TRUE(rows(u"f_data_set_cash"_s, {u"cashname"_s}).empty());

    // The refresh stores three rows in temp_cash, one more than the report lists, and sets the
    // date that cash_date_text shows.
    ASSERT_EQ(m_reports->refresh_cash(), u"ok"_s);
    EXPECT_FALSE(m_reports->cash_date_text().contains(u"НЕТ ДАННЫХ"_s));
    ASSERT_EQ(m_reports->do_cash_report(), u"ok"_s);
    EXPECT_EQ(rows(u"f_data_set_cash"_s, {u"cashname"_s, u"inout_name"_s, u"sum_in"_s, u"sum_out"_s}),
              (Rows{{u"Основная касса"_s, u"Внесение размена"_s, u"500"_s, u"0"_s},
                    {u"Основная касса"_s, u"Инкассация"_s, u"0"_s, u"200"_s}}));
    EXPECT_EQ(variable(u"sum_start"_s), u"1000"_s);
    EXPECT_EQ(variable(u"sum_in"_s), u"500"_s);
    EXPECT_EQ(variable(u"sum_out"_s), u"200"_s);
    // sum_end is 1000 + 500 - 200 = 1300.
    EXPECT_EQ(variable(u"sum_end"_s), u"1300"_s);

    // Answers that cannot be read leave the rows; "empty" changes nothing; an empty answer clears.
    for (const char *mode : {"refuse", "fail"}) {
        // "times" 1 spoils only the next request to this path. Each refresh in the loop meets its
        // own single fault, and later refreshes reach the emulator unharmed.
        m_server.fault({{"path", "/front/php_local/get_cash_report_data.php"}, {"mode", mode}, {"times", "1"}});
        EXPECT_NE(m_reports->refresh_cash(), u"ok"_s) << mode;
        EXPECT_EQ(run(u"SELECT COUNT(*) FROM temp_cash"_s).first_text(), u"3"_s) << mode;
    }
    const QString refreshed = m_reports->cash_date_text();
    // The date text still describes the kept rows, so no "no data" wording appears after the
    // failed refreshes.
    EXPECT_FALSE(refreshed.contains(u"ДАННЫХ"_s)) << refreshed.toStdString();
    m_server.fault({{"path", "/front/php_local/get_cash_report_data.php"}, {"mode", "blank"}, {"times", "1"}});
    // A blank answer counts as success: the rows go, the text reports no data, and the cash_date
    // option is emptied as well.
    ASSERT_EQ(m_reports->refresh_cash(), u"ok"_s);
    EXPECT_EQ(run(u"SELECT COUNT(*) FROM temp_cash"_s).first_text(), u"0"_s);
    EXPECT_EQ(m_reports->cash_date_text(), u"Дата актуальных данных по кассе: ДАННЫХ НЕТ"_s);
    EXPECT_EQ(m_base->get_option(u"cash_date"_s, u"-"_s), QString()) << "no date claims the emptied table";

    // the next answer with movements brings its rows and its date back
    ASSERT_EQ(m_reports->refresh_cash(), u"ok"_s);
    EXPECT_EQ(run(u"SELECT COUNT(*) FROM temp_cash"_s).first_text(), u"3"_s);
    EXPECT_FALSE(m_reports->cash_date_text().contains(u"ДАННЫХ"_s));
}

// One parser input, with the kind it must yield and how many value rows it must carry.
struct AnswerCase
{
    const char *answer;
    reports::ParsedAnswer::Kind kind;
    size_t rows;
};

TEST(ReportAnswers, CashAnswersReplaceOnlyWhenEveryLineReads)
{
    // Valid cash lines have eight ';' fields, and "\r\n" endings read like "\n". "" clears and
    // "empty" keeps. A line with the wrong field count, or a non-number where a figure belongs,
    // refuses the whole answer even when earlier lines read.
    const AnswerCase cases[] = {
        {"1;Касса;0;Остаток;100;0;0;150\n1;Касса;2;Размен;0;50;0;0\n", reports::ParsedAnswer::rows, 2},
        {"1;Касса;0;Остаток;100;0;0;150\r\n", reports::ParsedAnswer::rows, 1},
        {"", reports::ParsedAnswer::clear, 0},
        {"empty", reports::ParsedAnswer::keep, 0},
        {"error", reports::ParsedAnswer::refused, 0},
        {"err", reports::ParsedAnswer::refused, 0},
        {"<br />\n<b>Warning</b>: mysql_connect() in x.php", reports::ParsedAnswer::refused, 0},
        {"1;Касса;0;Остаток;100;0;0;150\n1;Касса;2;Размен;0;50", reports::ParsedAnswer::refused, 0},
        {"1;Касса;0;Остаток;100;0;0;150;9", reports::ParsedAnswer::refused, 0},
        {"1;Касса;0;Остаток;сто;0;0;150", reports::ParsedAnswer::refused, 0},
    };
    for (const AnswerCase &c : cases) {
        const reports::ParsedAnswer parsed = reports::parse_cash_answer(QString::fromUtf8(c.answer));
        EXPECT_EQ(parsed.kind, c.kind) << c.answer;
        EXPECT_EQ(parsed.values.size(), c.rows) << c.answer;
        // A reason is present exactly for refused answers, and for no other kind.
        EXPECT_EQ(parsed.reason.isEmpty(), c.kind != reports::ParsedAnswer::refused) << c.answer;
    }
}

TEST(ReportAnswers, MaterialAnswersFillEmptyFiguresWithZero)
{
    // Nineteen fields, of which fields 13 to 15 are empty and must come back as "0".
    const QString full = u"5;1;Склад;2;Реализация;1;шт;10;40;400;8;40;320;;;;2;40;80"_s;
    // Here "empty" clears and "" is refused, the opposite of the cash parser. A ten-field line is
    // refused as too short.
    const AnswerCase cases[] = {
        {"empty", reports::ParsedAnswer::clear, 0},
        {"error", reports::ParsedAnswer::refused, 0},
        {"Warning: division by zero", reports::ParsedAnswer::refused, 0},
        {"5;1;Склад;2;Реализация;1;шт;10;40;400", reports::ParsedAnswer::refused, 0},
        {"", reports::ParsedAnswer::refused, 0},
    };
    for (const AnswerCase &c : cases) {
        const reports::ParsedAnswer parsed = reports::parse_material_answer(QString::fromUtf8(c.answer));
        EXPECT_EQ(parsed.kind, c.kind) << c.answer;
        EXPECT_EQ(parsed.values.size(), c.rows) << c.answer;
    }
    const reports::ParsedAnswer parsed = reports::parse_material_answer(full + u'\n' + full);
    ASSERT_EQ(parsed.kind, reports::ParsedAnswer::rows);
    ASSERT_EQ(parsed.values.size(), 2u);
    // mid(13, 3) takes fields 13, 14 and 15, the three empty ones of the full line.
    EXPECT_EQ(parsed.values[0].mid(13, 3), (QStringList{u"0"_s, u"0"_s, u"0"_s}));
    EXPECT_EQ(parsed.values[0][2], u"Склад"_s);
}

TEST_P(ReportsTest, MaterialStatementFromTheBackOffice)
{
    // The bar's warehouse: the demo venue keeps nothing there.
    m_config.warehouseid = 2;
    ASSERT_TRUE(m_http->auth(*m_base->dbConnect())); // the program signed in when it started
    // Two remains in the emulator's store become the statement's two rows; item 1's 12 comes back
    // as its after_quantity.
    m_server.store().add_remains(1, 12, 2, 0);
    m_server.store().add_remains(2, 4, 2, 0);
    ASSERT_EQ(m_reports->refresh_material(), u"ok"_s);
    ASSERT_EQ(m_reports->do_material_report(u"type_in_out"_s), u"ok"_s);
    const Rows material = rows(u"f_data_set_material"_s, {u"item_name"_s, u"after_quantity"_s, u"income_quantity"_s});
    ASSERT_EQ(material.size(), 2u);
    EXPECT_EQ(material[0][0], u"Капучино"_s);
    EXPECT_EQ(material[0][1], u"12"_s);
    EXPECT_EQ(material[0][2], u"0"_s); // sent empty
    ASSERT_EQ(m_reports->do_material_report(u"no_price"_s), u"ok"_s);
    // The no_price variant is shown under a view name of its own.
    EXPECT_EQ(m_shown.back().name, u"material_report_no_price"_s);

    // A warning from the server keeps the statement.
    m_server.fault({{"path", "/front/php_local/get_material_report_data.php"}, {"mode", "refuse"}, {"times", "1"}});
    EXPECT_NE(m_reports->refresh_material(), u"ok"_s);
    // The refused answer leaves the two rows already stored in temp_material.
    EXPECT_EQ(run(u"SELECT COUNT(*) FROM temp_material"_s).first_text(), u"2"_s);
}

TEST_P(ReportsTest, RemainsFilterTextsAreValues)
{
    // Only warehouse 1 is listed, so temp_remains row 3 (item 2 with 9 in warehouse 2) never
    // appears.
    m_config.warehouseid = 1;
    run(u"UPDATE s_items SET search_item_name=?, articul=?, critical_min=5 WHERE id=1"_s, {u"КАПУЧИНО"_s, u"A-1"_s});
    run(u"UPDATE s_items SET search_item_name=?, articul=? WHERE id=2"_s, {u"СЫРНИКИ"_s, u"B_2"_s});
    run(u"INSERT INTO s_warehouse (id, name) VALUES (1, ?), (2, ?)"_s, {u"Склад"_s, u"Бар"_s});
    run(u"INSERT INTO temp_remains (id, item_id, quantity, warehouseid) VALUES (1, 1, 3, 1), (2, 2, 0, 1), "
        "(3, 2, 9, 2)"_s);
    struct Case
    {
        TDM_REPORTS::RemainsFilter filter;
        QStringList names;
    };
    // A lower-case name matches the upper-case search_item_name, and "b_" finds article B_2
    // whatever the case. "%" and a quoted OR clause match nothing. The flag keeps only item 1,
    // whose 3 is below its critical_min of 5.
    const Case cases[] = {
        {{}, {u"Капучино"_s, u"Сырники"_s}},
        {{u"капу"_s, {}, {}, false}, {u"Капучино"_s}},
        {{{}, u"b_"_s, {}, false}, {u"Сырники"_s}},
        {{{}, u"_"_s, {}, false}, {u"Сырники"_s}}, // "_" is a character, not a wild card
        {{u"%"_s, {}, {}, false}, {}},
        {{u"' OR 1=1 --"_s, {}, {}, false}, {}},
        {{{}, {}, {}, true}, {u"Капучино"_s}},
    };
    for (const Case &c : cases) {
        const print::Dataset grid = m_reports->remains_rows(c.filter);
        QStringList names;
        for (qsizetype r = 0; r < qsizetype(grid.rows.size()); ++r)
            names << grid.value(r, u"name"_s);
        EXPECT_EQ(names, c.names) << c.filter.name.toStdString() << c.filter.article.toStdString();
    }
    const print::Dataset all = m_reports->remains_rows({});
    EXPECT_EQ(normal(all.value(0, u"diff"_s)), u"-2"_s); // 3 left of a minimum of 5

    ASSERT_EQ(m_reports->do_remains_report(), u"ok"_s);
    // The remains report lists item 2 even at a count of 0.
    EXPECT_EQ(rows(u"f_data_set_remains"_s, {u"item_name"_s, u"count"_s}),
              (Rows{{u"Капучино"_s, u"3"_s}, {u"Сырники"_s, u"0"_s}}));
}

// Instantiates every TEST_P of this suite once for each database kind.
VELMORA_ON_BOTH_KINDS(ReportsTest);

} // namespace
} // namespace velmora::test
