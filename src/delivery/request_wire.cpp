/*
 * Builds the form fields sent to the back office's request endpoint and parses its replies.
 * Outgoing text is cleaned of quotes, tabs and line breaks; notes carry their line breaks as
 * "<br>"; items go as numbered compact JSON objects followed by a count. The list and read parsers
 * expect one JSON object per line and fail the whole answer on any unreadable line, while the save
 * reply is plain text: "ok" with the id on the next line. The name and colour helpers map the
 * status constants for the journal and for display.
 */
#include "delivery/request_wire.h"

#include "base/number_text.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>

namespace velmora::delivery {

namespace {

const QString operation_key = QStringLiteral("opearation"); // the back office's spelling

// A JSON object line, or nothing.
std::optional<QJsonObject> json_object(const QString &line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.trimmed().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// A field as text whatever JSON kind the back office used for it.
QString text_of(const QJsonObject &object, const QString &key)
{
    // Numbers go through number_text, and booleans become "1" or "0". Null, an absent key, arrays
    // and objects all read as an empty string.
    const QJsonValue value = object.value(key);
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return number_text(value.toDouble());
    if (value.isBool())
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return {};
}

// A whole number field into out; false when absent (and required) or not a whole number. NULL, or absent where
// allowed, reads as 0.
bool read_int(const QJsonObject &object, const QString &key, bool required, int *out)
{
    const QJsonValue value = object.value(key);
    *out = 0;
    if (value.isNull() || value.isUndefined())
        return !required;
    if (value.isDouble()) {
        const double d = value.toDouble();
        // A number must be whole and within int range: 12 gives 12, 12.5 fails because it differs
        // from its truncation, and 3e9 fails the range test.
        if (d != static_cast<double>(static_cast<qint64>(d)) || d < -2147483648.0 || d > 2147483647.0)
            return false;
        *out = static_cast<int>(d);
        return true;
    }
    if (!value.isString())
        return false;
    // A string is trimmed and parsed with toInt, so " 42 " gives 42 and "42a" fails; a blank
    // string is handled like an absent value.
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return !required;
    bool ok = false;
    *out = text.toInt(&ok);
    return ok;
}

// Accepts a JSON number, or a string that parse_decimal reads after trimming. Anything else,
// including null and an absent key, gives nothing, so the caller can reject the line.
std::optional<double> real_of(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double d = parse_decimal(value.toString().trimmed(), &ok);
        if (ok)
            return d;
    }
    return std::nullopt;
}

bool is_empty_answer(const QJsonObject &object)
{
    // Only a "type" equal to "empty" counts; a type that is not a string reads as empty text and
    // does not match.
    return object.value(QStringLiteral("type")).toString() == u"empty";
}

// Splits on any line-break style and keeps only the trimmed lines that are not blank, so
// "ok\r\n\r\n42\n" gives the two lines "ok" and "42".
QStringList answer_lines(const QString &answer)
{
    QStringList lines;
    for (const QString &line : answer.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    }
    return lines;
}

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString line_breaks_to(const QString &text, const QString &replacement)
{
    QString result = text;
    result.replace(QStringLiteral("\r\n"), replacement);
    result.replace(u'\r', replacement);
    result.replace(u'\n', replacement);
    return result;
}

QString without_quotes(const QString &text)
{
    QString result = text;
    result.remove(u'"');
    result.remove(u'\'');
    result.replace(u'\t', u' ');
    return result;
}

// Caps a text copied into an error message at 200 characters plus "...", so a long reply shows
// only its start.
QString short_text(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.size() > 200 ? trimmed.left(200) + QStringLiteral("...") : trimmed;
}

// With only_new, lines marked old are skipped, and the numbering stays contiguous: three lines
// with the middle one old give item0, item1 and item_count 2.
Fields item_fields(const std::vector<RequestLine> &lines, bool only_new)
{
    Fields fields;
    int count = 0;
    for (const RequestLine &line : lines) {
        if (only_new && line.old == 1)
            continue;
        const QJsonObject item{{QStringLiteral("item_id"), QString::number(line.itemid)},
                               {QStringLiteral("quantity"), number_text(line.quantity)},
                               {QStringLiteral("price"), number_text(line.price)},
                               {QStringLiteral("sum"), number_text(line.sum)},
                               {QStringLiteral("note"), clean_note(line.note)}};
        fields.append({QStringLiteral("item") + QString::number(count), compact(item)});
        ++count;
    }
    fields.append({QStringLiteral("item_count"), QString::number(count)});
    return fields;
}

} // namespace

// The point test is on ap_id, except for assigned, which selects requests created here through
// create_ap_id. A status test is added for every filter but all, and only when status_id is
// positive; otherwise a space is appended. Finally, create_dt or dt must fall on the given day,
// compared as dd.MM.yyyy text. For unprocessed, point 7 and status 0 this gives "df.ap_id=7 and
// closed=0  and (...)".
QString list_condition(ListFilter filter, qint64 point_id, int status_id, const QDate &date)
{
    const QString point = QString::number(point_id);
    QString condition;
    switch (filter) {
    case ListFilter::unprocessed:
        condition = QStringLiteral("df.ap_id=") + point + QStringLiteral(" and closed=0");
        break;
    case ListFilter::processed:
        condition = QStringLiteral("df.ap_id=") + point + QStringLiteral(" and closed=1");
        break;
    case ListFilter::printed:
        condition = QStringLiteral("df.ap_id=") + point + QStringLiteral(" and closed=2");
        break;
    case ListFilter::paid:
        condition = QStringLiteral("df.ap_id=") + point + QStringLiteral(" and closed=3");
        break;
    case ListFilter::assigned:
        condition = QStringLiteral("df.create_ap_id=") + point;
        break;
    case ListFilter::all:
        condition = QStringLiteral("df.ap_id=") + point;
        break;
    }
    if (filter != ListFilter::all)
        condition +=
            status_id > 0 ? QStringLiteral(" and rs.id=\"") + QString::number(status_id) + u'"' : QStringLiteral(" ");
    const QString day = date.toString(QStringLiteral("dd.MM.yyyy"));
    condition += QStringLiteral(" and (DATE_FORMAT(df.create_dt,\"%d.%m.%Y\")=\"") + day +
                 QStringLiteral("\" OR DATE_FORMAT(df.dt,\"%d.%m.%Y\")=\"") + day + QStringLiteral("\")");
    return condition;
}

// Quotes are dropped and tabs become spaces, then each line break becomes a single space, which
// suits one-line fields such as tel and adress.
QString clean_line_text(const QString &text)
{
    return line_breaks_to(without_quotes(text), QStringLiteral(" "));
}

// The same cleaning, but each line break becomes "<br>", which note_from_wire turns back into
// "\n": "a\r\nb" goes out as "a<br>b" and comes back as "a\nb".
QString clean_note(const QString &text)
{
    return line_breaks_to(without_quotes(text), QStringLiteral("<br>"));
}

QString note_from_wire(const QString &text)
{
    QString result = text;
    result.replace(QStringLiteral("<br>"), QStringLiteral("\n"));
    return result;
}

// This dotted pattern is one of the three formats parse_read_answer tries when reading dt back.
QString wire_datetime(const QDateTime &value)
{
    return value.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss"));
}

Fields list_fields(const QString &condition)
{
    return {{QStringLiteral("param"), condition}, {operation_key, QStringLiteral("get_list")}};
}

Fields read_fields(int request_id)
{
    return {{QStringLiteral("id"), QString::number(request_id)}, {operation_key, QStringLiteral("get")}};
}

// The head carries this point as create_ap_id and the employee as emp_id, beside the chosen ap_id.
// Every line is sent, whether or not it is marked old.
Fields add_fields(const request_header_type &header, const std::vector<RequestLine> &lines, qint64 employee_id,
                  qint64 this_point)
{
    const QJsonObject head{{QStringLiteral("client_id"), QString::number(header.client_id)},
                           {QStringLiteral("ap_id"), QString::number(header.ap_id)},
                           {QStringLiteral("emp_id"), QString::number(employee_id)},
                           {QStringLiteral("tel"), clean_line_text(header.tel)},
                           {QStringLiteral("adress"), clean_line_text(header.adress)},
                           {QStringLiteral("status_id"), QString::number(header.status_id)},
                           {QStringLiteral("note"), clean_note(header.note)},
                           {QStringLiteral("dt"), wire_datetime(header.dt)},
                           {QStringLiteral("create_ap_id"), QString::number(this_point)}};
    Fields fields{{operation_key, QStringLiteral("add")}, {QStringLiteral("head_data"), compact(head)}};
    fields.append(item_fields(lines, false));
    return fields;
}

// The update head has no ap_id, emp_id or create_ap_id, and only lines not marked old are sent, so
// lines read from the back office are not sent again.
Fields update_fields(const request_header_type &header, const std::vector<RequestLine> &lines)
{
    const QJsonObject head{{QStringLiteral("id"), QString::number(header.request_id)},
                           {QStringLiteral("client_id"), QString::number(header.client_id)},
                           {QStringLiteral("tel"), clean_line_text(header.tel)},
                           {QStringLiteral("status_id"), QString::number(header.status_id)},
                           {QStringLiteral("adress"), clean_line_text(header.adress)},
                           {QStringLiteral("dt"), wire_datetime(header.dt)},
                           {QStringLiteral("note"), clean_note(header.note)}};
    Fields fields{{operation_key, QStringLiteral("update")}, {QStringLiteral("head_data"), compact(head)}};
    fields.append(item_fields(lines, true));
    return fields;
}

// idlink is added only when a link is known, so an empty order_link leaves it out; status always
// comes last.
Fields status_fields(int request_id, int order_id, const QString &link, int status)
{
    Fields fields{{operation_key, QStringLiteral("update_status")},
                  {QStringLiteral("id"), QString::number(request_id)},
                  {QStringLiteral("order_id"), QString::number(order_id)}};
    if (!link.isEmpty())
        fields.append({QStringLiteral("idlink"), link});
    fields.append({QStringLiteral("status"), QString::number(status)});
    return fields;
}

// A line that is not a JSON object is returned whole, so a plain-text reply is compared as it is.
// Both "ok" and {"type":"ok"} pass status_answer_ok.
QString json_field(const QString &line, const QString &key)
{
    const std::optional<QJsonObject> object = json_object(line);
    if (!object)
        return line;
    return text_of(*object, key);
}

ListAnswer parse_list_answer(const QString &answer)
{
    ListAnswer result;
    const QStringList lines = answer_lines(answer);
    if (lines.isEmpty()) {
        result.error = QStringLiteral("Облако не прислало ответ.");
        return result;
    }
    // A single {"type":"empty"} line means there are no requests: ok with no rows. An empty-type
    // object among other lines is checked as a row and is rejected because it has no id.
    if (lines.size() == 1) {
        const std::optional<QJsonObject> only = json_object(lines.front());
        if (only && is_empty_answer(*only)) {
            result.ok = true;
            return result;
        }
    }
    QStringList wrong;
    for (const QString &line : lines) {
        const std::optional<QJsonObject> object = json_object(line);
        int id = 0;
        int status = 0;
        int client = 0;
        int point = 0;
        int order = 0;
        // A row needs a positive id. The other ids may be absent or null and then read as 0, but a
        // value present in a non-integer form rejects the line.
        if (!object || !read_int(*object, QStringLiteral("id"), true, &id) || id <= 0 ||
            !read_int(*object, QStringLiteral("status"), false, &status) ||
            !read_int(*object, QStringLiteral("client_id"), false, &client) ||
            !read_int(*object, QStringLiteral("ap_id"), false, &point) ||
            !read_int(*object, QStringLiteral("order_id"), false, &order)) {
            wrong.append(short_text(line));
            continue;
        }
        RequestListRow row;
        row.id = id;
        row.client_id = client;
        row.client_name = text_of(*object, QStringLiteral("client_name"));
        row.ap_id = point;
        row.ap_name = text_of(*object, QStringLiteral("ap_name"));
        row.status = status;
        row.datet = text_of(*object, QStringLiteral("datet"));
        row.status_name = text_of(*object, QStringLiteral("status_name"));
        row.system_status = text_of(*object, QStringLiteral("system_status"));
        row.order_id = order;
        row.dt = text_of(*object, QStringLiteral("dt"));
        result.rows.push_back(row);
    }
    // Any unreadable line makes the whole answer fail, but the rows that were read stay in
    // result.rows. With one bad line and no good rows, that line itself is the error; otherwise
    // the error gives a count and all the bad lines.
    if (!wrong.isEmpty()) {
        // A back office that answered with a text ("error", a PHP page) is shown that text as it is.
        result.error = result.rows.empty() && wrong.size() == 1
                           ? wrong.front()
                           : QStringLiteral("Строк ответа, которые не удалось прочитать: ") +
                                 QString::number(wrong.size()) + QStringLiteral("\r\n") + wrong.join(u'\n');
        return result;
    }
    result.ok = true;
    return result;
}

ReadAnswer parse_read_answer(const QString &answer)
{
    ReadAnswer result;
    const QStringList lines = answer_lines(answer);
    if (lines.isEmpty()) {
        result.error = QStringLiteral("Облако не прислало ответ.");
        return result;
    }
    // The first line is the head, and each further line is one item.
    const std::optional<QJsonObject> head = json_object(lines.front());
    if (head && is_empty_answer(*head)) {
        result.ok = true;
        result.empty = true;
        return result;
    }
    int id = 0;
    int client = 0;
    int point = 0;
    int closed = 0;
    int status = 0;
    // The head's closed value becomes header.status, the system status, while status_id is the
    // user status.
    if (!head || !read_int(*head, QStringLiteral("id"), true, &id) || id <= 0 ||
        !read_int(*head, QStringLiteral("client_id"), false, &client) ||
        !read_int(*head, QStringLiteral("ap_id"), false, &point) ||
        !read_int(*head, QStringLiteral("closed"), false, &closed) ||
        !read_int(*head, QStringLiteral("status_id"), false, &status)) {
        result.error = short_text(lines.front());
        return result;
    }
    request_header_type &h = result.header;
    h.request_id = id;
    h.client_id = client;
    h.client_name = text_of(*head, QStringLiteral("client_name"));
    h.ap_id = point;
    h.ap_name = text_of(*head, QStringLiteral("ap_name"));
    h.status = closed;
    h.status_id = status;
    h.status_name = text_of(*head, QStringLiteral("status_name"));
    h.tel = text_of(*head, QStringLiteral("tel"));
    h.adress = text_of(*head, QStringLiteral("adress"));
    h.note = note_from_wire(text_of(*head, QStringLiteral("note")));
    const QString dt = text_of(*head, QStringLiteral("dt"));
    // Each format is tried in turn; if none matches, dt stays invalid, which check_new then
    // refuses.
    for (const char *format : {"yyyy-MM-dd hh:mm:ss", "yyyy.MM.dd hh:mm:ss", "dd.MM.yyyy hh:mm:ss"}) {
        h.dt = QDateTime::fromString(dt, QString::fromLatin1(format));
        if (h.dt.isValid())
            break;
    }
    QStringList wrong;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const std::optional<QJsonObject> item = json_object(lines.at(i));
        int item_id = 0;
        const std::optional<double> quantity = item ? real_of(*item, QStringLiteral("quantity")) : std::nullopt;
        const std::optional<double> price = item ? real_of(*item, QStringLiteral("price")) : std::nullopt;
        const std::optional<double> sum = item ? real_of(*item, QStringLiteral("sum")) : std::nullopt;
        if (!item || !read_int(*item, QStringLiteral("itemid"), true, &item_id) || !quantity || !price || !sum) {
            wrong.append(short_text(lines.at(i)));
            continue;
        }
        RequestLine line;
        // num counts accepted lines from 1. Each line is marked old = 1, so update_fields does not
        // send it again.
        line.num = static_cast<int>(result.lines.size()) + 1;
        line.itemid = item_id;
        line.name = text_of(*item, QStringLiteral("name"));
        line.quantity = *quantity;
        line.price = *price;
        line.sum = *sum;
        line.note = note_from_wire(text_of(*item, QStringLiteral("note")));
        line.old = 1;
        result.lines.push_back(line);
    }
    if (!wrong.isEmpty()) {
        // A request read in part would be saved back without the lines lost: refuse it whole.
        result.error = QStringLiteral("Строк ответа, которые не удалось прочитать: ") + QString::number(wrong.size()) +
                       QStringLiteral("\r\n") + wrong.join(u'\n');
        return result;
    }
    result.ok = true;
    return result;
}

