#pragma once

// The database test fixture, parameterised on the database kind: a real SQLite file in a temporary folder, or a
// fresh database of its own on the MariaDB server of the test command (dropped afterwards).

#include "base/clock.h"
#include "db/connection.h"
#include "db/test_server.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace velmora::db {
inline void PrintTo(Kind kind, std::ostream *os)
{
    *os << (kind == Kind::sqlite ? "SQLite" : "MariaDB");
}
} // namespace velmora::db

namespace velmora::test {

class DbTest : public ::testing::TestWithParam<db::Kind>
{
protected:
    void SetUp() override;
    void TearDown() override;

    db::Kind kind() const { return GetParam(); }
    bool is_sqlite() const { return kind() == db::Kind::sqlite; }
    // The main connection of the test thread.
    db::Connection &conn() { return *m_conn; }
    // Another connection to the same database, for the calling thread.
    std::unique_ptr<db::Connection> open_another();
    // Creates every table of the main database.
    void create_all_tables(db::Connection &connection);
    // Runs a statement and fails the test when it fails.
    db::Result run(const QString &sql, const QVariantList &params = {});

    QTemporaryDir m_dir;
    ManualClock m_clock{QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53))};
    db::ConnectionSpec m_spec;
    std::unique_ptr<db::Connection> m_conn;
};

struct Prepared
{
    enum State { ready, skip, failed } state = ready;
    std::string why;
};
// Prepares a connection description for the kind: a file in dir, or a fresh database on the server. MariaDB
// asked for and not there is a failure when the test command promised it, a skip otherwise.
Prepared prepare_spec(db::Kind kind, const QTemporaryDir &dir, db::ConnectionSpec &spec, const Clock &clock);
// Drops the test's server database (nothing for SQLite).
void drop_spec(const db::ConnectionSpec &spec, const Clock &clock);

std::string kind_label(const ::testing::TestParamInfo<db::Kind> &info);

} // namespace velmora::test

#define VELMORA_ON_BOTH_KINDS(Suite)                                                                                   \
    INSTANTIATE_TEST_SUITE_P(Kinds, Suite, ::testing::Values(velmora::db::Kind::sqlite, velmora::db::Kind::mysql),     \
                             velmora::test::kind_label)
