/*
 * Fills and prints single documents: cash in and out slips, document requests, session barcodes,
 * shelf stickers and weight labels. Each method loads a template into the shared m_report while
 * holding m_document, then sets its variables, datasets and barcodes. It then sends the report
 * through print_to to a printer chosen by default, by role or by the caller. The lock is held from
 * loading through printing because every document reuses the same report object. Failures are
 * logged for cash and request slips and shown as messages for the others; only the weight label
 * also returns its error.
 */
#include "print/tdm_print.h"

// The other paper documents: cash operations, document requests, game tickets and stickers.

#include "base/clock.h"
#include "base/dates.h"
#include "base/diagnostic_log.h"
#include "base/money.h"
#include "base/number_text.h"
#include "db/connection.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "orders/order_records.h"
#include "platform/drivers.h"
#include "platform/fiscal_drivers.h"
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

void TDM_PRINT::print_cash_operation(const QString &type_, const QString &org, const QString &type_in_out,
                                     const QString &number, const QString &comment, const QString &employee,
                                     const QString &value, const QString &client)
{
    QMutexLocker lock(&m_document);
    QString error;
    // A template that fails to load stops the slip, and only the log records it.
    if (!m_report.load(template_path(u"cash_in_out"_s, false), &error)) {
        log(error);
        return;
    }
    print::Report &r = m_report;
    // Any type other than "add" prints as a withdrawal.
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
    // The waiter stays empty when no employee is set or there is no connection.
    if (m_base.employee() > 0 && m_base.dbConnect())
        waiter =
            m_base.dbConnect()->query(u"SELECT name FROM s_employee WHERE id=?"_s, {m_base.employee()}).first_text();
    r.set_variable(u"waiter"_s, waiter);
    r.set_variable(u"clearsum"_s, number_text(header.total_sum));
    print::Dataset data;
    // This column order must match the order of the values pushed for each row below.
    data.columns = QStringList{u"itemid"_s, u"quantity"_s, u"price"_s, u"sum"_s, u"item_name"_s};
    for (const auto &line : lines) {
        QString name;
        // One query per line fetches the item name; without a connection the name stays empty and
        // the line still prints.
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
    // A failed query and a missing order both stop the print, each with its own reason after the
    // common prefix.
    if (!order.ok || order.empty()) {
        message(u"Ошибка при печати штрихкода сессии! "_s + (order.ok ? u"заказ не найден"_s : order.error));
        return;
    }
    m_report.set_variable(u"orderid"_s, field(order, u"idout"_s));
    m_report.set_variable(u"note"_s, field(order, u"note"_s));
    // A template without a BarCode object is still printed after the message.
    if (!m_report.set_barcode(u"BarCode"_s, field(order, u"barcode"_s)))
        message(u"Ошибка при печати штрихкода сессии! нет объекта BarCode"_s);
    // Sent to the printer set for the "final" role.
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
    // For any type other than "items", b_id is a barcode row and its item id is looked up first;
    // for "items", b_id is the item itself.
    if (!items)
        item_id = c.query(u"SELECT itemid FROM s_shtrih WHERE id=?"_s, {b_id}).first_text().toLongLong();
    // Without a menu (no_menu set or menu_id 0) the fallback is the item's own price, otherwise
    // the menu price. A price of the requested price type overrides either.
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
    // The parameters follow the placeholders in order: old price type, requested price type, item
    // and menu for the menu subquery, then b_id for the WHERE.
    const db::Result row = c.query(sql, {m_config.old_price_id, price_id, item_id, m_config.menu_id, b_id});
    if (!row.ok) {
        message(row.error);
        return;
    }
    // No matching row prints nothing and shows no message.
    if (row.empty())
        return;
    static const char *const names[] = {"sticker", "sticker_desc_price", "sticker_small"};
    // rg_type picks the template by index: 0 is sticker, 1 is sticker_desc_price and 2 is
    // sticker_small. Any other value prints nothing.
    if (rg_type < 0 || rg_type > 2)
        return;
    // The lock is taken only after the query, so the database lookup runs without holding
    // m_document.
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
    // The small sticker gets no article; only type 1 gets the old price and the description.
    if (rg_type != 2)
        r.set_variable(u"articul"_s, field(row, u"articul_"_s));
    if (rg_type == 1) {
        const long long old_price = static_cast<long long>(number(row, u"old_price"_s));
        // An old price of zero leaves the line blank; an old price of 150 prints as "Старая
        // цена:150".
        r.set_variable(u"old_price"_s, old_price != 0 ? u"Старая цена:"_s + field(row, u"old_price"_s) : QString());
        r.set_variable(u"descr"_s, field(row, u"descr"_s));
    }
    r.set_barcode(u"barcode"_s, field(row, u"barcode"_s));
    // Copies are set on Page1 only, and only when page_count is positive; otherwise the copies
    // stay as loaded.
    if (page_count > 0)
        r.set_page_copies(u"Page1"_s, page_count);
    error = print_to(printer_name);
    if (!error.isEmpty())
        message(error);
}

QString TDM_PRINT::print_weight_label(const QString &item_name, const QString &price, const QString &weight,
                                      const QString &sum, const QString &barcode, const QString &printer_name)
{
    QMutexLocker lock(&m_document);
    QString error;
    if (!m_report.load(template_path(u"sticker_weight"_s, false), &error)) {
        message(error);
        return error;
    }
    m_report.set_variable(u"item_name"_s, item_name);
    m_report.set_variable(u"price"_s, price);
    m_report.set_variable(u"weight"_s, weight);
    m_report.set_variable(u"sum"_s, sum);
    // A label without its barcode is still worth having: the packer sees the text and the message.
    if (!m_report.set_barcode(u"barcode1"_s, barcode))
        message(u"Ошибка при печати нет объекта barcode1"_s);
    error = print_to(printer_name);
    if (!error.isEmpty())
        message(u"Ошибка при печати "_s + error);
    // Returns the same error that was shown, but without the message prefix. The result is empty
    // when the label printed.
    return error;
}

} // namespace velmora
