#pragma once

// Creates the tables of schema.h on a connection: an installation without the back office, the demo and the tests
// build their databases this way. Existing tables are left as they are.

#include <QString>

namespace velmora::db {

class Connection;

// The main database's tables, or with logs_database the journal database's; false with the first error.
bool create_schema(Connection &connection, bool logs_database = false, QString *error = nullptr);

// Creates the indexes of schema::indexes() that are missing, on the tables that exist; false with the first error.
bool ensure_indexes(Connection &connection, QString *error = nullptr);

// Creates the workstation's own tables (schema::own_tables()) that are missing, then the missing indexes.
bool ensure_own_schema(Connection &connection, QString *error = nullptr);

} // namespace velmora::db
