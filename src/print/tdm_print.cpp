#include "print/tdm_print.h"

#include "base/clock.h"
#include "base/dates.h"
#include "base/diagnostic_log.h"
#include "base/money.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "db/connection.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "db/transaction.h"
#include "fiscal/fiscal_registers.h"
#include "orders/order_records.h"
#include "platform/drivers.h"
#include "platform/fiscal_drivers.h"
#include "platform/settings_store.h"
#include "print/devices.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutexLocker>
#include <QThread>
#include <cmath>

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

QString text_of(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return number_text(value.toDouble());
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

QString field(const db::Result &result, const QString &column, qsizetype row = 0)
{
    return text_of(result.value(row, column));
}

double number(const db::Result &result, const QString &column, qsizetype row = 0)
{
    return parse_decimal(field(result, column, row));
}

const QString separator_line = u"--------------"_s;
const QString attribution_line = u"Velmora FrontOffice"_s;

} // namespace

// -- SQL

namespace print_sql {

QString receipt_header_query(bool sqlite)
{
    const QString pay_name = sqlite ? u"(CASE WHEN tp.id IS NULL THEN t_opt.name ELSE  tp.NAME END)"_s
                                    : u"if(ISNULL(tp.id),t_opt.name,tp.name)"_s;
    const QString parts = sqlite ? u"GROUP_CONCAT(s_t.name||'('||(ROUND(t_op.sum,1))||')')"_s
                                 : u"GROUP_CONCAT(s_t.name,'(',(ROUND(t_op.sum,1)),')')"_s;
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
    return u"SELECT prn.id AS prn_id, MAX(prn.sysname) AS prnsys_name, MAX(prn.name) AS prn_name FROM t_order AS t "
           "LEFT JOIN s_subdivision AS dvs ON t.printerid = dvs.id "
           "LEFT JOIN s_printers AS prn ON dvs.printerid = prn.id "
           "WHERE t.orderid = ? AND t.printed = 0 AND ((t.complex IS NULL) OR t.complex=0) "
           "GROUP BY prn.id ORDER BY prn.id"_s;
}

QString kitchen_lines_query(bool sqlite, bool refusals)
{
    const QString name = sqlite ? u"(CASE WHEN ip.name IS NULL THEN i.name ELSE (i.name||' ('||ip.name||')') END)"_s
                                : u"(CASE WHEN ip.name IS NULL THEN i.name ELSE CONCAT(i.name,' (',ip.name,')') END)"_s;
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
    const QString left = number_text(std::fabs(count)) + u" x "_s + price + u" = "_s;
    const QString right = number_text(std::fabs(sum));
    const qsizetype free = 32 - left.size() - right.size();
    const qsizetype dots = std::clamp<qsizetype>(free, 0, 12);
    return left + QString(dots, u'.') + right;
}

QStringList wrapped_pieces(const QString &text, int width)
{
    QStringList out;
    for (qsizetype i = 0; i < text.size(); i += width)
        out << text.mid(i, width);
    if (out.isEmpty())
        out << QString();
    return out;
}

long long tax_of(double total, double percent)
{
    return round_half_even(static_cast<long double>(total) * percent / (percent + 100.0L));
}

print::Dataset dataset_of(const db::Result &result)
{
    print::Dataset out;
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
    return m_printers.default_printer().left(79).section(u',', 0, 0);
}

QString TDM_PRINT::template_path(const QString &name, bool has_58) const
{
    const QString file = name + (has_58 && m_config.paper_58 ? u"_58"_s : QString()) + u".xml"_s;
    return QDir(m_base.program_dir()).filePath(u"reports/"_s + file);
}

db::Connection &TDM_PRINT::conn(db::Connection *connection) const
{
    return connection ? *connection : *m_base.dbConnect();
}

db::Connection *TDM_PRINT::journal_logs() const
{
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
    if (QThread::currentThread() == thread())
        m_base.prompts().show_message(text);
}

bool TDM_PRINT::load(const QString &path)
{
    QString error;
    if (m_report.load(path, &error))
        return true;
    throw std::runtime_error(error.toStdString());
}

QString TDM_PRINT::print_to(const QString &printer)
{
    return m_printers.print(m_report.prepare(), printer);
}

bool TDM_PRINT::uses_atol_text() const
{
    const int which = m_base.settings().get_setting(u"which_fr_use"_s, u"0"_s).toInt();
    return (which == fiscal_atol || which == fiscal_atol_alt) && m_config.useFRLikePrinter == u"1";
}

// The variables the pre-bill, receipt and prepayment receipt share.
void TDM_PRINT::set_receipt_common(const db::Result &head, bool receipt, db::Connection &connection)
{
    print::Report &r = m_report;
    r.set_variable(u"restname"_s, field(head, u"rest_name"_s));
    r.set_variable(u"numschet"_s, field(head, u"id_out"_s));
    r.set_variable(u"dtdate"_s, field(head, u"dt_open"_s));
    r.set_variable(u"waiter"_s, field(head, u"employee_name"_s));
    r.set_variable(u"client"_s, field(head, u"client_name"_s));
    const QString table = field(head, u"table_name"_s);
    if (!table.isEmpty()) {
        r.set_variable(u"table"_s, table);
    } else {
        r.hide(u"memo19"_s);
        r.hide(u"memo27"_s);
    }
    if (m_base.settings().get_setting(u"print_guest_count"_s, u"0"_s).toInt() == 1) {
        const bool shown = r.show(u"memo36"_s) && r.show(u"memo37"_s);
        r.set_variable(u"guest_count"_s, field(head, u"guest_count"_s));
        if (!shown)
            log(u"Произошла ошибка при печати количества гостей! нет объекта memo36/memo37"_s);
    }
    if (!receipt)
        return;

    const double service_sum = number(head, u"service_sum"_s);
    const double discount_sum = number(head, u"discount_sum"_s);
    if (service_sum != 0 || discount_sum != 0) {
        r.set_variable(u"clearsum"_s, field(head, u"clear_sum"_s));
    } else {
        r.hide(r.report_template().name.startsWith(u"fiscschet"_s) ? u"memo28"_s : u"memo1"_s);
        r.hide(u"memo7"_s);
    }
    if (service_sum != 0) {
        r.set_variable(u"servicepercent"_s, field(head, u"service_percent"_s));
        r.set_variable(u"servicesum"_s, field(head, u"service_sum"_s));
    } else {
        r.hide(u"memo9"_s);
        r.hide(u"memo8"_s);
    }
    if (discount_sum != 0) {
        r.set_variable(u"discountpercent"_s, field(head, u"discount_percent"_s));
        r.set_variable(u"discountsum"_s, field(head, u"discount_sum"_s));
    } else {
        r.hide(u"memo10"_s);
        r.hide(u"memo11"_s);
    }
    r.set_variable(u"totalsum"_s, field(head, u"total_sum"_s));
    r.set_variable(u"infrow"_s, field(head, u"info_string"_s));
    r.set_variable(u"note"_s, field(head, u"note"_s));

    // Client block: address, phone and notes, and the client's savings at this point.
    r.hide(u"memo20"_s);
    r.set_variable(u"client_inf"_s, u"_"_s);
    if (m_config.preorder_client_inf) {
        QString info;
        if (!field(head, u"adr"_s).isEmpty())
            info += u"Адрес: "_s + field(head, u"adr"_s) + u"\r\n"_s;
        if (!field(head, u"tel"_s).isEmpty())
            info += u"Телефон: "_s + field(head, u"tel"_s) + u"\r\n"_s;
        if (!field(head, u"client_info"_s).isEmpty())
            info += u"Доп. инф.: "_s + field(head, u"client_info"_s);
        if (!info.isEmpty()) {
            r.show(u"memo20"_s);
            r.set_variable(u"client_inf"_s, info);
        }
    }
    if (m_config.preorder_client_sum) {
        const db::Result sum = connection.query(
            u"SELECT (CASE WHEN sum(summa) IS NULL THEN 0 ELSE sum(summa) END) as totalsum FROM r_client_sum "
            "WHERE clientid=? and idap=?"_s,
            {head.value(0, u"client_id"), m_base.idap()});
        if (!sum.ok) {
            log(u"Произошла ошибка при печати доп информации о клиенте! "_s + sum.error);
        } else if (!sum.empty() && number(sum, u"totalsum"_s) != 0) {
            r.show(u"memo20"_s);
            r.set_variable(u"client_inf"_s, r.variable(u"client_inf"_s) + u"\r\n"_s + u"Сумма накоплений клиента:"_s +
                                                field(sum, u"totalsum"_s));
        }
    }
}

namespace {

QString lines_text(const db::Result &lines, bool with_division)
{
    QString out;
    for (qsizetype row = 0; row < qsizetype(lines.rows.size()); ++row) {
        out += u"\""_s + field(lines, u"item_name"_s, row) + u"\" X "_s + field(lines, u"count"_s, row);
        if (with_division)
            out += u"; "_s + field(lines, u"dvs_name"_s, row);
        out += u"\r\n"_s;
    }
    return out;
}

} // namespace

void TDM_PRINT::print_order(qint64 order_id, db::Connection *connection, bool)
{
    if (m_interface_type == InterfaceType::fast_sales && m_config.not_print_precheck_ff)
        return;
    if (uses_atol_text()) {
        print_order_on_ATOL(order_id, connection, u"pre"_s);
        return;
    }
    db::Connection &c = conn(connection);
    const bool sqlite = c.kind() == db::Kind::sqlite;
    QMutexLocker lock(&m_document);
    QString id_out;
    db::Result lines;
    try {
        load(template_path(u"schet"_s));
        const db::Result head = c.query(print_sql::receipt_header_query(sqlite), {order_id, order_id});
        if (!head.ok)
            throw std::runtime_error(head.error.toStdString());
        if (head.empty())
            throw std::runtime_error("заказ не найден");
        id_out = field(head, u"id_out"_s);
        set_receipt_common(head, true, c);
        lines = c.query(
            print_sql::receipt_lines_query(sqlite, m_config.print_note_in_order, m_config.not_print_combo_staff),
            {order_id, order_id});
        if (!lines.ok)
            throw std::runtime_error(lines.error.toStdString());
        m_report.bind_dataset(u"f_data_set"_s, dataset_of(lines));
        const QString failure = print_to(printer_for_role(u"pre"_s));
        if (!failure.isEmpty())
            throw std::runtime_error(failure.toStdString());
    } catch (const std::exception &e) {
        message(u"Печать счета на оплату! "_s + QString::fromStdString(e.what()));
    }
    journal(u"Печать счета на оплату №"_s + id_out + u" - "_s + m_workplace_name + u"\r\n"_s + u"Содержимое:"_s +
                u"\r\n"_s + lines_text(lines, false),
            journal_print_bill);
}

QString TDM_PRINT::print_ord_pay(qint64 order_id, db::Connection *connection, bool, const QString &point_inf)
{
    if (uses_atol_text()) {
        print_order_on_ATOL(order_id, connection, u"post"_s);
        return {};
    }
    db::Connection &c = conn(connection);
    const bool sqlite = c.kind() == db::Kind::sqlite;
    QMutexLocker lock(&m_document);
    QString error;
    if (!m_report.load(template_path(u"fiscschet"_s), &error))
        return error;
    const db::Result head = c.query(print_sql::receipt_header_query(sqlite), {order_id, order_id});
    if (!head.ok || head.empty())
        return head.ok ? u"заказ не найден"_s : head.error;
    set_receipt_common(head, true, c);
    print::Report &r = m_report;
    r.set_variable(u"typepay"_s, field(head, u"pay_name"_s));
    r.set_variable(u"sumfromclient"_s, field(head, u"sum_from_client"_s));
    r.set_variable(u"cash"_s, field(head, u"cash"_s));
    if (!point_inf.isEmpty()) {
        if (r.show(u"memo42"_s) && r.show(u"memo43"_s))
            r.set_variable(u"point_inf"_s, point_inf);
        else
            log(u"Произошла ошибка при печати списанных баллов нет объекта memo42/memo43"_s);
    }
    if (m_base.settings().get_setting(u"print_tax"_s, u"0"_s).toInt() == 1) {
        const double percent = m_base.settings().get_setting(u"tax_percent"_s, u"0"_s).toDouble();
        // A template without the tax objects prints without the tax line.
        const bool label_shown = r.show(u"memo22"_s);
        const bool sum_shown = r.show(u"memo29"_s);
        if (!label_shown || !sum_shown)
            log(u"Произошла ошибка при печати НДС! нет объекта memo22/memo29"_s);
        r.set_variable(u"tax"_s, number_text(static_cast<long long>(tax_of(number(head, u"total_sum"_s), percent))));
        r.set_variable(u"tax_percent"_s, number_text(percent));
    }
    r.set_variable(u"barcode"_s, field(head, u"barcode"_s));
    r.set_barcode(u"barcode1"_s, field(head, u"barcode"_s));
    const bool web_kassa = m_config.use_FR == 1 && m_config.which_fr_use == fiscal_web_kassa;
    if (!r.set_visible(u"memoOFD"_s, web_kassa) && web_kassa)
        log(u"Ошибка при попытке напечатать информаци об ОФД Web Kassa!\r\nнет объекта memoOFD"_s);
    r.set_variable(u"ofd_number"_s, field(head, u"ofd_number"_s));
    r.set_variable(u"ofd_dt"_s, field(head, u"dt_open"_s));
    r.set_variable(u"ink"_s, m_base.get_option(u"web_kassa_ink"_s, {}, &c));
    r.set_variable(u"rnk"_s, m_base.get_option(u"web_kassa_rnk"_s, {}, &c));
    r.set_variable(u"znk"_s, m_base.get_option(u"web_kassa_factory_number"_s, {}, &c));

    const db::Result lines =
        c.query(print_sql::receipt_lines_query(sqlite, m_config.print_note_in_order, m_config.not_print_combo_staff),
                {order_id, order_id});
    if (!lines.ok)
        return lines.error;
    r.bind_dataset(u"f_data_set"_s, dataset_of(lines));
    error = print_to(printer_for_role(u"final"_s));
    if (!error.isEmpty())
        return error;
    journal(u"Печать счета об оплате №"_s + field(head, u"id_out"_s) + u" - "_s + m_workplace_name + u"\r\n"_s +
                u"Содержимое:"_s + u"\r\n"_s + lines_text(lines, false),
            journal_print_paid);
    return {};
}

void TDM_PRINT::printPrepay(qint64 order_id, db::Connection *connection)
{
    db::Connection &c = conn(connection);
    QMutexLocker lock(&m_document);
    QString id_out;
    try {
        load(template_path(u"prePay"_s, false));
        const db::Result head =
            c.query(print_sql::receipt_header_query(c.kind() == db::Kind::sqlite), {order_id, order_id});
        if (!head.ok || head.empty())
            throw std::runtime_error(head.ok ? "заказ не найден" : head.error.toStdString());
        id_out = field(head, u"id_out"_s);
        set_receipt_common(head, false, c);
        m_report.set_variable(u"typepay"_s, field(head, u"pay_name"_s));
        m_report.set_variable(u"sumfromclient"_s, field(head, u"sum_from_client"_s));
        m_report.set_variable(u"infrow"_s, field(head, u"info_string"_s));
        const QString failure = print_to(printer_for_role(u"final"_s));
        if (!failure.isEmpty())
            throw std::runtime_error(failure.toStdString());
    } catch (const std::exception &e) {
        message(u"Печать чека об предоплате! "_s + QString::fromStdString(e.what()));
    }
    journal(u"Печать чека об предоплате №"_s + id_out + u" - "_s + m_workplace_name, journal_print_bill);
}

QString TDM_PRINT::selected_printer(const QString &name) const
{
    for (const auto &installed : list_prn()) {
        if (installed.compare(name, Qt::CaseInsensitive) == 0)
            return installed;
    }
    return m_printers.default_printer();
}

QString TDM_PRINT::choose_kitchen_printer(const QString &wanted)
{
    QString name = wanted;
    const QString selected = selected_printer(name);
    if (selected.toUpper() != name.toUpper()) {
        log(u"Принтер: \""_s + name + u"\" не найден в системе!"_s);
        name = name.mid(name.lastIndexOf(u'\\') + 1);
        log(u"Попытка найти принтер:\""_s + name + u"\" системе!"_s);
    }
    bool installed = false;
    for (const auto &p : list_prn())
        installed = installed || (p.toUpper() == name.toUpper() && !print::is_direct_printer(p));
    if (!installed) {
        log(u"Использовался принтер по умолчанию! Не найден \""_s + name + u"\" в системе!"_s);
        return printer_for_role(u"sub"_s);
    }
    return selected_printer(name);
}

void TDM_PRINT::print_sub_ord(qint64 order_id, db::Connection *connection, const QString &type_)
{
    db::Connection &c = conn(connection);
    const bool sqlite = c.kind() == db::Kind::sqlite;
    const bool sub = type_ == u"sub";
    QMutexLocker lock(&m_document);
    QString journal_lines;
    QString id_out;
    try {
        load(template_path(sub ? u"subschet"_s : u"unsubschet"_s));
        const db::Result head = c.query(print_sql::kitchen_header_query(), {order_id});
        if (!head.ok)
            throw std::runtime_error(head.error.toStdString());
        if (head.empty())
            return;
        id_out = field(head, u"id_out"_s);
        const QStringList head_lines{
            (sub ? u"Подказакник для №: "_s : u"Отказник для №: "_s) + id_out,
            u"Дата: "_s + field(head, u"item_dt"_s),
            u"Сотрудник: "_s + field(head, u"employee_name"_s),
            u"Стол: "_s + field(head, u"table_name"_s),
        };
        print::Report &r = m_report;
        r.set_variable(u"numschet"_s, id_out);
        r.set_variable(u"dtdate"_s, field(head, u"item_dt"_s));
        if (m_config.sub_order_emp_client) {
            r.set_object_text(u"memo16"_s, u"Клиент:"_s);
            r.set_variable(u"waiter"_s, field(head, u"client_name"_s));
        } else {
            r.set_variable(u"waiter"_s, field(head, u"employee_name"_s));
        }
        r.set_variable(u"table"_s, field(head, u"table_name"_s));
        if (m_base.settings().get_setting(u"print_guest_count"_s, u"0"_s).toInt() == 1) {
            r.show(u"memo36"_s);
            r.show(u"memo37"_s);
            r.set_variable(u"guest_count"_s, field(head, u"guest_count"_s));
        }

        const db::Result printers = c.query(print_sql::kitchen_printers_query(), {order_id});
        if (!printers.ok)
            throw std::runtime_error(printers.error.toStdString());
        for (qsizetype p = 0; p < qsizetype(printers.rows.size()); ++p) {
            const QVariant prn_id = printers.value(p, u"prn_id");
            if (prn_id.isNull())
                continue; // lines of a subdivision without a printer stay unprinted
            const db::Result lines = c.query(print_sql::kitchen_lines_query(sqlite, !sub), {order_id, prn_id});
            if (!lines.ok)
                throw std::runtime_error(lines.error.toStdString());
            if (lines.empty())
                continue;
            r.bind_dataset(u"f_data_set"_s, dataset_of(lines));

            QString failure;
            if (m_config.useFRLikePrinter != u"1") {
                failure = print_to(choose_kitchen_printer(field(printers, u"prnsys_name"_s, p)));
            } else {
                QStringList body;
                QString previous_division;
                for (qsizetype row = 0; row < qsizetype(lines.rows.size()); ++row) {
                    const QString division = field(lines, u"dvs_id"_s, row);
                    if (row == 0 || division != previous_division)
                        body << separator_line << field(lines, u"dvs_name"_s, row) << separator_line;
                    previous_division = division;
                    body << QString::number(row + 1) + u") "_s + field(lines, u"item_name"_s, row)
                         << u"Кол-во: "_s + field(lines, u"count"_s, row);
                }
                failure = print_sub_ord_on_ATOL(head_lines, body);
            }
            if (!failure.isEmpty()) {
                // The lines stay unprinted and go out with the next run.
                message(u"Произошла ошибка при печати подзаказника\\отказника, предупредите повара! "_s + failure);
                continue;
            }

            // Exactly the lines on this ticket, and only those still unprinted, in one transaction.
            QVariantList ids{order_id};
            QStringList marks;
            for (qsizetype row = 0; row < qsizetype(lines.rows.size()); ++row) {
                for (const auto &id : field(lines, u"line_ids"_s, row).split(u',', Qt::SkipEmptyParts)) {
                    ids << id.trimmed().toLongLong();
                    marks << u"?"_s;
                }
            }
            db::Transaction tx(m_base, &c);
            const db::Result marked = c.query(
                u"UPDATE t_order SET printed=1 WHERE orderid=? AND printed=0 AND id IN ("_s + marks.join(u',') + u')',
                ids);
            if (!marked.ok || !tx.commit()) {
                const QString why = marked.ok ? u"commit"_s : marked.error;
                message(u"Не получилось установить флаг \"распечатан\" у товаров при печати подзаказника! \r\n"_s +
                        why);
                continue;
            }
            journal_lines += lines_text(lines, true);
        }
    } catch (const std::exception &e) {
        message(u"Произошла ошибка при печати подзаказника\\отказника, предупредите повара! "_s +
                QString::fromStdString(e.what()));
    }
    if (!journal_lines.isEmpty())
        journal(u"Печать подзаказника счета №"_s + id_out + u"\r\n"_s + u"Содержимое: "_s + u"\r\n"_s + journal_lines,
                journal_print_kitchen);
}

void TDM_PRINT::print_cash_operation(const QString &type_, const QString &org, const QString &type_in_out,
                                     const QString &number, const QString &comment, const QString &employee,
                                     const QString &value, const QString &client)
{
    QMutexLocker lock(&m_document);
    QString error;
    if (!m_report.load(template_path(u"cash_in_out"_s, false), &error)) {
        log(error);
        return;
    }
    print::Report &r = m_report;
    r.set_variable(u"type"_s, type_ == u"add" ? u"Поступление"_s : u"Изъятие"_s);
    r.set_variable(u"org"_s, org);
    r.set_variable(u"type_in_out"_s, type_in_out);
    r.set_variable(u"number"_s, number);
    r.set_variable(u"employee"_s, employee);
    r.set_variable(u"client"_s, client);
    r.set_variable(u"value"_s, value);
    r.set_variable(u"comment"_s, comment);
    r.set_variable(u"dt"_s, screen_datetime(m_base.clock().now()));
    error = print_to(startup_default_printer());
    if (!error.isEmpty())
        log(error);
}

void TDM_PRINT::print_doc_request(const QString &req_num, const QString &client_name,
                                  const std::vector<doc_request_line> &lines, const order_header_struct &header)
{
    QMutexLocker lock(&m_document);
    QString error;
    if (!m_report.load(template_path(u"doc_request"_s, false), &error)) {
        log(error);
        return;
    }
    print::Report &r = m_report;
    r.set_variable(u"numschet"_s, req_num);
    r.set_variable(u"client"_s, client_name);
    QString waiter;
    if (m_base.employee() > 0 && m_base.dbConnect())
        waiter =
            m_base.dbConnect()->query(u"SELECT name FROM s_employee WHERE id=?"_s, {m_base.employee()}).first_text();
    r.set_variable(u"waiter"_s, waiter);
    r.set_variable(u"clearsum"_s, number_text(header.total_sum));
    print::Dataset data;
    data.columns = QStringList{u"itemid"_s, u"quantity"_s, u"price"_s, u"sum"_s, u"item_name"_s};
    for (const auto &line : lines) {
        QString name;
        if (m_base.dbConnect())
            name = m_base.dbConnect()->query(u"SELECT name FROM s_items WHERE id=?"_s, {line.itemid}).first_text();
        data.rows.push_back({QString::number(line.itemid), number_text(line.quantity), number_text(line.price),
                             number_text(line.sum), name});
    }
    r.bind_dataset(u"f_data_set"_s, data);
    error = print_to(startup_default_printer());
    if (!error.isEmpty())
        log(error);
}

void TDM_PRINT::print_tarif_barcode(qint64 orderid)
{
    QMutexLocker lock(&m_document);
    QString error;
    if (!m_report.load(template_path(u"tarif_barcode"_s, false), &error)) {
        message(error);
        return;
    }
    db::Connection &c = conn(nullptr);
    const db::Result order = c.query(u"SELECT id,idout,note,barcode FROM d_order WHERE id=?"_s, {orderid});
    if (!order.ok || order.empty()) {
        message(u"Ошибка при печати штрихкода сессии! "_s + (order.ok ? u"заказ не найден"_s : order.error));
        return;
    }
    m_report.set_variable(u"orderid"_s, field(order, u"idout"_s));
    m_report.set_variable(u"note"_s, field(order, u"note"_s));
    if (!m_report.set_barcode(u"BarCode"_s, field(order, u"barcode"_s)))
        message(u"Ошибка при печати штрихкода сессии! нет объекта BarCode"_s);
    error = print_to(printer_for_role(u"final"_s));
    if (!error.isEmpty())
        message(u"Ошибка при печати штрихкода сессии! "_s + error);
}

void TDM_PRINT::print_sticker(qint64 b_id, const QString &type_, qint64 price_id, int page_count, int rg_type,
                              const QString &printer_name)
{
    db::Connection &c = conn(nullptr);
    const bool items = type_ == u"items";
    qint64 item_id = b_id;
    if (!items)
        item_id = c.query(u"SELECT itemid FROM s_shtrih WHERE id=?"_s, {b_id}).first_text().toLongLong();
    const QString price = m_config.no_menu || m_config.menu_id == 0
                              ? u"(CASE WHEN rpt.price IS NULL THEN i.price ELSE rpt.price END)"_s
                              : u"(CASE WHEN rpt.price IS NULL THEN tmi.price ELSE rpt.price END)"_s;
    const QString sql =
        u"SELECT "_s + (items ? u"i.mainShtrih"_s : u"s.shtrih"_s) + u" AS barcode, i.name AS item_name, "_s + price +
        u" AS price, i.description AS descr, i.articul AS articul_, "
        "(CASE WHEN sptl.price IS NULL THEN 0 ELSE sptl.price END) AS old_price "_s +
        (items ? u"FROM s_items AS i "_s : u"FROM s_shtrih AS s LEFT JOIN s_items AS i ON i.id=s.itemid "_s) +
        u"LEFT JOIN r_prices_types AS sptl ON sptl.itemid=i.id AND sptl.pricetypeid=? "
        "LEFT JOIN r_prices_types AS rpt ON rpt.itemid=i.id AND rpt.pricetypeid=? "
        "LEFT JOIN (SELECT itemid,price,menuid FROM t_menu_items WHERE itemid=? AND menuid=?) AS tmi "
        "ON tmi.itemid=i.id "_s +
        (items ? u"WHERE i.id=?"_s : u"WHERE s.id=?"_s);
    const db::Result row = c.query(sql, {m_config.old_price_id, price_id, item_id, m_config.menu_id, b_id});
    if (!row.ok) {
        message(row.error);
        return;
    }
    if (row.empty())
        return;
    static const char *const names[] = {"sticker", "sticker_desc_price", "sticker_small"};
    if (rg_type < 0 || rg_type > 2)
        return;
    QMutexLocker lock(&m_document);
    QString error;
    if (!m_report.load(template_path(QString::fromLatin1(names[rg_type]), false), &error)) {
        message(error);
        return;
    }
    print::Report &r = m_report;
    r.bind_dataset(u"f_data_set"_s, dataset_of(row));
    r.set_variable(u"item_name"_s, field(row, u"item_name"_s));
    r.set_variable(u"price"_s, field(row, u"price"_s));
    if (rg_type != 2)
        r.set_variable(u"articul"_s, field(row, u"articul_"_s));
    if (rg_type == 1) {
        const long long old_price = static_cast<long long>(number(row, u"old_price"_s));
        r.set_variable(u"old_price"_s, old_price != 0 ? u"Старая цена:"_s + field(row, u"old_price"_s) : QString());
        r.set_variable(u"descr"_s, field(row, u"descr"_s));
    }
    r.set_barcode(u"barcode"_s, field(row, u"barcode"_s));
    if (page_count > 0)
        r.set_page_copies(u"Page1"_s, page_count);
    error = print_to(printer_name);
    if (!error.isEmpty())
        message(error);
}

void TDM_PRINT::print_order_on_ATOL(qint64 order_id, db::Connection *connection, const QString &type_, bool)
{
    // The caller's connection: the print server never touches the screens' connection.
    db::Connection &c = conn(connection);
    const bool sqlite = c.kind() == db::Kind::sqlite;
    const db::Result head = c.query(print_sql::receipt_header_query(sqlite), {order_id, order_id});
    if (!head.ok || head.empty()) {
        log(u"FR LIGHT SHTRIH: "_s + (head.ok ? u"заказ не найден"_s : head.error));
        return;
    }
    const db::Result lines =
        c.query(print_sql::receipt_lines_query(sqlite, m_config.print_note_in_order, m_config.not_print_combo_staff),
                {order_id, order_id});
    const QString result = atol_text([&](const FiscalRegisters::LinePrinter &out) {
        for (const QString &line : QStringList{
                 field(head, u"rest_name"_s), separator_line, u"Счет №: "_s + field(head, u"id_out"_s), separator_line,
                 u"Дата: "_s + field(head, u"dt_open"_s), u"Сотрудник: "_s + field(head, u"employee_name"_s),
                 u"Клиент: "_s + field(head, u"client_name"_s), separator_line, u"Товар"_s, u"Цена*Кол-во=Сумма"_s,
                 separator_line})
            out(line);
        for (qsizetype row = 0; row < qsizetype(lines.rows.size()); ++row) {
            // A line the register refuses is logged and the next one follows.
            bool printed = true;
            for (const auto &piece :
                 wrapped_pieces(QString::number(row + 1) + u") "_s + field(lines, u"item_name"_s, row)))
                printed = out(piece) && printed;
            printed = out(atol_item_line(number(lines, u"count"_s, row), field(lines, u"price"_s, row),
                                         number(lines, u"summa"_s, row))) &&
                      printed;
            if (!printed)
                log(u"FR LIGHT SHTRIH: печать товара "_s + field(lines, u"item_name"_s, row));
        }
        out(separator_line);
        out(u"ВСЕГО: "_s + field(head, u"clear_sum"_s));
        if (number(head, u"service_percent"_s) > 0)
            out(u"Обслуживание: "_s + field(head, u"service_percent"_s) + u"%:"_s + field(head, u"service_sum"_s));
        if (number(head, u"discount_percent"_s) > 0)
            out(u"Скидка: "_s + field(head, u"discount_percent"_s) + u"%:"_s + field(head, u"discount_sum"_s));
        out(u"ИТОГ: "_s + field(head, u"total_sum"_s));
        if (type_ == u"post") {
            out(u"СУММА ОТ КЛИЕНТА: "_s + field(head, u"sum_from_client"_s));
            out(u"СДАЧА: "_s + field(head, u"cash"_s));
        }
        for (const QString &line : QStringList{separator_line, field(head, u"info_string"_s), separator_line,
                                               attribution_line, QString(), QString(), QString()})
            out(line);
    });
    if (result != fiscal_ok)
        log(u"FR ATOL: документ не напечатан: "_s + result);
}

QString TDM_PRINT::print_sub_ord_on_ATOL(const QStringList &head, const QStringList &body)
{
    const QString result = atol_text([&](const FiscalRegisters::LinePrinter &out) {
        for (const auto &line : head + body + QStringList{separator_line, attribution_line, {}, {}, {}})
            out(line);
    });
    return result == fiscal_ok ? QString() : result;
}

QString TDM_PRINT::atol_text(const std::function<void(const std::function<bool(const QString &)> &)> &body)
{
    if (!m_fiscal)
        return u"Ошибка при подключеннии FR драйвер ФР не загружен"_s;
    return m_fiscal->print_text_on_ATOL(dynamic_cast<FprnM45 *>(m_config.atol_driver.get()), body);
}

void TDM_PRINT::customer_display_show(const QString &line1, const QString &line2, int mode)
{
    if (m_config.displ_b != 1)
        return;
    if (!m_display || !m_display->set_enable(true)) {
        log(u"Ошибка при обращении к объекту DrvDspl.v1_2."_s);
        return;
    }
    m_display->ClearDispl();
    if (mode == 1) {
        m_display->FRunStr(line1, 1);
        m_display->FRunStr(line2, 2);
    } else {
        const QString top = line1.leftJustified(20, u' ', true);
        m_display->EnterStr(QString(top + line2).leftJustified(40, u' ', true));
    }
    m_display->set_enable(false);
}

} // namespace velmora
