/*
 * Finds a paid order among the stored order documents by its outside number and its day or minute,
 * and renders it as the ";"-separated text the return lookup answers with. add_sold_order writes
 * orders in the same nested shape, so the lookup finds them as well. Each stored document is JSON
 * whose "value" is itself a compact JSON string holding the header and whose "items" array holds
 * one compact JSON string per line, so reading takes two parses. Numbers are kept as strings and
 * are re-rendered on the way out as whole numbers, two-decimal money or three-decimal quantities.
 * Dish names and the weighed flag come from the store's "s_items" table, not from the order.
 */
#include "backoffice/return_endpoint.h"

#include "backoffice/backoffice_store.h"
#include "backoffice/wire_format.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace velmora::backoffice {

namespace {

// Texts go between ";" on one line.
QString field_text(QString text)
{
    // Keeps a note or a name from splitting a field or a line of the answer, e.g. "soup; hot\n"
    // becomes "soup, hot ".
    return text.replace(QLatin1Char(';'), QLatin1Char(','))
        .replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QJsonObject object_of(const QString &text)
{
    // Text that is not a JSON object gives an empty object, so a damaged entry matches nothing
    // below.
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QString whole(const QJsonObject &o, const char *name)
{
    // Values are stored as strings, so "3.0" gives "3" and 2.5 rounds to "3"; a missing or
    // non-numeric field gives "0".
    return QString::number(qRound64(o.value(QLatin1String(name)).toString().toDouble()));
}

QString money_field(const QJsonObject &o, const char *name)
{
    // E.g. "12.5" gives "12.50"; a missing field gives "0.00".
    return QString::number(o.value(QLatin1String(name)).toString().toDouble(), 'f', 2);
}

QString quantity(const QJsonObject &o, const char *name)
{
    // E.g. "0.25" gives "0.250".
    return QString::number(o.value(QLatin1String(name)).toString().toDouble(), 'f', 3);
}

} // namespace

QString return_php(const BackOfficeStore &store, const FormFields &fields)
{
    // Surrounding spaces are ignored, and an empty number answers 103 before any date is parsed.
    const QString number = fields.value(QStringLiteral("idout")).trimmed();
    if (number.isEmpty())
        return QStringLiteral("103");
    // "date" is the day ("dd.MM.yyyy"); "date2" the day and the minute ("dd.MM.yyyy hh:mm:00").
    QString day;
    QString minute;
    // "date2" wins when both are sent; its text must include seconds to parse, though only the
    // hour and minute are compared.
    if (fields.has(QStringLiteral("date2"))) {
        const QDateTime at =
            QDateTime::fromString(fields.value(QStringLiteral("date2")), QStringLiteral("dd.MM.yyyy hh:mm:ss"));
        if (!at.isValid())
            return QStringLiteral("104");
        // ISO form "yyyy-MM-dd", so it can be compared with the first ten characters of
        // creation_dt ("yyyy-MM-dd hh:mm:ss").
        day = at.date().toString(Qt::ISODate);
        minute = at.toString(QStringLiteral("hh:mm"));
    } else {
        const QDate date = QDate::fromString(fields.value(QStringLiteral("date")), QStringLiteral("dd.MM.yyyy"));
        if (!date.isValid())
            return QStringLiteral("104");
        day = date.toString(Qt::ISODate);
    }
    QJsonObject found;
    QJsonObject found_header;
    // The orders uploaded to this back office, after those it held from before (the demo's history).
    QJsonArray orders = store.documents(sold_history_kind);
    // Uploaded orders are appended after the history, so in the loop below an uploaded match
    // replaces a history match with the same number and day.
    for (const QJsonValue &uploaded : store.documents(QStringLiteral("d_order")))
        orders.append(uploaded);
    for (const QJsonValue &entry : orders) {
        const QJsonObject document = object_of(entry.toObject().value(QStringLiteral("document")).toString());
        const QJsonObject header = object_of(document.value(QStringLiteral("value")).toString());
        const QString made = header.value(QStringLiteral("creation_dt")).toString();
        if (header.value(QStringLiteral("id_out")).toString() != number || made.left(10) != day)
            continue;
        // mid(11, 5) takes "hh:mm" from creation_dt, so a date2 of 12:30:59 still matches an order
        // made at 12:30:05.
        if (!minute.isEmpty() && made.mid(11, 5) != minute)
            continue;
        // The latest upload of that number and day.
        found = document;
        found_header = header;
    }
    if (found.isEmpty())
        return QStringLiteral("101");

    const QJsonObject &h = found_header;
    // The field order is the answer's layout: 24 fields, with the two empty ones holding their
    // places after "closed".
    const QStringList head = {
        h.value(QStringLiteral("id")).toString(),
        h.value(QStringLiteral("id_out")).toString(),
        h.value(QStringLiteral("creation_dt")).toString(),
        whole(h, "parent_id"),
        whole(h, "change_id"),
        whole(h, "employee_id"),
        whole(h, "client_id"),
        whole(h, "object_id"),
        whole(h, "payment_id"),
        whole(h, "service_percent"),
        h.value(QStringLiteral("dt_close")).toString(),
        whole(h, "discount_percent"),
        money_field(h, "discount_sum"),
        whole(h, "printed"),
        whole(h, "closed"),
        QString(),
        QString(), // the note is not uploaded with the order
        whole(h, "guest_count"),
        money_field(h, "total_sum"),
        whole(h, "idautomated_point"),
        money_field(h, "service_sum"),
        money_field(h, "sum_from_client"),
        whole(h, "wp_id"),
        whole(h, "discount_id"),
    };
    // The header is the first line; each top-level dish adds one line, and the lines are joined
    // with "\n" at the end.
    QStringList answer{head.join(QLatin1Char(';'))};
    for (const QJsonValue &text : found.value(QStringLiteral("items")).toArray()) {
        const QJsonObject l = object_of(text.toString());
        // Combo components travel inside their combo line.
        if (whole(l, "parent_id") != QLatin1String("0"))
            continue;
        // whole() has already rounded, so "42.0" gives 42; a missing item_id gives 0.
        const qint64 item = whole(l, "item_id").toLongLong();
        const Value name = store.cell(QStringLiteral("s_items"), item, QStringLiteral("name"));
        const Value weight = store.cell(QStringLiteral("s_items"), item, QStringLiteral("weight"));
        // get_if gives null when the cell holds another type, e.g. NULL; the name is then empty,
        // and the weighed flag is "1" only for an integer weight of exactly 1.
        const auto *name_text = std::get_if<QString>(&name);
        const auto *weighed = std::get_if<qint64>(&weight);
        answer.append(QStringList{
            l.value(QStringLiteral("id")).toString(),
            h.value(QStringLiteral("id")).toString(),
            whole(l, "parent_id"),
            l.value(QStringLiteral("dt")).toString(),
            whole(l, "printed"),
            QString::number(item),
            money_field(l, "price"),
            money_field(l, "sum"),
            quantity(l, "count"),
            whole(l, "measure_id"),
            whole(l, "coocked"),
            whole(l, "printer_id"),
            whole(l, "complex"),
            field_text(l.value(QStringLiteral("note")).toString()),
            money_field(l, "service_sum"),
            money_field(l, "discount_sum"),
            money_field(l, "sale_sum"),
            field_text(name_text ? *name_text : QString()),
            weighed && *weighed == 1 ? QStringLiteral("1") : QStringLiteral("0"),
        }
                          .join(QLatin1Char(';')));
    }
    return answer.join(QLatin1Char('\n'));
}

// Builds the header and lines in the shape return_php reads, with the discount taken line by line,
// and stores them under sold_history_kind.
void add_sold_order(BackOfficeStore &store, const SoldOrder &o)
{
    const QString made = o.made.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    double total = 0;
    double discount_total = 0;
    QJsonArray items;
    // Line ids count up from id × 10, e.g. order 7 with three lines gets 71, 72 and 73.
    qint64 line_id = o.id * 10;
    for (const auto &[item, price, count] : o.lines) {
        // Rounded to cents first, e.g. price 2.50 × count 5 gives 12.50.
        const double sum = std::round(price * count * 100) / 100;
        // A percent of the rounded sum, in cents: 12.50 at 10 gives round(125) / 100 = 1.25, so
        // sale_sum is 11.25.
        const double discount = std::round(sum * o.discount_percent) / 100;
        // The total adds up the already rounded line amounts, so total_sum equals the sum of the
        // lines' sale_sum.
        total += sum - discount;
        discount_total += discount;
        const QJsonObject line{
            {QStringLiteral("id"), QString::number(++line_id)},
            {QStringLiteral("parent_id"), QStringLiteral("0")},
            {QStringLiteral("item_id"), QString::number(item)},
            {QStringLiteral("sum"), QString::number(sum, 'f', 2)},
            {QStringLiteral("count"), QString::number(count, 'f', 3)},
            {QStringLiteral("price"), QString::number(price, 'f', 2)},
            {QStringLiteral("dt"), made},
            {QStringLiteral("printed"), QStringLiteral("1")},
            {QStringLiteral("printer_id"), QStringLiteral("1")},
            {QStringLiteral("complex"), QStringLiteral("0")},
            {QStringLiteral("note"), QString()},
            {QStringLiteral("service_sum"), QStringLiteral("0")},
            {QStringLiteral("discount_sum"), QString::number(discount, 'f', 2)},
            {QStringLiteral("measure_id"), QStringLiteral("1")},
            {QStringLiteral("coocked"), QStringLiteral("0")},
            {QStringLiteral("sale_sum"), QString::number(sum - discount, 'f', 2)},
        };
        // Each line is stored as a compact JSON string, which is what return_php unpacks with
        // object_of.
        items.append(QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)));
    }
    // total_sum and sum_from_client both hold the discounted total; the fixed values fill the
    // fields return_php reads.
    const QJsonObject header{
        {QStringLiteral("id"), QString::number(o.id)},
        {QStringLiteral("id_out"), o.id_out},
        {QStringLiteral("parent_id"), QStringLiteral("0")},
        {QStringLiteral("creation_dt"), made},
        {QStringLiteral("change_id"), QStringLiteral("1")},
        {QStringLiteral("employee_id"), QStringLiteral("2")},
        {QStringLiteral("client_id"), QStringLiteral("0")},
        {QStringLiteral("object_id"), QStringLiteral("0")},
        {QStringLiteral("payment_id"), QString::number(o.payment)},
        {QStringLiteral("service_percent"), QStringLiteral("0")},
        {QStringLiteral("service_sum"), QStringLiteral("0")},
        {QStringLiteral("discount_percent"), QString::number(o.discount_percent)},
        {QStringLiteral("discount_sum"), QString::number(discount_total, 'f', 2)},
        {QStringLiteral("dt_close"), made},
        {QStringLiteral("guest_count"), QStringLiteral("1")},
        {QStringLiteral("printed"), QStringLiteral("1")},
        {QStringLiteral("closed"), QStringLiteral("1")},
        {QStringLiteral("total_sum"), QString::number(total, 'f', 2)},
        {QStringLiteral("sum_from_client"), QString::number(total, 'f', 2)},
        {QStringLiteral("idautomated_point"), QStringLiteral("1")},
        {QStringLiteral("wp_id"), QStringLiteral("1")},
        {QStringLiteral("emp_pay"), QStringLiteral("2")},
        {QStringLiteral("ofd_number"), QString()},
        {QStringLiteral("cash_type"), QString()},
        {QStringLiteral("discount_id"), QStringLiteral("0")},
    };
    // The header goes in as a JSON string inside the stored object, the same double layer
    // return_php unpacks.
    const QJsonObject stored{
        {QStringLiteral("value"), QString::fromUtf8(QJsonDocument(header).toJson(QJsonDocument::Compact))},
        {QStringLiteral("items"), items},
    };
    store.receive_document(sold_history_kind, 1, QString::number(o.id) + QLatin1Char(' ') + made,
                           QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
}

} // namespace velmora::backoffice
