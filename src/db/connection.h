#pragma once

// One database connection of either kind behind one interface. Every value travels as a bound parameter ("?" in
// the statement text); a connection belongs to the thread that opened it and refuses work from any other.

#include "db/schema.h"

#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <vector>

namespace velmora {

class Clock;

namespace db {

enum class Kind { sqlite, mysql };

inline schema::Dialect dialect_of(Kind kind)
{
    return kind == Kind::sqlite ? schema::Dialect::sqlite : schema::Dialect::mysql;
}
inline QString kind_name(Kind kind)
{
    return kind == Kind::sqlite ? QStringLiteral("sqlite") : QStringLiteral("mysql");
}

// How to open a connection: a SQLite file, or a server with an optional database (empty: the bare server).
struct ConnectionSpec
{
    Kind kind = Kind::sqlite;
    QString sqlite_file;
    QString host;
    int port = 3306;
    QString user;
    QString password;
    QString database;
    // SQLite: read every page once before anything is written, so a damaged file is reported untouched. A file this
    // program closed cleanly and nobody changed since (its "-clean" note beside it matches) is trusted instead:
    // reading a year of orders at every start would cost seconds. The connection that verified writes the note
    // when it closes cleanly.
    bool verify = false;
    // SQLite: every commit reaches the disk before it returns (synchronous=FULL). The action journal's file is not
    // money: it commits with synchronous=NORMAL, safe against a crash of the program, so that a payment does not
    // wait for one disk flush per journal line.
    bool flush_every_commit = true;
};

// What a statement gave back. Values are NULL (invalid QVariant), qlonglong, double, QString or QByteArray.
// A whole number read from a row: numbers and number texts as the two kinds give them; 0 for NULL.
inline int to_int(const QVariant &value)
{
    return static_cast<int>(value.toLongLong());
}

struct Result
{
    bool ok = false;
    QString error;
    int error_code = 0; // the server's or SQLite's own number
    QStringList columns;
    std::vector<QVariantList> rows;
    qint64 affected = 0;

    bool empty() const { return rows.empty(); }
    // The value of a column (compared without case, as both kinds do) in a row; NULL when absent.
    QVariant value(qsizetype row, QStringView column) const;
    // The first column of the first row as text; def when there is no row.
    QString first_text(const QString &def = {}) const;
};

class Connection
{
public:
    virtual ~Connection() = default;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    virtual Kind kind() const = 0;
    virtual bool is_open() const = 0;

    // One statement with its values bound in order to the "?" marks.
    virtual Result query(const QString &sql, const QVariantList &params = {}) = 0;
    // One statement the back office sent as a structure or change script, run as received but held to what such a
    // script needs. SQLite runs it under an authorizer that refuses attaching another file (VACUUM INTO included),
    // detaching, loading extensions and every pragma but those that only read the structure, in defensive mode;
    // on MariaDB the workstation's user holds grants on its own database only.
    virtual Result run_script(const QString &sql) = 0;
    // The id given to the last inserted row on this connection.
    virtual qint64 last_insert_id() = 0;
    // False when the server went away (SQLite: when the file cannot be read).
    virtual bool ping() = 0;

    // Write transactions: BEGIN IMMEDIATE on SQLite (the write lock is taken at once, so two writers wait for
    // each other instead of failing at commit), START TRANSACTION on MySQL. A rollback with nothing open is harmless.
    virtual Result begin() = 0;
    virtual Result commit() = 0;
    virtual Result rollback() = 0;
    virtual bool in_transaction() const = 0;

    const ConnectionSpec &spec() const { return m_spec; }
    QThread *owner_thread() const { return m_owner; }
    // True when opening read the whole file (verify asked and the file was not known to be closed cleanly).
    bool checked_at_open() const { return m_checked_at_open; }

protected:
    explicit Connection(ConnectionSpec spec) : m_spec(std::move(spec)), m_owner(QThread::currentThread()) {}
    // Empty when the calling thread owns the connection; the error otherwise.
    Result wrong_thread() const;
    bool on_owner_thread() const { return QThread::currentThread() == m_owner; }

    ConnectionSpec m_spec;
    QThread *m_owner;
    bool m_checked_at_open = false;
};

// Opens a connection for the calling thread. On failure the result is null and error holds the reason
// (error_code the kind's own number). The clock gives SQLite's NOW().
std::unique_ptr<Connection> open_connection(const ConnectionSpec &spec, const Clock &clock, QString *error = nullptr,
                                            int *error_code = nullptr);

// SQLite has ISNULL only as an operator: ISNULL(x) becomes ((x) IS NULL), outside quoted text.
QString rewrite_isnull(const QString &sql);

// A database name that may be created on the server: letters, digits and "_", 1 to 64 characters.
bool is_valid_database_name(const QString &name);

// Server error numbers the recovery flows look for.
inline constexpr int mysql_unknown_database = 1049;

} // namespace db
} // namespace velmora
