// The order store of TDM_WORK_BASE: orders written to and read from the local database.

#include "base/barcode.h"
#include "base/clock.h"
#include "base/dates.h"
#include "base/diagnostic_log.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "db/connection.h"
#include "db/point_config.h"
#include "db/schema.h"
#include "db/tdm_base.h"
#include "orders/tdm_work_base.h"

#include <QDateTime>
#include <QThread>

namespace velmora {

using db::to_int;

namespace {

// The header table and line table of one order set, used to build every statement below.
struct OrderTables
{
    QString header;
    QString lines;
};

// An empty type_ picks the stored order tables; any other text picks the temporary ones.
OrderTables order_tables(const QString &type_)
{
    if (type_.isEmpty())
        return {QStringLiteral("d_order"), QStringLiteral("t_order")};
    return {QStringLiteral("d_order_temp"), QStringLiteral("t_order_temp")};
}

// CRLF separates the lines of every journal text and note built here.
const QString line_break = QStringLiteral("\r\n");

// The columns every reader of stored lines selects under these names; a column a statement leaves out reads 0.
order_table_struct line_from_row(const db::Result &r, qsizetype i)
{
    order_table_struct line;
    line.pos_id = to_int(r.value(i, u"pos_id"));
    line.item_id = to_int(r.value(i, u"item_id"));
    line.count = r.value(i, u"count").toDouble();
    line.price = r.value(i, u"price").toDouble();
    line.sum = r.value(i, u"sum").toDouble();
    line.service_sum = r.value(i, u"service_sum").toDouble();
    line.discount_sum = r.value(i, u"discount_sum").toDouble();
    line.sale_sum = r.value(i, u"sale_sum").toDouble();
    // Callers fill in the fields they need beyond these, such as the division, note and names.
    line.complex = to_int(r.value(i, u"complex"));
    return line;
}

// Takes the first 19 characters, turns an ISO 'T' into a blank and parses the rest as yyyy-MM-dd
// hh:mm:ss, which drops fractions and zone suffixes. Text that does not parse comes back
// unchanged, and null gives an empty string.
QString date_text(const QVariant &v)
{
    if (v.isNull())
        return {};
    const QString text = v.toString();
    const QDateTime dt =
        QDateTime::fromString(text.left(19).replace(u'T', u' '), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : text;
}

// "name (composition) (note) (unit)": each part that is not empty, in parentheses after a blank.
QString display_name(const QString &name, const QStringList &parts)
{
    QString out = name;
    for (const QString &part : parts) {
        // An empty part adds nothing, so a line with no note shows no empty parentheses.
        if (!part.isEmpty())
            out += QStringLiteral(" (") + part + u')';
    }
    return out;
}

} // namespace

// Draws three groups of four digits, each made of a lead digit from 1 to 8 and three digits from 0
// to 8, then appends the EAN-13 check digit of those twelve, for 13 characters in all. The lead
// digit keeps a group from starting with 0.
QString draw_order_barcode(std::mt19937 &random)
{
    std::uniform_int_distribution<int> lead(1, 8);
    std::uniform_int_distribution<int> digit(0, 8);
    QString code;
    for (int group = 0; group < 3; ++group) {
        code += QString::number(lead(random));
        for (int i = 0; i < 3; ++i)
            code += QString::number(digit(random));
    }
    return code + QString::number(ean13_check_digit(code));
}

// Every store method uses this connection unless the caller passes one of its own.
db::Connection *TDM_WORK_BASE::main()
{
    return m_base.dbConnect();
}

void TDM_WORK_BASE::show_error(const QString &text)
{
    // The print server marks orders on its own thread: there a refusal is only logged, no box opens.
    if (QThread::currentThread() != m_base.thread()) {
        m_base.log().log_line(text);
        return;
    }
    // On the base's own thread the operator sees the text with the error sound.
    m_prompts.show_message(text, {}, false, sound_error);
}

// Returns empty text when the client is unknown or its name is null.
QString TDM_WORK_BASE::client_name(int client_id)
{
    return get_value_by_id(QStringLiteral("name"), QStringLiteral("s_clients"), client_id, {});
}

QString TDM_WORK_BASE::get_id_out(const QString &type_)
{
    db::Connection *c = main();
    // With no connection, or when the shift has no orders yet (max is NULL), numbering starts at
    // "1". The temporary tables are numbered apart from the stored ones.
    if (!c)
        return QStringLiteral("1");
    // Numbers restart at 1 in every shift and compare as numbers ("10" follows "9"): idout is an integer column,
    // so its maximum is read straight from the (changeid, idout) index.
    const auto r = c->query(QStringLiteral("select max(idout)+1 as shiftId from ") + order_tables(type_).header +
                                QStringLiteral(" where changeid=?"),
                            {m_base.get_change_id()});
    if (!r.ok || r.empty() || r.rows.front().value(0).isNull())
        return QStringLiteral("1");
    // The result comes back as a double and is written as text with number_text; save_to_base
    // binds it again through toLongLong.
    return number_text(r.rows.front().value(0).toDouble());
}

QString TDM_WORK_BASE::get_id_out_by_id(int id, const QString &type_)
{
    db::Connection *c = main();
    if (!c)
        return QStringLiteral("0");
    // "0" stands for no connection, no row or a null number, so journal texts always have a number
    // to show.
    const auto r = c->query(
        QStringLiteral("select idout from ") + order_tables(type_).header + QStringLiteral(" where id=?"), {id});
    if (!r.ok || r.empty() || r.rows.front().value(0).isNull())
        return QStringLiteral("0");
    return r.first_text();
}

QString TDM_WORK_BASE::get_value_by_id(const QString &field, const QString &table, qint64 id, const QString &def,
                                       db::Connection *connection)
{
    // field and table are pasted into the SQL text, so both are first checked against the schema.
    // An unknown pair is logged and returns def without running any query; only id is bound.
    db::Connection *c = connection ? connection : main();
    const schema::Table *known = schema::find_table(table);
    if (!c || !known || !known->columns.contains(field)) {
        m_base.log().log_line(QStringLiteral("get_value_by_id: неизвестное поле ") + table + u'.' + field);
        return def;
    }
    const auto r = c->query(
        QStringLiteral("SELECT ") + field + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE id=?"), {id});
    // A missing row or a NULL value also returns def.
    if (!r.ok || r.empty() || r.rows.front().value(0).isNull())
        return def;
    return r.first_text(def);
}

QString TDM_WORK_BASE::order_barcode(const QString &table)
{
    // Document barcodes are for the salon and tariff interfaces, and only on stored orders.
    if (table != u"d_order" || (m_interface_type != InterfaceType::salon && m_interface_type != InterfaceType::tariff))
        return {};
    db::Connection *c = main();
    QString code;
    // At most three codes are drawn. The loop ends at the first code not found in d_order, or on a
    // failed lookup.
    for (int draw = 0; draw < 3; ++draw) {
        code = draw_order_barcode(m_random);
        const auto r = c->query(QStringLiteral("SELECT id FROM d_order WHERE barcode=?"), {code});
        if (!r.ok || r.empty())
            break;
    }
    return code;
}

// Writes a new header, then its lines, then, if asked, deducts stock, and finally clears the
// online mark of a stored order. It returns the new id, or 0. A failed header or line insert rolls
// back the base's transaction and shows the error.
int TDM_WORK_BASE::save_to_base(const order_header_struct &header, const order_table_type &table, const QString &table_,
                                bool conduct_remains)
{
    db::Connection *c = main();
    if (!c)
        return 0;
    // Every interface except salon needs a logged-in employee; salon orders may be stored with
    // none, since new_order_header leaves 0 there.
    if (m_interface_type != InterfaceType::salon && m_base.employee() == 0) {
        show_error(QStringLiteral("Не указан сотрудник при сохранении шапки счета!"));
        return 0;
    }
    const OrderTables tables = order_tables(table_);
    // The number is taken from this shift's maximum just before the insert, so it is the next free
    // number at that moment.
    const QString id_out = get_id_out(table_);
    // The code is empty for temporary tables and for interfaces other than salon and tariff; the
    // insert stores it as NULL.
    const QString barcode = order_barcode(tables.header);
    // Every value is bound; the note is stored exactly as typed.
    const auto r = c->query(
        QStringLiteral("INSERT INTO ") + tables.header +
            QStringLiteral(" (idout,creationdt,t_certificate_id,parentid,changeid,employeeid,clientid,objectid,"
                           "discountid,servicepercent,discountpercent,discountsum,\n"
                           "printed,closed,guestcount,totalsum,idautomated_point,wpid,note,barcode,servicesum)\n"
                           "VALUES (?,\nNOW(),\n?,?,?,?,?,?,?,?,?,?,\n0,0,\n?,?,?,?,?,?,\n?\n)"),
        {id_out.toLongLong(), header.t_certificate_id, header.parent_id, m_base.get_change_id(), header.employee_id,
         header.client_id, header.object_id, header.discount_id, header.service_percent, header.discount_percent,
         header.discount_sum, header.guest_count, header.total_sum, header.idap, header.wpid, header.note,
         barcode.isEmpty() ? QVariant() : QVariant(barcode), header.service_sum});
    if (!r.ok) {
        m_base.rollback_transaction();
        m_base.log().log_line(QStringLiteral("Ошибка выполнения запроса при сохранении шапки счета! ") + r.error);
        show_error(QStringLiteral("Ошибка выполнения запроса при сохранении шапки счета! ") + r.error);
        return 0;
    }
    // last_insert_id on this connection is the header just inserted; its lines are stored under
    // it.
    const int new_id = static_cast<int>(c->last_insert_id());
    m_base.journal(QStringLiteral("Создание счета №") + id_out + line_break + QStringLiteral("Клиент: ") +
                       client_name(header.client_id) + line_break + QStringLiteral("Скидка: ") +
                       number_text(header.discount_percent) + QStringLiteral("%:") + number_text(header.discount_sum) +
                       line_break + QStringLiteral("Обслуживание: ") + number_text(header.service_percent) +
                       QStringLiteral("%:") + number_text(header.service_sum) + line_break + QStringLiteral("Итого: ") +
                       number_text(header.total_sum),
                   1);
    // A failed line insert has already rolled back and shown its error, so 0 is all that is left
    // to return.
    if (!save_to_base_table(table, new_id, table_))
        return 0;
    // Stock is deducted only when the caller asks and the point's warn_about_remains is 1.
    if (conduct_remains && m_point && m_point->warn_about_remains == 1)
        conduct_order(table);
    // Only stored orders clear idlink_online; if this update fails it is logged and the order
    // still counts as saved.
    if (table_.isEmpty()) {
        const auto link = c->query(QStringLiteral("UPDATE d_order SET idlink_online=NULL WHERE id=?"), {new_id});
        if (!link.ok)
            m_base.log().log_line(link.error);
    }
    return new_id;
}

// Inserts one row per line under last_id, writes each combo's components under their line, and
// journals the list of contents. The first failed insert rolls back and stops the loop, so the
// journal entry is written only when every row went in.
bool TDM_WORK_BASE::save_to_base_table(const order_table_type &table, int last_id, const QString &table_)
{
    db::Connection *c = main();
    if (!c)
        return false;
    const OrderTables tables = order_tables(table_);
    QString contents;
    for (const order_table_struct &line : table) {
        const auto r = c->query(
            QStringLiteral("INSERT INTO ") + tables.lines +
                QStringLiteral(" (dt,orderid,itemid,note,printerid,complex,price,sum,quantity,servicesum,discountsum,"
                               "printed,measure_id,salesum)\nVALUES (\nNOW(),\n?,?,?,?,?,?,?,?,?,?,?,?,\n?\n)"),
            {last_id, line.item_id, line.note, line.division_id, line.complex == 1 ? 1 : 0, line.price, line.sum,
             line.count, line.service_sum, line.discount_sum, line.printed, line.measure_id, line.sale_sum});
        if (!r.ok) {
            m_base.rollback_transaction();
            m_base.log().log_line(QStringLiteral("Ошибка выполнения запроса при сохранении табличной части счета! ") +
                                  r.error);
            show_error(QStringLiteral("Ошибка выполнения запроса при сохранении табличной части счета! ") + r.error);
            return false;
        }
        // The new row's id is needed both for the refusal link and as the components' parentid.
        const int line_id = static_cast<int>(c->last_insert_id());
        if (line.coocked < 0) {
            // A refusal line points at the line it refuses.
            const auto link =
                c->query(QStringLiteral("UPDATE ") + tables.lines + QStringLiteral(" SET coocked=? WHERE id=?"),
                         {line.coocked, line_id});
            // A failed link is only logged; the line itself stays stored.
            if (!link.ok)
                m_base.log().log_line(QStringLiteral("Ошибка при установке соответсвия отказанного товара...") +
                                      link.error);
        }
        // Components are written straight after their line because they need its id; a failure
        // there stops the whole save.
        if (line.complex == 1 && !line.complex_array.empty() &&
            !save_to_base_table_combo(line.complex_array, line_id, last_id, table_))
            return false;
        // Example entry: "Tea" X 2 followed by CRLF.
        contents += u'"' + line.item_name + QStringLiteral("\" X ") + number_text(line.count) + line_break;
    }
    m_base.journal(QStringLiteral("Сохранение табличной части счета №") + get_id_out_by_id(last_id, table_) +
                       line_break + QStringLiteral("Содержимое - ") + line_break + contents,
                   1);
    return true;
}

// Here last_id carries the combo line's id, stored as parentid, and order_id carries the header
// id; save_to_base_table passes them in that order.
bool TDM_WORK_BASE::save_to_base_table_combo(const complex_array_type &components, int last_id, int order_id,
                                             const QString &table_)
{
    db::Connection *c = main();
    if (!c)
        return false;
    const OrderTables tables = order_tables(table_);
    // Components store no complex or printed value, unlike top-level lines.
    for (const complex_array &component : components) {
        const auto r = c->query(
            QStringLiteral("INSERT INTO ") + tables.lines +
                QStringLiteral(" (dt,orderid,parentid,itemid,note,printerid,price,sum,quantity,servicesum,discountsum,"
                               "measure_id,salesum)\nVALUES (\nNOW(),\n?,?,?,?,?,?,?,?,?,?,?,\n?\n)"),
            {order_id, last_id, component.item_id, component.note, component.division_id, component.price,
             component.sum, component.count, component.service_sum, component.discount_sum, component.measure_id,
             component.sale_sum});
        if (!r.ok) {
            m_base.rollback_transaction();
            m_base.log().log_line(QStringLiteral("Ошибка выполнения запроса при сохранении табличной части счета! ") +
                                  r.error);
            show_error(QStringLiteral("Ошибка выполнения запроса при сохранении табличной части счета! ") + r.error);
            return false;
        }
    }
    return true;
}

// Rewrites a stored or temporary header after recomputing its stored lines, then, if asked,
// appends new lines. For the order tables, an order that is paid, being paid or printed is refused
// before anything changes. Every refusal or failure rolls back and returns 0.
int TDM_WORK_BASE::update_to_base(const order_header_struct &header, const order_table_type &table, int skip_header,
                                  int skip_table, const QString &type_)
{
    Q_UNUSED(skip_header);
    db::Connection *c = main();
    if (!c)
        return 0;
    if (type_.isEmpty()) {
        // stored_order_refusal reads d_order, so only the stored tables are checked.
        const QString refusal = stored_order_refusal(header.id);
        if (!refusal.isEmpty()) {
            m_base.rollback_transaction();
            show_error(refusal);
            return 0;
        }
    }
    // reSum_table recomputes the lines already stored using the header passed in, so a changed
    // discount reaches them before the header is written.
    if (!reSum_table(header, type_)) {
        m_base.rollback_transaction();
        m_base.log().log_line(QStringLiteral("Ошибка выполнения запроса при обновлении табличной части счета! "));
        show_error(QStringLiteral("Ошибка выполнения запроса при обновлении табличной части счета! "));
        return 0;
    }
    const OrderTables tables = order_tables(type_);
    const auto r = c->query(QStringLiteral("UPDATE ") + tables.header +
                                QStringLiteral(" SET \nclientid=?,\nt_certificate_id=?,\nobjectid=?,\ndiscountid=?,\n"
                                               "servicepercent=?,\ndiscountpercent=?,\ndiscountsum=?,\nguestcount=?,\n"
                                               "totalsum=?,\nservicesum=?,\nemployeeid=?,\nnote=?\nWHERE id=?"),
                            {header.client_id, header.t_certificate_id, header.object_id, header.discount_id,
                             header.service_percent, header.discount_percent, header.discount_sum, header.guest_count,
                             header.total_sum, header.service_sum, header.employee_id, header.note, header.id});
    if (!r.ok) {
        m_base.rollback_transaction();
        m_base.log().log_line(QStringLiteral("Ошибка выполнения запроса при сохранении шапки счета! ") + r.error);
        show_error(QStringLiteral("Ошибка выполнения запроса при сохранении шапки счета! ") + r.error);
        return 0;
    }
    // The "C" of "Cкидка" has always been a Latin letter in this record.
    m_base.journal(QStringLiteral("Изменение счета №") + get_id_out_by_id(header.id, type_) + line_break +
                       QStringLiteral("Клиент: ") + client_name(header.client_id) + line_break +
                       QStringLiteral("Cкидка ") + number_text(header.discount_percent) + QStringLiteral("%:") +
                       number_text(header.discount_sum) + line_break + QStringLiteral("Обслуживание ") +
                       number_text(header.service_percent) + QStringLiteral("%:") + number_text(header.service_sum) +
                       line_break + QStringLiteral("Итого: ") + number_text(header.total_sum),
                   1);
    // With skip_table == 1, every line in table is inserted as a new row; rows already stored are
    // not touched here.
    if (skip_table == 1 && !save_to_base_table(table, header.id, type_))
        return 0;
    if (type_.isEmpty()) {
        const auto link = c->query(QStringLiteral("UPDATE d_order SET idlink_online=NULL WHERE id=?"), {header.id});
        if (!link.ok)
            m_base.log().log_line(link.error);
    }
    // Returns the header's own id on success.
    return header.id;
}

// Loads the order's top-level rows and their components, recomputes them with calc_order_sums
// against a copy of the header, and writes each row's sale, service and discount sums back. The
// header row is not written here.
bool TDM_WORK_BASE::reSum_table(const order_header_struct &header, const QString &type_)
{
    db::Connection *c = main();
    if (!c)
        return false;
    const OrderTables tables = order_tables(type_);
    // sum is recomputed as quantity × price rather than read from the stored sum column.
    const auto r =
        c->query(QStringLiteral("SELECT \nt.id as pos_id,\nt.parentid as parent_id,\ns_items.id as item_id,\n"
                                "t.quantity as count,\nt.price as price,\n(t.quantity*t.price) as sum,\n"
                                "t.servicesum as service_sum,\nt.discountsum as discount_sum,\n"
                                "t.complex as complex,\nt.salesum as sale_sum\nFROM ") +
                     tables.lines +
                     QStringLiteral(" as t \n LEFT JOIN s_items ON s_items.id=t.itemid \n"
                                    "WHERE t.orderid=? and t.parentid=0 ORDER BY t.id"),
                 {header.id});
    if (!r.ok) {
        m_base.log().log_line(QStringLiteral("Ошибка при пересчете табличной части счета...") + r.error);
        return false;
    }
    order_table_type lines;
    lines.reserve(r.rows.size());
    for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i) {
        order_table_struct line = line_from_row(r, i);
        // status 1 marks each line as stored.
        line.status = 1;
        // One extra query per line fetches its components by parentid.
        const auto parts =
            c->query(QStringLiteral(
                         "SELECT t.id as pos_id,t.itemid as item_id,t.price as price,t.sum as sum,t.quantity as count,"
                         "t.printerid,t.note,t.measure_id FROM ") +
                         tables.lines + QStringLiteral(" as t WHERE t.parentid=? ORDER BY t.id"),
                     {line.pos_id});
        if (!parts.ok) {
            m_base.log().log_line(QStringLiteral("Ошибка при пересчете табличной части счета...") + parts.error);
            return false;
        }
        for (qsizetype k = 0; k < static_cast<qsizetype>(parts.rows.size()); ++k) {
            complex_array component;
            component.pos_id = to_int(parts.value(k, u"pos_id"));
            component.item_id = to_int(parts.value(k, u"item_id"));
            // Quantities and prices keep their fractions (weighed components, prices with kopecks).
            component.price = parts.value(k, u"price").toDouble();
            component.count = parts.value(k, u"count").toDouble();
            component.sum = parts.value(k, u"sum").toDouble();
            component.division_id = to_int(parts.value(k, u"printerid"));
            component.note = parts.value(k, u"note").toString();
            component.measure_id = to_int(parts.value(k, u"measure_id"));
            line.complex_array.push_back(component);
        }
        // A line with components counts as a combo whatever its stored flag says, so
        // calc_order_sums spreads its sums over them.
        if (!line.complex_array.empty())
            line.complex = 1;
        lines.push_back(std::move(line));
    }
    order_header_struct copy = header;
    // The header is const, so the totals land in a copy and are dropped; only the per-row sums are
    // written.
    calc_order_sums(copy, lines);
    bool ok = true;
    const QString update = QStringLiteral("UPDATE ") + tables.lines +
                           QStringLiteral(" SET salesum=?,servicesum=?,discountsum=? WHERE id=?");
    // A failed update shows its error and makes the result false, but the remaining rows are still
    // written.
    auto write = [&](double sale, double service, double discount, int id) {
        const auto u = c->query(update, {sale, service, discount, id});
        if (!u.ok) {
            show_error(QStringLiteral("Ошибка при пересчете табличной части счета...") + u.error);
            ok = false;
        }
    };
    for (const order_table_struct &line : lines) {
        // pos_id holds t.id here, so each update reaches the row it was read from.
        write(line.sale_sum, line.service_sum, line.discount_sum, line.pos_id);
        for (const complex_array &component : line.complex_array)
            write(component.sale_sum, component.service_sum, component.discount_sum, component.pos_id);
    }
    return ok;
}

QString TDM_WORK_BASE::stored_order_refusal(int order_id, db::Connection *con)
{
    // Returns the text that refuses a change, or empty when the order may change. No id, no
    // connection or no row means no refusal. The checks run paying, then paid, then printed, so an
    // order in the middle of payment reports that first.
    db::Connection *c = con ? con : main();
    if (!c || order_id == 0)
        return {};
    // Inside the writer's transaction: the read locks the row on MariaDB until it ends, so a payment at another
    // desk waits for this change or this change sees it.
    const auto r = c->query(QStringLiteral("SELECT d.closed, d.printed, (SELECT count(*) FROM w_payments as w WHERE "
                                           "w.order_id=d.id) as paying FROM d_order as d WHERE d.id=?") +
                                (c->kind() == db::Kind::mysql ? QStringLiteral(" FOR UPDATE") : QString()),
                            {order_id});
    // A failed read also comes back as a refusal, so the change does not go ahead.
    if (!r.ok)
        return QStringLiteral("Ошибка выполнения запроса при сохранении шапки счета! ") + r.error;
    if (r.empty())
        return {};
    if (r.value(0, u"paying").toInt() > 0)
        return QStringLiteral("Счет уже оплачивается!");
    if (r.value(0, u"closed").toInt() == 1)
        return QStringLiteral("Счет оплачен!");
    // printed_refusal is a shared constant, so set_printed_order can tell this refusal apart by
    // comparing texts.
    if (r.value(0, u"printed").toInt() == 1)
        return printed_refusal;
    return {};
}

bool TDM_WORK_BASE::set_printed_order(int order_id, db::Connection *con)
{
    db::Connection *c = con ? con : main();
    if (!c)
        return false;
    // A paid order, or one being paid, is not touched. A printed one may be marked again: its pre-bill is printed
    // once more (a waiter's device asks the print server for it).
    const QString refusal = stored_order_refusal(order_id, c);
    if (!refusal.isEmpty() && refusal != printed_refusal) {
        show_error(refusal);
        return false;
    }
    // idlink_online is cleared as in save_to_base, along with setting the printed flag.
    const auto r = c->query(QStringLiteral("UPDATE d_order SET printed=1,idlink_online=NULL WHERE id=?"), {order_id});
    if (!r.ok) {
        m_base.log().log_line(r.error);
        show_error(QStringLiteral("Произошла ошибка при установке флага \"Распечатан\""));
        return false;
    }
    // Status 2 is passed on; a failure is shown, but the order stays marked and true is returned.
    if (!set_request_status_order(order_id, 2))
        show_error(QStringLiteral("Произошла ошибка при установке флага статуса счета в модуле \"Доставка\""));
    return true;
}

bool TDM_WORK_BASE::check_sum(int order_id)
{
    db::Connection *c = main();
    if (!c)
        return false;
    // Compares the stored header total with the sum of the top-level sale sums; the CASE
    // expressions turn NULL into 0.
    const auto head = c->query(
        QStringLiteral("SELECT (CASE WHEN totalsum IS NULL THEN 0 ELSE totalsum END) as totalsum  FROM d_order "
                       "WHERE id=?"),
        {order_id});
    const auto lines = c->query(QStringLiteral("SELECT (CASE WHEN sum(salesum) IS NULL THEN 0 ELSE sum(salesum) END) "
                                               "as totalsum FROM t_order WHERE orderid=? and parentid=0"),
                                {order_id});
    // Whichever query failed supplies the error text.
    if (!head.ok || !lines.ok) {
        show_error(QStringLiteral("Ошибка при сравнении суммы шапки и табличной части счета... ") +
                   (head.ok ? lines.error : head.error));
        return false;
    }
    const double header_sum = head.empty() ? 0 : head.rows.front().value(0).toDouble();
    const double lines_sum = lines.empty() ? 0 : lines.rows.front().value(0).toDouble();
    // A rouble of difference is tolerated (whole-unit rounding of the totals).
    if (std::abs(static_cast<long double>(header_sum) - lines_sum) <= 1.0L)
        return true;
    show_error(QStringLiteral("Сумма табличной части (") + number_text(lines_sum) + QStringLiteral(") и шапки (") +
               number_text(header_sum) + QStringLiteral(") счета № ") + get_id_out_by_id(order_id) +
               QStringLiteral(" не совпадает!"));
    return false;
}

bool TDM_WORK_BASE::check_open_order()
{
    db::Connection *c = main();
    if (!c)
        return false;
    // True when the current shift has any open order; a failed query reads as false.
    const auto r =
        c->query(QStringLiteral("SELECT id FROM d_order WHERE closed=0 and changeid=?"), {m_base.get_change_id()});
    return r.ok && !r.empty();
}

void TDM_WORK_BASE::conduct_order(const order_table_type &table)
{
    db::Connection *c = main();
    if (!c)
        return;
    // Deducts each line's count from temp_remains. Items whose remainder is 0 or less are skipped,
    // and so is every item when the point has no warehouse, since get_remain_count then gives 0.
    for (const order_table_struct &line : table) {
        if (get_remain_count(line.item_id) <= 0)
            continue;
        const auto r = c->query(QStringLiteral("SELECT id,quantity FROM temp_remains WHERE item_id=?"), {line.item_id});
        if (!r.ok || r.empty()) {
            if (!r.ok)
                m_base.log().log_line(r.error);
            // A missing remains row is skipped silently; a failed lookup is logged.
            continue;
        }
        // Example: remainder 5 and count 2 leave 3; a refusal line's negative count adds back to
        // stock.
        const double left =
            static_cast<double>(static_cast<long double>(r.value(0, u"quantity").toDouble()) - line.count);
        const auto u =
            c->query(QStringLiteral("UPDATE temp_remains SET quantity=? WHERE id=?"), {left, r.value(0, u"id")});
        if (!u.ok)
            m_base.log().log_line(u.error);
    }
}

double TDM_WORK_BASE::get_remain_count(int item_id)
{
    db::Connection *c = main();
    // Gives 0 with no connection, no point, no warehouse, a failed query or no row, so every
    // caller treats these cases as no stock.
    if (!c || !m_point || m_point->warehouseid == 0)
        return 0;
    const auto r = c->query(QStringLiteral("SELECT quantity FROM temp_remains WHERE item_id=?"), {item_id});
    if (!r.ok) {
        m_base.log().log_line(QStringLiteral("Ошибка при выборе остатков для товара... ") + r.error);
        return 0;
    }
    return r.empty() ? 0 : r.rows.front().value(0).toDouble();
}

std::optional<std::vector<std::pair<int, double>>> TDM_WORK_BASE::prices_of_type(int price_type,
                                                                                 const std::vector<int> &items)
{
    // nullopt means the lookup could not run; an empty vector means no prices were found.
    db::Connection *c = main();
    if (!c)
        return std::nullopt;
    std::vector<std::pair<int, double>> prices;
    if (items.empty())
        return prices;
    QString marks;
    // The price type is bound first to match the first placeholder, then one ? per item keeps
    // every id bound.
    QVariantList params{price_type};
    for (const int item : items) {
        marks += marks.isEmpty() ? QStringLiteral("?") : QStringLiteral(",?");
        params << item;
    }
    // Rows with no date, or dated now or earlier, are in force. Ascending order puts NULL dates
    // first on MariaDB and SQLite, so an undated price is overridden by any dated one.
    const auto r = c->query(QStringLiteral("SELECT r_prices_types.itemid as itemid,r_prices_types.price as price FROM "
                                           "r_prices_types WHERE r_prices_types.pricetypeid=? and "
                                           "r_prices_types.itemid IN (") +
                                marks +
                                QStringLiteral(") and (r_prices_types.dt IS NULL or r_prices_types.dt<=NOW()) "
                                               "ORDER BY r_prices_types.dt"),
                            params);
    if (!r.ok) {
        m_base.log().log_line(QStringLiteral("Ошибка при выборе цен по типу цены... ") + r.error);
        return std::nullopt;
    }
    prices.reserve(r.rows.size());
    for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i)
        prices.emplace_back(to_int(r.value(i, u"itemid")), r.value(i, u"price").toDouble());
    return prices;
}

bool TDM_WORK_BASE::reAssignMenuStorePrice(menu_store_type &menu, int price_type)
{
    // An empty menu or a failed lookup returns false and leaves prices unchanged; true only when
    // at least one price was found.
    if (menu.empty())
        return false;
    std::vector<int> items;
    items.reserve(menu.size());
    for (const menu_struct &entry : menu)
        items.push_back(entry.item_id);
    const auto prices = prices_of_type(price_type, items);
    if (!prices)
        return false;
    // Rows come oldest first, so the latest price already in force is the one that stays.
    for (const auto &[item, price] : *prices) {
        // Every menu entry of that item gets the price, so an item placed on several buttons shows
        // one price.
        for (menu_struct &entry : menu) {
            if (entry.item_id == item)
                entry.price = price;
        }
    }
    return !prices->empty();
}

order_header_struct TDM_WORK_BASE::new_order_header()
{
    // Fills a fresh header from the shift, the logged-in employee, the workplace and, when one is
    // loaded, the point's settings.
    order_header_struct header;
    header.change_id = static_cast<int>(m_base.get_change_id());
    header.employee_id = static_cast<int>(m_base.employee());
    header.idap = static_cast<int>(m_base.idap());
    header.wpid = static_cast<int>(m_base.wpid());
    if (m_point) {
        header.client_id = static_cast<int>(m_point->cash_client_id);
        // A negative sell price type is stored as 0.
        header.type_price_id = m_point->sell_price_id < 0 ? 0 : static_cast<int>(m_point->sell_price_id);
        // Fast sales take the point's service percent only when use_service_percent is 1; waiter
        // and tariff always take it; every other interface starts at 0.
        switch (m_interface_type) {
        case InterfaceType::fast_sales:
            header.service_percent = m_point->use_service_percent == 1 ? m_point->service_percent : 0;
            break;
        case InterfaceType::waiter:
        case InterfaceType::tariff:
            header.service_percent = m_point->service_percent;
            break;
        default:
            break;
        }
    }
    // Salon orders start with no employee, which save_to_base allows only for salon.
    if (m_interface_type == InterfaceType::salon)
        header.employee_id = 0;
    return header;
}

bool TDM_WORK_BASE::load_order_header(int order_id, order_header_struct &header, const QString &type_,
                                      OrderCaption *caption)
{
    db::Connection *c = main();
    if (!c)
        return false;
    const QString table = order_tables(type_).header;
    // Reads one header with its discount, client, table, employee, pay type and certificate joined
    // in. Returns false with no connection, on a failure (shown) or when there is no row.
    const auto r = c->query(
        QStringLiteral(
            "SELECT \ns_clients.id as client_id,\ns_clients.name as client_name,\nd_order.idout as id_out,\n"
            "d_order.printed as printed,\nd_order.changeid as change_id,\nd_order.idautomated_point as id_ap,\n"
            "d_order.parentid as parent_id,\nd_order.wpid as wp_id,\nd_order.closed as closed,\n"
            "d_order.discountpercent as discount_percent,\nd_order.discountsum as discount_sum,\n"
            "d_order.servicepercent as service_percent,\nd_order.servicesum as service_sum,\n"
            "d_order.guestcount as guest_count,\nd_order.totalsum as total_sum,\n"
            "d_order.sumfromclient as sum_from_client,\nd_order.creationdt as dt,\n"
            "(CASE WHEN s_objects.name IS NULL THEN 'Нет' ELSE s_objects.name END) as table_name,\n"
            "s_objects.id as table_id,\ns_employee.name as emp_name,\ns_employee.id as emp_id,\n"
            "s_types_of_payment.name as pay_name,\ns_types_of_payment.id as pay_id,\n"
            "d_order.discountid as discountid,\ns_discount.usePositionDiscount as usePositionDiscount,\n"
            "(CASE WHEN s_discount.useSumDiscount IS NULL THEN 0 ELSE s_discount.useSumDiscount END) as "
            "useSumDiscount,\ns_discount.sumvalue as sumvalue,\ns_discount.usecertificates as usecertificates,\n"
            "s_certificates.id as certificateid,\ns_certificates.sum as certificate_sum,\n"
            "d_order.t_certificate_id as t_certificate_id\nFROM ") +
            table +
            QStringLiteral(" as d_order \nLEFT JOIN s_discount ON d_order.discountid=s_discount.id\n"
                           "LEFT JOIN s_clients ON d_order.clientid = s_clients.id\n"
                           "LEFT JOIN s_objects ON d_order.objectid = s_objects.id\n"
                           "LEFT JOIN s_employee ON d_order.employeeid = s_employee.id\n"
                           "LEFT JOIN s_types_of_payment ON d_order.paymentid = s_types_of_payment.id\n"
                           "LEFT JOIN s_certificates  ON s_certificates.id=s_discount.certificateid\n"
                           "WHERE d_order.id=?"),
        {order_id});
    if (!r.ok) {
        m_base.log().log_line(r.error);
        show_error(r.error);
        return false;
    }
    if (r.empty())
        return false;
    // Resetting first means no field of a previously loaded order survives into this one.
    header = order_header_struct{};
    header.id = order_id;
    header.client_id = to_int(r.value(0, u"client_id"));
    header.printed = to_int(r.value(0, u"printed"));
    header.change_id = to_int(r.value(0, u"change_id"));
    header.idap = to_int(r.value(0, u"id_ap"));
    header.parent_id = to_int(r.value(0, u"parent_id"));
    header.wpid = to_int(r.value(0, u"wp_id"));
    header.closed = to_int(r.value(0, u"closed"));
    header.discount_percent = to_int(r.value(0, u"discount_percent"));
    header.discount_sum = r.value(0, u"discount_sum").toDouble();
    header.service_percent = to_int(r.value(0, u"service_percent"));
    header.service_sum = r.value(0, u"service_sum").toDouble();
    header.guest_count = to_int(r.value(0, u"guest_count"));
    header.total_sum = r.value(0, u"total_sum").toDouble();
    header.sum_from_client = r.value(0, u"sum_from_client").toDouble();
    // object_id and employee_id come from the joined rows, so they reflect a table or employee
    // that still exists.
    header.object_id = to_int(r.value(0, u"table_id"));
    header.employee_id = to_int(r.value(0, u"emp_id"));
    header.payment_id = to_int(r.value(0, u"pay_id"));
    header.discount_id = to_int(r.value(0, u"discountid"));
    header.use_position_discount = to_int(r.value(0, u"usePositionDiscount"));
    header.use_sum_discount = to_int(r.value(0, u"useSumDiscount"));
    header.sum_value = r.value(0, u"sumvalue").toDouble();
    header.use_certificates = to_int(r.value(0, u"usecertificates"));
    header.certificate_id = to_int(r.value(0, u"certificateid"));
    header.certificate_sum = r.value(0, u"certificate_sum").toDouble();
    header.t_certificate_id = to_int(r.value(0, u"t_certificate_id"));
    header.payTypes.clear();
    // The note is read in a second query; if it fails the error is shown but the header still
    // loads.
    const auto note = c->query(QStringLiteral("SELECT note FROM ") + table + QStringLiteral(" WHERE id=?"), {order_id});
    if (!note.ok)
        show_error(QStringLiteral("Ошибка при загрузке примечания к чеку! ") + note.error);
    else if (!note.empty())
        header.note = note.rows.front().value(0).toString();
    // On a return, the returned order's id is added to the note on a new line.
    if (header.parent_id != 0)
        header.note += QStringLiteral("\r\n") + QString::number(header.parent_id);
    // An order paid with a sold certificate becomes a fixed-sum discount of the certificate's sum,
    // so calc_order_sums spreads it over the lines.
    if (header.use_certificates == 1 && header.t_certificate_id > 0) {
        header.sum_value = header.certificate_sum;
        header.use_sum_discount = 1;
    }
    // caption is optional and holds display texts only; the date is normalised by date_text.
    if (caption) {
        caption->id_out = r.value(0, u"id_out").toString();
        caption->dt = date_text(r.value(0, u"dt"));
        caption->client_name = r.value(0, u"client_name").toString();
        caption->table_name = r.value(0, u"table_name").toString();
        caption->emp_name = r.value(0, u"emp_name").toString();
        caption->pay_name = r.value(0, u"pay_name").toString();
    }
    return true;
}

order_table_type TDM_WORK_BASE::load_order_lines(int order_id, const order_table_type &extra_lines,
                                                 const QString &type_)
{
    order_table_type lines;
    db::Connection *c = main();
    if (!c)
        return lines;
    const QString table = order_tables(type_).lines;
    // Stored rows of the same item, price, note, unit and combo composition come back as one line of their totals,
    // so a refusal row cancels part of its line. The line takes the id of its first row.
    const auto r = c->query(
        QStringLiteral("SELECT \nMIN(t_order.id) as pos_id,\ns_items.name as item_name,\nt3.name as complex_name,\n"
                       "sm.name as measure_name,\ns_items.id as item_id,\nsum(t_order.quantity) as count,\n"
                       "t_order.price as price,\nsum((t_order.quantity*t_order.price)) as sum,\n"
                       "sum(t_order.servicesum) as service_sum,\nsum(t_order.discountsum) as discount_sum,\n"
                       "MIN(t_order.printerid) as printer_id,\nsum(t_order.salesum) as sale_sum,t_order.note as note,\n"
                       "MIN(s_items.weight) as weight,t_order.measure_id as measure_id,\n"
                       "MIN(s_items.complex) as complex,MAX(CASE WHEN t_order.coocked IS NULL OR t_order.coocked<0 "
                       "THEN 0 ELSE t_order.coocked END) as coocked,MIN(t_order.printed) as printed \n FROM ") +
            table +
            QStringLiteral(" as t_order \nLEFT JOIN s_items ON s_items.id=t_order.itemid\n"
                           "LEFT JOIN s_units_of_measurement as sm ON sm.id=t_order.measure_id\n"
                           "LEFT JOIN (SELECT t.parentid as id,GROUP_CONCAT(i.name) as name FROM ") +
            table +
            QStringLiteral(" as t  LEFT JOIN s_items as i on i.id=t.itemid WHERE t.orderid=? and t.parentid<>0 "
                           "GROUP BY t.parentid) as t3 on t3.id=t_order.id\n"
                           "WHERE t_order.orderid=? and t_order.parentid=0 GROUP BY item_name, s_items.id, "
                           "t_order.price,  t_order.note , t_order.measure_id, t3.id, sm.name, t3.name "
                           "ORDER BY MIN(t_order.id)"),
        {order_id, order_id});
    if (!r.ok) {
        m_base.log().log_line(r.error);
        show_error(r.error);
        return lines;
    }
    // Lines from the temporary tables get temp 1, status 0 and temp_status 1; lines from the order
    // tables get status 1 and temp_status -1.
    const bool from_temp = !type_.isEmpty();
    for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i) {
        order_table_struct line = line_from_row(r, i);
        const QString name = r.value(i, u"item_name").toString();
        line.division_id = to_int(r.value(i, u"printer_id"));
        line.note = r.value(i, u"note").toString();
        line.weight = to_int(r.value(i, u"weight"));
        line.measure_id = to_int(r.value(i, u"measure_id"));
        // The query turns negative coocked values (refusal links) into 0, so a grouped line keeps
        // only a kitchen state.
        line.coocked = to_int(r.value(i, u"coocked"));
        line.printed = to_int(r.value(i, u"printed"));
        line.prot_item_name = name;
        // Example: name Soup, no composition, note "no salt", unit "portion" gives "Soup (no salt)
        // (portion)".
        line.item_name = display_name(
            name, {r.value(i, u"complex_name").toString(), line.note, r.value(i, u"measure_name").toString()});
        line.status = from_temp ? 0 : 1;
        line.temp = from_temp ? 1 : 0;
        line.temp_status = from_temp ? 1 : -1;
        lines.push_back(std::move(line));
    }
    // Extra lines are appended after the stored ones with status 0, marked as not stored.
    for (order_table_struct extra : extra_lines) {
        extra.status = 0;
        lines.push_back(std::move(extra));
    }
    return lines;
}

