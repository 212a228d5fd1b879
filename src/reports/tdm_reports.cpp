/*
 * Builds the shift and stock reports. Each report loads its template through TDM_PRINT, sets
 * variables, and binds datasets from queries on the current or a given shift. finish then prepares
 * the pages, stores them as the last view, and either prints them on the "final" printer or passes
 * them to show_preview. m_report is one shared template object that each report overwrites, so its
 * contents always belong to the last report run. refresh_cash and refresh_material rebuild the
 * temp_cash and temp_material work tables from back-office HTTP answers inside a transaction, and
 * store the refresh time in an option that the *_date_text methods read back. The constructor
 * installs print_online as the fiscal services' report hook and the destructor removes it.
 */
#include "reports/tdm_reports.h"

#include "base/clock.h"
#include "base/dates.h"
#include "base/diagnostic_log.h"
#include "base/money.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "cloud/tdm_http.h"
#include "db/point_config.h"
#include "db/sql_dates.h"
#include "db/tdm_base.h"
#include "db/transaction.h"
#include "fiscal/fiscal_registers.h"
#include "platform/drivers.h"
#include "platform/settings_store.h"
#include "print/printer_output.h"
#include "print/tdm_print.h"
#include "reports/report_answers.h"
#include "reports/salon_pay.h"

#include <QDir>
#include <map>

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

// Stands in for the date when the cash_date option is empty; the text carries its own double
// quotes.
const QString no_cash_date = u"\"НЕТ ДАННЫХ!\""_s;

// Gives the first row's column as text: empty when there are no rows or the value is invalid or
// null, doubles through number_text, and anything else through QVariant::toString.
QString cell(const db::Result &r, const QString &column)
{
    // Only row 0 is read, because every caller passes a one-row aggregate query.
    const QVariant v = r.empty() ? QVariant() : r.value(0, column);
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double)
        return number_text(v.toDouble());
    return v.toString();
}

// A date-time column as "yyyy-MM-dd hh:mm:ss": MariaDB gives a date-time, SQLite the stored text.
QString sql_text_of_datetime(const QVariant &value)
{
    // Null gives an empty string, so a missing dtclosed or NOW() value turns into empty text
    // rather than a literal.
    if (value.typeId() == QMetaType::QDateTime)
        return db::sql_datetime(value.toDateTime());
    return value.isNull() ? QString() : value.toString();
}

// Zero or a negative id means the open shift as get_change_id reports it; 57 stays 57.
qint64 current_shift(TDM_BASE &base, qint64 change_id)
{
    return change_id > 0 ? change_id : base.get_change_id();
}

// Typed text for LIKE with "%" on both sides; %, _ and \ mean themselves.
QString like_pattern(const QString &typed)
{
    QString escaped;
    for (const QChar c : typed.toUpper()) {
        if (c == u'%' || c == u'_' || c == u'\\')
            escaped += u'\\';
        escaped += c;
    }
    return u'%' + escaped + u'%';
}

} // namespace

// The lambda captures this, which is why the destructor must clear the same hook.
TDM_REPORTS::TDM_REPORTS(TDM_BASE &base, const PointConfig &config, FiscalRegisters &fiscal, TDM_PRINT &print,
                         TDM_HTTP &http, print::PrinterSystem &printers, SettingsStore &settings)
    : m_base(base), m_config(config), m_fiscal(fiscal), m_print(print), m_http(http), m_printers(printers),
      m_settings(settings)
{
    // The online fiscal services' X and Z reports come to paper through this module's templates.
    m_fiscal.online_hooks().print_report = [this](const OnlineReportPaper &paper) { return print_online(paper); };
}

// Clearing the hook keeps FiscalRegisters from calling print_online on a destroyed object.
TDM_REPORTS::~TDM_REPORTS()
{
    m_fiscal.online_hooks().print_report = nullptr;
}

// Returns whatever getXZReport_dll wrote into result, and an empty string if it wrote nothing.
QString TDM_REPORTS::x_report_web_kassa()
{
    QString result;
    m_fiscal.getXZReport_dll(u"XReport"_s, result);
    return result;
}

QString TDM_REPORTS::z_report_web_kassa()
{
    QString result;
    m_fiscal.getXZReport_dll(u"ZReport"_s, result);
    return result;
}