// "ok\n42" gives id 42. "ok" alone, a second line that is not a number, or an id of 0 or less
// fails, naming the second line or "(пусто)". Any other first line makes the whole reply, trimmed
// and shortened, the error.
SaveAnswer parse_save_answer(const QString &answer)
{
    SaveAnswer result;
    const QStringList lines = answer_lines(answer);
    if (lines.isEmpty()) {
        result.error = QStringLiteral("Облако не прислало ответ.");
        return result;
    }
    if (lines.front() != u"ok") {
        result.error = short_text(answer);
        return result;
    }
    bool number = false;
    const int id = lines.size() > 1 ? lines.at(1).toInt(&number) : 0;
    if (!number || id <= 0) {
        result.error = QStringLiteral("Облако не прислало номер заявки: ") +
                       (lines.size() > 1 ? short_text(lines.at(1)) : QStringLiteral("(пусто)"));
        return result;
    }
    result.ok = true;
    result.id = id;
    return result;
}

bool status_answer_ok(const QString &answer)
{
    return json_field(answer.trimmed(), QStringLiteral("type")).trimmed() == u"ok";
}

// Plural names for journal entries; an unknown status is written as its number.
QString journal_status_name(int status)
{
    switch (status) {
    case status_new:
        return QStringLiteral("Необработанные");
    case status_processed:
        return QStringLiteral("Обработанные");
    case status_printed:
        return QStringLiteral("Распечатанные");
    case status_paid:
        return QStringLiteral("Оплаченные");
    case status_deleted:
        return QStringLiteral("Удаленные");
    default:
        return QString::number(status);
    }
}

// The singular forms of the same statuses, with the same fallback to the number.
QString system_status_name(int status)
{
    switch (status) {
    case status_new:
        return QStringLiteral("Необработано");
    case status_processed:
        return QStringLiteral("Обработано");
    case status_printed:
        return QStringLiteral("Распечатано");
    case status_paid:
        return QStringLiteral("Оплачено");
    case status_deleted:
        return QStringLiteral("Удалено");
    default:
        return QString::number(status);
    }
}

// status_deleted has no case of its own and shares the default with unknown statuses.
unsigned int status_colour(int status)
{
    switch (status) {
    case status_new:
        return 0x800000; // maroon
    case status_processed:
        return 0xA6CAF0; // sky blue
    case status_printed:
        return 0xC0DCC0; // money green
    case status_paid:
        return 0x008000; // green
    default:
        return 0x000000;
    }
}

} // namespace velmora::delivery
