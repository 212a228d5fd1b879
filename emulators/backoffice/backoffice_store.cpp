/*
 * Keeps the emulated back office's state in one SQLite file, backoffice.sqlite. That file holds
 * the schema's downloaded tables and the store's own bo_* tables: workplaces, sessions, change
 * scripts, structure statements, remains, cash documents, certificates, deliveries, received
 * documents and the request record. Each row written through put_row gets a fresh stamp from one
 * counter shared by all tables, so rows_after can hand out the changes made since a given stamp.
 * Public methods take m_mutex, and many call each other while holding it (debit_deposit into
 * put_row, copy_delivery_header into cell), so the same thread takes the lock again. Prepared
 * statements are kept by their SQL text in m_statements and reset on each use; the constructor
 * builds and upgrades the structure before any other call.
 */
#include "backoffice/backoffice_store.h"

#include "backoffice/sync_tables.h"
#include "backoffice/wire_format.h"
#include "base/money.h"
#include "db/schema.h"

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <algorithm>

namespace velmora::backoffice {

namespace {

// Resolves a name to its schema entry only if the table is both downloaded and known to the
// schema, and otherwise throws SqlError. Only schema table names therefore reach the SQL that
// callers build by pasting the table name in.
const schema::Table &known_table(const QString &name)
{
    const schema::Table *table = is_sync_table(name) ? schema::find_table(name) : nullptr;
    if (!table)
        throw SqlError(QString(QStringLiteral("not a downloaded table: ") + name));
    return *table;
}

// Local time in ISO form with milliseconds; it is the "at" value of each recorded request.
QString now_text()
{
    return QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
}

} // namespace

// Creates the folder if needed, opens the file, builds and upgrades the tables, then reloads the
// stamp counter so stamps keep rising across restarts. The order matters: sync_structure reads
// tables that create_structure makes, and meta reads bo_meta.
BackOfficeStore::BackOfficeStore(const QString &data_dir)
{
    QDir().mkpath(data_dir);
    m_file = QDir(data_dir).filePath(QStringLiteral("backoffice.sqlite"));
    m_db = std::make_unique<Database>(m_file);
    create_structure();
    sync_structure();
    m_stamp = meta(QStringLiteral("stamp"), QStringLiteral("0")).toLongLong();
}

BackOfficeStore::~BackOfficeStore()
{
    m_statements.clear(); // statements go before their connection
}

void BackOfficeStore::create_structure()
{
    Transaction tx(*m_db);
    m_db->exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS bo_meta (key TEXT PRIMARY KEY, value TEXT);"
        "CREATE TABLE IF NOT EXISTS bo_workplaces (id INTEGER PRIMARY KEY, login TEXT NOT NULL UNIQUE,"
        " password_hash TEXT NOT NULL, name TEXT, point_id INTEGER, cash_id INTEGER, bank_id INTEGER,"
        " type_inout_id INTEGER);"
        "CREATE TABLE IF NOT EXISTS bo_sessions (id TEXT PRIMARY KEY, workplace_id INTEGER NOT NULL,"
        " created TEXT, expires TEXT, closed INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE IF NOT EXISTS bo_change_scripts (version INTEGER NOT NULL, dialect TEXT NOT NULL,"
        " statement TEXT NOT NULL, PRIMARY KEY (version, dialect));"
        "CREATE TABLE IF NOT EXISTS bo_structure (dialect TEXT NOT NULL, version INTEGER NOT NULL, name TEXT NOT NULL,"
        " statement TEXT NOT NULL, PRIMARY KEY (dialect, version), UNIQUE (dialect, name));"
        "CREATE TABLE IF NOT EXISTS bo_schema_columns (name TEXT PRIMARY KEY, columns TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS bo_remains (mark INTEGER PRIMARY KEY AUTOINCREMENT, item_id INTEGER,"
        " quantity REAL, warehouseid INTEGER, parentid INTEGER, dt TEXT);"
        "CREATE TABLE IF NOT EXISTS bo_cash_docs (id INTEGER PRIMARY KEY AUTOINCREMENT, doc_type TEXT, cash_id INTEGER,"
        " type_inout INTEGER, amount REAL, value TEXT, at TEXT);"
        "CREATE TABLE IF NOT EXISTS bo_requests (id INTEGER PRIMARY KEY AUTOINCREMENT, at TEXT, method TEXT,"
        " path TEXT, query TEXT, fields TEXT, cookie_names TEXT, session INTEGER, status INTEGER,"
        " answer_head TEXT, fault TEXT);"
        "CREATE INDEX IF NOT EXISTS bo_requests_path ON bo_requests (path);"
        "CREATE TABLE IF NOT EXISTS bo_documents (id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL,"
        " workplace_id INTEGER NOT NULL, doc_key TEXT NOT NULL, times INTEGER NOT NULL DEFAULT 1, document TEXT,"
        " UNIQUE (kind, workplace_id, doc_key));"
        "CREATE TABLE IF NOT EXISTS bo_certificates (id INTEGER PRIMARY KEY, kind INTEGER NOT NULL, bar_code TEXT,"
        " sold_order TEXT NOT NULL DEFAULT '', sold_at TEXT, used_order TEXT NOT NULL DEFAULT '', used_at TEXT);"
        "CREATE TABLE IF NOT EXISTS bo_delivery (id INTEGER PRIMARY KEY AUTOINCREMENT, ap_id INTEGER,"
        " create_ap_id INTEGER, client_id INTEGER, emp_id INTEGER, status_id INTEGER, closed INTEGER NOT NULL DEFAULT "
        "0,"
        " tel TEXT, adress TEXT, note TEXT, dt TEXT, create_dt TEXT, order_id INTEGER NOT NULL DEFAULT 0,"
        " idlink TEXT NOT NULL DEFAULT '');"
        "CREATE TABLE IF NOT EXISTS bo_delivery_items (id INTEGER PRIMARY KEY AUTOINCREMENT, request_id INTEGER,"
        " item_id INTEGER, quantity REAL, price REAL, sum REAL, note TEXT);"));
    // Names listed as downloaded but absent from the schema are noted in m_missing_tables and
    // skipped, so no table is made for them.
    for (const QString &name : sync_table_names()) {
        const schema::Table *table = schema::find_table(name);
        if (!table) {
            m_missing_tables.append(name);
            continue;
        }
        m_db->exec(table->sqlite_ddl);
        bool stamped = false;
        std::map<qint64, QString> key;
        QStringList have;
        {
            // table_info gives the column name in field 1 and, in field 5, the column's 1-based
            // position in the primary key, or 0 when the column is not part of it. The map orders
            // key columns by that position, so PRIMARY KEY (a, b) gives {1: a, 2: b}.
            Statement info(m_db->handle(), QStringLiteral("PRAGMA table_info(") + name + QStringLiteral(")"));
            while (info.step()) {
                have.append(info.text(1));
                stamped = stamped || info.text(1) == QLatin1String("bo_stamp");
                if (info.integer(5) > 0)
                    key[info.integer(5)] = info.text(1);
            }
        }
        // A store made before the schema gained a column gets it, empty.
        for (const QString &column : table->columns)
            if (!have.contains(column))
                m_db->exec(QStringLiteral("ALTER TABLE ") + name + QStringLiteral(" ADD COLUMN \"") + column +
                           QStringLiteral("\""));
        QStringList key_columns;
        for (const auto &[position, column] : key)
            key_columns.append(column);
        // This is the key put_row replaces by: the declared primary key columns, or the first
        // schema column when no key is declared.
        m_keys[name] = key_columns.isEmpty() ? QStringList{table->columns.front()} : key_columns;
        // A table whose first column is not "id" gets bo_id, numbered once from the rowids of the
        // rows already there; later rows get theirs in put_row. When row ids are on, rows_after
        // serves bo_id as "id".
        if (table->columns.front() != QLatin1String("id") && !have.contains(QStringLiteral("bo_id"))) {
            m_db->exec(QStringLiteral("ALTER TABLE ") + name + QStringLiteral(" ADD COLUMN bo_id INTEGER"));
            m_db->exec(QStringLiteral("UPDATE ") + name + QStringLiteral(" SET bo_id=rowid"));
        }
        // Rows already present get stamp 0, which is below every stamp next_stamp hands out. The
        // index serves the bo_stamp range scan in rows_after and the max in last_stamp.
        if (!stamped) {
            m_db->exec(QStringLiteral("ALTER TABLE ") + name +
                       QStringLiteral(" ADD COLUMN bo_stamp INTEGER NOT NULL DEFAULT 0"));
            m_db->exec(QStringLiteral("CREATE INDEX IF NOT EXISTS bo_stamp_") + name + QStringLiteral(" ON ") + name +
                       QStringLiteral(" (bo_stamp)"));
        }
    }
    tx.commit();
}

