/*
 * Builds the document queries in two SQL dialects: SQLite, which joins text with ||, and another
 * that uses CONCAT, if/ISNULL and GROUP_CONCAT with SEPARATOR. Small helpers build the ATOL
 * plain-printer item lines, cut text into pieces, work out included tax and turn query results
 * into report datasets. TDM_PRINT's shared parts choose a printer by role and a template path, and
 * pick the connection. They send journal, log and message text according to the calling thread,
 * load the one report template and print it. They also write to the customer display. The
 * installed printers are asked of the system once, at first use, from whichever thread asks first.
 */
#include "print/tdm_print.h"

#include "base/dates.h"
#include "base/diagnostic_log.h"
#include "base/money.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "db/connection.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "orders/order_records.h"
#include "platform/drivers.h"
#include "platform/fiscal_drivers.h"
#include "platform/settings_store.h"
#include "print/devices.h"
#include "print/print_fields.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutexLocker>
#include <QThread>
#include <cmath>

namespace velmora {

using namespace Qt::StringLiterals;
using namespace print_fields;

// -- SQL

namespace print_sql {

QString receipt_header_query(bool sqlite)
{
    // When the order has no payment type, the payment name falls back to the order's list of price
    // types from t_opt.
    const QString pay_name = sqlite ? u"(CASE WHEN tp.id IS NULL THEN t_opt.name ELSE  tp.NAME END)"_s
                                    : u"if(ISNULL(tp.id),t_opt.name,tp.name)"_s;
    // Each price type is shown as name(sum rounded to 1 decimal), joined by GROUP_CONCAT's comma,
    // e.g. "Cash(120.5),Card(30)".
    const QString parts = sqlite ? u"GROUP_CONCAT(s_t.name||'('||(ROUND(t_op.sum,1))||')')"_s
                                 : u"GROUP_CONCAT(s_t.name,'(',(ROUND(t_op.sum,1)),')')"_s;
    // The first parameter is the subquery's order id and the second the outer WHERE's; both are
    // the same order. type_pay is 0 for the point's cash type, 1 for its slip type, otherwise -1.
    // clear_sum takes the total back before discount and service: total 900, discount 100, service
    // 50 gives 950. cash is the change, the client's sum minus the total.
    return u"SELECT d.barcode AS barcode, p.name AS client_name, p.id AS client_id, p.address AS adr, "
           "p.phone AS tel, p.info AS client_info, d.idout AS id_out, d.printed AS printed, d.closed AS closed, "
           "d.discountpercent AS discount_percent, d.servicepercent AS service_percent, "
           "d.servicesum AS service_sum, d.guestcount AS guest_count, o.name AS table_name, "
           "d.totalsum AS total_sum, e.name AS employee_name, d.creationdt AS dt_open, "
           "(CASE d.dtclose WHEN NULL THEN 0 ELSE d.dtclose END) AS dt_close, "
           "(CASE d.dtclose WHEN NULL THEN 0 ELSE d.dtclose END) AS dt_close2, d.note AS note, "
           "don.ofd_number AS ofd_number, "_s +
           pay_name +
           u" AS pay_name, (CASE WHEN tp.id = ap.cashid THEN 0 WHEN tp.id = ap.slipid THEN 1 ELSE -1 END) "
           "AS type_pay, ap.nameForPrint AS rest_name, ap.infostring AS info_string, "
           "d.sumfromclient AS sum_from_client, d.discountsum AS discount_sum, "
           "(d.totalsum + d.discountsum - d.servicesum) AS clear_sum, (d.sumfromclient - d.totalsum) AS cash "
           "FROM d_order d "
           "LEFT JOIN s_clients p ON p.id = d.clientid "
           "LEFT JOIN s_objects o ON o.id = d.objectid "
           "LEFT JOIN s_employee e ON e.id = d.employeeid "
           "LEFT JOIN d_ofd_numbers don ON don.order_id = d.id "
           "LEFT JOIN s_types_of_payment tp ON tp.id = d.paymentid "
           "LEFT JOIN s_automated_point ap ON ap.id = d.idautomated_point "
           "LEFT JOIN (SELECT t_op.orderid AS orderid, "_s +
           parts +
           u" AS name FROM t_order_price_type t_op "
           "LEFT JOIN s_types_of_payment s_t ON t_op.pricetypeid = s_t.id WHERE t_op.orderid = ? "
           "GROUP BY t_op.orderid) t_opt ON t_opt.orderid = d.id "
           "WHERE d.id = ?"_s;
}

QString receipt_lines_query(bool sqlite, bool print_note_in_order, bool not_print_combo_staff)
{
    // A line without a note keeps its name: the note is taken as empty text, never as NULL.
    QString name;
    // The two flags pick one of four names: the bare name; the name with its combo components in
    // parentheses; "name - note"; or "name-note (components)".
    if (!print_note_in_order && not_print_combo_staff) {
        name = u"i.name"_s;
    } else if (!print_note_in_order) {
        name = sqlite ? u"(CASE WHEN t1.name IS NULL THEN i.name ELSE (i.name||' ('||t1.name||')') END)"_s
                      : u"(CASE WHEN t1.name IS NULL THEN i.name ELSE CONCAT(i.name,' (',t1.name,')') END)"_s;
    } else if (not_print_combo_staff) {
        name = sqlite ? u"(i.name||' - '||COALESCE(t.note,''))"_s : u"CONCAT(i.name,' - ',COALESCE(t.note,''))"_s;
    } else {
        name = sqlite ? u"(CASE WHEN t1.name IS NULL THEN (i.name||' - '||COALESCE(t.note,'')) "
                        "ELSE (i.name||'-'||COALESCE(t.note,'')||' ('||t1.name||')') END)"_s
                      : u"(CASE WHEN t1.name IS NULL THEN CONCAT(i.name,' - ',COALESCE(t.note,'')) "
                        "ELSE CONCAT(i.name,'-',COALESCE(t.note,''),' (',t1.name,')') END)"_s;
    }
    // Top-level lines (parentid 0) with the same item, components, note and price merge into one
    // row, in the order of their first line. disc_p is the discount as a percent of the line sum:
    // 20 of 200 gives 10. The components subquery takes the first parameter and the outer WHERE
    // the second.
    return u"SELECT "_s + name +
           u" AS item_name, t.price AS price, SUM(t.quantity) AS count, SUM(t.sum) AS summa, "
           "SUM(t.salesum) AS salesum_inf, dvs.name AS dvs_name, dvs.id AS dvs_id, t.discountsum AS d_inf, "
           "t.servicesum AS s_inf, ROUND(t.discountsum/t.sum*100) AS disc_p, "
           "ROUND(t.servicesum/t.sum*100) AS serv_p "
           "FROM t_order t "
           "LEFT JOIN s_items i ON t.itemid = i.id "
           "LEFT JOIN s_subdivision dvs ON t.printerid = dvs.id "
           "LEFT JOIN (SELECT t3.parentid AS parentid, "_s +
           (sqlite ? u"GROUP_CONCAT(i3.name, ', ')"_s : u"GROUP_CONCAT(i3.name SEPARATOR ', ')"_s) +
           u" AS name FROM t_order t3 "
           "LEFT JOIN s_items i3 ON i3.id = t3.itemid WHERE t3.orderid = ? AND t3.parentid <> 0 "
           "GROUP BY t3.parentid) t1 ON t1.parentid = t.id "
           "WHERE t.orderid = ? AND t.parentid = 0 "
           "GROUP BY t.itemid, t1.name, t.note, t.price ORDER BY MIN(t.id)"_s;
}

QString kitchen_header_query()
{
    // Only lines not yet printed are read; item_dt is the newest of their times.
    return u"SELECT p.name AS client_name, d.idout AS id_out, d.guestcount AS guest_count, o.name AS table_name, "
           "e.name AS employee_name, MAX(t.dt) AS item_dt FROM d_order d "
           "LEFT JOIN s_clients p ON p.id = d.clientid "
           "LEFT JOIN s_objects o ON o.id = d.objectid "
           "LEFT JOIN s_employee e ON e.id = d.employeeid "
           "LEFT JOIN t_order t ON t.orderid = d.id "
           "WHERE d.id = ? AND t.printed=0 GROUP BY t.printed"_s;
}

QString kitchen_printers_query()
{
    // Gives one row per printer, reached through the line's subdivision, that has unprinted lines
    // of the order not marked complex.
    return u"SELECT prn.id AS prn_id, MAX(prn.sysname) AS prnsys_name, MAX(prn.name) AS prn_name FROM t_order AS t "
           "LEFT JOIN s_subdivision AS dvs ON t.printerid = dvs.id "
           "LEFT JOIN s_printers AS prn ON dvs.printerid = prn.id "
           "WHERE t.orderid = ? AND t.printed = 0 AND ((t.complex IS NULL) OR t.complex=0) "
           "GROUP BY prn.id ORDER BY prn.id"_s;
}

QString kitchen_lines_query(bool sqlite, bool refusals)
{
    // A component line shows its parent line's item name in parentheses. With refusals the query
    // takes negative quantities and also returns printed; otherwise it takes positive quantities.
    const QString name = sqlite ? u"(CASE WHEN ip.name IS NULL THEN i.name ELSE (i.name||' ('||ip.name||')') END)"_s
                                : u"(CASE WHEN ip.name IS NULL THEN i.name ELSE CONCAT(i.name,' (',ip.name,')') END)"_s;
    // A non-empty note is appended as " (note)", and NULL or empty gives nothing.
    const QString note = sqlite
                             ? u"(CASE WHEN t.note IS NULL OR t.note = '' THEN '' ELSE (' ('||t.note||')') END)"_s
                             : u"(CASE WHEN t.note IS NULL OR t.note = '' THEN '' ELSE CONCAT(' (',t.note,')') END)"_s;
    // line_ids: the lines each ticket row stands for, so exactly these are marked once the ticket printed.
    return u"SELECT "_s + name +
           u" AS item_name, t.price AS price, SUM(t.quantity) AS count, "
           "MAX(dvs.name) AS dvs_name, MAX(dvs.id) AS dvs_id, MAX(t.dt) AS dt, "_s +
           note + u" AS note, "_s + (refusals ? u"MAX(t.printed) AS printed, "_s : QString()) +
           u"GROUP_CONCAT(t.id) AS line_ids "
           "FROM t_order t "
           "LEFT JOIN s_items i ON t.itemid = i.id "
           "LEFT JOIN s_subdivision dvs ON t.printerid = dvs.id "
           "LEFT JOIN s_printers prn ON dvs.printerid = prn.id "
           "LEFT JOIN t_order tpar ON tpar.id = t.parentid "
           "LEFT JOIN s_items ip ON ip.id = tpar.itemid "
           "WHERE t.orderid = ? AND t.printed = 0 AND ((i.complex IS NULL) OR i.complex=0) AND prn.id = ? "
           "AND t.quantity"_s +
           (refusals ? u"<0"_s : u">0"_s) +
           u" GROUP BY i.id, t.parentid, t.note ORDER BY MIN(prn.id), MIN(dvs.id), MIN(t.id)"_s;
}

} // namespace print_sql

// -- helpers

QString atol_item_line(double count, const QString &price, double sum)
{
    // fabs drops the sign, so refusal lines with negative count and sum print positive.
    const QString left = number_text(std::fabs(count)) + u" x "_s + price + u" = "_s;
    const QString right = number_text(std::fabs(sum));
    const qsizetype free = 32 - left.size() - right.size();
    // Dots fill what is left of 32 characters, up to 12. A left part of 13 characters and a right
    // part of 3 leave 16, so 12 dots are used. When the parts together exceed 32, no dots are
    // added.
    const qsizetype dots = std::clamp<qsizetype>(free, 0, 12);
    return left + QString(dots, u'.') + right;
}

QStringList wrapped_pieces(const QString &text, int width)
{
    // Text is cut every width characters with no regard to words: 70 characters at width 32 give
    // pieces of 32, 32 and 6.
    QStringList out;
    for (qsizetype i = 0; i < text.size(); i += width)
        out << text.mid(i, width);
    // Empty text still gives one empty piece, so a caller always has a line to print.
    if (out.isEmpty())
        out << QString();
    return out;
}

long long tax_of(double total, double percent)
{
    // This is the tax included in a gross total: 1200 at 20 percent gives 1200 × 20 / 120 = 200,
    // and 1190 gives 198.33, rounded to 198.
    return round_half_even(static_cast<long double>(total) * percent / (percent + 100.0L));
}

print::Dataset dataset_of(const db::Result &result)
{
    print::Dataset out;
    // Column names are kept as the query gave them; every cell is turned into text by text_of.
    out.columns = result.columns;
    out.rows.reserve(result.rows.size());
    for (const auto &row : result.rows) {
        QStringList values;
        values.reserve(row.size());
        for (const auto &value : row)
            values << text_of(value);
        out.rows.push_back(std::move(values));
    }
    return out;
}

// -- module

TDM_PRINT::TDM_PRINT(TDM_BASE &base, const PointConfig &config, print::PrinterSystem &printers, QObject *parent)
    : QObject(parent), m_base(base), m_config(config), m_printers(printers)
{
}

TDM_PRINT::~TDM_PRINT() = default;

void TDM_PRINT::ask_printers() const
{
    // call_once runs this once, for the UI thread or the print-server thread, whichever asks
    // first. A concurrent caller waits, and later calls reuse both values. The empty role skips
    // the configuration and takes the system default.
    std::call_once(m_printers_asked, [this] {
        m_list_prn = m_printers.printers();
        m_startup_default_printer = printer_for_role(QString());
    });
}

const QStringList &TDM_PRINT::list_prn() const
{
    ask_printers();
    return m_list_prn;
}

QString TDM_PRINT::startup_default_printer() const
{
    ask_printers();
    return m_startup_default_printer;
}

QString TDM_PRINT::printer_for_role(const QString &role) const
{
    QString value;
    if (role == u"pre")
        value = m_config.default_printer;
    else if (role == u"final")
        value = m_config.default_printer_final;
    else if (role == u"sub")
        value = m_config.default_printer_sub;
    if (!value.isEmpty())
        return value;
    // The system default name is cut to 79 characters and then at its first comma: "Kitchen,LPT1:"
    // would give "Kitchen".
    return m_printers.default_printer().left(79).section(u',', 0, 0);
}

QString TDM_PRINT::template_path(const QString &name, bool has_58) const
{
    // "bill" on 58 mm paper with has_58 gives reports/bill_58.xml; otherwise reports/bill.xml.
    const QString file = name + (has_58 && m_config.paper_58 ? u"_58"_s : QString()) + u".xml"_s;
    return QDir(m_base.program_dir()).filePath(u"reports/"_s + file);
}

db::Connection &TDM_PRINT::conn(db::Connection *connection) const
{
    // A null connection means the base's own connection.
    return connection ? *connection : *m_base.dbConnect();
}

db::Connection *TDM_PRINT::journal_logs() const
{
    // On this object's thread the base picks its default journal connection. Other threads pass
    // the connection set by set_thread_logs.
    return QThread::currentThread() == thread() ? nullptr : m_thread_logs;
}

void TDM_PRINT::journal(const QString &text, int type)
{
    m_base.journal(text, type, journal_logs());
}

void TDM_PRINT::log(const QString &text)
{
    m_base.log().log_line(text);
}

void TDM_PRINT::message(const QString &text)
{
    log(text);
    // Only this object's thread shows the message box; the message is always logged first.
    if (QThread::currentThread() == thread())
        m_base.prompts().show_message(text);
}

bool TDM_PRINT::load(const QString &path)
{
    QString error;
    // A failure is thrown as std::runtime_error carrying the report's error, so this returns only
    // true.
    if (m_report.load(path, &error))
        return true;
    throw std::runtime_error(error.toStdString());
}

QString TDM_PRINT::print_to(const QString &printer)
{
    // The pages are prepared from the template, variables and datasets set so far.
    return m_printers.print(m_report.prepare(), printer);
}

bool TDM_PRINT::uses_atol_text() const
{
    // The setting is read as text, defaulting to "0". Either ATOL register kind counts, but only
    // with useFRLikePrinter set to "1".
    const int which = m_base.settings().get_setting(u"which_fr_use"_s, u"0"_s).toInt();
    return (which == fiscal_atol || which == fiscal_atol_alt) && m_config.useFRLikePrinter == u"1";
}

void TDM_PRINT::customer_display_show(const QString &line1, const QString &line2, int mode)
{
    // Only a configured display (displ_b 1) is written to.
    if (m_config.displ_b != 1)
        return;
    // A missing display, or one that will not enable, is logged and skipped.
    if (!m_display || !m_display->set_enable(true)) {
        log(u"Ошибка при обращении к объекту DrvDspl.v1_2."_s);
        return;
    }
    m_display->ClearDispl();
    // Mode 1 writes each line separately. Otherwise line1 is padded or cut to 20 characters and
    // line2 follows, so line2 starts at position 21 of one 40-character string.
    if (mode == 1) {
        m_display->FRunStr(line1, 1);
        m_display->FRunStr(line2, 2);
    } else {
        const QString top = line1.leftJustified(20, u' ', true);
        m_display->EnterStr(QString(top + line2).leftJustified(40, u' ', true));
    }
    // The display is disabled again after every write.
    m_display->set_enable(false);
}

} // namespace velmora
