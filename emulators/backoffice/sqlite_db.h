#pragma once

// A thin layer over the SQLite C API for the emulator's store: one connection, prepared statements, bound values.

#include <QString>
#include <cstdint>
#include <stdexcept>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace velmora::backoffice {

// One stored value: NULL, integer, real or text.
using Value = std::variant<std::monostate, qint64, double, QString>;

class SqlError : public std::runtime_error
{
public:
    explicit SqlError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

class Statement
{
public:
    Statement(sqlite3 *db, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, const Value &value); // 1-based, as SQLite counts
    Statement &bind(int index, const QString &value) { return bind(index, Value(value)); }
    Statement &bind(int index, qint64 value) { return bind(index, Value(value)); }
    Statement &bind(int index, int value) { return bind(index, Value(static_cast<qint64>(value))); }
    Statement &bind(int index, double value) { return bind(index, Value(value)); }

    // True while a row is ready; false when done. Throws on an error.
    bool step();
    void run(); // steps to the end
    void reset();

    int column_count() const;
    QString column_name(int index) const;
    Value value(int index) const;
    QString text(int index) const;
    qint64 integer(int index) const;
    double real(int index) const;
    bool is_null(int index) const;

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

class Database
{
public:
    explicit Database(const QString &file);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    void exec(const QString &sql); // statements without values only (DDL, pragmas)
    sqlite3 *handle() const { return m_db; }
    qint64 last_insert_id() const;
    int changes() const; // rows touched by the last statement

private:
    sqlite3 *m_db = nullptr;
};

// Rolls back unless committed.
class Transaction
{
public:
    explicit Transaction(Database &db);
    ~Transaction();
    void commit();

private:
    Database &m_db;
    bool m_done = false;
};

} // namespace velmora::backoffice