// Fills bo_change_scripts and bo_structure in one transaction. An empty script table is first
// seeded with the initial scripts of both dialects. For each table outside the logs database, any
// column the schema gained since the list kept in bo_schema_columns becomes a new script version
// with an ADD COLUMN per dialect. A table seen for the first time only has its column list
// recorded.
void BackOfficeStore::sync_structure()
{
    Transaction tx(*m_db);
    const QString dialects[] = {dialect_name(schema::Dialect::sqlite), dialect_name(schema::Dialect::mysql)};

    // Seeding only when the table is empty leaves existing scripts, including added ones, alone on
    // later starts.
    Statement any_script(m_db->handle(), QStringLiteral("SELECT count(*) FROM bo_change_scripts"));
    any_script.step();
    if (any_script.integer(0) == 0) {
        for (auto dialect : {schema::Dialect::sqlite, schema::Dialect::mysql})
            for (const auto &[version, statement] : initial_change_scripts(dialect))
                add_change_script(version, dialect_name(dialect), statement);
    }

    for (const schema::Table &table : schema::tables()) {
        if (table.logs_database)
            continue;
        Statement seen(m_db->handle(), QStringLiteral("SELECT columns FROM bo_schema_columns WHERE name=?"));
        seen.bind(1, table.name);
        if (seen.step()) {
            const QStringList known = seen.text(0).split(QLatin1Char(','));
            for (const QString &column : table.columns) {
                if (known.contains(column))
                    continue;
                // Both dialects share one version, one above the highest so far. With 4 as the
                // highest, two new columns get versions 5 and 6.
                const qint64 version = last_change_script() + 1;
                add_change_script(version, dialects[0], add_column_statement(table, column, schema::Dialect::sqlite));
                add_change_script(version, dialects[1], add_column_statement(table, column, schema::Dialect::mysql));
            }
        }
        // The upsert keeps the column list current, so the next start compares against today's
        // schema.
        Statement remember(m_db->handle(), QStringLiteral("INSERT INTO bo_schema_columns (name,columns) VALUES (?,?) "
                                                          "ON CONFLICT(name) DO UPDATE SET columns=excluded.columns"));
        remember.bind(1, table.name).bind(2, table.columns.join(QLatin1Char(','))).run();
    }

    // Each structure statement is matched by its key within a dialect. A stored one is overwritten
    // in place and keeps its version. A key not yet stored is appended with the dialect's next
    // version: versions 1 to 5 present gives 6.
    for (auto dialect : {schema::Dialect::sqlite, schema::Dialect::mysql}) {
        const QString name = dialect_name(dialect);
        for (const StructureStatement &statement : structure_statements(dialect)) {
            Statement update(m_db->handle(),
                             QStringLiteral("UPDATE bo_structure SET statement=? WHERE dialect=? AND name=?"));
            update.bind(1, statement.statement).bind(2, name).bind(3, statement.key).run();
            // changes() counts the rows the UPDATE matched even when the text is the same, so a
            // stored key never falls through to the insert.
            if (m_db->changes() > 0)
                continue;
            Statement insert(
                m_db->handle(),
                QStringLiteral("INSERT INTO bo_structure (dialect,version,name,statement) VALUES "
                               "(?,(SELECT coalesce(max(version),0)+1 FROM bo_structure WHERE dialect=?),?,?)"));
            insert.bind(1, name).bind(2, name).bind(3, statement.key).bind(4, statement.statement).run();
        }
    }
    tx.commit();
}

// Returns a dialect's structure statements newer than version, in version order, as version and
// statement pairs.
std::vector<std::pair<qint64, QString>> BackOfficeStore::structure_after(qint64 version, const QString &dialect) const
{
    std::lock_guard lock(m_mutex);
    Statement &query = cached(QStringLiteral(
        "SELECT version,statement,name FROM bo_structure WHERE dialect=? AND version>? ORDER BY version"));
    query.bind(1, dialect).bind(2, version);
    std::vector<std::pair<qint64, QString>> statements;
    // Read once, before stepping through the rows.
    const bool ids = row_ids();
    while (query.step()) {
        // Served with row ids, a table without an id of its own is created as the back office keeps it; its
        // statement keeps its number, as a changed statement does.
        const QString name = query.text(2);
        // The rebuilt row-id DDL goes in first under the row's version. The check below then skips
        // the stored text, because the last entry already carries that version. When with_row_id
        // gives nothing, the stored statement is used.
        if (ids && is_sync_table(name) && !has_own_id(name))
            if (const std::optional<schema::Table> table = schema::with_row_id(name))
                statements.emplace_back(query.integer(0),
                                        schema::ddl(*table, dialect == dialect_name(schema::Dialect::sqlite)
                                                                ? schema::Dialect::sqlite
                                                                : schema::Dialect::mysql));
        // Appends the stored statement unless a rebuilt one already holds this version.
        if (statements.empty() || statements.back().first != query.integer(0))
            statements.emplace_back(query.integer(0), query.text(1));
    }
    return statements;
}

// Statements are built on first use and kept under their SQL text; each use resets one before
// handing it out, so callers bind and step from the start. A caller stepping a statement must
// finish with it before any nested call that may use the same SQL text.
Statement &BackOfficeStore::cached(const QString &sql) const
{
    auto it = m_statements.find(sql);
    if (it == m_statements.end())
        it = m_statements.emplace(sql, std::make_unique<Statement>(m_db->handle(), sql)).first;
    it->second->reset();
    return *it->second;
}

// The value stored under key, or fallback when the key has no row.
QString BackOfficeStore::meta(const QString &key, const QString &fallback) const
{
    std::lock_guard lock(m_mutex);
    Statement &query = cached(QStringLiteral("SELECT value FROM bo_meta WHERE key=?"));
    query.bind(1, key);
    return query.step() ? query.text(0) : fallback;
}

// Upsert: the first write adds the key, and later writes replace its value.
void BackOfficeStore::set_meta(const QString &key, const QString &value)
{
    std::lock_guard lock(m_mutex);
    cached(QStringLiteral("INSERT INTO bo_meta (key,value) VALUES (?,?) "
                          "ON CONFLICT(key) DO UPDATE SET value=excluded.value"))
        .bind(1, key)
        .bind(2, value)
        .run();
}

// Row ids are on only while "row_ids" is stored as "1"; any other value, or no entry, leaves them
// off.
bool BackOfficeStore::row_ids() const
{
    return meta(QStringLiteral("row_ids")) == QLatin1String("1");
}

