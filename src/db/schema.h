#pragma once

// The tables of the local database, in both dialects. The back office normally delivers the structure as scripts;
// an installation without it, the tests and the back-office emulator create the tables from here.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace velmora::schema {

enum class Dialect { sqlite, mysql };

struct Table
{
    QString name;
    QStringList columns;        // in creation order; the first is the key ("id" unless the table has none of its own)
    QString sqlite_ddl;         // CREATE TABLE IF NOT EXISTS ... for SQLite
    QString mysql_ddl;          // CREATE TABLE IF NOT EXISTS ... for MySQL/MariaDB
    bool logs_database = false; // z_logs lives in the separate logs database
};

// Every table of the main and logs databases.
const std::vector<Table> &tables();

// Nothing when the name is not a table of ours; names compare exactly.
const Table *find_table(const QString &name);

// A table kept here without an id of its own, as the back office's own structure builds it: an "id" primary key
// first, then the same columns, no natural key. Nothing when the table has an id already or is not ours.
std::optional<Table> with_row_id(const QString &name);

// Indexes of ours that the back office's structure does not carry; created wherever their table exists.
struct Index
{
    QString name;
    QString table;
    QString sqlite_columns; // empty: not on SQLite
    QString mysql_columns;  // empty: not on MySQL
};
const std::vector<Index> &indexes();

// Tables of the workstation's own that the back office's structure does not carry and a download never touches;
// created wherever they are missing, on every connection of the main database.
struct OwnTable
{
    QString name;
    QString sqlite_ddl;
    QString mysql_ddl;
};
const std::vector<OwnTable> &own_tables();

// Payments in flight: one row per order whose payment began and has not yet ended (committed or put back). Written
// and flushed before the register or the back office is asked; read at the next start to put right a payment
// interrupted by a stop.
inline const QString payments_in_flight_table = QStringLiteral("w_payments");

// Cash deposits and withdrawals the register made whose document the back office may not have (no answer came):
// kept until a synchronisation settles them (cloud/cash_moves.h).
inline const QString cash_moves_in_doubt_table = QStringLiteral("w_cash_moves");

inline const QString &ddl(const Table &table, Dialect dialect)
{
    return dialect == Dialect::sqlite ? table.sqlite_ddl : table.mysql_ddl;
}

// Statements that are run as they stand when the table is missing: the journal table of the logs database, the
// configuration table and the offline credential table.
inline const QString z_logs_ddl = QStringLiteral(
    "CREATE TABLE z_logs (    id           integer PRIMARY KEY NOT NULL,    idlink       varchar(50) DEFAULT NULL,"
    "    dt           datetime DEFAULT NULL,    ip           bigint DEFAULT NULL,    userid       int DEFAULT NULL,"
    "    usertype     varchar(50) DEFAULT NULL,    type         int DEFAULT 0,    front_descr  varchar(5000) "
    "DEFAULT NULL  )");
inline const QString c_base_sqlite_ddl = QStringLiteral(
    "CREATE TABLE c_base (  id         integer PRIMARY KEY AUTOINCREMENT NOT NULL,  key_name   varchar(50) NOT NULL "
    "UNIQUE,  key_value  varchar(50) NOT NULL);");
inline const QString c_base_mysql_ddl = QStringLiteral(
    "CREATE TABLE c_base (id int NOT NULL AUTO_INCREMENT, key_name varchar(50) NOT NULL, key_value varchar(50) NOT "
    "NULL, PRIMARY KEY (id), UNIQUE KEY key_name (key_name)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 "
    "COLLATE=utf8mb4_bin");
inline const QString t_workplace_sqlite_ddl = QStringLiteral(
    "CREATE TABLE t_workplace (id integer PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE, workplaceid int NOT NULL UNIQUE, "
    "login varchar(255) DEFAULT NULL, password varchar(255) DEFAULT NULL, isonline integer DEFAULT NULL, "
    "lastaction integer DEFAULT NULL, cashid integer, bankid integer, typeinoutid integer)");
inline const QString t_workplace_mysql_ddl = QStringLiteral(
    "CREATE TABLE t_workplace (id int(11) NOT NULL AUTO_INCREMENT, workplaceid int(11) NOT NULL, "
    "login varchar(255) COLLATE utf8mb4_bin DEFAULT NULL, password varchar(255) COLLATE utf8mb4_bin DEFAULT NULL, "
    "isonline int(11) DEFAULT NULL, lastaction int(11) DEFAULT NULL, cashid int(11) DEFAULT NULL, "
    "bankid int(11) DEFAULT NULL, typeinoutid int(11) DEFAULT NULL, PRIMARY KEY (id), UNIQUE KEY workplaceid "
    "(workplaceid)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin");

// The right columns of t_employee_front_rights (after empid).
QStringList front_right_columns();

// The same statement with IF NOT EXISTS, so that running it twice is harmless.
QString if_not_exists(const QString &create_statement);

} // namespace velmora::schema
