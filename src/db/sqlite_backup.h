#pragma once

// A consistent copy of a SQLite database while the program keeps it open: SQLite's online backup, read from its
// own connection, waiting up to busy_ms for a writer to finish.

#include <QString>

namespace velmora::db {

// Empty on success, else the error; a target that already exists is replaced only when the copy succeeded.
QString backup_sqlite_file(const QString &source, const QString &target, int busy_ms = 10000);

} // namespace velmora::db
