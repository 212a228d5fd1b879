#include "db/schema_setup.h"

#include "db/connection.h"
#include "db/schema.h"

namespace velmora::db {

bool create_schema(Connection &connection, bool logs_database, QString *error)
{
    for (const auto &table : schema::tables()) {
        if (table.logs_database != logs_database)
            continue;
        const auto r = connection.query(schema::ddl(table, dialect_of(connection.kind())));
        if (!r.ok) {
            if (error)
                *error = table.name + QStringLiteral(": ") + r.error;
            return false;
        }
    }
    return true;
}

} // namespace velmora::db
