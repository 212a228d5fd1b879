#include "db/table_shape.h"

#include "db/connection.h"

#include <QMap>

namespace velmora::db {

QString TableShape::column(const QString &name) const
{
    const QString wanted = name.trimmed();
    // The stored spelling is returned, so " id " or "ID" finds a column spelled "Id".
    for (const QString &column : columns)
        if (column.compare(wanted, Qt::CaseInsensitive) == 0)
            return column;
    return {};
}

bool TableShape::is_unique_alone(const QString &name) const
{
    for (const QString &column : unique_alone)
        if (column.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

namespace {

std::optional<TableShape> failed(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return std::nullopt;
}

std::optional<TableShape> sqlite_shape(Connection &c, const QString &table, QString *error)
{
    // The table-valued forms of the pragmas take the name as a bound value.
    const Result info = c.query(QStringLiteral("SELECT name, pk FROM pragma_table_info(?) ORDER BY cid"), {table});
    if (!info.ok)
        return failed(error, info.error);
    // An unknown table gives no rows rather than an error, so an empty result is the only sign it
    // is missing.
    if (info.empty())
        return failed(error, QStringLiteral("нет таблицы ") + table);
    TableShape shape;
    QStringList key;
    for (const QVariantList &row : info.rows) {
        shape.columns.append(row.value(0).toString());
        // pk is the column's 1-based place in the primary key and 0 outside it. With a two-column
        // key both columns land in key and neither counts as unique alone.
        if (row.value(1).toLongLong() > 0)
            key.append(row.value(0).toString());
    }
    // This also covers an INTEGER PRIMARY KEY, which has no entry in index_list.
    if (key.size() == 1)
        shape.unique_alone.append(key.front());
    const Result indexes = c.query(QStringLiteral("SELECT name FROM pragma_index_list(?) WHERE \"unique\"=1"), {table});
    if (!indexes.ok)
        return failed(error, indexes.error);
    for (const QVariantList &index : indexes.rows) {
        // Each unique index is asked for its columns. One with exactly one column adds that
        // column, unless it is already there from the primary key.
        const Result parts = c.query(QStringLiteral("SELECT name FROM pragma_index_info(?)"), {index.value(0)});
        if (!parts.ok)
            return failed(error, parts.error);
        if (parts.rows.size() == 1 && !shape.unique_alone.contains(parts.first_text()))
            shape.unique_alone.append(parts.first_text());
    }
    return shape;
}

std::optional<TableShape> mysql_shape(Connection &c, const QString &table, QString *error)
{
    const Result info = c.query(QStringLiteral("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE "
                                               "TABLE_SCHEMA=DATABASE() AND TABLE_NAME=? ORDER BY ORDINAL_POSITION"),
                                {table});
    if (!info.ok)
        return failed(error, info.error);
    if (info.empty())
        return failed(error, QStringLiteral("нет таблицы ") + table);
    TableShape shape;
    for (const QVariantList &row : info.rows)
        shape.columns.append(row.value(0).toString());
    const Result unique = c.query(QStringLiteral("SELECT INDEX_NAME, COLUMN_NAME FROM information_schema.STATISTICS "
                                                 "WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME=? AND NON_UNIQUE=0"),
                                  {table});
    if (!unique.ok)
        return failed(error, unique.error);
    QMap<QString, QStringList> by_index;
    // STATISTICS has one row per column of each index, so grouping by INDEX_NAME rebuilds every
    // unique index, PRIMARY included.
    for (const QVariantList &row : unique.rows)
        by_index[row.value(0).toString()].append(row.value(1).toString());
    // QMap visits index names in sorted order, so unique_alone follows that order, not table
    // order.
    for (const QStringList &parts : std::as_const(by_index))
        if (parts.size() == 1 && !shape.unique_alone.contains(parts.front()))
            shape.unique_alone.append(parts.front());
    return shape;
}

} // namespace

std::optional<TableShape> table_shape(Connection &connection, const QString &table, QString *error)
{
    // Every kind other than sqlite is read as MySQL.
    return connection.kind() == Kind::sqlite ? sqlite_shape(connection, table, error)
                                             : mysql_shape(connection, table, error);
}

} // namespace velmora::db