std::optional<PositionDiscount> TDM_WORK_BASE::find_position_discount(int item_id, int discount_id)
{
    db::Connection *c = main();
    if (!c)
        return std::nullopt;
    // A row for the item itself or for its parent folder counts, and the lowest id wins when both
    // exist. An item missing from s_items is searched with folder 0.
    const auto folder = c->query(QStringLiteral("SELECT parentid as parent_id FROM s_items WHERE id=?"), {item_id});
    const int parent = folder.ok && !folder.empty() ? to_int(folder.value(0, u"parent_id")) : 0;
    const auto r = c->query(QStringLiteral("SELECT id,servicepercent,discountpercent FROM t_discount_items WHERE "
                                           "(itemid=? or itemid=?) and discountid=? ORDER BY id"),
                            {item_id, parent, discount_id});
    if (!r.ok) {
        m_base.log().log_line(r.error);
        return std::nullopt;
    }
    // nullopt, on failure or with no row, lets the header's percentages stand.
    if (r.empty())
        return std::nullopt;
    return PositionDiscount{to_int(r.value(0, u"servicepercent")), to_int(r.value(0, u"discountpercent"))};
}

OrderMathOptions TDM_WORK_BASE::math_options()
{
    OrderMathOptions options;
    options.round_sale = m_point && m_point->round_sale == 1;
    // The lookup captures this, so the options must not outlive the store.
    options.find_position_discount = [this](int item, int discount) { return find_position_discount(item, discount); };
    return options;
}