// Substitutes the service's variables into the named template and either prints it or previews it,
// following paper.preview.
QString TDM_REPORTS::print_online(const OnlineReportPaper &paper)
{
    QString error;
    // When load fails without an error text, the message names the template instead.
    if (!load(paper.template_name, true, error))
        return error.isEmpty() ? u"Не удалось загрузить шаблон "_s + paper.template_name : error;
    for (auto it = paper.variables.cbegin(); it != paper.variables.cend(); ++it) {
        QString value = it.value();
        // A value is unquoted only when it has at least two characters; a lone "'" both starts and
        // ends with a quote but stays as is. "'O''Neil'" becomes O'Neil.
        if (value.size() >= 2 && value.startsWith(u'\'') && value.endsWith(u'\''))
            value = value.mid(1, value.size() - 2).replace(u"''"_s, u"'"_s);
        m_report.set_variable(it.key(), value);
    }
    return finish(paper.template_name, !paper.preview);
}

// Both failure cases, no connection and no shift row, give the same "--.--.--" text.
QString TDM_REPORTS::shift_period_text(qint64 change_id)
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return u"--.--.--"_s;
    const auto r =
        c->query(u"SELECT dtopen,dtclosed,closed FROM d_changes WHERE id=?"_s, {current_shift(m_base, change_id)});
    if (!r.ok || r.empty())
        return u"--.--.--"_s;
    const QString open = sql_text_of_datetime(r.value(0, u"dtopen"));
    // Only closed == 1 counts as closed; any other value, null included, gives the open form with
    // "--:--:--".
    if (r.value(0, u"closed").toInt() == 1)
        return u"ОТ: "_s + open + u" ДО: "_s + sql_text_of_datetime(r.value(0, u"dtclosed"));
    return u"ОТ: "_s + open + u" ДО: --:--:--"_s;
}

// Checks the kinds in order. The WebKassa branch must come before the generic x_rep/z_rep branch,
// or kind 99 would go to fiscal_report. Unknown kinds, "akt" among them, return an empty string.
QString TDM_REPORTS::report_by_kind(const QString &kind)
{
    if (kind == u"total")
        return do_total_report(false, 0);
    if (kind == u"big_akt")
        return big_act();
    if (kind == u"salon")
        return do_salon_report();
    if (kind == u"cash")
        return do_cash_report();
    if ((kind == u"x_rep" || kind == u"z_rep") && m_config.which_fr_use == fiscal_web_kassa)
        return kind == u"x_rep" ? x_report_web_kassa() : z_report_web_kassa();
    if (kind == u"x_rep" || kind == u"z_rep")
        return m_fiscal.fiscal_report(kind);
    if (kind == u"refuse_report")
        return do_refuses_report();
    return {};
}

// Resolves the file through template_path from the name and has_58, then loads it into m_report,
// which replaces its previous template.
bool TDM_REPORTS::load(const QString &name, bool has_58, QString &error)
{
    return m_report.load(m_print.template_path(name, has_58), &error);
}

// The dataset name must match the one the template refers to. A failed query is logged and its
// text returned through error.
bool TDM_REPORTS::bind(const QString &dataset, const QString &sql, const QVariantList &params, QString &error)
{
    db::Connection *c = m_base.dbConnect();
    if (!c) {
        error = u"Нет подключения к базе данных"_s;
        return false;
    }
    const auto r = c->query(sql, params);
    if (!r.ok) {
        error = r.error;
        m_base.log().log_line(u"Ошибка при формировании отчета: "_s + r.error);
        return false;
    }
    m_report.bind_dataset(dataset, dataset_of(r));
    return true;
}

// Always answers fiscal_ok except when printing fails, in which case it returns the printer's
// failure text.
QString TDM_REPORTS::finish(const QString &name, bool print, std::optional<ShiftChart> chart)
{
    ReportView view;
    view.name = name;
    view.pages = m_report.prepare();
    view.printer = m_print.printer_for_role(u"final"_s);
    view.chart = std::move(chart);
    // m_last is stored before branching, so last_view also holds reports that went straight to the
    // printer.
    m_last = view;
    if (print) {
        const QString failure = m_printers.print(view.pages, view.printer);
        return failure.isEmpty() ? fiscal_ok : failure;
    }
    // Without a show_preview hook the report is only prepared and kept in m_last.
    if (show_preview)
        show_preview(view);
    return fiscal_ok;
}

