// The SQLite kind: WAL with synchronous=FULL (a crash during a save leaves the last committed state), a 5 s busy
// wait, write transactions that take the lock at BEGIN, and the MySQL-style functions the shared statements use.

#include "base/clock.h"
#include "base/dates.h"
#include "db/connection.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <list>
#include <sqlite3.h>

namespace velmora::db {

namespace {

// The most values one statement binds: SQLite's own builds allow 32766, some system builds many more (Debian's
// 250000). Held to the smaller everywhere, so a statement that binds too many fails on every workstation alike.
constexpr int max_bound_values = 32766;

QString text_of(sqlite3_value *value)
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_value_text(value));
    return QString::fromUtf8(data, sqlite3_value_bytes(value));
}

void result_text(sqlite3_context *ctx, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void fn_now(sqlite3_context *ctx, int, sqlite3_value **)
{
    const auto *clock = static_cast<const Clock *>(sqlite3_user_data(ctx));
    result_text(ctx, sql_datetime(clock->now()));
}

// MySQL CONCAT: NULL as soon as one argument is NULL.
void fn_concat(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    QByteArray out;
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
        const auto *data = reinterpret_cast<const char *>(sqlite3_value_text(argv[i]));
        out.append(data, sqlite3_value_bytes(argv[i]));
    }
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

// MySQL IF: true when the condition is not NULL and not zero (texts count by their leading number).
void fn_if(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const bool truth = sqlite3_value_type(argv[0]) != SQLITE_NULL && sqlite3_value_double(argv[0]) != 0.0;
    sqlite3_result_value(ctx, truth ? argv[1] : argv[2]);
}

struct Moment
{
    std::optional<QDate> date;
    std::optional<QTime> time;
};

// "yyyy-MM-dd hh:mm:ss", the form every stored moment has, read without the general parser: reports call the
// date functions once per order of a shift.
bool stored_moment(sqlite3_value *value, Moment &m)
{
    if (sqlite3_value_type(value) != SQLITE_TEXT || sqlite3_value_bytes(value) != 19)
        return false;
    const unsigned char *t = sqlite3_value_text(value);
    const auto digits = [t](int from, int count) {
        int n = 0;
        for (int i = from; i < from + count; ++i) {
            if (t[i] < '0' || t[i] > '9')
                return -1;
            n = n * 10 + (t[i] - '0');
        }
        return n;
    };
    if (t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':')
        return false;
    const QDate date(digits(0, 4), digits(5, 2), digits(8, 2));
    const QTime time(digits(11, 2), digits(14, 2), digits(17, 2));
    if (!date.isValid() || !time.isValid())
        return false;
    m.date = date;
    m.time = time;
    return true;
}

Moment moment_of(sqlite3_value *value)
{
    Moment m;
    if (sqlite3_value_type(value) == SQLITE_NULL || stored_moment(value, m))
        return m;
    const QString text = text_of(value).trimmed();
    if (text.size() <= 8 && text.contains(u':')) {
        QTime t = QTime::fromString(text, QStringLiteral("hh:mm:ss"));
        if (!t.isValid())
            t = QTime::fromString(text, QStringLiteral("hh:mm"));
        if (!t.isValid())
            t = QTime::fromString(text, QStringLiteral("h:mm:ss"));
        if (t.isValid())
            m.time = t;
        return m;
    }
    QString trimmed_fraction = text;
    const qsizetype dot = text.indexOf(u'.', 10);
    if (dot > 0 && text.indexOf(u':') > 0)
        trimmed_fraction = text.left(dot);
    if (const auto dt = parse_datetime(trimmed_fraction)) {
        m.date = dt->date();
        m.time = dt->time();
    }
    return m;
}

void fn_hour(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const Moment m = moment_of(argv[0]);
    m.time ? sqlite3_result_int(ctx, m.time->hour()) : sqlite3_result_null(ctx);
}

void fn_minute(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const Moment m = moment_of(argv[0]);
    m.time ? sqlite3_result_int(ctx, m.time->minute()) : sqlite3_result_null(ctx);
}

void fn_date(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const Moment m = moment_of(argv[0]);
    m.date ? result_text(ctx, sql_date(*m.date)) : sqlite3_result_null(ctx);
}

void fn_time(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const Moment m = moment_of(argv[0]);
    m.time ? result_text(ctx, m.time->toString(QStringLiteral("hh:mm:ss"))) : sqlite3_result_null(ctx);
}

// 1 = Sunday ... 7 = Saturday, as MySQL counts.
void fn_dayofweek(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const Moment m = moment_of(argv[0]);
    m.date ? sqlite3_result_int(ctx, m.date->dayOfWeek() % 7 + 1) : sqlite3_result_null(ctx);
}

bool register_functions(sqlite3 *db, const Clock &clock)
{
    constexpr int flags = SQLITE_UTF8;
    constexpr int pure = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    auto *clock_ptr = const_cast<Clock *>(&clock);
    return sqlite3_create_function(db, "NOW", 0, flags, clock_ptr, fn_now, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function(db, "CONCAT", -1, pure, nullptr, fn_concat, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function(db, "IF", 3, pure, nullptr, fn_if, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function(db, "HOUR", 1, pure, nullptr, fn_hour, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function(db, "MINUTE", 1, pure, nullptr, fn_minute, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function(db, "DATE", 1, pure, nullptr, fn_date, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function(db, "TIME", 1, pure, nullptr, fn_time, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function(db, "DAYOFWEEK", 1, pure, nullptr, fn_dayofweek, nullptr, nullptr) == SQLITE_OK;
}

// The note a cleanly closed file leaves beside it: the file's size and modification time at the close. The file
// is trusted at the next open only when both still match and no WAL is left over.
QString clean_note_path(const QString &file)
{
    return file + QStringLiteral("-clean");
}

QByteArray file_stamp(const QString &file)
{
    const QFileInfo info(file);
    if (!info.exists())
        return {};
    return QByteArray::number(info.size()) + ' ' + QByteArray::number(info.lastModified().toMSecsSinceEpoch());
}

void write_clean_note(const QString &file)
{
    const QByteArray stamp = file_stamp(file);
    QFile note(clean_note_path(file));
    if (stamp.isEmpty() || !note.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    note.write(stamp);
}

bool closed_cleanly(const QString &file)
{
    QFile note(clean_note_path(file));
    if (QFileInfo::exists(file + QStringLiteral("-wal")) || !note.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stamp = file_stamp(file);
    return !stamp.isEmpty() && note.readAll() == stamp;
}

// What a structure or change script from the back office may not do on SQLite. reason names the first refusal.
struct ScriptGuard
{
    QString reason;
};

// Pragmas a script may run: they read the structure or keep a number of the application's own.
bool script_pragma_allowed(const char *name)
{
    static const QStringList allowed = {
        QStringLiteral("table_info"),        QStringLiteral("table_xinfo"),  QStringLiteral("index_list"),
        QStringLiteral("index_info"),        QStringLiteral("index_xinfo"),  QStringLiteral("foreign_key_list"),
        QStringLiteral("foreign_key_check"), QStringLiteral("user_version"), QStringLiteral("application_id"),
    };
    return name && allowed.contains(QString::fromUtf8(name), Qt::CaseInsensitive);
}

int script_authorizer(void *data, int action, const char *first, const char *second, const char *, const char *)
{
    auto *guard = static_cast<ScriptGuard *>(data);
    const auto refuse = [guard](const QString &why) {
        if (guard->reason.isEmpty())
            guard->reason = why;
        return SQLITE_DENY;
    };
    switch (action) {
    case SQLITE_ATTACH:
        // A plain VACUUM attaches an unnamed temporary file; any named file (ATTACH, VACUUM INTO) is refused.
        return first && *first ? refuse(QStringLiteral("ATTACH ") + QString::fromUtf8(first)) : SQLITE_OK;
    case SQLITE_DETACH:
        return refuse(QStringLiteral("DETACH"));
    case SQLITE_PRAGMA:
        return script_pragma_allowed(first) ? SQLITE_OK
                                            : refuse(QStringLiteral("PRAGMA ") + QString::fromUtf8(first ? first : ""));
    case SQLITE_FUNCTION:
        if (second && (qstricmp(second, "load_extension") == 0 || qstricmp(second, "fts3_tokenizer") == 0))
            return refuse(QString::fromUtf8(second));
        return SQLITE_OK;
    default:
        return SQLITE_OK;
    }
}

class SqliteConnection final : public Connection
{
public:
    SqliteConnection(ConnectionSpec spec, sqlite3 *db, bool checked) : Connection(std::move(spec)), m_db(db)
    {
        m_checked_at_open = checked;
    }

    ~SqliteConnection() override
    {
        for (auto &entry : m_cache)
            sqlite3_finalize(entry.second);
        const bool closed = sqlite3_close(m_db) == SQLITE_OK;
        if (!closed)
            sqlite3_close_v2(m_db);
        // Closed with nothing pending (the last connection also folds the WAL back): the next start may trust it.
        if (closed && m_spec.verify && !QFileInfo::exists(m_spec.sqlite_file + QStringLiteral("-wal")))
            write_clean_note(m_spec.sqlite_file);
    }

    Kind kind() const override { return Kind::sqlite; }
    bool is_open() const override { return m_db != nullptr; }

    Result query(const QString &sql, const QVariantList &params) override
    {
        if (!on_owner_thread())
            return wrong_thread();
        Result r;
        sqlite3_stmt *stmt = prepared(sql, r);
        if (!stmt)
            return r;
        return run(stmt, params);
    }

    Result run_script(const QString &sql) override
    {
        if (!on_owner_thread())
            return wrong_thread();
        // Prepared and run afresh under the guard (never from the cache, which holds statements prepared without
        // it), in defensive mode, which also keeps the file from being damaged on purpose.
        ScriptGuard guard;
        int defensive = 0;
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_set_authorizer(m_db, script_authorizer, &guard);
        Result r;
        if (sqlite3_stmt *stmt = prepare(sql, r)) {
            r = run(stmt, {});
            sqlite3_finalize(stmt);
        }
        sqlite3_set_authorizer(m_db, nullptr, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, defensive, nullptr);
        if (!r.ok && !guard.reason.isEmpty())
            r.error =
                QStringLiteral("Запрещено в скрипте базы: ") + guard.reason + QStringLiteral(" (") + r.error + u')';
        return r;
    }

private:
    Result run(sqlite3_stmt *stmt, const QVariantList &params)
    {
        Result r;
        if (sqlite3_bind_parameter_count(stmt) != params.size()) {
            r.error = QStringLiteral("Число значений (%1) не совпадает с числом меток в запросе (%2)")
                          .arg(params.size())
                          .arg(sqlite3_bind_parameter_count(stmt));
            return r;
        }
        for (int i = 0; i < params.size(); ++i)
            bind(stmt, i + 1, params.at(i));
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const int n = sqlite3_column_count(stmt);
            if (r.columns.isEmpty())
                for (int c = 0; c < n; ++c)
                    r.columns << QString::fromUtf8(sqlite3_column_name(stmt, c));
            QVariantList row;
            row.reserve(n);
            for (int c = 0; c < n; ++c)
                row << column(stmt, c);
            r.rows.push_back(std::move(row));
        }
        if (rc == SQLITE_DONE) {
            r.ok = true;
            if (r.columns.isEmpty())
                for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                    r.columns << QString::fromUtf8(sqlite3_column_name(stmt, c));
            r.affected = sqlite3_stmt_readonly(stmt) ? 0 : sqlite3_changes64(m_db);
        } else {
            r.error = QString::fromUtf8(sqlite3_errmsg(m_db));
            r.error_code = sqlite3_errcode(m_db);
            r.rows.clear();
        }
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return r;
    }

public:
    qint64 last_insert_id() override { return sqlite3_last_insert_rowid(m_db); }

    bool ping() override
    {
        if (!on_owner_thread())
            return false;
        return query(QStringLiteral("SELECT count(*) FROM sqlite_master"), {}).ok;
    }

    Result begin() override { return query(QStringLiteral("BEGIN IMMEDIATE"), {}); }
    Result commit() override { return query(QStringLiteral("COMMIT"), {}); }
    Result rollback() override
    {
        if (!on_owner_thread())
            return wrong_thread();
        if (sqlite3_get_autocommit(m_db)) {
            Result r;
            r.ok = true;
            return r;
        }
        return query(QStringLiteral("ROLLBACK"), {});
    }
    bool in_transaction() const override { return !sqlite3_get_autocommit(m_db); }

private:
    static constexpr size_t cache_size = 48;

    // Prepared statements are kept and reused: parsing costs more than binding on short statements.
    sqlite3_stmt *prepared(const QString &sql, Result &r)
    {
        // Looked up by the text as given, so a statement in use costs a compare, not a conversion.
        for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
            if (it->first == sql) {
                if (it != m_cache.begin())
                    m_cache.splice(m_cache.begin(), m_cache, it);
                return m_cache.front().second;
            }
        }
        sqlite3_stmt *stmt = prepare(sql, r);
        if (!stmt)
            return nullptr;
        m_cache.emplace_front(sql, stmt);
        if (m_cache.size() > cache_size) {
            sqlite3_finalize(m_cache.back().second);
            m_cache.pop_back();
        }
        return stmt;
    }

    // One statement, prepared for this call; null with the error in r.
    sqlite3_stmt *prepare(const QString &sql, Result &r)
    {
        const QByteArray text = rewrite_isnull(sql).toUtf8();
        sqlite3_stmt *stmt = nullptr;
        const char *tail = nullptr;
        const int rc = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, &tail);
        if (rc != SQLITE_OK || !stmt) {
            r.error = rc != SQLITE_OK ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("Пустой запрос");
            r.error_code = rc;
            sqlite3_finalize(stmt);
            return nullptr;
        }
        if (tail && !QByteArray(tail).trimmed().isEmpty() && QByteArray(tail).trimmed() != ";") {
            // One statement per call: a second one could only have come from text that should have been a value.
            sqlite3_finalize(stmt);
            r.error = QStringLiteral("В запросе больше одного оператора");
            return nullptr;
        }
        return stmt;
    }

    static void bind(sqlite3_stmt *stmt, int index, const QVariant &value)
    {
        if (value.isNull() || !value.isValid()) {
            sqlite3_bind_null(stmt, index);
            return;
        }
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            sqlite3_bind_int64(stmt, index, value.toLongLong());
            return;
        case QMetaType::Double:
        case QMetaType::Float:
            sqlite3_bind_double(stmt, index, value.toDouble());
            return;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            sqlite3_bind_blob64(stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
            return;
        }
        case QMetaType::QDateTime:
            bind_text(stmt, index, sql_datetime(value.toDateTime()));
            return;
        case QMetaType::QDate:
            bind_text(stmt, index, sql_date(value.toDate()));
            return;
        default:
            bind_text(stmt, index, value.toString());
        }
    }

    static void bind_text(sqlite3_stmt *stmt, int index, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text64(stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    }

    static QVariant column(sqlite3_stmt *stmt, int c)
    {
        switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER:
            return QVariant(qlonglong(sqlite3_column_int64(stmt, c)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(stmt, c));
        case SQLITE_TEXT:
            return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)),
                                              sqlite3_column_bytes(stmt, c)));
        case SQLITE_BLOB:
            return QVariant(
                QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, c)), sqlite3_column_bytes(stmt, c)));
        default:
            return {};
        }
    }

    sqlite3 *m_db;
    std::list<std::pair<QString, sqlite3_stmt *>> m_cache;
};

} // namespace

