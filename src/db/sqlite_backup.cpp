/*
 * Copies a SQLite file into a side file, target plus ".part", using SQLite's online backup. Only
 * after the copy finishes is that side file renamed over the target, so a failed copy leaves an
 * earlier target as it was. Each stage records the first error and skips the stages after it. Both
 * connections are closed before the rename, and the side file is deleted on any failure.
 */
#include "db/sqlite_backup.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace velmora::db {

namespace {

QString error_of(sqlite3 *db, int code)
{
    // A null handle means no connection object exists to ask, so the message comes from the result
    // code alone.
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
}

} // namespace

QString backup_sqlite_file(const QString &source, const QString &target, int busy_ms)
{
    if (!QFileInfo::exists(source))
        return QStringLiteral("Нет файла базы ") + source;
    const QString partial = target + QStringLiteral(".part");
    // The copy then starts from a fresh file rather than from whatever an interrupted earlier run
    // left behind.
    QFile::remove(partial);
    sqlite3 *from = nullptr, *to = nullptr;
    QString error;
    int rc = sqlite3_open_v2(QFile::encodeName(source).constData(), &from, SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(from, busy_ms);
        rc = sqlite3_open_v2(QFile::encodeName(partial).constData(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
        if (rc != SQLITE_OK)
            error = error_of(to, rc);
    } else {
        error = error_of(from, rc);
    }
    if (error.isEmpty()) {
        sqlite3_busy_timeout(to, busy_ms);
        sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main");
        if (!backup) {
            error = error_of(to, SQLITE_ERROR);
        } else {
            do {
                // -1 copies all remaining pages in one step. A busy or locked source is retried
                // every 100 ms. The loop ends on DONE or on any other error code.
                rc = sqlite3_backup_step(backup, -1);
                if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                    sqlite3_sleep(100);
            } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
            sqlite3_backup_finish(backup);
            if (rc != SQLITE_DONE)
                error = error_of(to, rc);
        }
    }
    sqlite3_close(to);
    sqlite3_close(from);
    if (error.isEmpty()) {
        // Removed first because QFile::rename does not replace a file that already exists.
        QFile::remove(target);
        if (!QFile::rename(partial, target))
            error = QStringLiteral("Не удалось записать ") + target;
    }
    if (!error.isEmpty())
        QFile::remove(partial);
    return error;
}

} // namespace velmora::db