// Fills the total report in a fixed order: the period, guest count, bill count, ordered quantity,
// refusals, then four datasets. Every failure after the guest query ends the report with that
// query's error text.
QString TDM_REPORTS::do_total_report(bool print, qint64 change_id)
{
    const qint64 shift = current_shift(m_base, change_id);
    QString error;
    if (!load(u"total_report"_s, true, error))
        return error;
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return u"Нет подключения к базе данных"_s;
    m_report.set_variable(u"period"_s, shift_period_text(shift));

    const auto guests =
        c->query(u"SELECT (CASE  WHEN SUM(d_order.guestcount) IS NULL THEN 0 ELSE "
                 u"SUM(d_order.guestcount) END) AS guest_quantity FROM d_order WHERE d_order.changeid=?"_s,
                 {shift});
    // A failed guest query only leaves "guests" unset; the report still goes on.
    if (guests.ok)
        m_report.set_variable(u"guests"_s, cell(guests, u"guest_quantity"_s));
    const auto bills = c->query(u"SELECT (CASE  WHEN COUNT(id) IS NULL THEN 0 ELSE COUNT( id) END) AS quantity "
                                u"FROM d_order WHERE d_order.changeid=?"_s,
                                {shift});
    if (!bills.ok)
        return bills.error;
    m_report.set_variable(u"total_bill"_s, cell(bills, u"quantity"_s));
    // Counts only top-level lines (parentid=0) with positive quantity, so components and refusal
    // lines are left out.
    const auto order = c->query(u"SELECT (CASE WHEN sum(t.quantity) IS NULL THEN 0 ELSE sum(t.quantity) END) as "
                                u"total_order FROM d_order as d CROSS JOIN t_order as t ON t.orderid=d.id WHERE "
                                u"d.changeid=? and t.parentid=0 and t.quantity>0"_s,
                                {shift});
    if (!order.ok)
        return order.error;
    m_report.set_variable(u"total_order"_s, cell(order, u"total_order"_s));
    // Refusals are negative-quantity lines with printed > -1 in top-level orders. Both figures are
    // rounded to two places in SQL.
    const auto refuse = c->query(u"SELECT round(COALESCE(SUM(t.quantity),0),2) as total_refuse, "
                                 u"round(COALESCE(SUM(t.salesum),0),2) as sum_refuse FROM d_order as d "
                                 u"CROSS JOIN t_order as t ON t.orderid=d.id WHERE d.changeid=? and t.quantity<0 "
                                 u"and t.printed>-1 and d.parentid=0"_s,
                                 {shift});
    if (!refuse.ok)
        return refuse.error;
    m_report.set_variable(u"total_refuse"_s, cell(refuse, u"total_refuse"_s));
    m_report.set_variable(u"sum_refuse"_s, cell(refuse, u"sum_refuse"_s));

    // The dialect only changes the payment dataset's statement.
    const bool sqlite = c->kind() == db::Kind::sqlite;
    // The || chain stops at the first failing bind and error keeps its text. Datasets bound before
    // it stay in m_report, but the report is not finished.
    if (!bind(u"f_data_set_payment"_s, report_sql::payment_dataset(sqlite), {shift, shift}, error) ||
        !bind(u"f_data_set_employee"_s, report_sql::employee_dataset(), {shift}, error) ||
        !bind(u"f_data_set_divisions"_s, report_sql::divisions_dataset(), {shift}, error) ||
        !bind(u"f_data_set_clients"_s, report_sql::clients_dataset(), {shift, shift}, error))
        return error;
    // The chart is built only for a preview, so printing skips its two extra queries.
    return finish(u"total_report"_s, print, print ? std::nullopt : std::optional<ShiftChart>(shift_chart(shift)));
}