void TDM_WORK_BASE::calc_order_sums(order_header_struct &header, order_table_type &lines)
{
    // Runs the shared arithmetic with this point's rounding and position discounts.
    velmora::calc_order_sums(header, lines, math_options());
}

int TDM_WORK_BASE::get_payment_id(int order_id)
{
    // The "0" default makes an unknown order or a NULL pay type give 0, and toInt gives 0 for text
    // that is not a number.
    return get_value_by_id(QStringLiteral("paymentid"), QStringLiteral("d_order"), order_id, QStringLiteral("0"))
        .toInt();
}

bool TDM_WORK_BASE::pay_order(const order_header_struct &header, int closed)
{
    // closed == 1 pays in full: record_payment checks the state and writes the pay type and parts,
    // then close_paid_order closes the order, which is skipped if recording failed. Any other
    // value records only sum_from_client and the parts, as a prepayment.
    if (closed == 1)
        return record_payment(header, m_base.employee()) && close_paid_order(header, m_base.employee());
    return record_payment_parts(
        header, [this](const QString &error) { return payment_failed(error); }, nullptr);
}

bool TDM_WORK_BASE::payment_failed(const QString &error)
{
    // Rolls back, logs and shows the error, and returns false so callers can return its result
    // directly.
    m_base.rollback_transaction();
    m_base.log().log_line(QStringLiteral("Ошибка выполнения запроса при оплате счета! ") + error);
    show_error(QStringLiteral("Ошибка выполнения запроса при оплате счета! ") + error);
    return false;
}

