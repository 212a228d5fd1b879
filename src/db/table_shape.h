#pragma once

// A table as it stands in the database: its columns in their order and spelling, and which of them are unique on
// their own. The back office builds and changes the local tables with its own scripts, so code that writes what
// the back office sends asks the database, not a list of its own.

#include <QString>
#include <QStringList>
#include <optional>

namespace velmora::db {

class Connection;

struct TableShape
{
    QStringList columns;      // as the database spells them, in table order
    QStringList unique_alone; // columns that are unique by themselves: a one-column primary key or unique index

    // The database's spelling of a column, compared without case as both kinds do; empty when there is none.
    QString column(const QString &name) const;
    bool has(const QString &name) const { return !column(name).isEmpty(); }
    bool is_unique_alone(const QString &name) const;
};

// Read through PRAGMA table_info and index_list (SQLite) or information_schema (MySQL) of the connection's own
// database. Nothing, with the reason in error, when the table does not exist or cannot be read.
std::optional<TableShape> table_shape(Connection &connection, const QString &table, QString *error = nullptr);

} // namespace velmora::db
