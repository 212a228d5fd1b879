/*
 * Fills a loaded report template with an order's header and lines and sends it to the printer for
 * its role, or, when uses_atol_text() holds, writes the pre-bill or the paid receipt as plain text
 * lines through the fiscal driver instead. print_order, print_ord_pay and printPrepay each lock
 * m_document, load their template, query the header by order id and fill the shared variables
 * through set_receipt_common before adding their own. print_order and printPrepay report failures
 * through message and journal the attempt anyway. print_ord_pay returns the reason and journals
 * only after a successful print. print_order_on_ATOL builds similar content line by line through
 * atol_text, whose callback reports whether each line was accepted.
 */
#include "print/tdm_print.h"

// The pre-bill, the paid receipt and the prepayment slip, on a template printer or as the ATOL register's text.

#include "base/dates.h"
#include "base/diagnostic_log.h"
#include "base/money.h"
#include "base/number_text.h"
#include "db/connection.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "fiscal/fiscal_registers.h"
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

// The variables the pre-bill, receipt and prepayment receipt share.
void TDM_PRINT::set_receipt_common(const db::Result &head, bool receipt, db::Connection &connection)
{
    print::Report &r = m_report;
    r.set_variable(u"restname"_s, field(head, u"rest_name"_s));
    r.set_variable(u"numschet"_s, field(head, u"id_out"_s));
    r.set_variable(u"dtdate"_s, field(head, u"dt_open"_s));
    r.set_variable(u"waiter"_s, field(head, u"employee_name"_s));
    r.set_variable(u"client"_s, field(head, u"client_name"_s));
    // Without a table name, the two table objects are hidden rather than printed empty.
    const QString table = field(head, u"table_name"_s);
    if (!table.isEmpty()) {
        r.set_variable(u"table"_s, table);
    } else {
        r.hide(u"memo19"_s);
        r.hide(u"memo27"_s);
    }
    // The guest count prints only when the setting is exactly 1. Because && stops at the first
    // missing object, memo37 is not shown when memo36 is missing, and the variable is set either
    // way.
    if (m_base.settings().get_setting(u"print_guest_count"_s, u"0"_s).toInt() == 1) {
        const bool shown = r.show(u"memo36"_s) && r.show(u"memo37"_s);
        r.set_variable(u"guest_count"_s, field(head, u"guest_count"_s));
        if (!shown)
            log(u"Произошла ошибка при печати количества гостей! нет объекта memo36/memo37"_s);
    }
    // The prepayment slip (receipt false) stops here, without sums, totals or the client block.
    if (!receipt)
        return;

    const double service_sum = number(head, u"service_sum"_s);
    const double discount_sum = number(head, u"discount_sum"_s);
    // The subtotal appears only if a service or discount sum is non-zero. For example, with both
    // at 0 on a "schet" template, memo1 and memo7 are hidden. On a template whose name starts with
    // "fiscschet", memo28 is hidden instead of memo1.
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
    // The placeholder "_" keeps client_inf defined when nothing is gathered, and memo20 stays
    // hidden until some text is found.
    r.set_variable(u"client_inf"_s, u"_"_s);
    if (m_config.preorder_client_inf) {
        QString info;
        // Each non-empty field adds its own labelled part. With only a phone "123", info becomes
        // "Телефон: 123\r\n".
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
        // The CASE turns a client without r_client_sum rows into 0, so that client adds no savings
        // line. The sum is limited to this point's idap.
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

void TDM_PRINT::print_order(qint64 order_id, db::Connection *connection, bool)
{
    // In fast-sales mode, the pre-bill can be switched off entirely by configuration.
    if (m_interface_type == InterfaceType::fast_sales && m_config.not_print_precheck_ff)
        return;
    // The ATOL text path does its own queries and takes no lock on m_document.
    if (uses_atol_text()) {
        print_order_on_ATOL(order_id, connection, u"pre"_s);
        return;
    }
    db::Connection &c = conn(connection);
    const bool sqlite = c.kind() == db::Kind::sqlite;
    // The lock is held across load, fill and print. Another caller taking m_document therefore
    // cannot change the shared m_report in between.
    QMutexLocker lock(&m_document);
    // id_out and lines are declared outside the try so the journal after the catch can use them.
    // If a step throws, they stay empty or hold only what was loaded by then.
    QString id_out;
    db::Result lines;
    try {
        load(template_path(u"schet"_s));
        // Both queries take order_id twice, once per placeholder. The sqlite flag selects the
        // query text for the connection's kind.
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
        // print_to returns an empty string on success. Any other text is rethrown so it reaches
        // the same message as the query errors.
        const QString failure = print_to(printer_for_role(u"pre"_s));
        if (!failure.isEmpty())
            throw std::runtime_error(failure.toStdString());
    } catch (const std::exception &e) {
        message(u"Печать счета на оплату! "_s + QString::fromStdString(e.what()));
    }
    // The journal entry is written even when printing failed.
    journal(u"Печать счета на оплату №"_s + id_out + u" - "_s + m_workplace_name + u"\r\n"_s + u"Содержимое:"_s +
                u"\r\n"_s + lines_text(lines, false),
            journal_print_bill);
}

// The return value is empty on success, or the first failure's reason. Nothing is journalled
// unless printing succeeded.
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
    // A template that cannot be loaded returns the loader's error text.
    if (!m_report.load(template_path(u"fiscschet"_s), &error))
        return error;
    const db::Result head = c.query(print_sql::receipt_header_query(sqlite), {order_id, order_id});
    // A query that succeeded but returned no row is reported as the order not being found.
    if (!head.ok || head.empty())
        return head.ok ? u"заказ не найден"_s : head.error;
    set_receipt_common(head, true, c);
    print::Report &r = m_report;
    r.set_variable(u"typepay"_s, field(head, u"pay_name"_s));
    r.set_variable(u"sumfromclient"_s, field(head, u"sum_from_client"_s));
    r.set_variable(u"cash"_s, field(head, u"cash"_s));
    // Written-off points print only when text is given and both objects exist; otherwise the
    // problem is logged and the text is skipped.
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
        // The cast truncates the tax toward zero before formatting. A tax of 12.7 therefore prints
        // as 12. The variables are set even when an object is missing.
        r.set_variable(u"tax"_s, number_text(static_cast<long long>(tax_of(number(head, u"total_sum"_s), percent))));
        r.set_variable(u"tax_percent"_s, number_text(percent));
    }
    r.set_variable(u"barcode"_s, field(head, u"barcode"_s));
    r.set_barcode(u"barcode1"_s, field(head, u"barcode"_s));
    // memoOFD is visible only when a fiscal register is used and it is Web Kassa. A missing object
    // is logged only when it should have been shown. The OFD variables below are set in every
    // case.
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

// This path has no ATOL branch and always prints through the "prePay" template.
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
        // receipt is false here, so set_receipt_common returns before setting infrow. That is why
        // infrow is set below.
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
    // The attempt is journalled under the pre-bill category whether or not printing succeeded.
    journal(u"Печать чека об предоплате №"_s + id_out + u" - "_s + m_workplace_name, journal_print_bill);
}