void BackOfficeStore::set_row_ids(bool on)
{
    set_meta(QStringLiteral("row_ids"), on ? QStringLiteral("1") : QStringLiteral("0"));
}

// A table has its own id when its first schema column is "id"; a table unknown to the schema has
// none. Reads no store state.
bool BackOfficeStore::has_own_id(const QString &table)
{
    const schema::Table *known = schema::find_table(table);
    return known && known->columns.value(0) == QLatin1String("id");
}

// True only for a downloaded, schema-known table without its own id, and only while row ids are
// on. Such a table is served with bo_id under the name "id".
bool BackOfficeStore::serves_row_id(const QString &table) const
{
    return is_sync_table(table) && schema::find_table(table) && !has_own_id(table) && row_ids();
}

// Keyed by id means a real id column or a served row id.
bool BackOfficeStore::keyed_by_id(const QString &table) const
{
    return is_sync_table(table) && (has_own_id(table) || serves_row_id(table));
}

// One counter serves every table, and each new value is written to bo_meta at once, so a restarted
// store continues after the last stamp it handed out.
qint64 BackOfficeStore::next_stamp()
{
    ++m_stamp;
    set_meta(QStringLiteral("stamp"), QString::number(m_stamp));
    return m_stamp;
}

// Writes a row to a downloaded table as the newest version of the row with the same key, and
// returns its stamp. The row is a list of column and value pairs that must start with the table's
// first column. An unknown column or a missing key column throws SqlError before a stamp is taken
// or anything is written.
qint64 BackOfficeStore::put_row(const QString &table_name, const Row &row)
{
    std::lock_guard lock(m_mutex);
    const schema::Table &table = known_table(table_name);
    // For d_balance the first pair must be "id"; an empty row is refused as well.
    if (row.empty() || row.front().first != table.columns.value(0))
        throw SqlError(QString(QStringLiteral("a row of ") + table_name + QStringLiteral(" must start with ") +
                               table.columns.value(0)));
    QStringList names;
    QStringList marks;
    for (const auto &[column, value] : row) {
        if (!table.columns.contains(column))
            throw SqlError(QString(QStringLiteral("no column ") + column + QStringLiteral(" in ") + table_name));
        names.append(column);
        marks.append(QStringLiteral("?"));
    }
    // The row replaces the one with the same key: "id", or the natural key of a table without one.
    const QStringList &key = m_keys.at(table_name);
    QStringList conditions;
    std::vector<Value> key_values;
    for (const QString &column : key) {
        const auto it = std::find_if(row.begin(), row.end(), [&](const auto &cell) { return cell.first == column; });
        if (it == row.end())
            throw SqlError(
                QString(QStringLiteral("the row of ") + table_name + QStringLiteral(" has no key column ") + column));
        conditions.append(column + QStringLiteral("=?"));
        key_values.push_back(it->second);
    }
    const qint64 stamp = next_stamp();
    const QString where = QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    // A row replaced keeps the back office's id it had; a new one gets the next.
    const bool own_id = has_own_id(table_name);
    // Say a key (a, b) is already stored with bo_id 7: rewriting that row keeps 7. A key not yet
    // stored gets max(bo_id)+1, which is 1 in an empty table. A stored row whose bo_id is null is
    // numbered like a new one.
    qint64 bo_id = 0;
    if (!own_id) {
        Statement &kept = cached(QStringLiteral("SELECT bo_id FROM ") + table_name + where);
        for (size_t i = 0; i < key_values.size(); ++i)
            kept.bind(int(i) + 1, key_values[i]);
        if (kept.step() && !kept.is_null(0)) {
            bo_id = kept.integer(0);
        } else {
            Statement &next = cached(QStringLiteral("SELECT coalesce(max(bo_id),0)+1 FROM ") + table_name);
            next.step();
            bo_id = next.integer(0);
            next.reset();
        }
        kept.reset();
    }
    // Replacing by delete and insert means columns left out of row come back null or at their
    // defaults, not at their old values. The new stamp makes rows_after hand the row out again.
    Statement &remove = cached(QStringLiteral("DELETE FROM ") + table_name + where);
    for (size_t i = 0; i < key_values.size(); ++i)
        remove.bind(int(i) + 1, key_values[i]);
    remove.run();
    // The insert is cached per column list, so rows with different column sets use different
    // statements. Values are bound in row order, then bo_id when the table has no id of its own,
    // then the stamp last.
    Statement &insert =
        cached(QStringLiteral("INSERT INTO ") + table_name + QStringLiteral(" (") + names.join(QLatin1Char(',')) +
               (own_id ? QString() : QStringLiteral(",bo_id")) + QStringLiteral(",bo_stamp) VALUES (") +
               marks.join(QLatin1Char(',')) + (own_id ? QString() : QStringLiteral(",?")) + QStringLiteral(",?)"));
    int index = 1;
    for (const auto &[column, value] : row)
        insert.bind(index++, value);
    if (!own_id)
        insert.bind(index++, bo_id);
    insert.bind(index, stamp);
    insert.run();
    return stamp;
}

// Deletes by the table's first column and reports whether a row went. No stamp is recorded for a
// removal, so rows_after does not list it.
bool BackOfficeStore::delete_row(const QString &table_name, qint64 key)
{
    std::lock_guard lock(m_mutex);
    const schema::Table &table = known_table(table_name);
    cached(QStringLiteral("DELETE FROM ") + table_name + QStringLiteral(" WHERE ") + table.columns.front() +
           QStringLiteral("=?"))
        .bind(1, key)
        .run();
    return m_db->changes() > 0;
}

// Returns the rows changed after stamp, oldest first, in the columns sent_columns picks, with each
// row's stamp in the parallel stamps list. With row ids served, "id" comes first and is filled
// from bo_id.
TableRows BackOfficeStore::rows_after(const QString &table_name, qint64 stamp) const
{
    std::lock_guard lock(m_mutex);
    const schema::Table &table = known_table(table_name);
    TableRows result;
    result.columns = sent_columns(table);
    QStringList selected = result.columns;
    if (serves_row_id(table_name)) {
        result.columns.prepend(QStringLiteral("id"));
        selected.prepend(QStringLiteral("bo_id"));
    }
    Statement &query =
        cached(QStringLiteral("SELECT ") + selected.join(QLatin1Char(',')) + QStringLiteral(",bo_stamp FROM ") +
               table_name + QStringLiteral(" WHERE bo_stamp>? ORDER BY bo_stamp"));
    query.bind(1, stamp);
    // count includes a prepended id, so the values line up with result.columns, and the stamp,
    // selected last, sits at index count.
    const int count = int(result.columns.size());
    while (query.step()) {
        std::vector<Value> values;
        values.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            values.push_back(query.value(i));
        result.rows.push_back(std::move(values));
        result.stamps.push_back(query.integer(count));
    }
    return result;
}

// Calls known_table only for its check, which throws for any name not downloaded.
qint64 BackOfficeStore::row_count(const QString &table_name) const
{
    std::lock_guard lock(m_mutex);
    known_table(table_name);
    Statement &query = cached(QStringLiteral("SELECT count(*) FROM ") + table_name);
    query.step();
    return query.integer(0);
}

// Reads one column of the row whose first column equals key, or gives a null Value when there is
// no such row. The column is checked against the schema before it is pasted into the SQL.
Value BackOfficeStore::cell(const QString &table_name, qint64 key, const QString &column) const
{
    std::lock_guard lock(m_mutex);
    const schema::Table &table = known_table(table_name);
    if (!table.columns.contains(column))
        throw SqlError(QString(QStringLiteral("no column ") + column + QStringLiteral(" in ") + table_name));
    Statement &query = cached(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + table_name +
                              QStringLiteral(" WHERE ") + table.columns.front() + QStringLiteral("=?"));
    query.bind(1, key);
    return query.step() ? query.value(0) : Value();
}