// Reads the shift's sales by payment type and by hour. A failed query leaves only its own series
// empty, and no connection gives an empty chart.
ShiftChart TDM_REPORTS::shift_chart(qint64 change_id)
{
    ShiftChart chart;
    const qint64 shift = current_shift(m_base, change_id);
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return chart;
    // Uses the same statement and (shift, shift) parameters as the total report's payment dataset.
    const auto payments = c->query(report_sql::payment_dataset(c->kind() == db::Kind::sqlite), {shift, shift});
    if (payments.ok)
        for (qsizetype i = 0; i < qsizetype(payments.rows.size()); ++i)
            chart.by_payment.emplace_back(payments.value(i, u"typepayname").toString(),
                                          payments.value(i, u"summa").toDouble());
    // Rows are kept in query order; the chart widget takes the first and last entries as its hour
    // range.
    const auto hours = c->query(report_sql::hours_dataset(), {shift});
    if (hours.ok)
        for (qsizetype i = 0; i < qsizetype(hours.rows.size()); ++i)
            chart.by_hour.emplace_back(hours.value(i, u"hour").toInt(), hours.value(i, u"summa").toDouble());
    return chart;
}

// Always reports the open shift from get_change_id, whatever shift the screen shows. sql receives
// the dialect and is bound with the shift id once, and the result is previewed, never printed.
QString TDM_REPORTS::shift_dataset_report(const QString &name, bool has_58, const QString &dataset,
                                          const std::function<QString(bool sqlite)> &sql)
{
    QString error;
    if (!load(name, has_58, error))
        return error;
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return u"Нет подключения к базе данных"_s;
    const qint64 shift = m_base.get_change_id();
    m_report.set_variable(u"period"_s, shift_period_text(shift));
    if (!bind(dataset, sql(c->kind() == db::Kind::sqlite), {shift}, error))
        return error;
    return finish(name, false);
}

// group_field 1 groups by subdivision; any other value gives the ungrouped act.
QString TDM_REPORTS::do_act(int group_field)
{
    return shift_dataset_report(u"act"_s, true, u"f_data_set_act"_s, [group_field](bool sqlite) {
        return report_sql::act_dataset(sqlite, group_field == 1);
    });
}

QString TDM_REPORTS::big_act()
{
    // big_act_dataset already has the bool-to-QString shape, so it is passed as is.
    return shift_dataset_report(u"big_act"_s, false, u"f_data_set_big_act"_s, report_sql::big_act_dataset);
}

QString TDM_REPORTS::return_report()
{
    // Binds under f_data_set_big_act, so the return template must use that dataset name.
    return shift_dataset_report(u"return_report"_s, false, u"f_data_set_big_act"_s, report_sql::return_dataset);
}

QString TDM_REPORTS::do_refuses_report()
{
    return shift_dataset_report(u"refuses_report"_s, false, u"f_data_set_refuse"_s, report_sql::refuse_dataset);
}

// Per-employee figures come from salon_pay and are rounded one by one for the table. total_cash
// adds up each employee's unrounded service and goods minus his rounded salary, and is rounded
// only at the end.
QString TDM_REPORTS::do_salon_report()
{
    QString error;
    if (!load(u"salon_report"_s, false, error))
        return error;
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return u"Нет подключения к базе данных"_s;
    const qint64 shift = m_base.get_change_id();
    m_report.set_variable(u"period"_s, shift_period_text(shift));
    const auto lines = c->query(report_sql::salon_dataset(), {shift});
    if (!lines.ok)
        return lines.error;

    print::Dataset salon;
    // These column names are the field names of the salon template.
    salon.columns = {u"emp_name"_s, u"sumserviceorder"_s, u"sumitemorder"_s, u"consumption"_s, u"sumsalary"_s};
    long double total_cash = 0;
    for (const SalonPay &row : salon_pay(lines)) {
        const double salary = round_money(row.earned());
        salon.rows.push_back({row.name, number_text(round_money(row.service)), number_text(round_money(row.items)),
                              number_text(round_money(row.consumption)), number_text(salary)});
        // For example, service 1000, goods 200 and salary 350 add 850 to total_cash.
        total_cash += row.service - salary + row.items;
    }
    m_report.bind_dataset(u"f_data_set_salon"_s, salon);
    m_report.set_variable(u"total_cash"_s, number_text(round_money(total_cash)));
    return finish(u"salon_report"_s, false);
}

