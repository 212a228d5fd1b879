/*
 * Answers the workstation's delivery-request calls. request_php picks an operation from the form
 * fields and hands it to add, update, update_status, read or list. Each of these checks the
 * fields, then reads or changes delivery requests in BackOfficeStore. Members inside JSON objects
 * arrive as strings and are parsed by the *_member helpers, and a request whose fields do not read
 * is refused before the store is touched. Answers are "ok" or "error" lines followed by an id or a
 * message, compact JSON status objects, or one compact JSON line per request or item.
 */
#include "backoffice/request_endpoint.h"

#include "backoffice/backoffice_store.h"
#include "backoffice/wire_format.h"
#include "base/number_text.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <optional>

namespace velmora::backoffice {

namespace {

// Sent by read and list when no request matches.
const QString empty_answer = QStringLiteral("{\"type\":\"empty\"}");

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// update_status answers in this JSON form rather than the "ok"/"error" lines of add and update.
// The message member is present only when it is non-empty.
QString status_answer(const QString &type, const QString &message = {})
{
    QJsonObject object{{QStringLiteral("type"), type}};
    if (!message.isEmpty())
        object.insert(QStringLiteral("message"), message);
    return compact(object);
}

// Invalid JSON and valid JSON that is not an object both give nothing, so callers treat them
// alike.
std::optional<QJsonObject> object_of(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// The workstation sends every member as a string.
std::optional<qint64> integer_member(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // A JSON number is refused too: {"id":5} gives nothing, while {"id":"5"} gives 5.
    if (!value.isString())
        return std::nullopt;
    bool ok = false;
    const qint64 number = value.toString().toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

std::optional<double> real_member(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    bool ok = false;
    const double number = parse_decimal(value.toString(), &ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

std::optional<QString> date_member(const QJsonObject &object, const QString &key)
{
    // Accepts only year.month.day hours:minutes:seconds with dots and rewrites it with dashes. A
    // missing member reads as an empty string and fails to parse.
    const QDateTime dt = QDateTime::fromString(object.value(key).toString(), QStringLiteral("yyyy.MM.dd hh:mm:ss"));
    if (!dt.isValid())
        return std::nullopt;
    return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString name_of(const BackOfficeStore &store, const QString &table, qint64 id)
{
    // Any value that is not a QString gives an empty name, so the answer still carries the member.
    const Value value = store.cell(table, id, QStringLiteral("name"));
    const QString *text = std::get_if<QString>(&value);
    return text ? *text : QString();
}

QString system_status(int closed)
{
    // Maps the closed code to its label. 4, the deletion state set by update_status, and every
    // other value read as deleted.
    switch (closed) {
    case 0:
        return QStringLiteral("Необработано");
    case 1:
        return QStringLiteral("Обработано");
    case 2:
        return QStringLiteral("Распечатано");
    case 3:
        return QStringLiteral("Оплачено");
    default:
        return QStringLiteral("Удалено");
    }
}

// The items of the fields: item0 .. item(count-1), each with its members; nothing when one does not read.
std::optional<std::vector<DeliveryItemRecord>> read_items(const FormFields &fields, bool at_least_one, QString *problem)
{
    bool ok = false;
    // Items are read from the fields item0 up to item(count-1), so with item_count 2 only item0
    // and item1 are looked at.
    const qint64 count = fields.value(QStringLiteral("item_count")).toLongLong(&ok);
    // add needs at least one item, while update accepts 0 and then passes an empty list on.
    if (!ok || count < (at_least_one ? 1 : 0)) {
        *problem = QStringLiteral("item_count");
        return std::nullopt;
    }
    std::vector<DeliveryItemRecord> items;
    for (qint64 i = 0; i < count; ++i) {
        const QString name = QStringLiteral("item") + QString::number(i);
        const std::optional<QJsonObject> parsed = object_of(fields.value(name));
        if (!parsed) {
            *problem = name;
            return std::nullopt;
        }
        const QJsonObject &item = *parsed;
        const std::optional<qint64> item_id = integer_member(item, QStringLiteral("item_id"));
        const std::optional<double> quantity = real_member(item, QStringLiteral("quantity"));
        const std::optional<double> price = real_member(item, QStringLiteral("price"));
        const std::optional<double> sum = real_member(item, QStringLiteral("sum"));
        // item_id must be positive and quantity above zero. price and sum only have to read, so
        // zero or negative values pass. note must be a string, though it may be empty.
        if (item_id.value_or(0) <= 0 || !(quantity.value_or(0) > 0) || !price || !sum ||
            !item.value(QStringLiteral("note")).isString()) {
            *problem = name;
            return std::nullopt;
        }
        DeliveryItemRecord record;
        record.item_id = item_id.value_or(0);
        record.quantity = quantity.value_or(0);
        record.price = price.value_or(0);
        record.sum = sum.value_or(0);
        record.note = item.value(QStringLiteral("note")).toString();
        items.push_back(record);
    }
    return items;
}

// add and update report errors in this two-line text form.
QString refused(const QString &why)
{
    return QStringLiteral("error\n") + why;
}

QString add(BackOfficeStore &store, const FormFields &fields, const QDateTime &now)
{
    const std::optional<QJsonObject> head = object_of(fields.value(QStringLiteral("head_data")));
    if (!head)
        return refused(QStringLiteral("head_data не является объектом JSON"));
    DeliveryRequestRecord r;
    const std::optional<qint64> client = integer_member(*head, QStringLiteral("client_id"));
    const std::optional<qint64> point = integer_member(*head, QStringLiteral("ap_id"));
    const std::optional<qint64> employee = integer_member(*head, QStringLiteral("emp_id"));
    const std::optional<qint64> status = integer_member(*head, QStringLiteral("status_id"));
    const std::optional<qint64> creator = integer_member(*head, QStringLiteral("create_ap_id"));
    const std::optional<QString> dt = date_member(*head, QStringLiteral("dt"));
    // client_id and ap_id must be positive, while emp_id, status_id and create_ap_id only have to
    // be numeric strings. tel, adress and note must be present as strings.
    if (!client || *client <= 0 || !point || *point <= 0 || !employee || !status || !creator || !dt ||
        !head->value(QStringLiteral("tel")).isString() || !head->value(QStringLiteral("adress")).isString() ||
        !head->value(QStringLiteral("note")).isString())
        return refused(QStringLiteral("неверная шапка заявки"));
    QString problem;
    // Items are checked only after the head passes, so a bad head is the error reported when both
    // are bad.
    const auto items = read_items(fields, true, &problem);
    if (!items)
        return refused(QStringLiteral("неверная строка заявки: ") + problem);
    r.client_id = *client;
    r.ap_id = *point;
    r.emp_id = *employee;
    r.status_id = *status;
    r.create_ap_id = *creator;
    r.dt = *dt;
    r.tel = head->value(QStringLiteral("tel")).toString();
    r.adress = head->value(QStringLiteral("adress")).toString();
    r.note = head->value(QStringLiteral("note")).toString();
    // create_dt comes from the caller's clock, not from the request, in the dashed form that list
    // parses.
    r.create_dt = now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // The answer is "ok" followed by the id that add_delivery_request returns.
    return QStringLiteral("ok\n") + QString::number(store.add_delivery_request(r, *items));
}

QString update(BackOfficeStore &store, const FormFields &fields)
{
    const std::optional<QJsonObject> head = object_of(fields.value(QStringLiteral("head_data")));
    if (!head)
        return refused(QStringLiteral("head_data не является объектом JSON"));
    // Unlike add, the id may be any number here; it is checked by looking the request up.
    const std::optional<qint64> id = integer_member(*head, QStringLiteral("id"));
    const std::optional<qint64> client = integer_member(*head, QStringLiteral("client_id"));
    const std::optional<qint64> status = integer_member(*head, QStringLiteral("status_id"));
    const std::optional<QString> dt = date_member(*head, QStringLiteral("dt"));
    if (!id || !client || *client <= 0 || !status || !dt || !head->value(QStringLiteral("tel")).isString() ||
        !head->value(QStringLiteral("adress")).isString() || !head->value(QStringLiteral("note")).isString())
        return refused(QStringLiteral("неверная шапка заявки"));
    const std::optional<DeliveryRequestRecord> stored = store.delivery_request(*id);
    if (!stored)
        return refused(QStringLiteral("заявка не найдена"));
    // closed 4 marks a deleted request, which can no longer be edited.
    if (stored->closed == 4)
        return refused(QStringLiteral("заявка удалена"));
    QString problem;
    const auto items = read_items(fields, false, &problem);
    if (!items)
        return refused(QStringLiteral("неверная строка заявки: ") + problem);
    // Starts from the stored record, so ap_id, emp_id, create_ap_id, create_dt, closed and the
    // order fields keep their stored values. Only the head fields below change.
    DeliveryRequestRecord r = *stored;
    r.client_id = *client;
    r.status_id = *status;
    r.dt = *dt;
    r.tel = head->value(QStringLiteral("tel")).toString();
    r.adress = head->value(QStringLiteral("adress")).toString();
    r.note = head->value(QStringLiteral("note")).toString();
    store.update_delivery_request(r, *items);
    return QStringLiteral("ok\n") + QString::number(r.id);
}

QString update_status(BackOfficeStore &store, const FormFields &fields)
{
    bool ok_id = false;
    bool ok_status = false;
    bool ok_order = false;
    const qint64 id = fields.value(QStringLiteral("id")).toLongLong(&ok_id);
    const int status = fields.value(QStringLiteral("status")).toInt(&ok_status);
    const qint64 order = fields.value(QStringLiteral("order_id")).toLongLong(&ok_order);
    // status must be 0 to 4, and order_id must be numeric even for a deletion, where it is not
    // used.
    if (!ok_id || !ok_status || !ok_order || status < 0 || status > 4)
        return status_answer(QStringLiteral("error"), QStringLiteral("Неверные данные статуса заявки"));
    const std::optional<DeliveryRequestRecord> stored = store.delivery_request(id);
    if (!stored)
        return status_answer(QStringLiteral("error"), QStringLiteral("Заявка не найдена"));
    // Deletion is allowed only from closed 0. This check runs before the deleted one, so deleting
    // an already deleted request gets the "only unprocessed" message.
    if (status == 4 && stored->closed != 0)
        return status_answer(QStringLiteral("error"), QStringLiteral("Удалить можно только необработанную заявку"));
    if (stored->closed == 4)
        return status_answer(QStringLiteral("error"), QStringLiteral("Заявка удалена"));
    // A deletion carries no link; the order and its link stay as they were.
    const QString link = fields.has(QStringLiteral("idlink")) ? fields.value(QStringLiteral("idlink")) : stored->idlink;
    // For status 4 the stored order id is kept; for any other status the sent one replaces it.
    store.set_delivery_status(id, status, status == 4 ? stored->order_id : order, link);
    return status_answer(QStringLiteral("ok"));
}

QString read(BackOfficeStore &store, const FormFields &fields)
{
    bool ok = false;
    const qint64 id = fields.value(QStringLiteral("id")).toLongLong(&ok);
    // A non-numeric id and an unknown one both give the empty answer.
    const std::optional<DeliveryRequestRecord> r = ok ? store.delivery_request(id) : std::nullopt;
    if (!r)
        return empty_answer;
    QStringList lines;
    // The first line is the request head, with the client, point and status names looked up. Each
    // following line is one item.
    lines.append(
        compact({{QStringLiteral("id"), QString::number(r->id)},
                 {QStringLiteral("client_id"), QString::number(r->client_id)},
                 {QStringLiteral("client_name"), name_of(store, QStringLiteral("s_clients"), r->client_id)},
                 {QStringLiteral("ap_id"), QString::number(r->ap_id)},
                 {QStringLiteral("ap_name"), name_of(store, QStringLiteral("s_automated_point"), r->ap_id)},
                 {QStringLiteral("closed"), QString::number(r->closed)},
                 {QStringLiteral("status_id"), QString::number(r->status_id)},
                 {QStringLiteral("status_name"), name_of(store, QStringLiteral("s_request_status"), r->status_id)},
                 {QStringLiteral("tel"), r->tel},
                 {QStringLiteral("adress"), r->adress},
                 {QStringLiteral("note"), r->note},
                 {QStringLiteral("dt"), r->dt}}));
    for (const DeliveryItemRecord &item : store.delivery_items(r->id))
        lines.append(compact({{QStringLiteral("itemid"), QString::number(item.item_id)},
                              {QStringLiteral("name"), name_of(store, QStringLiteral("s_items"), item.item_id)},
                              {QStringLiteral("quantity"), number_text(item.quantity)},
                              {QStringLiteral("price"), number_text(item.price)},
                              {QStringLiteral("sum"), number_text(item.sum)},
                              {QStringLiteral("note"), item.note}}));
    return lines.join(u'\n');
}

// The condition exactly as the workstation builds it; anything else is refused, never run.
QString list(BackOfficeStore &store, const FormFields &fields)
{
    // Static, so the pattern is compiled once. Group 1 picks the point column, 2 its id, 3 an
    // optional closed value 0 to 3, 4 an optional status id, and 5 the day as dd.mm.yyyy. \5
    // requires that same day to repeat in the second DATE_FORMAT.
    static const QRegularExpression condition(
        QStringLiteral("^df\\.(ap_id|create_ap_id)=(\\d+)(?: and closed=([0-3]))?(?: and rs\\.id=\"(\\d+)\"| )? and "
                       "\\(DATE_FORMAT\\(df\\.create_dt,\"%d\\.%m\\.%Y\"\\)=\"(\\d\\d\\.\\d\\d\\.\\d{4})\" OR "
                       "DATE_FORMAT\\(df\\.dt,\"%d\\.%m\\.%Y\"\\)=\"\\5\"\\)$"));
    const QRegularExpressionMatch match = condition.match(fields.value(QStringLiteral("param")));
    // The condition is only matched, never executed. Text that differs in any character, spacing
    // included, is refused.
    if (!match.hasMatch())
        return QStringLiteral("error\nНеверное условие отбора заявок");
    const bool by_creator = match.captured(1) == u"create_ap_id";
    const qint64 point = match.captured(2).toLongLong();
    // -1 means no filter on closed, and a status_id of 0 means no filter on status.
    const int closed = match.captured(3).isEmpty() ? -1 : match.captured(3).toInt();
    const qint64 status_id = match.captured(4).isEmpty() ? 0 : match.captured(4).toLongLong();
    const QString day = match.captured(5);
    QStringList lines;
    for (const DeliveryRequestRecord &r : store.delivery_requests()) {
        if ((by_creator ? r.create_ap_id : r.ap_id) != point || (closed >= 0 && r.closed != closed))
            continue;
        if (status_id > 0 && r.status_id != status_id)
            continue;
        // Stored times use dashes, so they are reformatted to dd.MM.yyyy to compare as text with
        // the captured day.
        const auto dotted = [](const QString &sql) {
            return QDateTime::fromString(sql, QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                .toString(QStringLiteral("dd.MM.yyyy"));
        };
        // A request matches when either its creation day or its delivery day equals the asked day,
        // as the OR in the condition says.
        if (dotted(r.create_dt) != day && dotted(r.dt) != day)
            continue;
        // In these lines the member status carries closed and system_status its label, while
        // status_name names status_id.
        lines.append(
            compact({{QStringLiteral("id"), QString::number(r.id)},
                     {QStringLiteral("client_id"), QString::number(r.client_id)},
                     {QStringLiteral("client_name"), name_of(store, QStringLiteral("s_clients"), r.client_id)},
                     {QStringLiteral("ap_id"), QString::number(r.ap_id)},
                     {QStringLiteral("ap_name"), name_of(store, QStringLiteral("s_automated_point"), r.ap_id)},
                     {QStringLiteral("status"), QString::number(r.closed)},
                     {QStringLiteral("datet"), r.create_dt},
                     {QStringLiteral("status_name"), name_of(store, QStringLiteral("s_request_status"), r.status_id)},
                     {QStringLiteral("system_status"), system_status(r.closed)},
                     {QStringLiteral("order_id"), QString::number(r.order_id)},
                     {QStringLiteral("dt"), r.dt}}));
    }
    // An empty result is sent as the empty-type object, not as empty text.
    return lines.isEmpty() ? empty_answer : lines.join(u'\n');
}

} // namespace

QString request_php(BackOfficeStore &store, const FormFields &fields, const QDateTime &now)
{
    // The operation name is read from the field "opearation". A missing field or any other value
    // gets the unknown-operation error.
    const QString operation = fields.value(QStringLiteral("opearation"));
    if (operation == u"get_list")
        return list(store, fields);
    if (operation == u"get")
        return read(store, fields);
    if (operation == u"add")
        return add(store, fields, now);
    if (operation == u"update")
        return update(store, fields);
    if (operation == u"update_status")
        return update_status(store, fields);
    return QStringLiteral("error\nНеизвестная операция");
}

} // namespace velmora::backoffice