// Sum of the key column over the table, as decimal text, using bo_id when row ids are served. Keys
// 1, 2 and 4 give "7". An empty table gives empty text, because sum() is null there.
QString BackOfficeStore::key_sum(const QString &table_name) const
{
    std::lock_guard lock(m_mutex);
    const schema::Table &table = known_table(table_name);
    const QString key = serves_row_id(table_name) ? QStringLiteral("bo_id") : table.columns.front();
    Statement &query = cached(QStringLiteral("SELECT sum(") + key + QStringLiteral(") FROM ") + table_name);
    query.step();
    return query.is_null(0) ? QString() : QString::number(query.integer(0));
}

// Highest stamp held by any row of the table.
qint64 BackOfficeStore::last_stamp(const QString &table_name) const
{
    std::lock_guard lock(m_mutex);
    known_table(table_name);
    Statement &query = cached(QStringLiteral("SELECT max(bo_stamp) FROM ") + table_name);
    query.step();
    return query.integer(0);
}

// Returns the keys that have no row, in input order. They are compared with bo_id when row ids are
// served, otherwise with the first column. A duplicate key is reported as often as it occurs. The
// statement is reset before each key, because it is stepped once per key.
std::vector<qint64> BackOfficeStore::missing_keys(const QString &table_name, const std::vector<qint64> &keys) const
{
    std::lock_guard lock(m_mutex);
    const schema::Table &table = known_table(table_name);
    const QString key = serves_row_id(table_name) ? QStringLiteral("bo_id") : table.columns.front();
    Statement &query =
        cached(QStringLiteral("SELECT 1 FROM ") + table_name + QStringLiteral(" WHERE ") + key + QStringLiteral("=?"));
    std::vector<qint64> missing;
    for (qint64 key : keys) {
        query.reset();
        query.bind(1, key);
        if (!query.step())
            missing.push_back(key);
    }
    return missing;
}

// Adds a workplace, or replaces the one with the same id or the same login, since login is unique.
// Only point_password_hash of the password is stored.
void BackOfficeStore::add_workplace(const Workplace &workplace, const QString &password)
{
    std::lock_guard lock(m_mutex);
    cached(QStringLiteral("INSERT OR REPLACE INTO bo_workplaces (id,login,password_hash,name,point_id,cash_id,"
                          "bank_id,type_inout_id) VALUES (?,?,?,?,?,?,?,?)"))
        .bind(1, workplace.id)
        .bind(2, workplace.login)
        .bind(3, point_password_hash(password))
        .bind(4, workplace.name)
        .bind(5, workplace.point_id)
        .bind(6, workplace.cash_id)
        .bind(7, workplace.bank_id)
        .bind(8, workplace.type_inout_id)
        .run();
}

namespace {

// Reads the columns in the order workplace_columns selects them; the two must stay in step.
Workplace read_workplace(const Statement &query)
{
    Workplace w;
    w.id = query.integer(0);
    w.login = query.text(1);
    w.name = query.text(2);
    w.point_id = query.integer(3);
    w.cash_id = query.integer(4);
    w.bank_id = query.integer(5);
    w.type_inout_id = query.integer(6);
    return w;
}

const auto workplace_columns = "SELECT w.id,w.login,w.name,w.point_id,w.cash_id,w.bank_id,w.type_inout_id ";

} // namespace

// Matches the login and the hash of the given password; a wrong login and a wrong password both
// give nullopt.
std::optional<Workplace> BackOfficeStore::check_login(const QString &login, const QString &password) const
{
    std::lock_guard lock(m_mutex);
    Statement &query = cached(QLatin1String(workplace_columns) +
                              QStringLiteral("FROM bo_workplaces w WHERE w.login=? AND w.password_hash=?"));
    query.bind(1, login).bind(2, point_password_hash(password));
    if (!query.step())
        return std::nullopt;
    return read_workplace(query);
}

std::optional<Workplace> BackOfficeStore::workplace(qint64 id) const
{
    std::lock_guard lock(m_mutex);
    Statement &query = cached(QLatin1String(workplace_columns) + QStringLiteral("FROM bo_workplaces w WHERE w.id=?"));
    query.bind(1, id);
    if (!query.step())
        return std::nullopt;
    return read_workplace(query);
}

// Opens a session for a workplace and returns its id; each character is picked by an index in
// 0..31 from the system generator. Without remember, expires stays null, which session_workplace
// treats as never expiring. With remember, the session expires 30 days from now.
QString BackOfficeStore::open_session(qint64 workplace_id, bool remember)
{
    std::lock_guard lock(m_mutex);
    // 26 characters of [0-9a-v], the shape of a PHP session id.
    static constexpr char alphabet[] = "0123456789abcdefghijklmnopqrstuv";
    QString id;
    for (int i = 0; i < 26; ++i)
        id += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(32)]);
    const QDateTime now = QDateTime::currentDateTime();
    cached(QStringLiteral("INSERT INTO bo_sessions (id,workplace_id,created,expires) VALUES (?,?,?,?)"))
        .bind(1, id)
        .bind(2, workplace_id)
        .bind(3, now.toString(Qt::ISODate))
        .bind(4, remember ? Value(now.addDays(30).toString(Qt::ISODate)) : Value())
        .run();
    return id;
}

// Resolves an open, unexpired session to its workplace; a closed, expired or unknown id gives
// nullopt. expires and now are both local ISO text of the same shape, so comparing them as strings
// orders them by time.
std::optional<Workplace> BackOfficeStore::session_workplace(const QString &session_id) const
{
    std::lock_guard lock(m_mutex);
    Statement &query = cached(QLatin1String(workplace_columns) +
                              QStringLiteral("FROM bo_sessions s JOIN bo_workplaces w ON w.id=s.workplace_id "
                                             "WHERE s.id=? AND s.closed=0 AND (s.expires IS NULL OR s.expires>?)"));
    query.bind(1, session_id).bind(2, QDateTime::currentDateTime().toString(Qt::ISODate));
    if (!query.step())
        return std::nullopt;
    return read_workplace(query);
}

// Closing only sets a flag and the row stays. A closed id no longer resolves, and an unknown id
// changes nothing.
void BackOfficeStore::close_session(const QString &session_id)
{
    std::lock_guard lock(m_mutex);
    cached(QStringLiteral("UPDATE bo_sessions SET closed=1 WHERE id=?")).bind(1, session_id).run();
}

// Closes every session at once; no existing session id resolves afterwards.
void BackOfficeStore::close_all_sessions()
{
    std::lock_guard lock(m_mutex);
    m_db->exec(QStringLiteral("UPDATE bo_sessions SET closed=1"));
}

// (version, dialect) is the primary key, so adding an existing pair replaces its statement.
void BackOfficeStore::add_change_script(qint64 version, const QString &dialect, const QString &statement)
{
    std::lock_guard lock(m_mutex);
    cached(QStringLiteral("INSERT OR REPLACE INTO bo_change_scripts (version,dialect,statement) VALUES (?,?,?)"))
        .bind(1, version)
        .bind(2, dialect)
        .bind(3, statement)
        .run();
}