// Reads temp_cash as refresh_cash last wrote it; no shift parameter is needed because the table
// already holds a single shift.
QString TDM_REPORTS::do_cash_report()
{
    QString error;
    if (!load(u"cash_report"_s, false, error))
        return error;
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return u"Нет подключения к базе данных"_s;
    m_report.set_variable(u"period"_s, shift_period_text(0));
    if (!bind(u"f_data_set_cash"_s,
              u"SELECT cashid as cash_id, inout_type, cashname, inout_name, sum_start, sum_in, sum_out, sum_end "
              u"FROM temp_cash WHERE sum_in<>0 OR sum_out<>0 ORDER BY cashname, inout_name"_s,
              {}, error))
        return error;
    // The totals cover every temp_cash row, including the rows with no movement that the dataset
    // above leaves out.
    const auto sums =
        c->query(u"SELECT round(COALESCE(SUM(sum_start),0),2) as sum_start, "
                 u"round(COALESCE(SUM(sum_in),0),2) as sum_in, round(COALESCE(SUM(sum_out),0),2) as sum_out, "
                 u"round(COALESCE(SUM(sum_end),0),2) as sum_end FROM temp_cash"_s);
    if (!sums.ok)
        return sums.error;
    for (const QString &name : {u"sum_start"_s, u"sum_in"_s, u"sum_out"_s, u"sum_end"_s})
        m_report.set_variable(name, cell(sums, name));
    return finish(u"cash_report"_s, false);
}

// "no_price" picks the template without prices; any other value picks the full one.
QString TDM_REPORTS::do_material_report(const QString &type_)
{
    QString error;
    const QString name = type_ == u"no_price" ? u"material_report_no_price"_s : u"material_report"_s;
    if (!load(name, false, error))
        return error;
    // The period is today's date from the base clock, not a shift.
    m_report.set_variable(u"period"_s, screen_date(m_base.clock().now().date()));
    if (!bind(u"f_data_set_material"_s,
              u"SELECT m.*, i.name as item_name FROM temp_material m LEFT JOIN s_items i ON i.id=m.item_id "
              u"ORDER BY m.warehousename, i.name"_s,
              {}, error))
        return error;
    return finish(name, false);
}

QString TDM_REPORTS::do_remains_report()
{
    QString error;
    if (!load(u"remains_report"_s, false, error))
        return error;
    m_report.set_variable(u"period"_s, screen_date(m_base.clock().now().date()));
    QString sql = u"SELECT i.name as item_name, d.quantity as count, w.name as w_name, d.warehouseid as warehouseid "
                  u"FROM temp_remains d LEFT JOIN s_items i ON i.id=d.item_id "
                  u"LEFT JOIN s_warehouse w ON w.id=d.warehouseid"_s;
    QVariantList params;
    // A warehouse id of zero or less shows every warehouse.
    if (m_config.warehouseid > 0) {
        sql += u" WHERE d.warehouseid=?"_s;
        params << m_config.warehouseid;
    }
    sql += u" ORDER BY w.name, i.name"_s;
    if (!bind(u"f_data_set_remains"_s, sql, params, error))
        return error;
    return finish(u"remains_report"_s, false);
}

