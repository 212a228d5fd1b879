#pragma once

// The bare cost of paying a 20-line order: through the plain SQLite API, one transaction writes the order, its
// lines and its closing, and commits with the disk flush of a synchronous WAL commit; beside it one small record is
// written and flushed, as a payment must leave its own note on disk before it asks the register. The payment
// benchmarks compare ours with this.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace velmora::bench {

class BarePayment
{
public:
    BarePayment(const QString &database, const QString &record_path, qint64 shift, int point, const QDateTime &at)
        : m_record(record_path.toLocal8Bit()), m_shift(shift), m_point(point),
          m_at(at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8())
    {
        sqlite3_open_v2(database.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(m_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA busy_timeout=5000", nullptr,
                     nullptr, nullptr);
        sqlite3_prepare_v2(m_db,
                           "INSERT INTO d_order (idout,creationdt,changeid,employeeid,clientid,totalsum,"
                           "idautomated_point) VALUES (1,?1,?2,1,0,3000,?3)",
                           -1, &m_header, nullptr);
        sqlite3_prepare_v2(m_db,
                           "INSERT INTO t_order (dt,orderid,itemid,note,printerid,complex,price,sum,quantity,"
                           "servicesum,discountsum,printed,measure_id,salesum) VALUES (?1,?2,?3,"
                           "'',1,0,150,150,1,0,0,0,0,150)",
                           -1, &m_line, nullptr);
        sqlite3_prepare_v2(m_db,
                           "UPDATE d_order SET dtclose=?1,paymentid=1,emp_pay=1,closed=1,sumfromclient=3000 "
                           "WHERE id=?2",
                           -1, &m_close, nullptr);
    }
    ~BarePayment()
    {
        sqlite3_finalize(m_header);
        sqlite3_finalize(m_line);
        sqlite3_finalize(m_close);
        sqlite3_close(m_db);
        ::unlink(m_record.constData());
    }
    BarePayment(const BarePayment &) = delete;
    BarePayment &operator=(const BarePayment &) = delete;

    // False when a step failed (the benchmark then reports an error, not a figure).
    bool pay()
    {
        const int fd = ::open(m_record.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const bool noted = ::write(fd, m_at.constData(), size_t(m_at.size())) == m_at.size() && ::fdatasync(fd) == 0;
        ::close(fd);
        bool ok = noted && sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_bind_text(m_header, 1, m_at.constData(), int(m_at.size()), SQLITE_STATIC);
        sqlite3_bind_int64(m_header, 2, m_shift);
        sqlite3_bind_int(m_header, 3, m_point);
        ok = ok && sqlite3_step(m_header) == SQLITE_DONE;
        sqlite3_reset(m_header);
        const sqlite3_int64 id = sqlite3_last_insert_rowid(m_db);
        for (int i = 0; ok && i < 20; ++i) {
            sqlite3_bind_text(m_line, 1, m_at.constData(), int(m_at.size()), SQLITE_STATIC);
            sqlite3_bind_int64(m_line, 2, id);
            sqlite3_bind_int(m_line, 3, i + 1);
            ok = sqlite3_step(m_line) == SQLITE_DONE;
            sqlite3_reset(m_line);
        }
        sqlite3_bind_text(m_close, 1, m_at.constData(), int(m_at.size()), SQLITE_STATIC);
        sqlite3_bind_int64(m_close, 2, id);
        ok = ok && sqlite3_step(m_close) == SQLITE_DONE;
        sqlite3_reset(m_close);
        return sqlite3_exec(m_db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_header = nullptr;
    sqlite3_stmt *m_line = nullptr;
    sqlite3_stmt *m_close = nullptr;
    QByteArray m_record;
    qint64 m_shift;
    int m_point;
    QByteArray m_at;
};

} // namespace velmora::bench
