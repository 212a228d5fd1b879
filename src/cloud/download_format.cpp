/*
 * Turns the back office's reference-download texts into plain values: table lists, structure and
 * change scripts, row headers and rows, delete ids and stock remains. Table names are checked
 * against the fixed download_tables list, and each sent column name is replaced by the local
 * table's own spelling or dropped. Ids go through parse_id, and a malformed one fails its line.
 * parse_header keeps one columns entry per sent column, so the values parse_row returns line up
 * with it position by position.
 */
#include "cloud/download_format.h"

#include "base/number_text.h"

#include <QSet>

namespace velmora::download {

namespace {

// Leading and trailing spaces are allowed; anything else that is not a 64-bit integer gives
// nothing.
std::optional<qint64> parse_id(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// Empty parts are dropped, so "a;;b;" gives "a" and "b".
QStringList split_names(const QString &list)
{
    QStringList names;
    for (const QString &part : list.split(u';')) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

QString decode_value(QString value)
{
    // "<enter>" becomes "\r\n" and "<.,>" becomes ";". A value without "<" is returned unchanged.
    if (!value.contains(u'<'))
        return value; // the common case: nothing to decode
    value.replace(QStringLiteral("<enter>"), QStringLiteral("\r\n"));
    value.replace(QStringLiteral("<.,>"), QStringLiteral(";"));
    return value;
}

} // namespace

const QStringList &download_tables()
{
    // The list is built once, on first use; is_download_table searches it linearly on each call.
    static const QStringList tables = {
        QStringLiteral("s_automated_point"),
        QStringLiteral("s_clients"),
        QStringLiteral("s_employee"),
        QStringLiteral("t_employee_interface"),
        QStringLiteral("t_employee_workplace"),
        QStringLiteral("s_interfaces"),
        QStringLiteral("s_items"),
        QStringLiteral("s_objects"),
        QStringLiteral("s_location"),
        QStringLiteral("s_printers"),
        QStringLiteral("s_subdivision"),
        QStringLiteral("s_types_of_payment"),
        QStringLiteral("s_menu"),
        QStringLiteral("t_menu_items"),
        QStringLiteral("s_note"),
        QStringLiteral("s_discount"),
        QStringLiteral("t_discount_clients"),
        QStringLiteral("t_discount_ap"),
        QStringLiteral("t_discount_items"),
        QStringLiteral("s_combo_groups"),
        QStringLiteral("s_combo_items"),
        QStringLiteral("s_certificates"),
        QStringLiteral("r_prices_types"),
        QStringLiteral("s_prices_types"),
        QStringLiteral("s_prices_types_link"),
        QStringLiteral("s_time_price"),
        QStringLiteral("t_time_price_ap"),
        QStringLiteral("t_time_price_items"),
        QStringLiteral("s_shtrih"),
        QStringLiteral("s_type_inout"),
        QStringLiteral("d_balance"),
        QStringLiteral("s_items_plu"),
        QStringLiteral("s_warehouse"),
        QStringLiteral("s_giftlevels"),
        QStringLiteral("s_gifts"),
        QStringLiteral("s_pointurv"),
        QStringLiteral("s_tarifs"),
        QStringLiteral("t_tarifs"),
        QStringLiteral("t_object_tarif"),
        QStringLiteral("s_units_of_measurement"),
        QStringLiteral("s_request_status"),
        QStringLiteral("t_employee_item_service"),
        QStringLiteral("t_employee_front_rights"),
        QStringLiteral("r_client_sum"),
        QStringLiteral("s_pictures"),
        QStringLiteral("t_discount_time"),
        QStringLiteral("chat"),
        QStringLiteral("s_email_report"),
        QStringLiteral("df_request"),
        QStringLiteral("tf_request"),
    };
    return tables;
}

bool is_download_table(const QString &name)
{
    return download_tables().contains(name);
}

NeedSync parse_need_sync(const QString &answer)
{
    NeedSync result;
    // The answer is split at the first "*": "s_items;s_menu*s_clients;foo" gives download s_items
    // and s_menu, remove s_clients and rejected foo. Without "*", every name counts as a download.
    const qsizetype star = answer.indexOf(u'*');
    const QString download_part = star < 0 ? answer : answer.left(star);
    const QString delete_part = star < 0 ? QString() : answer.mid(star + 1);
    for (const QString &name : split_names(download_part))
        (is_download_table(name) ? result.download : result.rejected).append(name);
    for (const QString &name : split_names(delete_part))
        (is_download_table(name) ? result.remove : result.rejected).append(name);
    return result;
}

std::vector<ScriptLine> parse_script_lines(const QStringList &lines, int *skipped)
{
    std::vector<ScriptLine> result;
    int bad = 0;
    for (const QString &line : lines) {
        // Blank lines are neither kept nor counted as skipped.
        if (line.trimmed().isEmpty())
            continue;
        const qsizetype separator = line.indexOf(u';');
        // separator > 0 requires at least one character before the ";". "12;CREATE TABLE x" gives
        // version 12 and statement "CREATE TABLE x", while ";x" or a line with no ";" is skipped.
        const auto version = separator > 0 ? parse_id(line.left(separator)) : std::nullopt;
        if (!version) {
            ++bad;
            continue;
        }
        result.push_back(ScriptLine{*version, line.mid(separator + 1)});
    }
    if (skipped)
        *skipped = bad;
    return result;
}

StructureAnswer parse_structure(const QString &answer)
{
    StructureAnswer result;
    QStringList lines = answer.split(u'\n');
    // A trailing "\r" is removed from each line, so answers with either line ending read alike.
    for (QString &line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    while (!lines.isEmpty() && lines.constLast().trimmed().isEmpty())
        lines.removeLast();
    // An "empty" answer, or one with only blank lines, gives no lines and no version.
    if (lines.isEmpty() || lines.constFirst().trimmed() == u"empty")
        return result;
    const QString last = lines.takeLast();
    const qsizetype separator = last.indexOf(u';');
    // The version is what follows the last line's first ";", so "x;57" gives 57. With no ";", or
    // with no number after it, script_version stays empty. The last line is taken out of the
    // script in every case.
    if (separator >= 0)
        result.script_version = parse_id(last.mid(separator + 1));
    result.lines = parse_script_lines(lines);
    return result;
}

bool failed_script_still_applied(const QString &statement, const QString &error)
{
    // Both words are matched case-insensitively anywhere in the two texts.
    const bool create_exists = statement.contains(QStringLiteral("CREATE"), Qt::CaseInsensitive) &&
                               error.contains(QStringLiteral("already exists"), Qt::CaseInsensitive);
    const bool alter_duplicate = error.contains(QStringLiteral("duplicate"), Qt::CaseInsensitive) &&
                                 statement.contains(QStringLiteral("ALTER"), Qt::CaseInsensitive);
    return create_exists || alter_duplicate;
}

QStringList Header::written() const
{
    QStringList names;
    for (const QString &column : columns)
        if (!column.isEmpty())
            names.append(column);
    return names;
}

std::optional<Header> parse_header(const QString &line, const QString &table, const QStringList &local_columns,
                                   QString *error)
{
    if (!is_download_table(table)) {
        *error = QStringLiteral("неизвестная таблица ") + table.left(64);
        return std::nullopt;
    }
    QString text = line;
    if (text.endsWith(u'\r'))
        text.chop(1);
    if (!text.endsWith(u';')) {
        *error = QStringLiteral("строка заголовка без \";\" в конце");
        return std::nullopt;
    }
    // The trailing ";" is cut first, so "id;name;" splits into exactly "id" and "name".
    text.chop(1);
    Header header;
    QSet<QString> seen;
    for (const QString &sent : text.split(u';')) {
        const QString name = sent.trimmed();
        // Names are compared in lower case, so "Name" and "name" count as the same column.
        if (seen.contains(name.toLower())) { // a column named twice
            *error = QStringLiteral("повторяющаяся колонка в ") + table;
            return std::nullopt;
        }
        seen.insert(name.toLower());
        // Both database kinds compare column names without case; the statement uses the database's own spelling,
        // so no name from the answer ever reaches the SQL text.
        QString local;
        // When several local spellings are equal without case, the last one wins.
        for (const QString &column : local_columns)
            if (column.compare(name, Qt::CaseInsensitive) == 0)
                local = column;
        // An entry is appended for every sent column, matched or not, so entry i of columns
        // belongs to field i of each row.
        header.columns.append(local);
        if (local.isEmpty())
            header.skipped.append(name.left(64));
    }
    // A header in which every name is skipped is refused, because its rows would write nothing.
    if (header.written().isEmpty()) {
        *error = QStringLiteral("ни одной колонки таблицы ") + table + QStringLiteral(" в заголовке");
        return std::nullopt;
    }
    return header;
}

std::optional<Row> parse_row(const QString &line, qsizetype column_count, QString *error)
{
    QString text = line;
    if (text.endsWith(u'\r'))
        text.chop(1);
    const QStringList parts = text.split(u';');
    // A line has one field per column plus the stamp. With column_count 3, "5;abc;;s1" splits into
    // 4 parts and passes, giving id 5, values "5", "abc" and NULL, and stamp "s1".
    if (parts.size() != column_count + 1) {
        *error = QStringLiteral("полей ") + QString::number(parts.size()) + QStringLiteral(" вместо ") +
                 QString::number(column_count + 1);
        return std::nullopt;
    }
    Row row;
    // The first field serves both as the row's id and as its first value.
    const auto id = parse_id(parts.first());
    if (!id) {
        *error = QStringLiteral("id не число: ") + parts.first().left(50);
        return std::nullopt;
    }
    row.id = *id;
    row.values.reserve(column_count);
    for (qsizetype i = 0; i < column_count; ++i) {
        const QString &part = parts.at(i);
        row.values.append(part.isEmpty() ? QVariant() : QVariant(decode_value(part)));
    }
    row.stamp = parts.constLast().trimmed();
    return row;
}

std::optional<std::vector<qint64>> parse_delete_ids(const QString &answer)
{
    // Only the first line is read; later lines are ignored.
    const QString first_line = answer.section(u'\n', 0, 0).trimmed();
    if (first_line.isEmpty() || first_line == u"error")
        return std::nullopt;
    std::vector<qint64> ids;
    for (const QString &part : first_line.split(u',')) {
        // Empty parts are passed over, so "1,2," gives 1 and 2, while "," alone gives nothing. A
        // single non-integer part rejects the whole answer.
        if (part.trimmed().isEmpty())
            continue;
        const auto id = parse_id(part);
        if (!id)
            return std::nullopt;
        ids.push_back(*id);
    }
    if (ids.empty())
        return std::nullopt;
    return ids;
}

std::optional<RemainsLine> parse_remains_line(const QString &line, QString *error)
{
    QString text = line;
    if (text.endsWith(u'\r'))
        text.chop(1);
    const QStringList parts = text.split(u';');
    // Parts beyond the seventh are ignored, and part 4 is never read.
    if (parts.size() < 7) {
        *error = QStringLiteral("полей ") + QString::number(parts.size()) + QStringLiteral(" вместо 7");
        return std::nullopt;
    }
    auto number_or_zero = [&](const QString &part, bool *ok) -> qint64 {
        // An empty item field, or one containing "em", reads as item 0 without error.
        if (part.trimmed().isEmpty() || part.contains(QStringLiteral("em"))) {
            *ok = true;
            return 0;
        }
        return part.trimmed().toLongLong(ok);
    };
    RemainsLine result;
    bool ok_item = false, ok_warehouse = false, ok_parent = false, ok_quantity = true;
    result.item_id = number_or_zero(parts.at(0), &ok_item);
    // An empty quantity is 0; otherwise parse_decimal's own ok flag decides.
    result.quantity = parts.at(1).trimmed().isEmpty() ? 0.0 : parse_decimal(parts.at(1), &ok_quantity);
    result.warehouse_id =
        parts.at(2).trimmed().isEmpty() ? (ok_warehouse = true, 0) : parts.at(2).trimmed().toLongLong(&ok_warehouse);
    result.parent_id =
        parts.at(3).trimmed().isEmpty() ? (ok_parent = true, 0) : parts.at(3).trimmed().toLongLong(&ok_parent);
    // An empty mark becomes "0".
    result.mark = parts.at(5).trimmed().isEmpty() ? QStringLiteral("0") : parts.at(5).trimmed();
    result.current = parts.at(6).trimmed();
    // Every field is read before this test, so one message covers a bad item, quantity, warehouse
    // or parent.
    if (!ok_item || !ok_quantity || !ok_warehouse || !ok_parent) {
        *error = QStringLiteral("не число в строке остатков");
        return std::nullopt;
    }
    return result;
}

QString search_text(const QString &text)
{
    // QString::toUpper applies Unicode case mapping, not only ASCII.
    return text.toUpper();
}

} // namespace velmora::download