// diff is the shortfall under critical_min or 0: quantity 3 with minimum 5 gives -2, and quantity
// 7 gives 0. Each non-empty filter adds a bound LIKE clause. No connection or a failed query
// returns an empty dataset, and a failure is also logged.
print::Dataset TDM_REPORTS::remains_rows(const RemainsFilter &filter)
{
    QString sql = u"SELECT d.id, i.critical_min, i.name, um.name as measure_name, "
                  u"CASE WHEN d.quantity-i.critical_min<0 THEN d.quantity-i.critical_min ELSE 0 END as diff, "
                  u"d.quantity as count, w.name as w_name, d.warehouseid FROM temp_remains d "
                  u"LEFT JOIN s_items i ON i.id=d.item_id LEFT JOIN s_warehouse w ON w.id=d.warehouseid "
                  u"LEFT JOIN s_units_of_measurement um ON um.id=i.measurement WHERE 1=1"_s;
    QVariantList params;
    if (m_config.warehouseid > 0) {
        sql += u" and d.warehouseid=?"_s;
        params << m_config.warehouseid;
    }
    // Upper-cased here: the database's upper() knows only Latin letters. An empty filter does not narrow.
    const std::pair<QString, QString> filters[] = {
        {u"i.search_item_name"_s, filter.name}, {u"i.articul"_s, filter.article}, {u"i.mainShtrih"_s, filter.barcode}};
    for (const auto &[column, typed] : filters) {
        // Trimmed both for this check and for the pattern, so "  " does not narrow and " ab "
        // searches for AB.
        if (typed.trimmed().isEmpty())
            continue;
        // The C++ literal yields ESCAPE '\\', which MariaDB reads as a single backslash.
        sql += u" and "_s + column + u" LIKE ? ESCAPE '\\\\'"_s;
        params << like_pattern(typed.trimmed());
    }
    if (filter.no_zero)
        sql += u" and d.quantity<>0"_s;
    sql += u" ORDER BY i.name"_s;
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return {};
    // SQLite does not treat backslash as an escape inside literals, so '\\' would be two
    // characters and ESCAPE needs one.
    if (c->kind() == db::Kind::sqlite)
        sql.replace(u"ESCAPE '\\\\'"_s, u"ESCAPE '\\'"_s);
    const auto r = c->query(sql, params);
    if (!r.ok) {
        m_base.log().log_line(u"Ошибка при чтении остатков: "_s + r.error);
        return {};
    }
    return dataset_of(r);
}

// -- the back office's work tables

QString TDM_REPORTS::cash_date_text()
{
    // m_cash_emptied lives only in memory. A fresh object falls back to the option, which
    // refresh_cash cleared, and so shows no_cash_date.
    if (m_cash_emptied)
        return u"Дата актуальных данных по кассе: ДАННЫХ НЕТ"_s;
    const QString date = m_base.get_option(u"cash_date"_s, QString());
    return u"Дата актуальных данных по кассе:"_s + (date.isEmpty() ? no_cash_date : date);
}

QString TDM_REPORTS::material_date_text()
{
    // No fallback here: an empty option leaves nothing after the colon.
    return u"Дата актуальных данных по остаткам:"_s + m_base.get_option(u"material_date"_s, QString());
}

QString TDM_REPORTS::remains_date_text()
{
    const QString date = m_base.get_option(u"temp_remains"_s, QString());
    return u"Дата актуальных данных по остаткам:"_s + (date.isEmpty() ? u"НЕТ ДАННЫХ"_s : date);
}

// Runs the steps in order: connect, authenticate, look up this workplace's cash desk ("0" without
// a row), post the request for the linked shift, and parse the answer. keep leaves the table as it
// is and answers ok; refused is logged with the first 200 characters of the answer; clear and rows
// rebuild temp_cash.
QString TDM_REPORTS::refresh_cash()
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return u"Нет подключения к базе данных"_s;
    if (!m_http.auth(*c))
        return u"Не удалось авторизоваться повторите попытку!"_s;
    const auto desk = c->query(u"SELECT cashid FROM t_workplace WHERE workplaceid=?"_s, {m_base.wpid()});
    if (!desk.ok)
        return desk.error;
    const QString cash_id = desk.first_text(u"0"_s);
    m_base.prompts().show_wait_notice(u"ЗАПРОС ДАННЫХ С СЕРВЕРА..."_s);
    const QString answer =
        m_http.postQuery(u"/front/php_local/get_cash_report_data.php"_s,
                         {{u"change_id"_s, QString::number(m_base.get_change_idlink())}, {u"cash_id"_s, cash_id}});
    // The wait notice closes before the answer is judged, whatever it holds.
    m_base.prompts().close_wait_notice();
    const reports::ParsedAnswer parsed = reports::parse_cash_answer(answer);
    switch (parsed.kind) {
    case reports::ParsedAnswer::keep:
        return fiscal_ok;
    case reports::ParsedAnswer::refused:
        m_base.log().log_line(u"Данные по кассе не обновлены: "_s + parsed.reason + u"\r\n"_s + answer.left(200));
        return u"Данные по кассе не обновлены! "_s + parsed.reason;
    case reports::ParsedAnswer::clear:
    case reports::ParsedAnswer::rows:
        break;
    }
    // The delete and every insert are committed together by tx.commit(); the early returns below
    // leave before that commit.
    db::Transaction tx(m_base);
    if (!c->query(u"DELETE FROM temp_cash"_s).ok)
        return u"Ошибка при обновлении данных по кассе"_s;
    // v[0] to v[7] map in order to the eight columns: ids as integers, names as text, and the four
    // sums through parse_decimal.
    for (const QStringList &v : parsed.values) {
        const auto r = c->query(u"INSERT INTO temp_cash (cashid,cashname,inout_type,inout_name,sum_start,sum_in,"
                                u"sum_out,sum_end) VALUES (?,?,?,?,?,?,?,?)"_s,
                                {v[0].toLongLong(), v[1], v[2].toLongLong(), v[3], parse_decimal(v[4]),
                                 parse_decimal(v[5]), parse_decimal(v[6]), parse_decimal(v[7])});
        if (!r.ok)
            return r.error;
    }
    if (!tx.commit())
        return u"Ошибка при обновлении данных по кассе"_s;
    if (parsed.kind == reports::ParsedAnswer::rows) {
        // The time comes from the database's NOW(); if that query fails, the option is stored
        // empty.
        const auto now = c->query(u"SELECT NOW() as n"_s);
        m_base.set_option(u"cash_date"_s, now.ok ? sql_text_of_datetime(now.value(0, u"n")) : QString());
        m_cash_emptied = false;
    } else {
        // The back office has no movements: the table is empty, and no date claims data that is not there.
        m_base.set_option(u"cash_date"_s, QString());
        m_cash_emptied = true;
    }
    return fiscal_ok;
}