bool TDM_WORK_BASE::record_payment(const order_header_struct &header, int employee_id)
{
    db::Connection *c = main();
    if (!c)
        return false;
    // Only an open order takes a payment: one paid meanwhile (at another desk) is not paid twice. The read locks the
    // row on MariaDB until the payment's transaction ends (SQLite's write transaction holds the whole file).
    const auto state = c->query(QStringLiteral("SELECT closed FROM d_order WHERE id=?") +
                                    (c->kind() == db::Kind::mysql ? QStringLiteral(" FOR UPDATE") : QString()),
                                {header.id});
    if (!state.ok)
        return payment_failed(state.error);
    // A missing row is refused the same way as a paid one.
    if (state.empty() || state.value(0, u"closed").toInt() != 0) {
        m_base.rollback_transaction();
        show_error(QStringLiteral("Счет оплачен!"));
        return false;
    }
    const auto r = c->query(QStringLiteral("UPDATE d_order SET\npaymentid=?,\nemp_pay=?,\nsumfromclient=?\n"
                                           "Where id=?"),
                            {header.payment_id, employee_id, header.sum_from_client, header.id});
    if (!r.ok)
        return payment_failed(r.error);
    // Passing c tells record_payment_parts that the money has already been written.
    return record_payment_parts(
        header, [this](const QString &error) { return payment_failed(error); }, c);
}