// Scripts of one dialect newer than version, oldest first.
std::vector<std::pair<qint64, QString>> BackOfficeStore::change_scripts_after(qint64 version,
                                                                              const QString &dialect) const
{
    std::lock_guard lock(m_mutex);
    Statement &query = cached(QStringLiteral(
        "SELECT version,statement FROM bo_change_scripts WHERE version>? AND dialect=? ORDER BY version"));
    query.bind(1, version).bind(2, dialect);
    std::vector<std::pair<qint64, QString>> scripts;
    while (query.step())
        scripts.emplace_back(query.integer(0), query.text(1));
    return scripts;
}

// Highest version across both dialects, or 0 when there are none; sync_structure adds one to it
// for each new script.
qint64 BackOfficeStore::last_change_script() const
{
    std::lock_guard lock(m_mutex);
    Statement &query = cached(QStringLiteral("SELECT max(version) FROM bo_change_scripts"));
    query.step();
    return query.is_null(0) ? 0 : query.integer(0);
}

// Appends a remains line stamped with the current local time and returns its mark. Marks rise with
// each line, so the last mark seen is the resume point for remains_after.
qint64 BackOfficeStore::add_remains(qint64 item_id, double quantity, qint64 warehouse_id, qint64 parent_id)
{
    std::lock_guard lock(m_mutex);
    cached(QStringLiteral("INSERT INTO bo_remains (item_id,quantity,warehouseid,parentid,dt) VALUES (?,?,?,?,?)"))
        .bind(1, item_id)
        .bind(2, quantity)
        .bind(3, warehouse_id)
        .bind(4, parent_id)
        .bind(5, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
        .run();
    return m_db->last_insert_id();
}

qint64 BackOfficeStore::add_cash_document(const CashDocumentRecord &document)
{
    std::lock_guard lock(m_mutex);
    cached(
        QStringLiteral("INSERT INTO bo_cash_docs (doc_type,cash_id,type_inout,amount,value,at) VALUES (?,?,?,?,?,?)"))
        .bind(1, document.doc_type)
        .bind(2, document.cash_id)
        .bind(3, document.type_inout)
        .bind(4, document.amount)
        .bind(5, document.value)
        .bind(6, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
        .run();
    return m_db->last_insert_id();
}

// The documents of one cash, in order of entry; number is the row id.
std::vector<CashDocumentRecord> BackOfficeStore::cash_documents(qint64 cash_id) const
{
    std::lock_guard lock(m_mutex);
    Statement &query = cached(QStringLiteral("SELECT id,doc_type,cash_id,type_inout,amount,value FROM bo_cash_docs "
                                             "WHERE cash_id=? ORDER BY id"));
    query.bind(1, cash_id);
    std::vector<CashDocumentRecord> out;
    while (query.step()) {
        CashDocumentRecord d;
        d.number = query.integer(0);
        d.doc_type = query.text(1);
        d.cash_id = query.integer(2);
        d.type_inout = query.integer(3);
        d.amount = query.real(4);
        d.value = query.text(5);
        out.push_back(d);
    }
    return out;
}

// Remains lines of one warehouse after mark, in mark order. Passing the last mark seen returns
// only newer lines.
std::vector<RemainsLine> BackOfficeStore::remains_after(qint64 warehouse_id, qint64 mark) const
{
    std::lock_guard lock(m_mutex);
    Statement &query = cached(QStringLiteral("SELECT item_id,quantity,warehouseid,parentid,dt,mark FROM bo_remains "
                                             "WHERE warehouseid=? AND mark>? ORDER BY mark"));
    query.bind(1, warehouse_id).bind(2, mark);
    std::vector<RemainsLine> lines;
    while (query.step()) {
        RemainsLine line;
        line.item_id = query.integer(0);
        line.quantity = query.real(1);
        line.warehouse_id = query.integer(2);
        line.parent_id = query.integer(3);
        line.dt = query.text(4);
        line.mark = query.integer(5);
        lines.push_back(line);
    }
    return lines;
}

// Sums deposit over the client's d_balance rows and rounds with round_money; a client with no rows
// has 0.
double BackOfficeStore::deposit_balance(qint64 client_id) const
{
    std::lock_guard lock(m_mutex);
    Statement &query = cached(QStringLiteral("SELECT coalesce(sum(deposit),0) FROM d_balance WHERE clientid=?"));
    query.bind(1, client_id);
    query.step();
    return round_money(query.real(0));
}

// Debits value from the client's deposit as a d_balance row and says how it went. If balance is
// given, it receives the balance after a debit, or the balance as it stands for repeated and
// short_balance. The amount is worked in whole kopecks: 0.125 becomes 12.5, rounds half-to-even to
// 12, and is stored as deposit -0.12.
DebitOutcome BackOfficeStore::debit_deposit(qint64 client_id, qint64 employee_id, const QString &idlink, double value,
                                            double *balance)
{
    std::lock_guard lock(m_mutex);
    const qint64 kopecks = round_half_even(static_cast<long double>(value) * 100);
    // A workstation that lost the answer asks again with the same order key: the client pays once.
    Statement &seen = cached(QStringLiteral(
        "SELECT id FROM d_balance WHERE clientid=? AND idlink=? AND CAST(round(-deposit*100) AS INTEGER)=?"));
    // A repeat must match the client, the order key and the amount, with -deposit*100 rounded back
    // to kopecks. The same key with another amount is therefore debited afresh.
    seen.bind(1, client_id).bind(2, idlink).bind(3, kopecks);
    const bool repeated = seen.step();
    // Reset, so the cached statement is done before deposit_balance and put_row run their own.
    seen.reset();
    // Read before the branch, so both refusals can report it.
    const double before = deposit_balance(client_id);
    if (repeated) {
        if (balance)
            *balance = before;
        return DebitOutcome::repeated;
    }
    // Both sides are compared in kopecks: a balance of 10.00 allows a debit of 10.00 and refuses
    // 10.01.
    if (round_half_even(static_cast<long double>(before) * 100) < kopecks) {
        if (balance)
            *balance = before;
        return DebitOutcome::short_balance;
    }
    // The next id is max(id)+1 over all clients' rows; put_row then stamps the row for download.
    Statement &last = cached(QStringLiteral("SELECT coalesce(max(id),0) FROM d_balance"));
    last.step();
    const qint64 id = last.integer(0) + 1;
    last.reset();
    // Stored negative in both deposit and value, so deposit_balance drops by exactly the kopecks
    // checked above.
    const double debit = -static_cast<double>(kopecks) / 100;
    put_row(
        QStringLiteral("d_balance"),
        {{QStringLiteral("id"), Value(id)},
         {QStringLiteral("clientid"), Value(client_id)},
         {QStringLiteral("employeeid"), Value(employee_id)},
         {QStringLiteral("orderid"), Value(qint64(0))},
         {QStringLiteral("points"), Value(0.0)},
         {QStringLiteral("deposit"), Value(debit)},
         {QStringLiteral("value"), Value(debit)},
         {QStringLiteral("dt"), Value(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))},
         {QStringLiteral("idlink"), Value(idlink)}});
    if (balance)
        *balance = deposit_balance(client_id);
    return DebitOutcome::done;
}

// Adds a client as a non-group s_clients row under the next id and returns that id. An empty
// phone, address, card, info or birthday is stored as null, not as empty text. The card goes into
// shtrih.
qint64 BackOfficeStore::add_client(qint64 parent_id, const QString &name, const QString &card, const QString &phone,
                                   const QString &address, const QString &info, const QString &birthday)
{
    std::lock_guard lock(m_mutex);
    Statement &last = cached(QStringLiteral("SELECT coalesce(max(id),0) FROM s_clients"));
    last.step();
    const qint64 id = last.integer(0) + 1;
    last.reset();
    const auto text_or_null = [](const QString &text) { return text.isEmpty() ? Value() : Value(text); };
    put_row(QStringLiteral("s_clients"), {{QStringLiteral("id"), Value(id)},
                                          {QStringLiteral("parentid"), Value(parent_id)},
                                          {QStringLiteral("isgroup"), Value(qint64(0))},
                                          {QStringLiteral("name"), Value(name)},
                                          {QStringLiteral("phone"), text_or_null(phone)},
                                          {QStringLiteral("address"), text_or_null(address)},
                                          {QStringLiteral("shtrih"), text_or_null(card)},
                                          {QStringLiteral("info"), text_or_null(info)},
                                          {QStringLiteral("birthday"), text_or_null(birthday)},
                                          {QStringLiteral("mark_deleted"), Value(qint64(0))}});
    return id;
}

// Adds an unread chat message (viewed 0) under the next chat id and returns it; dt is stored as
// given.
qint64 BackOfficeStore::add_chat_message(const ChatMessageRecord &message)
{
    std::lock_guard lock(m_mutex);
    Statement &last = cached(QStringLiteral("SELECT coalesce(max(id),0) FROM chat"));
    last.step();
    const qint64 id = last.integer(0) + 1;
    last.reset();
    put_row(QStringLiteral("chat"), {{QStringLiteral("id"), Value(id)},
                                     {QStringLiteral("from_ap"), Value(message.from_ap)},
                                     {QStringLiteral("from_employee"), Value(message.from_employee)},
                                     {QStringLiteral("to_ap"), Value(message.to_ap)},
                                     {QStringLiteral("to_employee"), Value(message.to_employee)},
                                     {QStringLiteral("msg"), Value(message.msg)},
                                     {QStringLiteral("dt"), Value(message.dt)},
                                     {QStringLiteral("viewed"), Value(qint64(0))}});
    return id;
}

// Adds a deposit row with no order key and no repeat check, so each call adds a row; a negative
// value lowers the balance. The value is stored as given, unrounded.
qint64 BackOfficeStore::add_deposit(qint64 client_id, qint64 employee_id, double value)
{
    std::lock_guard lock(m_mutex);
    Statement &last = cached(QStringLiteral("SELECT coalesce(max(id),0) FROM d_balance"));
    last.step();
    const qint64 id = last.integer(0) + 1;
    last.reset();
    put_row(
        QStringLiteral("d_balance"),
        {{QStringLiteral("id"), Value(id)},
         {QStringLiteral("clientid"), Value(client_id)},
         {QStringLiteral("employeeid"), Value(employee_id)},
         {QStringLiteral("orderid"), Value(qint64(0))},
         {QStringLiteral("points"), Value(0.0)},
         {QStringLiteral("deposit"), Value(value)},
         {QStringLiteral("value"), Value(value)},
         {QStringLiteral("dt"), Value(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))}});
    return id;
}