// Checks the internet connection instead of authenticating and shows no wait notice. A clear
// answer is not handled apart: it falls through, empties temp_material, inserts nothing and still
// records a date.
QString TDM_REPORTS::refresh_material()
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return u"Нет подключения к базе данных"_s;
    if (!m_http.check_internet_connection())
        return u"Отсутствует интеренет соединение..."_s;
    const QString answer = m_http.postQuery(u"/front/php_local/get_material_report_data.php"_s,
                                            {{u"warehouseid"_s, QString::number(m_config.warehouseid)}});
    const reports::ParsedAnswer parsed = reports::parse_material_answer(answer);
    if (parsed.kind == reports::ParsedAnswer::refused) {
        m_base.log().log_line(u"Данные по остаткам не обновлены: "_s + parsed.reason + u"\r\n"_s + answer.left(200));
        return u"Данные по остаткам не обновлены! "_s + parsed.reason;
    }
    if (parsed.kind == reports::ParsedAnswer::keep)
        return fiscal_ok;
    db::Transaction tx(m_base);
    if (!c->query(u"DELETE FROM temp_material"_s).ok)
        return u"Ошибка при обновлении данных по остаткам"_s;
    for (const QStringList &v : parsed.values) {
        QVariantList params;
        // Fields 2, 4 and 6 (warehousename, typeinoutname, measurename in the column list) are
        // passed untrimmed as text. Every other field is trimmed, goes in as NULL when empty and
        // as parse_decimal otherwise.
        for (int i = 0; i < reports::material_fields; ++i) {
            const QString value = v[i].trimmed();
            const bool text_column = i == 2 || i == 4 || i == 6;
            if (text_column)
                params << v[i];
            else if (value.isEmpty())
                params << QVariant();
            else
                params << parse_decimal(value);
        }
        const auto r = c->query(
            u"INSERT INTO temp_material (item_id,warehouseid,warehousename,typeinoutid,typeinoutname,measureid,"
            u"measurename,before_quantity,before_costprice,before_costsum,after_quantity,after_costprice,after_costsum,"
            u"income_quantity,income_costprice,income_costsum,outcome_quantity,outcome_costprice,outcome_costsum) "
            u"VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"_s,
            params);
        if (!r.ok)
            return r.error;
    }
    if (!tx.commit())
        return u"Ошибка при обновлении данных по остаткам"_s;
    // Recorded only after a successful commit, from the database clock as in refresh_cash.
    const auto now = c->query(u"SELECT NOW() as n"_s);
    m_base.set_option(u"material_date"_s, now.ok ? sql_text_of_datetime(now.value(0, u"n")) : QString());
    return fiscal_ok;
}

} // namespace velmora
