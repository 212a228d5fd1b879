// The MySQL/MariaDB kind through Connector/C. Statements with values go through the binary protocol, so the
// values never become part of the statement text.

#include "base/dates.h"
#include "db/connection.h"

#include <QDateTime>
#include <cstring>
#include <mutex>
#include <mysql.h>

namespace velmora::db {

namespace {

void library_init()
{
    // mysql_init is not thread-safe until the library has been initialised once.
    static std::once_flag once;
    // mysql_library_init runs once per process, whichever thread opens first.
    std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

bool is_integer_type(enum_field_types type)
{
    switch (type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_INT24:
    // YEAR arrives as digits, so it is read as a whole number like the integer types.
    case MYSQL_TYPE_YEAR:
        return true;
    default:
        return false;
    }
}

bool is_real_type(enum_field_types type)
{
    return type == MYSQL_TYPE_FLOAT || type == MYSQL_TYPE_DOUBLE || type == MYSQL_TYPE_DECIMAL ||
           type == MYSQL_TYPE_NEWDECIMAL;
}

bool is_binary(const MYSQL_FIELD &field)
{
    // The binary character set marks BINARY/VARBINARY columns (reported as STRING/VAR_STRING) and
    // BLOBs. These become QByteArray; other text types become QString.
    constexpr unsigned binary_charset = 63;
    const bool blob_like = field.type == MYSQL_TYPE_BLOB || field.type == MYSQL_TYPE_TINY_BLOB ||
                           field.type == MYSQL_TYPE_MEDIUM_BLOB || field.type == MYSQL_TYPE_LONG_BLOB ||
                           field.type == MYSQL_TYPE_STRING || field.type == MYSQL_TYPE_VAR_STRING;
    return blob_like && field.charsetnr == binary_charset;
}

QVariant value_of(const MYSQL_FIELD &field, const char *data, unsigned long length)
{
    // A null pointer is SQL NULL; an empty value still has a non-null pointer and becomes an empty
    // text.
    if (!data)
        return {};
    const QByteArray bytes(data, qsizetype(length));
    if (is_integer_type(field.type)) {
        bool ok = false;
        const qlonglong v = bytes.toLongLong(&ok);
        if (ok)
            return QVariant(v);
        // Signed parsing fails above the qlonglong range; such UNSIGNED BIGINT digits are parsed
        // as unsigned and stored in a qlonglong, so "18446744073709551615" gives -1.
        return QVariant(qlonglong(bytes.toULongLong()));
    }
    if (is_real_type(field.type))
        return QVariant(bytes.toDouble());
    if (is_binary(field))
        return QVariant(bytes);
    return QVariant(QString::fromUtf8(bytes));
}

class MysqlConnection final : public Connection
{
public:
    // Takes the handle from open_mysql; the destructor closes it.
    MysqlConnection(ConnectionSpec spec, MYSQL *my) : Connection(std::move(spec)), m_my(my) {}
    ~MysqlConnection() override { mysql_close(m_my); }

    Kind kind() const override { return Kind::mysql; }
    bool is_open() const override { return m_my != nullptr; }

    // The server's grants hold a script to the workstation's own database.
    Result run_script(const QString &sql) override { return query(sql, {}); }

    Result query(const QString &sql, const QVariantList &params) override
    {
        // Checked before any library call, so a foreign thread never touches the handle.
        if (!on_owner_thread())
            return wrong_thread();
        // Statements without values use the text protocol; with values, a server-side prepared
        // statement binds them.
        return params.isEmpty() ? plain(sql) : prepared(sql, params);
    }

    qint64 last_insert_id() override
    {
        // Goes through query, so on a foreign thread or failure it returns 0.
        const Result r = query(QStringLiteral("SELECT LAST_INSERT_ID() as last_id"), {});
        return r.ok ? r.value(0, u"last_id").toLongLong() : 0;
    }

    // A foreign thread gets false without the server being contacted.
    bool ping() override { return on_owner_thread() && mysql_ping(m_my) == 0; }

    Result begin() override
    {
        Result r = query(QStringLiteral("START TRANSACTION"), {});
        // The flag follows whether START TRANSACTION succeeded.
        m_in_transaction = r.ok;
        return r;
    }
    Result commit() override
    {
        Result r = query(QStringLiteral("COMMIT"), {});
        // A failed COMMIT leaves the flag set, so the caller can still roll back.
        if (r.ok)
            m_in_transaction = false;
        return r;
    }
    Result rollback() override
    {
        Result r = query(QStringLiteral("ROLLBACK"), {});
        // Cleared even when ROLLBACK fails.
        m_in_transaction = false;
        return r;
    }
    bool in_transaction() const override { return m_in_transaction; }

private:
    Result error_result() const
    {
        Result r;
        r.error = QString::fromUtf8(mysql_error(m_my));
        r.error_code = int(mysql_errno(m_my));
        return r;
    }

    Result plain(const QString &sql)
    {
        const QByteArray text = sql.toUtf8();
        if (mysql_real_query(m_my, text.constData(), text.size()) != 0)
            return error_result();
        Result r;
        MYSQL_RES *res = mysql_store_result(m_my);
        if (!res) {
            // A null result with a non-zero field count means storing a result set failed. With
            // zero fields the statement returned no rows, such as INSERT, and only the affected
            // count is given.
            if (mysql_field_count(m_my) != 0)
                return error_result();
            r.ok = true;
            r.affected = qint64(mysql_affected_rows(m_my));
            return r;
        }
        const unsigned n = mysql_num_fields(res);
        const MYSQL_FIELD *fields = mysql_fetch_fields(res);
        for (unsigned c = 0; c < n; ++c)
            r.columns << QString::fromUtf8(fields[c].name);
        while (MYSQL_ROW row = mysql_fetch_row(res)) {
            // Lengths are per row and needed because values may hold zero bytes.
            const unsigned long *lengths = mysql_fetch_lengths(res);
            QVariantList values;
            values.reserve(int(n));
            for (unsigned c = 0; c < n; ++c)
                values << value_of(fields[c], row[c], lengths[c]);
            r.rows.push_back(std::move(values));
        }
        mysql_free_result(res);
        r.ok = true;
        return r;
    }

    Result prepared(const QString &sql, const QVariantList &params)
    {
        MYSQL_STMT *stmt = mysql_stmt_init(m_my);
        if (!stmt)
            return error_result();
        // Closes the statement on every return path below.
        struct Closer
        {
            MYSQL_STMT *s;
            ~Closer() { mysql_stmt_close(s); }
        } closer{stmt};
        auto stmt_error = [&] {
            Result r;
            r.error = QString::fromUtf8(mysql_stmt_error(stmt));
            r.error_code = int(mysql_stmt_errno(stmt));
            return r;
        };
        const QByteArray text = sql.toUtf8();
        if (mysql_stmt_prepare(stmt, text.constData(), text.size()) != 0)
            return stmt_error();
        // Checked before binding, so a wrong number of values fails without running. error_code
        // stays 0.
        if (mysql_stmt_param_count(stmt) != static_cast<unsigned long>(params.size())) {
            Result r;
            r.error = QStringLiteral("Число значений (%1) не совпадает с числом меток в запросе (%2)")
                          .arg(params.size())
                          .arg(mysql_stmt_param_count(stmt));
            return r;
        }
        // Storage for the bound values lives until the statement has run.
        std::vector<MYSQL_BIND> binds(size_t(params.size()));
        // Sized once and never resized, so the pointers put into binds stay valid until execute.
        std::vector<QByteArray> texts(size_t(params.size()));
        std::vector<long long> integers(size_t(params.size()));
        std::vector<double> reals(size_t(params.size()));
        std::vector<unsigned long> lengths(size_t(params.size()));
        for (size_t i = 0; i < binds.size(); ++i) {
            MYSQL_BIND &b = binds[i];
            // Zeroing leaves is_null and length null unless set below.
            std::memset(&b, 0, sizeof b);
            const QVariant &v = params.at(qsizetype(i));
            // Invalid and null variants are both sent as SQL NULL.
            if (v.isNull() || !v.isValid()) {
                b.buffer_type = MYSQL_TYPE_NULL;
                continue;
            }
            switch (v.typeId()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
                // Bool and every integer width are widened to 64 bits; true is sent as 1.
                integers[i] = v.toLongLong();
                b.buffer_type = MYSQL_TYPE_LONGLONG;
                b.buffer = &integers[i];
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                reals[i] = v.toDouble();
                b.buffer_type = MYSQL_TYPE_DOUBLE;
                b.buffer = &reals[i];
                break;
            case QMetaType::QByteArray:
                texts[i] = v.toByteArray();
                b.buffer_type = MYSQL_TYPE_BLOB;
                break;
            // Dates and date-times are sent as text through sql_datetime and sql_date.
            case QMetaType::QDateTime:
                texts[i] = sql_datetime(v.toDateTime()).toUtf8();
                b.buffer_type = MYSQL_TYPE_STRING;
                break;
            case QMetaType::QDate:
                texts[i] = sql_date(v.toDate()).toUtf8();
                b.buffer_type = MYSQL_TYPE_STRING;
                break;
            // Everything else, QString included, is sent as UTF-8 text.
            default:
                texts[i] = v.toString().toUtf8();
                b.buffer_type = MYSQL_TYPE_STRING;
            }
            // Text and blobs are sent with an explicit length pointing into texts.
            if (b.buffer_type == MYSQL_TYPE_STRING || b.buffer_type == MYSQL_TYPE_BLOB) {
                b.buffer = texts[i].data();
                lengths[i] = static_cast<unsigned long>(texts[i].size());
                b.buffer_length = lengths[i];
                b.length = &lengths[i];
            }
        }
        // Either failure is reported with the statement's own error.
        if (mysql_stmt_bind_param(stmt, binds.data()) != 0 || mysql_stmt_execute(stmt) != 0)
            return stmt_error();

        Result r;
        MYSQL_RES *meta = mysql_stmt_result_metadata(stmt);
        // Same split as in plain: no metadata and no fields means a statement without rows, so
        // only the affected count is returned.
        if (!meta) {
            if (mysql_stmt_field_count(stmt) != 0)
                return stmt_error();
            r.ok = true;
            r.affected = qint64(mysql_stmt_affected_rows(stmt));
            return r;
        }
        const unsigned n = mysql_num_fields(meta);
        const MYSQL_FIELD *fields = mysql_fetch_fields(meta);
        for (unsigned c = 0; c < n; ++c)
            r.columns << QString::fromUtf8(fields[c].name);
        // Every column is fetched as text and typed from its field; a longer value is fetched again in full.
        std::vector<MYSQL_BIND> out(n);
        std::vector<QByteArray> buffers(n);
        std::vector<unsigned long> out_lengths(n);
        std::vector<my_bool> nulls(n), errors(n);
        for (unsigned c = 0; c < n; ++c) {
            std::memset(&out[c], 0, sizeof out[c]);
            // Each column starts with a 256-byte text buffer; its length slot receives the value's
            // full length.
            buffers[c].resize(256);
            out[c].buffer_type = MYSQL_TYPE_STRING;
            out[c].buffer = buffers[c].data();
            out[c].buffer_length = 256;
            out[c].length = &out_lengths[c];
            out[c].is_null = &nulls[c];
            out[c].error = &errors[c];
        }
        // The whole result is buffered on the client before rows are read; meta is freed on this
        // path too.
        if (mysql_stmt_bind_result(stmt, out.data()) != 0 || mysql_stmt_store_result(stmt) != 0) {
            mysql_free_result(meta);
            return stmt_error();
        }
        int rc;
        // MYSQL_DATA_TRUNCATED only means some column did not fit its buffer; the row is still
        // read.
        while ((rc = mysql_stmt_fetch(stmt)) == 0 || rc == MYSQL_DATA_TRUNCATED) {
            QVariantList values;
            values.reserve(int(n));
            for (unsigned c = 0; c < n; ++c) {
                if (nulls[c]) {
                    values << QVariant();
                    continue;
                }
                // A 300-byte value leaves 256 bytes in the buffer and 300 in out_lengths. It is
                // fetched again whole into a 300-byte array from offset 0.
                if (out_lengths[c] > out[c].buffer_length) {
                    QByteArray full(qsizetype(out_lengths[c]), Qt::Uninitialized);
                    MYSQL_BIND again;
                    std::memset(&again, 0, sizeof again);
                    unsigned long got = 0;
                    again.buffer_type = MYSQL_TYPE_STRING;
                    again.buffer = full.data();
                    again.buffer_length = out_lengths[c];
                    again.length = &got;
                    mysql_stmt_fetch_column(stmt, &again, c, 0);
                    values << value_of(fields[c], full.constData(), out_lengths[c]);
                } else {
                    values << value_of(fields[c], buffers[c].constData(), out_lengths[c]);
                }
            }
            r.rows.push_back(std::move(values));
        }
        mysql_free_result(meta);
        // Normal completion ends with MYSQL_NO_DATA. Any other code returns the statement's error
        // and drops the rows read.
        if (rc != MYSQL_NO_DATA)
            return stmt_error();
        r.ok = true;
        return r;
    }

    MYSQL *m_my;
    bool m_in_transaction = false;
};

} // namespace

std::unique_ptr<Connection> open_mysql(const ConnectionSpec &spec, QString *error, int *code)
{
    // Must come before mysql_init, which is not thread-safe until the library is initialised.
    library_init();
    MYSQL *my = mysql_init(nullptr);
    if (!my) {
        if (error)
            *error = QStringLiteral("Недостаточно памяти для соединения");
        return nullptr;
    }
    // Connect time-out in seconds.
    const unsigned int timeout = 5;
    // utf8mb4 matches the UTF-8 conversions used for statement text and results.
    mysql_options(my, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    mysql_options(my, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    // A server that vanished without closing the socket must not hang the screen; the watchdog then asks.
    const unsigned int io_timeout = 30;
    mysql_options(my, MYSQL_OPT_READ_TIMEOUT, &io_timeout);
    mysql_options(my, MYSQL_OPT_WRITE_TIMEOUT, &io_timeout);
    // A row or table another workstation holds is waited for as long as SQLite waits for a busy file, then the
    // statement fails and the operator is told (the server's defaults, 50 s and a year, would outlast the read
    // time-out above and drop the connection instead).
    mysql_options(my, MYSQL_INIT_COMMAND, "SET SESSION innodb_lock_wait_timeout=5, lock_wait_timeout=5");
    const QByteArray host = spec.host.toUtf8(), user = spec.user.toUtf8(), password = spec.password.toUtf8(),
                     database = spec.database.toUtf8();
    // An empty database connects with no default database. The port is passed unsigned.
    if (!mysql_real_connect(my, host.constData(), user.constData(), password.constData(),
                            spec.database.isEmpty() ? nullptr : database.constData(), static_cast<unsigned>(spec.port),
                            nullptr, 0)) {
        if (error)
            *error = QString::fromUtf8(mysql_error(my));
        if (code)
            *code = int(mysql_errno(my));
        // On failure the handle is closed here; on success it passes to MysqlConnection, which
        // closes it.
        mysql_close(my);
        return nullptr;
    }
    return std::make_unique<MysqlConnection>(spec, my);
}

} // namespace velmora::db