// Sum of points over the client's rows, unrounded; 0 when the client has no rows.
double BackOfficeStore::points_balance(qint64 client_id) const
{
    std::lock_guard lock(m_mutex);
    Statement &query = cached(QStringLiteral("SELECT coalesce(sum(points),0) FROM d_balance WHERE clientid=?"));
    query.bind(1, client_id);
    query.step();
    const double points = query.real(0);
    query.reset();
    return points;
}

// Spends value points as a negative points row and returns its id, or nullopt when the balance is
// below value. Unlike debit_deposit, the repeat check looks at the order key alone. Any earlier
// negative-points row of the client with that key is returned, whatever its amount.
std::optional<qint64> BackOfficeStore::spend_points(qint64 client_id, qint64 employee_id, const QString &idlink,
                                                    qint64 value)
{
    std::lock_guard lock(m_mutex);
    // A workstation that lost the answer asks again with the same order key: the points go once.
    Statement &seen = cached(QStringLiteral("SELECT id FROM d_balance WHERE clientid=? AND idlink=? AND points<0"));
    seen.bind(1, client_id).bind(2, idlink);
    if (seen.step()) {
        const qint64 id = seen.integer(0);
        seen.reset();
        return id;
    }
    seen.reset();
    // An equal balance is enough: 50 points allow spending 50.
    if (points_balance(client_id) < double(value))
        return std::nullopt;
    Statement &last = cached(QStringLiteral("SELECT coalesce(max(id),0) FROM d_balance"));
    last.step();
    const qint64 id = last.integer(0) + 1;
    last.reset();
    put_row(
        QStringLiteral("d_balance"),
        {{QStringLiteral("id"), Value(id)},
         {QStringLiteral("clientid"), Value(client_id)},
         {QStringLiteral("employeeid"), Value(employee_id)},
         {QStringLiteral("orderid"), Value(qint64(0))},
         {QStringLiteral("points"), Value(-double(value))},
         {QStringLiteral("deposit"), Value(0.0)},
         {QStringLiteral("value"), Value(-double(value))},
         {QStringLiteral("dt"), Value(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))},
         {QStringLiteral("idlink"), Value(idlink)}});
    return id;
}

// Finds the id by bar code, then reads the full record through certificate(); an unknown bar code
// gives nullopt.
std::optional<CertificateRecord> BackOfficeStore::certificate_by_bar_code(const QString &bar_code) const
{
    std::lock_guard lock(m_mutex);
    Statement &query = cached(QStringLiteral("SELECT id FROM bo_certificates WHERE bar_code=?"));
    query.bind(1, bar_code);
    if (!query.step()) {
        query.reset();
        return std::nullopt;
    }
    const qint64 id = query.integer(0);
    query.reset();
    return certificate(id);
}

// Adds or replaces a certificate by id. INSERT OR REPLACE writes a whole new row, so a replaced
// certificate's sold_at and used_at come back null.
void BackOfficeStore::add_certificate(const CertificateRecord &certificate)
{
    std::lock_guard lock(m_mutex);
    cached(QStringLiteral("INSERT OR REPLACE INTO bo_certificates (id,kind,bar_code,sold_order,used_order) "
                          "VALUES (?,?,?,?,?)"))
        .bind(1, certificate.id)
        .bind(2, certificate.kind)
        .bind(3, certificate.bar_code)
        .bind(4, certificate.sold_order)
        .bind(5, certificate.used_order)
        .run();
}

// The record for an id, without the sale and use times; nullopt when the id is unknown.
std::optional<CertificateRecord> BackOfficeStore::certificate(qint64 id) const
{
    std::lock_guard lock(m_mutex);
    Statement &query =
        cached(QStringLiteral("SELECT id,kind,bar_code,sold_order,used_order FROM bo_certificates WHERE id=?"));
    query.bind(1, id);
    if (!query.step())
        return std::nullopt;
    CertificateRecord record;
    record.id = query.integer(0);
    record.kind = query.integer(1);
    record.bar_code = query.text(2);
    record.sold_order = query.text(3);
    record.used_order = query.text(4);
    query.reset();
    return record;
}

// Sells all the given certificates under order_key, or none of them. Every one is checked first,
// and an unknown id, or one sold to another order, stops the sale and returns that id. On success
// the default-constructed result is returned.
CertificateResult BackOfficeStore::sell_certificates(const std::vector<qint64> &ids, const QString &order_key)
{
    std::lock_guard lock(m_mutex);
    // All or nothing: one refused certificate leaves the others unsold as well.
    for (qint64 id : ids) {
        const std::optional<CertificateRecord> record = certificate(id);
        if (!record)
            return {CertificateOutcome::unknown, id};
        // A certificate already sold to this same order counts as sold, so a repeated request goes
        // through.
        if (!record->sold_order.isEmpty() && record->sold_order != order_key)
            return {CertificateOutcome::already_sold, id};
    }
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    Transaction tx(*m_db);
    // Only unsold rows are written, so a certificate already sold under this key keeps its first
    // sale time. All the updates share one transaction.
    for (qint64 id : ids)
        cached(QStringLiteral("UPDATE bo_certificates SET sold_order=?,sold_at=? WHERE id=? AND sold_order=''"))
            .bind(1, order_key)
            .bind(2, now)
            .bind(3, id)
            .run();
    tx.commit();
    return {};
}

