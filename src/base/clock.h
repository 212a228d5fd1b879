#pragma once

// The application clock. Everything that needs "now" asks this, never the system directly, so tests can set time.

#include <QDateTime>
#include <QMutex>

namespace velmora {

class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// A clock that stands still until moved. Safe to read from any thread (the database's NOW() reads it).
class ManualClock final : public Clock
{
public:
    explicit ManualClock(QDateTime start) : m_now(std::move(start)) {}

    QDateTime now() const override
    {
        QMutexLocker lock(&m_mutex);
        return m_now;
    }
    void set(const QDateTime &value)
    {
        QMutexLocker lock(&m_mutex);
        m_now = value;
    }
    void advance_seconds(qint64 seconds)
    {
        QMutexLocker lock(&m_mutex);
        m_now = m_now.addSecs(seconds);
    }

private:
    mutable QMutex m_mutex;
    QDateTime m_now;
};

} // namespace velmora
