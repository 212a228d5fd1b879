/*
 * Lists the reference tables the workstation downloads and filters each table's columns down to
 * those the back office sends. It also builds the structure script: each main-database table's DDL
 * flattened to one line, followed by statements for the few indexes whose table and column the
 * schema actually has. The same index statements, numbered from 1, form the initial change
 * scripts, so the structure script and the change scripts agree on which indexes exist.
 * add_column_statement takes a single column's type and default from the table's SQLite DDL and
 * adapts them for MySQL when needed.
 */
#include "backoffice/sync_tables.h"

#include "backoffice/sqlite_db.h"

namespace velmora::backoffice {

const QStringList &sync_table_names()
{
    // A function-local static, built once on the first call (C++ makes that initialisation
    // thread-safe); the returned reference stays valid until the program ends.
    static const QStringList names = {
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
    return names;
}

bool is_sync_table(const QString &name)
{
    // A linear, case-sensitive exact match over the list, so "S_ITEMS" is not a sync table.
    return sync_table_names().contains(name);
}

bool is_local_only_column(const QString &table, const QString &column)
{
    // idlink_online is local in every table and is checked before the per-table rules, so no table
    // can send it.
    if (column == QLatin1String("idlink_online"))
        return true;
    if (table == QLatin1String("s_items"))
        return column == QLatin1String("search_item_name");
    // Any column with this prefix is local, for example "search_client_name".
    if (table == QLatin1String("s_clients"))
        return column.startsWith(QLatin1String("search_client_"));
    if (table == QLatin1String("s_employee"))
        return column == QLatin1String("isonline") || column == QLatin1String("lastaction");
    return false;
}

QStringList sent_columns(const schema::Table &table)
{
    QStringList columns;
    // Keeps the schema's column order, so the row key stays first as long as it is not local-only.
    for (const QString &column : table.columns)
        if (!is_local_only_column(table.name, column))
            columns.append(column);
    return columns;
}

namespace {

// An index the back office adds beyond the table DDL; the fields point at string literals with
// static storage.
struct IndexDefinition
{
    const char *name;
    const char *table;
    const char *column;
};

// index_statements skips an entry whose table or column the schema lacks, so an entry here emits a
// statement only while the schema has that table and column.
const IndexDefinition indexes[] = {
    {"idx_s_items_parentid", "s_items", "parentid"}, {"idx_t_menu_items_menuid", "t_menu_items", "menuid"},
    {"idx_s_shtrih_shtrih", "s_shtrih", "shtrih"},   {"idx_s_clients_shtrih", "s_clients", "shtrih"},
    {"idx_t_order_orderid", "t_order", "orderid"},
};

// CRLF is replaced first so it becomes one space rather than two. Trimming comes before chopping,
// so "CREATE TABLE t (\n a int\n);;" becomes "CREATE TABLE t (  a int )".
QString one_line(QString statement)
{
    statement.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    statement.replace(QLatin1Char('\n'), QLatin1Char(' '));
    statement.replace(QLatin1Char('\r'), QLatin1Char(' '));
    statement = statement.trimmed();
    while (statement.endsWith(QLatin1Char(';')))
        statement.chop(1);
    return statement;
}

std::vector<StructureStatement> index_statements(schema::Dialect dialect)
{
    std::vector<StructureStatement> out;
    for (const IndexDefinition &index : indexes) {
        const schema::Table *table = schema::find_table(QLatin1String(index.table));
        // Skipping an index whose table or column is missing keeps the script from referring to
        // objects the schema does not create.
        if (!table || !table->columns.contains(QLatin1String(index.column)))
            continue;
        // MySQL has no CREATE INDEX IF NOT EXISTS; a repeated ALTER fails with "Duplicate key name", which the
        // workstation counts as applied.
        out.push_back(
            {QStringLiteral("index:") + QLatin1String(index.name),
             dialect == schema::Dialect::sqlite
                 ? QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                       .arg(QLatin1String(index.name), QLatin1String(index.table), QLatin1String(index.column))
                 : QStringLiteral("ALTER TABLE %2 ADD INDEX %1 (%3)")
                       .arg(QLatin1String(index.name), QLatin1String(index.table), QLatin1String(index.column))});
    }
    return out;
}

} // namespace

// Tables with logs_database set are left out, and indexes come after all tables, so each index
// follows the CREATE of its table.
std::vector<StructureStatement> structure_statements(schema::Dialect dialect)
{
    std::vector<StructureStatement> out;
    for (const schema::Table &table : schema::tables())
        if (!table.logs_database)
            out.push_back({table.name, one_line(schema::ddl(table, dialect))});
    for (const StructureStatement &index : index_statements(dialect))
        out.push_back(index);
    return out;
}

std::vector<std::pair<qint64, QString>> initial_change_scripts(schema::Dialect dialect)
{
    std::vector<std::pair<qint64, QString>> out;
    qint64 version = 0;
    // Numbers follow the order of index_statements: three usable indexes give versions 1, 2 and 3.
    for (const StructureStatement &index : index_statements(dialect))
        out.emplace_back(++version, index.statement);
    return out;
}

QString add_column_statement(const schema::Table &table, const QString &column, schema::Dialect dialect)
{
    // The type and default come from the table's own SQLite statement, run on a scratch database.
    Database scratch(QStringLiteral(":memory:"));
    scratch.exec(table.sqlite_ddl);
    Statement info(scratch.handle(), QStringLiteral("PRAGMA table_info(\"") + table.name + QStringLiteral("\")"));
    while (info.step()) {
        if (info.text(1) != column)
            continue;
        const QString type = info.text(2).toLower(); // SQLite reports some declared types upper-cased
        // The default is SQL text as SQLite stores it, for example 0 or 'x', so it is pasted into
        // the statement unchanged.
        const QString fallback = info.is_null(4) ? QString() : info.text(4);
        if (dialect == schema::Dialect::sqlite)
            return QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN \"%2\" %3").arg(table.name, column, type) +
                   (fallback.isEmpty() ? QString() : QStringLiteral(" DEFAULT ") + fallback);
        // The MySQL types the schema pairs with its SQLite ones; text and blob columns take no literal default.
        const QString lower = type.toLower();
        // Types other than the three mapped ones pass through as SQLite declared them; for
        // example, "INTEGER" becomes "int(11)" and "varchar(50)" stays "varchar(50)".
        QString my = type;
        if (lower == QLatin1String("integer") || lower == QLatin1String("int"))
            my = QStringLiteral("int(11)");
        else if (lower == QLatin1String("real"))
            my = QStringLiteral("double");
        else if (lower == QLatin1String("blob"))
            my = QStringLiteral("longblob");
        // For example, a text column declared DEFAULT '' gets no DEFAULT clause in MySQL, while an
        // integer column with default 0 gets " DEFAULT 0".
        const bool no_default = lower == QLatin1String("text") || lower == QLatin1String("blob");
        return QStringLiteral("ALTER TABLE `%1` ADD COLUMN `%2` %3").arg(table.name, column, my) +
               (fallback.isEmpty() || no_default ? QString() : QStringLiteral(" DEFAULT ") + fallback);
    }
    // Reached when the table's DDL declares no column of that name.
    return {};
}

QString dialect_name(schema::Dialect dialect)
{
    // Any dialect other than sqlite is named "mysql".
    return dialect == schema::Dialect::sqlite ? QStringLiteral("sqlite") : QStringLiteral("mysql");
}

} // namespace velmora::backoffice