// Redeems a certificate for order_key, with checks in this order: unknown, not yet sold, already
// used by this same order, used by another order. Use by the same order reports done again without
// writing, so a repeated request succeeds. Otherwise the order and time are written and done is
// returned.
CertificateResult BackOfficeStore::use_certificate(qint64 id, const QString &order_key)
{
    std::lock_guard lock(m_mutex);
    const std::optional<CertificateRecord> record = certificate(id);
    if (!record)
        return {CertificateOutcome::unknown, id};
    if (record->sold_order.isEmpty())
        return {CertificateOutcome::not_sold, id};
    if (record->used_order == order_key)
        return {CertificateOutcome::done, id};
    if (!record->used_order.isEmpty())
        return {CertificateOutcome::already_used, id};
    cached(QStringLiteral("UPDATE bo_certificates SET used_order=?,used_at=? WHERE id=?"))
        .bind(1, order_key)
        .bind(2, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
        .bind(3, id)
        .run();
    return {CertificateOutcome::done, id};
}

// Stores a document sent by a workplace, keyed by kind, workplace and key, in one transaction, and
// returns its row id. Sending the same triple again keeps the row, raises times and replaces the
// text with the latest. The first send leaves times at 1 and the second makes it 2.
qint64 BackOfficeStore::receive_document(const QString &kind, qint64 workplace_id, const QString &key,
                                         const QString &document)
{
    std::lock_guard lock(m_mutex);
    Transaction tx(*m_db);
    Statement &find =
        cached(QStringLiteral("SELECT id FROM bo_documents WHERE kind=? AND workplace_id=? AND doc_key=?"));
    find.reset();
    find.bind(1, kind).bind(2, workplace_id).bind(3, key);
    qint64 id = 0;
    if (find.step())
        id = find.integer(0);
    find.reset();
    if (id > 0) {
        cached(QStringLiteral("UPDATE bo_documents SET times=times+1, document=? WHERE id=?"))
            .bind(1, document)
            .bind(2, id)
            .run();
    } else {
        cached(QStringLiteral("INSERT INTO bo_documents (kind,workplace_id,doc_key,document) VALUES (?,?,?,?)"))
            .bind(1, kind)
            .bind(2, workplace_id)
            .bind(3, key)
            .bind(4, document)
            .run();
        // New row; times starts at 1 from the column default.
        id = m_db->last_insert_id();
    }
    tx.commit();
    return id;
}

// Received documents of one kind, or of every kind when kind is empty, in order of first receipt,
// as JSON objects.
QJsonArray BackOfficeStore::documents(const QString &kind) const
{
    std::lock_guard lock(m_mutex);
    Statement &query = cached(QStringLiteral("SELECT kind,workplace_id,doc_key,id,times,document FROM bo_documents "
                                             "WHERE ?='' OR kind=? ORDER BY id"));
    query.reset();
    query.bind(1, kind).bind(2, kind);
    QJsonArray out;
    while (query.step())
        out.append(QJsonObject{{QStringLiteral("kind"), query.text(0)},
                               {QStringLiteral("workplace_id"), query.integer(1)},
                               {QStringLiteral("key"), query.text(2)},
                               {QStringLiteral("id"), query.integer(3)},
                               {QStringLiteral("times"), query.integer(4)},
                               {QStringLiteral("document"), query.text(5)}});
    query.reset();
    return out;
}

// Appends one request to the record, building the JSON before taking the lock. Fields are kept as
// a JSON array of [name, value] pairs, so their order and repeated names survive. Cookie names are
// joined with commas, and session is stored as 0 or 1.
void BackOfficeStore::record(const RecordedRequest &request)
{
    QJsonArray fields;
    for (const auto &[name, value] : request.fields)
        fields.append(QJsonArray{name, value});
    std::lock_guard lock(m_mutex);
    cached(QStringLiteral("INSERT INTO bo_requests (at,method,path,query,fields,cookie_names,session,status,"
                          "answer_head,fault) VALUES (?,?,?,?,?,?,?,?,?,?)"))
        .bind(1, now_text())
        .bind(2, request.method)
        .bind(3, request.path)
        .bind(4, request.query)
        .bind(5, QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact)))
        .bind(6, request.cookie_names.join(QLatin1Char(',')))
        .bind(7, qint64(request.session ? 1 : 0))
        .bind(8, qint64(request.status))
        .bind(9, request.answer_head)
        .bind(10, request.fault)
        .run();
}

// Recorded requests after after_id, oldest first, as JSON; an empty path returns every path.
QJsonArray BackOfficeStore::requests(qint64 after_id, const QString &path) const
{
    std::lock_guard lock(m_mutex);
    Statement &query = cached(QStringLiteral(
        "SELECT id,at,method,path,query,fields,cookie_names,session,status,answer_head,fault FROM bo_requests "
        "WHERE id>? AND (?='' OR path=?) ORDER BY id"));
    query.bind(1, after_id).bind(2, path).bind(3, path);
    QJsonArray result;
    while (query.step()) {
        // Stored fields text that is not a JSON array yields no fields.
        const QJsonArray pairs = QJsonDocument::fromJson(query.text(5).toUtf8()).array();
        QJsonObject fields;
        QJsonArray order;
        // For a repeated name, fields keeps the first value while field_order lists every name in
        // the order sent. Pairs [a,1], [b,2], [a,3] give fields {a:1, b:2} and field_order [a, b,
        // a].
        for (const QJsonValue &pair : pairs) {
            const QString name = pair.toArray().at(0).toString();
            order.append(name);
            if (!fields.contains(name))
                fields.insert(name, pair.toArray().at(1));
        }
        // has_cookie is true when any cookie name was stored. Empty text gives no names rather
        // than one empty name.
        const QString cookies = query.text(6);
        result.append(QJsonObject{
            {QStringLiteral("id"), query.integer(0)},
            {QStringLiteral("time"), query.text(1)},
            {QStringLiteral("method"), query.text(2)},
            {QStringLiteral("path"), query.text(3)},
            {QStringLiteral("query"), query.text(4)},
            {QStringLiteral("fields"), fields},
            {QStringLiteral("field_order"), order},
            {QStringLiteral("has_cookie"), !cookies.isEmpty()},
            {QStringLiteral("cookie_names"),
             QJsonArray::fromStringList(cookies.isEmpty() ? QStringList() : cookies.split(QLatin1Char(',')))},
            {QStringLiteral("session"), query.integer(7) != 0},
            {QStringLiteral("status"), query.integer(8)},
            {QStringLiteral("answer_head"), query.text(9)},
            {QStringLiteral("fault"), query.text(10)},
        });
    }
    return result;
}

// Empties the request record. The table uses AUTOINCREMENT, so ids continue after the last one and
// earlier after_id values stay meaningful.
void BackOfficeStore::clear_requests()
{
    std::lock_guard lock(m_mutex);
    m_db->exec(QStringLiteral("DELETE FROM bo_requests"));
}

} // namespace velmora::backoffice