bool TDM_WORK_BASE::record_payment_parts(const order_header_struct &header,
                                         const std::function<bool(const QString &)> &fail, db::Connection *c)
{
    // With no connection given, this call writes sum_from_client itself; when record_payment
    // passes its connection, that update has already been made.
    if (!c) {
        c = main();
        if (!c)
            return false;
        // A prepayment records only the money.
        const auto r = c->query(QStringLiteral("UPDATE d_order SET\nsumfromclient=?\nWhere id=?"),
                                {header.sum_from_client, header.id});
        if (!r.ok)
            return fail(r.error);
    }
    const QString id_out = get_id_out_by_id(header.id);
    // A single pay type needs no part rows, only a journal entry.
    if (header.payment_id != 0) {
        const QString name =
            get_value_by_id(QStringLiteral("name"), QStringLiteral("s_types_of_payment"), header.payment_id, {});
        m_base.journal(QStringLiteral("Оплата счета №") + id_out + line_break + QStringLiteral("Тип оплаты:") + name +
                           line_break + QStringLiteral("Итого:") + number_text(header.total_sum) + line_break +
                           QStringLiteral("От клиента:") + number_text(header.sum_from_client),
                       7);
        return true;
    }
    // payment_id 0 means a split payment, which needs at least one part; an empty list rolls back.
    if (header.payTypes.empty()) {
        m_base.rollback_transaction();
        show_error(QStringLiteral("Список смешанных типов оплаты пуст!"));
        return false;
    }
    const auto point =
        c->query(QStringLiteral("SELECT slipid,cashid FROM s_automated_point WHERE id=?"), {m_base.idap()});
    if (!point.ok)
        return fail(point.error);
    // Without a workplace row, both ids are -1.
    const int slip = point.empty() ? -1 : to_int(point.value(0, u"slipid"));
    const int cash = point.empty() ? -1 : to_int(point.value(0, u"cashid"));
    QString parts;
    for (const pay_type_sum &part : header.payTypes) {
        // The workplace's cash pay type is group 0, its card pay type 1, any other -1.
        const int group = part.id_pay == cash ? 0 : part.id_pay == slip ? 1 : -1;
        // Example: cash 300 with 50 change and card 200 become rows (0, order, cash id, 300, -50)
        // and (1, order, card id, 200, 0).
        const auto row = c->query(QStringLiteral("INSERT INTO t_order_price_type (isgroup,orderid,pricetypeid,sum,"
                                                 "sum_client)VALUES(?,?,?,?,?)"),
                                  {group, header.id, part.id_pay, part.sum_pay, part.cash_pay});
        if (!row.ok)
            return fail(row.error);
        parts += QStringLiteral("Тип оплаты:") +
                 get_value_by_id(QStringLiteral("name"), QStringLiteral("s_types_of_payment"), part.id_pay, {}) +
                 QStringLiteral(" Сумма:") + number_text(part.sum_pay);
    }
    // This journal entry names the order by its id, not by its idout number.
    m_base.journal(QStringLiteral("Оплата счета №") + QString::number(header.id) + line_break + parts +
                       QStringLiteral("От клиента:") + number_text(header.sum_from_client) + line_break,
                   7);
    return true;
}

