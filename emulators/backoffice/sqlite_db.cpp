/*
 * Wraps one SQLite connection, its prepared statements and its transactions, and turns every
 * failing call into an SqlError carrying SQLite's message. A Statement is prepared on a Database's
 * handle, bound, then stepped row by row; reset readies it for another run. A Transaction begins
 * when constructed and rolls back in its destructor unless commit succeeded first.
 */
#include "backoffice/sqlite_db.h"

#include <sqlite3.h>

namespace velmora::backoffice {

namespace {

[[noreturn]] void fail(sqlite3 *db, const QString &what)
{
    // sqlite3_errmsg reports the connection's latest error, so fail must run right after the call
    // that failed.
    throw SqlError(QString(what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(db))));
}

} // namespace

Statement::Statement(sqlite3 *db, const QString &sql) : m_db(db)
{
    const QByteArray text = sql.toUtf8();
    // Only the first statement in sql is compiled; the byte length spares SQLite a scan for the
    // terminator.
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &m_stmt, nullptr) != SQLITE_OK)
        fail(m_db, QStringLiteral("prepare ") + sql);
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

Statement &Statement::bind(int index, const Value &value)
{
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(value)) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else if (const auto *i = std::get_if<qint64>(&value)) {
        rc = sqlite3_bind_int64(m_stmt, index, *i);
    } else if (const auto *d = std::get_if<double>(&value)) {
        rc = sqlite3_bind_double(m_stmt, index, *d);
    } else {
        const QByteArray text = std::get<QString>(value).toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because `text` is freed at
        // the end of this block.
        rc = sqlite3_bind_text(m_stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK)
        fail(m_db, QStringLiteral("bind"));
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // fail never returns, so no value is needed after it.
    fail(m_db, QStringLiteral("step"));
}

void Statement::run()
{
    while (step()) {
    }
}

void Statement::reset()
{
    // Reset keeps the compiled statement; clearing the bindings sets every parameter back to NULL,
    // so a value from the last run cannot carry into the next.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

int Statement::column_count() const
{
    return sqlite3_column_count(m_stmt);
}

QString Statement::column_name(int index) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, index));
}

Value Statement::value(int index) const
{
    // Chosen by the type stored in the current row, so one column can give different alternatives
    // from row to row; BLOB falls to text.
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(m_stmt, index));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_stmt, index);
    default:
        return text(index);
    }
}

QString Statement::text(int index) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, index));
    // A NULL column gives a null pointer and an empty string; the byte count is read after the
    // text, as SQLite requires.
    return data ? QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, index)) : QString();
}

qint64 Statement::integer(int index) const
{
    return sqlite3_column_int64(m_stmt, index);
}

double Statement::real(int index) const
{
    return sqlite3_column_double(m_stmt, index);
}

bool Statement::is_null(int index) const
{
    return sqlite3_column_type(m_stmt, index) == SQLITE_NULL;
}

Database::Database(const QString &file)
{
    if (sqlite3_open_v2(file.toUtf8().constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        const QString error = QString::fromUtf8(sqlite3_errmsg(m_db));
        // The message is read before closing, because a failed open can still leave a handle that
        // must be closed.
        sqlite3_close(m_db);
        throw SqlError(QString(QStringLiteral("open ") + file + QStringLiteral(": ") + error));
    }
    // Waits up to 5000 ms for another connection's lock before failing as busy; WAL lets readers
    // go on during a write.
    sqlite3_busy_timeout(m_db, 5000);
    exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    // The emulator's store is test scaffolding: losing the last transaction in a power cut costs nothing.
    exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
}

Database::~Database()
{
    sqlite3_close(m_db);
}

void Database::exec(const QString &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        // SQLite may leave the message null; sqlite3_free accepts null.
        const QString text = QString::fromUtf8(error ? error : "unknown error");
        sqlite3_free(error);
        throw SqlError(QString(text + QStringLiteral(" in ") + sql));
    }
}

qint64 Database::last_insert_id() const
{
    return sqlite3_last_insert_rowid(m_db);
}

Transaction::Transaction(Database &db) : m_db(db)
{
    // IMMEDIATE takes the write lock at once, so a conflict fails here, after the busy wait,
    // instead of at the first write.
    m_db.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

Transaction::~Transaction()
{
    if (!m_done) {
        try {
            m_db.exec(QStringLiteral("ROLLBACK"));
        } catch (const SqlError &) {
            // Nothing open any more: SQLite rolled back on its own.
        }
    }
}

void Transaction::commit()
{
    m_db.exec(QStringLiteral("COMMIT"));
    // Set only after COMMIT succeeds; if COMMIT throws, the destructor still tries ROLLBACK.
    m_done = true;
}

int Database::changes() const
{
    // Counts the rows changed by the most recent INSERT, UPDATE or DELETE on this connection.
    return sqlite3_changes(m_db);
}

} // namespace velmora::backoffice