namespace velmora::backoffice {

namespace {

// delivery_from reads the columns in this order; the two must match.
const QString delivery_columns = QStringLiteral(
    "id,ap_id,create_ap_id,client_id,emp_id,status_id,closed,tel,adress,note,dt,create_dt,order_id,idlink");

DeliveryRequestRecord delivery_from(const Statement &query)
{
    DeliveryRequestRecord r;
    r.id = query.integer(0);
    r.ap_id = query.integer(1);
    r.create_ap_id = query.integer(2);
    r.client_id = query.integer(3);
    r.emp_id = query.integer(4);
    r.status_id = query.integer(5);
    r.closed = static_cast<int>(query.integer(6));
    r.tel = query.text(7);
    r.adress = query.text(8);
    r.note = query.text(9);
    r.dt = query.text(10);
    r.create_dt = query.text(11);
    r.order_id = query.integer(12);
    r.idlink = query.text(13);
    return r;
}

} // namespace

// Stores a delivery request and its items in one transaction and returns the new id. closed starts
// at 0; order_id (0) and idlink (empty) come from the table defaults. The header is then copied
// into df_request with a fresh stamp.
qint64 BackOfficeStore::add_delivery_request(const DeliveryRequestRecord &request,
                                             const std::vector<DeliveryItemRecord> &items)
{
    std::lock_guard lock(m_mutex);
    Transaction tx(*m_db);
    cached(QStringLiteral("INSERT INTO bo_delivery (ap_id,create_ap_id,client_id,emp_id,status_id,closed,tel,adress,"
                          "note,dt,create_dt) VALUES (?,?,?,?,?,0,?,?,?,?,?)"))
        .bind(1, request.ap_id)
        .bind(2, request.create_ap_id)
        .bind(3, request.client_id)
        .bind(4, request.emp_id)
        .bind(5, request.status_id)
        .bind(6, request.tel)
        .bind(7, request.adress)
        .bind(8, request.note)
        .bind(9, request.dt)
        .bind(10, request.create_dt)
        .run();
    const qint64 id = m_db->last_insert_id();
    for (const DeliveryItemRecord &item : items)
        cached(QStringLiteral(
                   "INSERT INTO bo_delivery_items (request_id,item_id,quantity,price,sum,note) VALUES (?,?,?,?,?,?)"))
            .bind(1, id)
            .bind(2, item.item_id)
            .bind(3, item.quantity)
            .bind(4, item.price)
            .bind(5, item.sum)
            .bind(6, item.note)
            .run();
    copy_delivery_header(id);
    tx.commit();
    return id;
}

// Returns false without writing when the id is unknown. Only client, phone, status, address, date
// and note change; ap_id, create_ap_id, emp_id and create_dt stay. The given items are inserted
// alongside the stored ones, and none are removed. The df_request copy is rewritten with a new
// stamp.
bool BackOfficeStore::update_delivery_request(const DeliveryRequestRecord &request,
                                              const std::vector<DeliveryItemRecord> &items)
{
    std::lock_guard lock(m_mutex);
    // Checked before the transaction opens; delivery_request takes m_mutex again.
    if (!delivery_request(request.id))
        return false;
    Transaction tx(*m_db);
    cached(QStringLiteral("UPDATE bo_delivery SET client_id=?,tel=?,status_id=?,adress=?,dt=?,note=? WHERE id=?"))
        .bind(1, request.client_id)
        .bind(2, request.tel)
        .bind(3, request.status_id)
        .bind(4, request.adress)
        .bind(5, request.dt)
        .bind(6, request.note)
        .bind(7, request.id)
        .run();
    for (const DeliveryItemRecord &item : items)
        cached(QStringLiteral(
                   "INSERT INTO bo_delivery_items (request_id,item_id,quantity,price,sum,note) VALUES (?,?,?,?,?,?)"))
            .bind(1, request.id)
            .bind(2, item.item_id)
            .bind(3, item.quantity)
            .bind(4, item.price)
            .bind(5, item.sum)
            .bind(6, item.note)
            .run();
    copy_delivery_header(request.id);
    tx.commit();
    return true;
}

// Sets closed, order_id and idlink on a request and rewrites its df_request copy; returns false
// when the id is unknown.
bool BackOfficeStore::set_delivery_status(qint64 id, int closed, qint64 order_id, const QString &idlink)
{
    std::lock_guard lock(m_mutex);
    if (!delivery_request(id))
        return false;
    Transaction tx(*m_db);
    cached(QStringLiteral("UPDATE bo_delivery SET closed=?,order_id=?,idlink=? WHERE id=?"))
        .bind(1, closed)
        .bind(2, order_id)
        .bind(3, idlink)
        .bind(4, id)
        .run();
    copy_delivery_header(id);
    tx.commit();
    return true;
}

// One request by id, or nullopt when the id is unknown; the statement is reset after reading.
std::optional<DeliveryRequestRecord> BackOfficeStore::delivery_request(qint64 id) const
{
    std::lock_guard lock(m_mutex);
    Statement &query =
        cached(QStringLiteral("SELECT ") + delivery_columns + QStringLiteral(" FROM bo_delivery WHERE id=?"));
    query.bind(1, id);
    std::optional<DeliveryRequestRecord> out;
    if (query.step())
        out = delivery_from(query);
    query.reset();
    return out;
}

// Every request, in id order.
std::vector<DeliveryRequestRecord> BackOfficeStore::delivery_requests() const
{
    std::lock_guard lock(m_mutex);
    Statement &query =
        cached(QStringLiteral("SELECT ") + delivery_columns + QStringLiteral(" FROM bo_delivery ORDER BY id"));
    std::vector<DeliveryRequestRecord> out;
    while (query.step())
        out.push_back(delivery_from(query));
    return out;
}

// Items of one request, in the order they were added.
std::vector<DeliveryItemRecord> BackOfficeStore::delivery_items(qint64 request_id) const
{
    std::lock_guard lock(m_mutex);
    Statement &query = cached(QStringLiteral(
        "SELECT id,request_id,item_id,quantity,price,sum,note FROM bo_delivery_items WHERE request_id=? ORDER BY id"));
    query.bind(1, request_id);
    std::vector<DeliveryItemRecord> out;
    while (query.step()) {
        DeliveryItemRecord item;
        item.id = query.integer(0);
        item.request_id = query.integer(1);
        item.item_id = query.integer(2);
        item.quantity = query.real(3);
        item.price = query.real(4);
        item.sum = query.real(5);
        item.note = query.text(6);
        out.push_back(item);
    }
    return out;
}

// The workstations keep a copy of the headers (df_request) from the download.
void BackOfficeStore::copy_delivery_header(qint64 id)
{
    // Called by the delivery writers while they hold m_mutex and their transaction, so the copy
    // commits or rolls back with the request. Reading the request back means the copy carries the
    // stored values, defaults such as order_id included.
    const std::optional<DeliveryRequestRecord> r = delivery_request(id);
    if (!r)
        return;
    // The client name comes from s_clients; a client with no row gives a null name.
    const Value client_name = cell(QStringLiteral("s_clients"), r->client_id, QStringLiteral("name"));
    // put_row replaces the df_request row with this id and stamps it; columns not named here come
    // back null or at their defaults.
    put_row(QStringLiteral("df_request"), {{QStringLiteral("id"), r->id},
                                           {QStringLiteral("ap_id"), r->ap_id},
                                           {QStringLiteral("closed"), qint64(r->closed)},
                                           {QStringLiteral("clientid"), r->client_id},
                                           {QStringLiteral("client_name"), client_name},
                                           {QStringLiteral("phone"), r->tel},
                                           {QStringLiteral("address"), r->adress},
                                           {QStringLiteral("note"), r->note},
                                           {QStringLiteral("dt"), r->dt},
                                           {QStringLiteral("creationdt"), r->create_dt},
                                           {QStringLiteral("employeeid"), r->emp_id}});
}

} // namespace velmora::backoffice