std::unique_ptr<Connection> open_sqlite(const ConnectionSpec &spec, const Clock &clock, QString *error, int *code)
{
    // Read before opening (opening may create the WAL), and used up at once: a crash from here on leaves no note.
    const bool trusted = spec.verify && closed_cleanly(spec.sqlite_file);
    QFile::remove(clean_note_path(spec.sqlite_file));
    sqlite3 *db = nullptr;
    const QByteArray file = spec.sqlite_file.toUtf8();
    int rc = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    auto fail = [&](int rc_value) -> std::unique_ptr<Connection> {
        if (error)
            *error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc_value));
        if (code)
            *code = rc_value;
        sqlite3_close_v2(db);
        return nullptr;
    };
    if (rc != SQLITE_OK)
        return fail(rc);
    sqlite3_busy_timeout(db, 5000);
    const bool full_read = spec.verify && !trusted;
    if (full_read) {
        // Before the journal mode is set: switching to WAL rewrites the header of the file.
        sqlite3_stmt *check = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr);
        if (rc != SQLITE_OK)
            return fail(rc);
        rc = sqlite3_step(check);
        const QString verdict = rc == SQLITE_ROW
                                    ? QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)))
                                    : QString();
        sqlite3_finalize(check);
        if (rc != SQLITE_ROW)
            return fail(sqlite3_errcode(db) != SQLITE_OK ? sqlite3_errcode(db) : rc);
        if (verdict != u"ok") {
            if (error)
                *error = QStringLiteral("database disk image is malformed: ") + verdict;
            if (code)
                *code = SQLITE_CORRUPT;
            sqlite3_close_v2(db);
            return nullptr;
        }
    }
    // Reading the journal mode reads the file header: a file that is not a database fails here, untouched.
    char *message = nullptr;
    rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, &message);
    sqlite3_free(message);
    if (rc != SQLITE_OK)
        return fail(rc);
    rc = sqlite3_exec(db, spec.flush_every_commit ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL", nullptr,
                      nullptr, nullptr);
    if (rc != SQLITE_OK)
        return fail(rc);
    if (!register_functions(db, clock))
        return fail(sqlite3_errcode(db));
    sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER,
                  std::min(max_bound_values, sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1)));
    return std::make_unique<SqliteConnection>(spec, db, full_read);
}

} // namespace velmora::db