bool TDM_WORK_BASE::close_paid_order(const order_header_struct &header, int employee_id,
                                     const std::optional<QDateTime> &closed_at)
{
    db::Connection *c = main();
    if (!c)
        return false;
    // closed_at, when given, sets dtclose instead of the database's NOW().
    const auto r = closed_at
                       ? c->query(QStringLiteral("UPDATE d_order SET dtclose=?, closed=1 WHERE id=? AND closed=0"),
                                  {sql_datetime(*closed_at), header.id})
                       : c->query(QStringLiteral("UPDATE d_order SET dtclose=NOW(), closed=1 WHERE id=? AND "
                                                 "closed=0"),
                                  {header.id});
    if (!r.ok)
        return payment_failed(r.error);
    // closed=0 in the WHERE lets the close happen only once: any affected count other than 1 means
    // the order was already closed or is missing, and everything is rolled back.
    if (r.affected != 1) {
        m_base.rollback_transaction();
        show_error(QStringLiteral("Счет оплачен!"));
        return false;
    }
    // A paid sale with a discount sends management a message showing the amount before discount:
    // total 900 with discount 100 shows 1000, stamped with closed_at or the clock's current time.
    if (header.discount_percent > 0 && header.total_sum > 0) {
        const QString employee = get_value_by_id(QStringLiteral("name"), QStringLiteral("s_employee"), employee_id, {});
        addNewManageMsg(
            QStringLiteral("Счет № ") + get_id_out_by_id(header.id) + QStringLiteral("; Продажа со скидкой - ") +
            client_name(header.client_id) + QStringLiteral("; Сумма чека:") +
            number_text(static_cast<double>(static_cast<long double>(header.total_sum) + header.discount_sum)) +
            QStringLiteral("; Сумма скидки:") + number_text(header.discount_sum) + QStringLiteral("; Сотрудник:") +
            employee + QStringLiteral(";") +
            closed_at.value_or(m_base.clock().now()).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
    }
    return true;
}

} // namespace velmora