// Failures are only logged. A type_ of "post" adds the client's sum and the change.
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
    // The body receives out, which prints one line and returns whether the register accepted it.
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
            // out is called first in each step, so every piece is still sent after an earlier one
            // fails. A failure causes one log line per item. Row 0 named "Soup" starts as "1)
            // Soup" before wrapping.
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
        // Service and discount lines depend on the percent being above 0, whereas the template
        // path tests the sums.
        if (number(head, u"service_percent"_s) > 0)
            out(u"Обслуживание: "_s + field(head, u"service_percent"_s) + u"%:"_s + field(head, u"service_sum"_s));
        if (number(head, u"discount_percent"_s) > 0)
            out(u"Скидка: "_s + field(head, u"discount_percent"_s) + u"%:"_s + field(head, u"discount_sum"_s));
        out(u"ИТОГ: "_s + field(head, u"total_sum"_s));
        if (type_ == u"post") {
            out(u"СУММА ОТ КЛИЕНТА: "_s + field(head, u"sum_from_client"_s));
            out(u"СДАЧА: "_s + field(head, u"cash"_s));
        }
        // The document ends with the info string between separators, the attribution line and
        // three empty lines.
        for (const QString &line : QStringList{separator_line, field(head, u"info_string"_s), separator_line,
                                               attribution_line, QString(), QString(), QString()})
            out(line);
    });
    // Any result other than fiscal_ok, including atol_text's own error text, is logged.
    if (result != fiscal_ok)
        log(u"FR ATOL: документ не напечатан: "_s + result);
}

QString TDM_PRINT::atol_text(const std::function<void(const std::function<bool(const QString &)> &)> &body)
{
    if (!m_fiscal)
        return u"Ошибка при подключеннии FR драйвер ФР не загружен"_s;
    // dynamic_cast yields null when the configured driver is not an FprnM45.
    return m_fiscal->print_text_on_ATOL(dynamic_cast<FprnM45 *>(m_config.atol_driver.get()), body);
}

} // namespace velmora
