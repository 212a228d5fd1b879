/*
 * Creates the tables, the workstation's own tables and the indexes from the schema lists on one
 * connection, stopping at the first statement that fails and naming its table or index in the
 * error. create_schema runs the chosen database's table statements, then for the main database
 * calls ensure_own_schema, which ends with ensure_indexes.
 */
#include "db/schema_setup.h"

#include "db/connection.h"
#include "db/schema.h"

namespace velmora::db {

bool create_schema(Connection &connection, bool logs_database, QString *error)
{
    for (const auto &table : schema::tables()) {
        // Only the tables of the database being built; z_logs goes to the logs database alone.
        if (table.logs_database != logs_database)
            continue;
        const auto r = connection.query(schema::ddl(table, dialect_of(connection.kind())));
        if (!r.ok) {
            if (error)
                *error = table.name + QStringLiteral(": ") + r.error;
            return false;
        }
    }
    // Short-circuits: the logs database gets no own tables or indexes.
    return logs_database || ensure_own_schema(connection, error);
}

bool ensure_own_schema(Connection &connection, QString *error)
{
    const bool sqlite = connection.kind() == Kind::sqlite;
    for (const auto &table : schema::own_tables()) {
        const auto r = connection.query(sqlite ? table.sqlite_ddl : table.mysql_ddl);
        if (!r.ok) {
            if (error)
                *error = table.name + QStringLiteral(": ") + r.error;
            return false;
        }
    }
    return ensure_indexes(connection, error);
}

bool ensure_indexes(Connection &connection, QString *error)
{
    const bool sqlite = connection.kind() == Kind::sqlite;
    for (const auto &index : schema::indexes()) {
        const QString &columns = sqlite ? index.sqlite_columns : index.mysql_columns;
        // An empty column list means this index is not made on this dialect.
        if (columns.isEmpty())
            continue;
        const auto exists =
            sqlite ? connection.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name=?"),
                                      {index.table})
                   : connection.query(QStringLiteral("SELECT table_name FROM information_schema.tables WHERE "
                                                     "table_schema=DATABASE() AND table_name=?"),
                                      {index.table});
        // A missing table, or a lookup that fails, skips the index rather than failing the whole
        // setup.
        if (!exists.ok || exists.empty())
            continue;
        // Names come from the list above, never from outside.
        const auto r = connection.query(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + index.name +
                                        QStringLiteral(" ON ") + index.table + QStringLiteral(" (") + columns + u')');
        if (!r.ok) {
            if (error)
                *error = index.name + QStringLiteral(": ") + r.error;
            return false;
        }
    }
    return true;
}

} // namespace velmora::db
