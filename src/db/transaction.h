#pragma once

// A write transaction that rolls back unless committed. Move-only: the transaction belongs to one scope.

#include "db/tdm_base.h"

namespace velmora::db {

class Transaction
{
public:
    // Begins on the given connection (the main one when none); ok() tells whether it began.
    explicit Transaction(TDM_BASE &base, Connection *connection = nullptr)
        : m_base(&base), m_connection(connection), m_active(base.begin_transaction(connection))
    {
    }
    ~Transaction()
    {
        if (m_active)
            m_base->rollback_transaction(m_connection);
    }
    Transaction(Transaction &&other) noexcept
        : m_base(other.m_base), m_connection(other.m_connection), m_active(std::exchange(other.m_active, false))
    {
    }
    Transaction &operator=(Transaction &&other) noexcept
    {
        if (this != &other) {
            if (m_active)
                m_base->rollback_transaction(m_connection);
            m_base = other.m_base;
            m_connection = other.m_connection;
            m_active = std::exchange(other.m_active, false);
        }
        return *this;
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    bool ok() const { return m_active; }

    bool commit()
    {
        if (!m_active)
            return false;
        m_active = false;
        if (m_base->commit_transaction(m_connection))
            return true;
        m_base->rollback_transaction(m_connection);
        return false;
    }

    bool rollback()
    {
        if (!m_active)
            return true;
        m_active = false;
        return m_base->rollback_transaction(m_connection);
    }

private:
    TDM_BASE *m_base;
    Connection *m_connection;
    bool m_active;
};

} // namespace velmora::db
