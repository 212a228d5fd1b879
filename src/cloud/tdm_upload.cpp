// TDM_SYNC's upload: every local document without a back-office id goes to recieveDoc.php, one kind after another;
// the id the back office answers is stored only when it is a number, so a document the back office did not
// acknowledge is offered again by the next run. Also the removal of old uploaded orders.

#include "base/clock.h"
#include "base/diagnostic_log.h"
#include "cloud/cash_moves.h"
#include "cloud/sync_thread.h"
#include "cloud/tdm_http.h"
#include "cloud/tdm_sync.h"
#include "cloud/upload_format.h"
#include "db/connection.h"
#include "db/sql_dates.h"
#include "db/tdm_base.h"
#include "db/transaction.h"

#include <QSet>

namespace velmora {

namespace {

using upload::Members;
using upload::value_text;

// A date column as "yyyy-MM-dd hh:mm:ss" in the statement's own dialect.
QString date_column(db::Kind kind, const QString &column, const QString &as)
{
    // Any kind other than mysql gets SQLite's datetime(). For example, date_column(mysql,
    // "zsa.dt", "dt") gives date_format(zsa.dt,"%Y-%m-%d %H:%i:%s") as dt, and for SQLite it gives
    // datetime(zsa.dt) as dt, so both answers carry the same text shape.
    if (kind == db::Kind::mysql)
        return QStringLiteral("date_format(") + column + QStringLiteral(",\"%Y-%m-%d %H:%i:%s\") as ") + as;
    return QStringLiteral("datetime(") + column + QStringLiteral(") as ") + as;
}

// Builds the marks for an IN list: a count of 3 gives "?,?,?" and 0 gives an empty string. Callers
// call it only with a nonzero count: send_shifts checks that its set is not empty, and
// delete_orders returns when there are no orders.
QString placeholders(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks.append(QStringLiteral("?"));
    return marks.join(u',');
}

// The text of one cell, found by column name and turned into text by value_text, so every field of
// a document is sent as text.
QString cell(const db::Result &result, qsizetype row, QStringView column)
{
    return value_text(result.value(row, column));
}

// Option key whose value is a comma-separated list of local shift ids that were linked while still
// open, kept between runs.
const QString shifts_sent_open_key = QStringLiteral("shifts_sent_open");

} // namespace

// Checked before each document or batch. When the link is up it leaves the counter alone; the
// callers reset the counter themselves once a post has gone out. When the link is down, the
// counter counts consecutive failures and the attempt number is logged.
bool TDM_SYNC::upload_turn()
{
    if (m_http.check_internet_connection())
        return true;
    ++m_upload_failures;
    m_log.log_line(QStringLiteral("Попытка отправки ") + QString::number(m_upload_failures));
    return false;
}

// The back office learns a parent order as its local id with its creation time appended, for
// example 12 followed by "yyyy-MM-dd hh:mm:ss". A null or zero parent is sent as the text "0"
// without any query.
QString TDM_SYNC::parent_text(db::Connection &connection, const QVariant &parent)
{
    if (parent.isNull() || parent.toLongLong() == 0)
        return QStringLiteral("0");
    const QString sql =
        connection.kind() == db::Kind::mysql
            ? QStringLiteral("SELECT CONCAT(id,date_format(creationdt,\"%Y-%m-%d %H:%i:%s\")) as "
                             "parent_id FROM d_order WHERE id=?")
            : QStringLiteral("SELECT CONCAT(id,datetime(creationdt)) as parent_id FROM d_order WHERE id=?");
    return connection.query(sql, {parent}).first_text();
}

// Builds the SELECT for one kind of order. Closed orders are those with closed=1 and an empty
// idlink; open orders are those not closed with an empty idlink_online. Both shapes leave out
// orders with employeeid of 0 or less and sort by id, so orders go out in creation order.
QString TDM_SYNC::order_query(db::Kind kind, bool open_orders)
{
    QString sql = QStringLiteral("SELECT d_order.id,d_order.idout,d_order.parentid,") +
                  date_column(kind, QStringLiteral("d_order.creationdt"), QStringLiteral("creationdt")) +
                  QStringLiteral(",d_changes.idlink as change_id,d_order.employeeid,d_order.clientid,d_order.objectid,"
                                 "d_order.paymentid,d_order.servicepercent,d_order.servicesum,d_order.discountpercent,"
                                 "d_order.discountsum,") +
                  date_column(kind, QStringLiteral("d_order.dtclose"), QStringLiteral("dtclose")) +
                  QStringLiteral(",d_order.guestcount,d_order.printed,d_order.closed,d_order.totalsum,"
                                 "d_order.sumfromclient,d_order.idautomated_point,d_order.wpid,d_order.emp_pay,"
                                 "d_order.discountid");
    // Open orders have no fiscal-number columns; order_fields skips those fields when open_order
    // is set.
    if (open_orders)
        return sql + QStringLiteral(" FROM d_order LEFT JOIN d_changes ON d_changes.id=d_order.changeid"
                                    " WHERE (d_order.idlink_online IS NULL OR d_order.idlink_online='')"
                                    " AND d_order.employeeid>0 AND (d_order.closed IS NULL OR d_order.closed<>1)"
                                    " ORDER BY d_order.id");
    // The LEFT JOIN with d_ofd_numbers can return an order more than once, one row per
    // fiscal-number row. send_orders sends only the first such row of each order.
    return sql + QStringLiteral(",d_ofd_numbers.ofd_number,d_ofd_numbers.cash_type"
                                " FROM d_order LEFT JOIN d_changes ON d_changes.id=d_order.changeid"
                                " LEFT JOIN d_ofd_numbers ON d_ofd_numbers.order_id=d_order.id"
                                " WHERE d_order.closed=1 AND (d_order.idlink IS NULL OR d_order.idlink='')"
                                " AND d_order.employeeid>0 ORDER BY d_order.id");
}

// Builds the whole form for one order: type, value (the header), item0 up to itemN-1, item_count
// and, for some closed orders, the payment parts. It throws std::runtime_error when a line or part
// query fails, so a half-built order is never posted; send_orders catches the error, logs it and
// skips the order.
FormFields TDM_SYNC::order_fields(db::Connection &connection, const db::Result &orders, qsizetype row, bool open_order)
{
    const auto v = [&](QStringView column) { return cell(orders, row, column); };
    Members header = {
        {QStringLiteral("id"), v(u"id")},
        {QStringLiteral("id_out"), v(u"idout")},
        {QStringLiteral("parent_id"), parent_text(connection, orders.value(row, u"parentid"))},
        {QStringLiteral("creation_dt"), v(u"creationdt")},
        {QStringLiteral("change_id"), v(u"change_id")},
        {QStringLiteral("employee_id"), v(u"employeeid")},
        {QStringLiteral("client_id"), v(u"clientid")},
        {QStringLiteral("object_id"), v(u"objectid")},
        {QStringLiteral("payment_id"), v(u"paymentid")},
        {QStringLiteral("service_percent"), v(u"servicepercent")},
        {QStringLiteral("service_sum"), v(u"servicesum")},
        {QStringLiteral("discount_percent"), v(u"discountpercent")},
        {QStringLiteral("discount_sum"), v(u"discountsum")},
        {QStringLiteral("dt_close"), v(u"dtclose")},
        {QStringLiteral("guest_count"), v(u"guestcount")},
        {QStringLiteral("printed"), v(u"printed")},
        {QStringLiteral("closed"), v(u"closed")},
        {QStringLiteral("total_sum"), v(u"totalsum")},
        {QStringLiteral("sum_from_client"), v(u"sumfromclient")},
        {QStringLiteral("idautomated_point"), v(u"idautomated_point")},
        {QStringLiteral("wp_id"), v(u"wpid")},
        {QStringLiteral("emp_pay"), v(u"emp_pay")},
    };
    // Only the closed-order query selects ofd_number and cash_type. Because of this, discount_id
    // comes after cash_type in a closed order's header and right after emp_pay in an open one.
    if (!open_order) {
        header.append({QStringLiteral("ofd_number"), v(u"ofd_number")});
        header.append({QStringLiteral("cash_type"), v(u"cash_type")});
    }
    header.append({QStringLiteral("discount_id"), v(u"discountid")});

    // The type field picks which document the back office takes: d_order_online for an open order,
    // d_order for a closed one.
    FormFields fields = {
        {QStringLiteral("type"), open_order ? QStringLiteral("d_order_online") : QStringLiteral("d_order")},
        {QStringLiteral("value"), upload::document(header)}};

    const QVariant id = orders.value(row, u"id");
    const QString line_columns = QStringLiteral("SELECT id,parentid,itemid,price,sum,quantity,") +
                                 date_column(connection.kind(), QStringLiteral("dt"), QStringLiteral("dt")) +
                                 QStringLiteral(",printed,printerid,complex,note,servicesum,discountsum,salesum,"
                                                "measure_id,coocked  FROM t_order  WHERE ");
    // An open order sends only its lines whose idlink is null; a closed order sends every line.
    // Both are sorted by line id, so the item numbers follow the order of entry.
    const db::Result lines = connection.query(
        line_columns + (open_order ? QStringLiteral("t_order.idlink IS NULL and t_order.orderid=? ORDER BY t_order.id")
                                   : QStringLiteral("t_order.orderid=? ORDER BY t_order.id")),
        {id});
    // Throwing here keeps the order unlinked, so the next run offers it again in full.
    if (!lines.ok)
        throw std::runtime_error(lines.error.toStdString());
    // Each line gets a numbered key, starting from 0. For example, three lines give item0, item1
    // and item2 followed by item_count "3".
    for (qsizetype i = 0; i < qsizetype(lines.rows.size()); ++i) {
        const auto l = [&](QStringView column) { return cell(lines, i, column); };
        const Members line = {
            {QStringLiteral("id"), l(u"id")},
            {QStringLiteral("parent_id"), l(u"parentid")},
            {QStringLiteral("item_id"), l(u"itemid")},
            {QStringLiteral("sum"), l(u"sum")},
            {QStringLiteral("count"), l(u"quantity")},
            {QStringLiteral("price"), l(u"price")},
            {QStringLiteral("dt"), l(u"dt")},
            {QStringLiteral("printed"), l(u"printed")},
            {QStringLiteral("printer_id"), l(u"printerid")},
            {QStringLiteral("complex"), l(u"complex")},
            {QStringLiteral("note"), l(u"note")},
            {QStringLiteral("service_sum"), l(u"servicesum")},
            {QStringLiteral("discount_sum"), l(u"discountsum")},
            {QStringLiteral("measure_id"), l(u"measure_id")},
            {QStringLiteral("coocked"), l(u"coocked")},
            {QStringLiteral("sale_sum"), l(u"salesum")},
        };
        fields.append({QStringLiteral("item") + QString::number(i), upload::document(line)});
    }
    fields.append({QStringLiteral("item_count"), QString::number(lines.rows.size())});

    // Payment parts are added only for a closed order whose payment id reads exactly "0". They use
    // the keys t_order_price_type0 up to N-1 plus type_price_count.
    if (!open_order && v(u"paymentid") == u"0") {
        const db::Result parts = connection.query(
            QStringLiteral("SELECT isgroup,orderid,pricetypeid,sum,sum_client FROM t_order_price_type  WHERE "
                           " t_order_price_type.orderid=? ORDER BY id"),
            {id});
        // A failed parts query throws as well, so the order is not posted without its parts.
        if (!parts.ok)
            throw std::runtime_error(parts.error.toStdString());
        for (qsizetype i = 0; i < qsizetype(parts.rows.size()); ++i) {
            const auto p = [&](QStringView column) { return cell(parts, i, column); };
            const Members part = {
                {QStringLiteral("orderid"), p(u"orderid")},
                {QStringLiteral("isgroup"), p(u"isgroup")},
                {QStringLiteral("pricetypeid"), p(u"pricetypeid")},
                {QStringLiteral("sum_client"), p(u"sum_client")},
                {QStringLiteral("sum"), p(u"sum")},
            };
            fields.append({QStringLiteral("t_order_price_type") + QString::number(i), upload::document(part)});
        }
        fields.append({QStringLiteral("type_price_count"), QString::number(parts.rows.size())});
    }
    return fields;
}

// Steps are chained with &&, so the first step that returns false skips every later one. The
// counter is zeroed once here. send_shifts and send_orders do not reset it at their start, so
// failures from the shifts carry over into the closed orders.
bool TDM_SYNC::reverseSync(db::Connection &connection, db::Connection *logs)
{
    m_upload_failures = 0;
    bool sent = false;
    // Each step returns false when the back office has been out of reach too often to go on; the audit goes
    // between the closed and the open orders.
    const bool done = send_shifts(connection, sent) && send_orders(connection, false, sent) && send_audit(connection) &&
                      send_orders(connection, true, sent) && send_journal(logs) && send_manager_messages(connection);
    // A stopped upload returns before dt_send is written, even when some documents were linked
    // before it stopped.
    if (!done)
        return false;
    // Only a linked shift or a linked closed order sets sent; audit records, journal entries,
    // messages and open orders never move dt_send.
    if (sent)
        set(connection, QStringLiteral("dt_send"), db::sql_datetime(m_clock.now()));
    return true;
}

// With max_offline_tables at 3, the fourth failed turn in a row stops the upload. Any answered
// post sets the count back to 0.
bool TDM_SYNC::upload_stopped() const
{
    return m_upload_failures > max_offline_tables;
}

// Shifts. A shift sent while open is sent once more after it closes, so the back office learns the closing.
bool TDM_SYNC::send_shifts(db::Connection &connection, bool &sent)
{
    const db::Kind kind = connection.kind();
    // The set is loaded from the option. Empty items from a blank or trailing comma are dropped,
    // so an empty option leaves the set empty.
    QSet<QString> sent_open;
    for (const QString &id : option(connection, shifts_sent_open_key, QString()).split(u',', Qt::SkipEmptyParts))
        sent_open.insert(id);
    QString where = QStringLiteral("idlink IS NULL OR idlink=''");
    QVariantList params;
    // Besides the unlinked shifts, this also selects shifts that were linked while open and have
    // closed since, even though their idlink is set. A shift that is still open and already linked
    // is not selected again.
    if (!sent_open.isEmpty()) {
        where += QStringLiteral(" OR (closed=1 AND id IN (") + placeholders(sent_open.size()) + QStringLiteral("))");
        for (const QString &id : sent_open)
            params.append(id.toLongLong());
    }
    const db::Result shifts =
        connection.query(QStringLiteral("SELECT id,employeeid,") +
                             date_column(kind, QStringLiteral("dtopen"), QStringLiteral("dtopen")) + u',' +
                             date_column(kind, QStringLiteral("dtclosed"), QStringLiteral("dtclosed")) +
                             QStringLiteral(",closed,idautomated_point,idworkplace,note FROM d_changes WHERE ") +
                             where + QStringLiteral(" ORDER BY id"),
                         params);
    // A failed query is only logged; the step still returns true, so the upload goes on to the
    // orders.
    if (!shifts.ok)
        m_log.log_line(QStringLiteral("Ошибка при отправке смен ") + shifts.error);
    for (qsizetype row = 0; row < qsizetype(shifts.rows.size()); ++row) {
        // When the link is down, this shift is skipped and the loop goes on. The step stops only
        // once upload_stopped says the limit of failures in a row has been passed.
        if (!upload_turn()) {
            if (upload_stopped())
                return false;
            continue;
        }
        const QString id = cell(shifts, row, u"id");
        const bool closed = cell(shifts, row, u"closed") == u"1";
        const Members members = {
            {QStringLiteral("id"), id},
            {QStringLiteral("employee_id"), cell(shifts, row, u"employeeid")},
            {QStringLiteral("dt_open"), cell(shifts, row, u"dtopen")},
            {QStringLiteral("dt_closed"), cell(shifts, row, u"dtclosed")},
            {QStringLiteral("closed"), cell(shifts, row, u"closed")},
            {QStringLiteral("idautomated_point"), cell(shifts, row, u"idautomated_point")},
            {QStringLiteral("note"), cell(shifts, row, u"note")},
            {QStringLiteral("id_workplace"), cell(shifts, row, u"idworkplace")},
        };
        const QString answer =
            m_http.postQuery(cloud_paths::recieve_doc, {{QStringLiteral("type"), QStringLiteral("d_changes")},
                                                        {QStringLiteral("value"), upload::document(members)}});
        m_log.log_line(QStringLiteral("Ответ от отправки Смены № ") + id + u' ' + answer);
        // Any answer at all counts as reaching the back office, even one without an id, so the
        // count of failures in a row starts over.
        m_upload_failures = 0;
        const std::optional<QString> idlink = upload::document_id(answer);
        // Without an id the shift is left as it was. An unlinked shift, or a closed shift still in
        // the set, is selected and sent again by the next run.
        if (!idlink)
            continue;
        const db::Result update = connection.query(QStringLiteral("UPDATE d_changes SET idlink=? WHERE id=?"),
                                                   {*idlink, shifts.value(row, u"id")});
        if (!update.ok) {
            m_log.log_line(QStringLiteral("Ошибка при записи ответа смены ") + update.error);
            continue;
        }
        sent = true;
        // A shift linked while open joins the set; once it comes back closed and linked again, it
        // leaves the set. For example, shift 7 is sent open and stored as "7"; a later run finds
        // it closed, sends it again and removes it. A shift that is closed on its first send never
        // joins the set.
        const bool was_open = sent_open.contains(id);
        if (closed && was_open)
            sent_open.remove(id);
        else if (!closed)
            sent_open.insert(id);
        set(connection, shifts_sent_open_key, QStringList(sent_open.begin(), sent_open.end()).join(u','));
    }
    return true;
}

// Closed orders, or the open ones (sent with their own link column so that the closing is sent again).
bool TDM_SYNC::send_orders(db::Connection &connection, bool open_orders, bool &sent)
{
    const db::Kind kind = connection.kind();
    const db::Result orders = connection.query(order_query(kind, open_orders));
    // A failed query is logged and the step returns true, so the rest of the upload still runs.
    if (!orders.ok) {
        m_log.log_line(QStringLiteral("Ошибка при отправке чеков ") + orders.error);
        return true;
    }
    // Local ids already handled in this call, so the repeated rows from the fiscal-number join are
    // skipped.
    QSet<qint64> done;
    for (qsizetype row = 0; row < qsizetype(orders.rows.size()); ++row) {
        const qint64 order_id = orders.value(row, u"id").toLongLong();
        if (done.contains(order_id)) // a second fiscal number row of the same order
            continue;
        // The id is marked before the link check, so a row skipped while offline is not retried
        // through its duplicate rows in the same call.
        done.insert(order_id);
        if (!upload_turn()) {
            if (upload_stopped())
                return false;
            continue;
        }
        FormFields fields;
        try {
            // A read error affects only this order; it stays unlinked and the loop goes on to the
            // next one.
            fields = order_fields(connection, orders, row, open_orders);
        } catch (const std::exception &e) {
            m_log.log_line(QStringLiteral("Ошибка при чтении чека ") + QString::number(order_id) + u' ' +
                           QString::fromStdString(e.what()));
            continue;
        }
        const QString answer = m_http.postQuery(cloud_paths::recieve_doc, fields);
        m_log.log_line((open_orders ? QStringLiteral("Ответ от отправки Временного Чека № ")
                                    : QStringLiteral("Ответ от отправки Чека № ")) +
                       QString::number(order_id) + u':' + cell(orders, row, u"idout") + u' ' + answer);
        // Any answer resets the count of failures in a row, the same as for shifts.
        m_upload_failures = 0;
        const std::optional<QString> idlink = upload::document_id(answer, QStringLiteral("err"));
        if (!idlink)
            continue;
        // An open order stores its id in idlink_online and leaves idlink empty. It therefore still
        // matches the closed-order query once it closes, and is sent again as a d_order.
        const db::Result update =
            connection.query(open_orders ? QStringLiteral("UPDATE d_order SET idlink_online=? WHERE id=?")
                                         : QStringLiteral("UPDATE d_order SET idlink=? WHERE id=?"),
                             {*idlink, order_id});
        if (!update.ok) {
            m_log.log_line(QStringLiteral("Ошибка при записи ответа чека ") + update.error);
            continue;
        }
        // Linking an open order does not count toward dt_send.
        if (!open_orders)
            sent = true;
    }
    return true;
}

// The audit of suspicious actions: only records whose shift the back office already knows, 100 a request.
bool TDM_SYNC::send_audit(db::Connection &connection)
{
    const db::Kind kind = connection.kind();
    // Each of the last three steps starts with a fresh allowance, so failures left over from the
    // orders do not count against it.
    m_upload_failures = 0;
    // Only records whose shift already has a back-office link are taken, and the shift's idlink is
    // sent as change_id. At most 100 go per run; the rest wait for later runs because they stay
    // unlinked.
    const db::Result records = connection.query(
        QStringLiteral("SELECT zsa.id,") + date_column(kind, QStringLiteral("zsa.dt"), QStringLiteral("dt")) +
        QStringLiteral(",zsa.action,zsa.descr,d.idout as order_id,zsa.itemid,zsa.order_value,ch.idlink as "
                       "change_id,empid FROM z_strange_actions as zsa  LEFT JOIN d_order as d ON d.id=zsa.orderid "
                       " LEFT JOIN d_changes as ch ON ch.id=zsa.change_id  WHERE ((zsa.idlink IS NULL)) and (NOT "
                       "ch.idlink IS NULL) ORDER BY zsa.id LIMIT 100"));
    if (!records.ok) {
        m_log.log_line(QStringLiteral("Ошибка при отправке действий ") + records.error);
    } else if (!records.empty()) {
        // One link check covers the whole batch. When the link is down and the limit is not yet
        // passed, the batch simply waits for the next run.
        if (!upload_turn()) {
            if (upload_stopped())
                return false;
        } else {
            FormFields fields = {{QStringLiteral("type"), QStringLiteral("z_strange_actions")},
                                 {QStringLiteral("item_count"), QString::number(records.rows.size())}};
            for (qsizetype i = 0; i < qsizetype(records.rows.size()); ++i) {
                const auto r = [&](QStringView column) { return cell(records, i, column); };
                const Members record = {
                    {QStringLiteral("id"), r(u"id")},
                    {QStringLiteral("dt"), r(u"dt")},
                    {QStringLiteral("action"), r(u"action")},
                    {QStringLiteral("descr"), r(u"descr")},
                    {QStringLiteral("order_id"), r(u"order_id")},
                    {QStringLiteral("item_id"), r(u"itemid")},
                    {QStringLiteral("order_value"), r(u"order_value")},
                    {QStringLiteral("change_id"), r(u"change_id")},
                    {QStringLiteral("empid"), r(u"empid")},
                };
                fields.append({QStringLiteral("actions") + QString::number(i), upload::document(record)});
            }
            const QString answer = m_http.postQuery(cloud_paths::recieve_doc, fields);
            // batch_ids is given the number of records sent. Each present id is written to the
            // record at the same position; a position without an id leaves that record unlinked,
            // and it is offered again.
            const auto ids = upload::batch_ids(answer, int(records.rows.size()));
            for (size_t i = 0; i < ids.size(); ++i)
                if (ids[i])
                    connection.query(QStringLiteral("UPDATE z_strange_actions SET idlink=? WHERE id=?"),
                                     {*ids[i], records.value(qsizetype(i), u"id")});
            m_upload_failures = 0;
        }
    }
    return true;
}

// The action journal, on the journal connection; interface entries and long texts stay local.
bool TDM_SYNC::send_journal(db::Connection *logs)
{
    // With no journal connection, the step passes without sending anything and the upload goes on.
    m_upload_failures = 0;
    if (!logs)
        return true;
    // Entries left out by the type and length filters are never linked, so they match none of
    // these queries and stay local for good. At most 100 entries go per run.
    const db::Result entries = logs->query(
        QStringLiteral("SELECT id,") + date_column(logs->kind(), QStringLiteral("dt"), QStringLiteral("dt")) +
        QStringLiteral(",userid,front_descr,type FROM z_logs WHERE (idlink IS NULL) and "
                       "((type<>15)and(type<>16)and(type<>3)and(type<>5)) and LENGTH(front_descr)<254 ORDER BY id "
                       "LIMIT 100"));
    if (!entries.ok) {
        m_log.log_line(QStringLiteral("Ошибка при отправке логов ") + entries.error);
    } else if (!entries.empty()) {
        if (!upload_turn()) {
            if (upload_stopped())
                return false;
        } else {
            // Each entry gets a numbered key, starting from logs0, with item_count holding how
            // many there are. The descriptions go through upload::journal_text.
            FormFields fields = {{QStringLiteral("type"), QStringLiteral("z_logs")},
                                 {QStringLiteral("item_count"), QString::number(entries.rows.size())}};
            for (qsizetype i = 0; i < qsizetype(entries.rows.size()); ++i) {
                const auto e = [&](QStringView column) { return cell(entries, i, column); };
                const Members entry = {
                    {QStringLiteral("id"), e(u"id")},
                    {QStringLiteral("dt"), e(u"dt")},
                    {QStringLiteral("id_employee"), e(u"userid")},
                    {QStringLiteral("descr"), upload::journal_text(e(u"front_descr"))},
                    {QStringLiteral("type"), e(u"type")},
                };
                fields.append({QStringLiteral("logs") + QString::number(i), upload::document(entry)});
            }
            const QString answer = m_http.postQuery(cloud_paths::recieve_doc, fields);
            // The ids are written back through the journal connection, the same one the entries
            // were read from.
            const auto ids = upload::batch_ids(answer, int(entries.rows.size()));
            for (size_t i = 0; i < ids.size(); ++i)
                if (ids[i])
                    logs->query(QStringLiteral("UPDATE z_logs SET idlink=? WHERE id=?"),
                                {*ids[i], entries.value(qsizetype(i), u"id")});
            m_upload_failures = 0;
        }
    }
    return true;
}

// Manager messages, one request each, as JSON.
bool TDM_SYNC::send_manager_messages(db::Connection &connection)
{
    const db::Kind kind = connection.kind();
    m_upload_failures = 0;
    // At most 100 unlinked messages go per run. Each one is a separate request, and each request
    // gets its own link check.
    const db::Result messages = connection.query(
        QStringLiteral("SELECT zsa.id,") + date_column(kind, QStringLiteral("zsa.dt"), QStringLiteral("dt")) +
        QStringLiteral(",zsa.msg,zsa.title_msg,zsa.change_id,zsa.workplace_id FROM z_manage_msg as zsa  WHERE "
                       "((zsa.idlink IS NULL)) ORDER BY zsa.id LIMIT 100"));
    if (!messages.ok)
        m_log.log_line(QStringLiteral("Ошибка при отправке сообщений ") + messages.error);
    for (qsizetype row = 0; row < qsizetype(messages.rows.size()); ++row) {
        if (!upload_turn()) {
            if (upload_stopped())
                return false;
            continue;
        }
        const auto m = [&](QStringView column) { return cell(messages, row, column); };
        const Members message = {
            {QStringLiteral("id"), m(u"id")},
            {QStringLiteral("dt"), m(u"dt")},
            {QStringLiteral("msg"), upload::message_text(m(u"msg"))},
            {QStringLiteral("title_msg"), m(u"title_msg")},
            {QStringLiteral("change_id"), m(u"change_id")},
            {QStringLiteral("workplace_id"), m(u"workplace_id")},
        };
        const QString answer =
            m_http.postQuery(cloud_paths::recieve_doc, {{QStringLiteral("type"), QStringLiteral("z_manage_msg")},
                                                        {QStringLiteral("managerMsg"), upload::json_object(message)}});
        m_upload_failures = 0;
        // Only an answer from which document_id gives an id links the message. Without one it is
        // offered again next run.
        if (const std::optional<QString> idlink = upload::document_id(answer, QStringLiteral("error")))
            connection.query(QStringLiteral("UPDATE z_manage_msg SET idlink=? WHERE id=?"),
                             {*idlink, messages.value(row, u"id")});
    }
    return true;
}

void TDM_SYNC::check_cash_moves(db::Connection &connection)
{
    // Passes this point's and this workplace's ids from the base to the shared settling routine.
    check_pending_cash_moves(connection, m_http, m_log, m_base.idap(), m_base.wpid());
}

void TDM_SYNC::delete_orders(db::Connection &connection, bool point_allows)
{
    // Removal needs both the caller's permission and the point's own delete_orders setting to read
    // "1".
    if (!point_allows)
        return;
    const qint64 point = m_base.idap();
    if (connection.query(QStringLiteral("SELECT delete_orders FROM s_automated_point WHERE id=?"), {point})
            .first_text() != u"1")
        return;
    // The newest shift of the point, by the highest id, is kept out of the removal. When there is
    // none, 0 is bound, and then no shift is excluded by id.
    const QString shift =
        connection.query(QStringLiteral("SELECT max(id) FROM d_changes WHERE idautomated_point=?"), {point})
            .first_text();
    const db::Result orders = connection.query(
        QStringLiteral("SELECT d.id as id,d.idlink as idlink FROM d_order as d  LEFT JOIN d_changes as dch ON "
                       "dch.id=d.changeid WHERE d.changeid<>? and dch.closed=1  and NOT (d.idlink IS NULL) and "
                       "length(d.idlink)>0"),
        {shift.isEmpty() ? QVariant(qlonglong(0)) : QVariant(shift.toLongLong())});
    if (!orders.ok) {
        m_log.log_line(QStringLiteral("Ошибка при удалении синхронизированного счета... ") + orders.error);
        return;
    }
    // Only the first candidate's idlink is checked with document_id. When it does not read as an
    // id, nothing is removed at all.
    if (orders.empty() || !upload::document_id(cell(orders, 0, u"idlink")))
        return;
    // A statement binds one value an order, so the orders go in chunks that every server takes (SQLite allows 999
    // values a statement in older builds, MariaDB 65535). Within a chunk, header, lines and payment parts go
    // together or not at all: a header without lines would be uploaded again as an empty order, lines without a
    // header would stay for ever. A chunk that fails stops the removal; what went before stays removed.
    for (qsizetype first = 0; first < qsizetype(orders.rows.size()); first += delete_orders_chunk) {
        QVariantList ids;
        // The last chunk may be shorter. For example, 1200 orders give chunks of rows 0 to 499,
        // 500 to 999 and 1000 to 1199.
        const qsizetype end = std::min(qsizetype(orders.rows.size()), first + delete_orders_chunk);
        for (qsizetype row = first; row < end; ++row)
            ids.append(orders.value(row, u"id"));
        // The same "(?,...)" text and the same id list are used by all three DELETE statements of
        // the chunk.
        const QString in = u'(' + placeholders(ids.size()) + u')';
        // When the transaction cannot begin, this chunk and the ones after it stay in place.
        if (!m_base.begin_transaction(&connection))
            return;
        for (const QString &sql : {QStringLiteral("DELETE FROM d_order WHERE id IN "),
                                   QStringLiteral("DELETE FROM t_order WHERE orderid IN "),
                                   QStringLiteral("DELETE FROM t_order_price_type WHERE orderid IN ")}) {
            const db::Result result = connection.query(sql + in, ids);
            if (!result.ok) {
                m_base.rollback_transaction(&connection);
                for (const QVariant &id : ids)
                    m_log.log_line(QStringLiteral("Счет ID ") + id.toString() + QStringLiteral(" Не был удален"));
                m_log.log_line(QStringLiteral("Ошибка при удалении синхронизированного счета... ") + result.error);
                return;
            }
        }
        // A failed commit stops before the next chunk; chunks already committed stay removed.
        if (!m_base.commit_transaction(&connection))
            return;
    }
}

bool TDM_SYNC::start(bool off_sync, bool sync_workplace, qint64 remains_warehouse, bool delete_old_orders)
{
    // No run starts while one is remembered, while synchronisation is off, or on a database that
    // is not SQLite unless this workplace is the one that synchronises it.
    if (m_run || off_sync || (m_base.base_kind() != db::Kind::sqlite && !sync_workplace))
        return false;
    // The indicator is shown before the thread exists; ThreadTerminate hides it again.
    emit updateStatus(true);
    auto *thread = new TSyncThread(m_base, m_http, *this, m_log);
    thread->set_remains_warehouse(remains_warehouse);
    thread->set_delete_orders(delete_old_orders);
    // The run ends on this (the user-interface) thread: forgotten there, then freed.
    connect(
        thread, &TSyncThread::run_finished, this, [this, thread](bool ok) { ThreadTerminate(thread, ok); },
        Qt::QueuedConnection);
    connect(thread, &TSyncThread::status, this, &TDM_SYNC::run_status, Qt::QueuedConnection);
    // The run is remembered before the thread starts, so a call to start() made while it is
    // running already sees running() as true.
    m_run = thread;
    thread->start();
    return true;
}

void TDM_SYNC::ThreadTerminate(TSyncThread *thread, bool ok)
{
    // Waits until the thread has really finished before it is freed. The run_finished signal can
    // arrive while the thread's own code is still returning.
    thread->wait();
    // The remembered run is forgotten only if it is this thread, so a finishing thread never
    // clears a different run.
    if (thread == m_run)
        m_run = nullptr;
    thread->deleteLater();
    emit updateStatus(false);
    emit run_ended(ok);
}

} // namespace velmora
