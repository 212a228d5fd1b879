#pragma once

// The reference tables the workstation downloads, in the order it asks for them, and which of their columns the
// back office owns.

#include "db/schema.h"

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace velmora::backoffice {

// The 50 downloaded tables, in the order of the change-detection request.
const QStringList &sync_table_names();
bool is_sync_table(const QString &name);

// Columns that only the workstation fills (upper-case search copies, session marks, live-upload ids); the back
// office never sends them.
bool is_local_only_column(const QString &table, const QString &column);

// The columns a table answer carries, in the table's own order; the first is the row key.
QStringList sent_columns(const schema::Table &table);

struct StructureStatement
{
    QString key;       // the table's name, or "index:" + the index's name
    QString statement; // one line: never a line break, no final ";"
};

// The structure script as the schema gives it now: every table of the main database, then the indexes. The store
// numbers them (see BackOfficeStore), so that a number once given keeps meaning the same object.
std::vector<StructureStatement> structure_statements(schema::Dialect dialect);

// "ALTER TABLE … ADD COLUMN …" for one column of the table as the schema declares it; empty when there is no such
// column.
QString add_column_statement(const schema::Table &table, const QString &column, schema::Dialect dialect);

// The change scripts the back office starts with, numbered from 1: the indexes the structure script ends with,
// so that a database built before them gets them too.
std::vector<std::pair<qint64, QString>> initial_change_scripts(schema::Dialect dialect);

QString dialect_name(schema::Dialect dialect); // "sqlite" or "mysql", as base_type says

} // namespace velmora::backoffice
