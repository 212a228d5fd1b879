#pragma once

// The tables of the local database, in both dialects. The back office normally delivers the structure as scripts;
// an installation without it, the tests and the back-office emulator create the tables from here.

#include <QString>
#include <QStringList>

#include <vector>

namespace velmora::schema {

enum class Dialect { sqlite, mysql };

struct Table
{
    QString name;
    QStringList columns;  // in creation order; the first is the key ("id" unless the table has none of its own)
    QString sqlite_ddl;   // CREATE TABLE IF NOT EXISTS ... for SQLite
    QString mysql_ddl;    // CREATE TABLE IF NOT EXISTS ... for MySQL/MariaDB
    bool logs_database = false; // z_logs lives in the separate logs database
};

// Every table of the main and logs databases.
const std::vector<Table> &tables();

// Nothing when the name is not a table of ours; names compare exactly.
const Table *find_table(const QString &name);

inline const QString &ddl(const Table &table, Dialect dialect)
{
    return dialect == Dialect::sqlite ? table.sqlite_ddl : table.mysql_ddl;
}

} // namespace velmora::schema
