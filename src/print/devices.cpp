/*
 * Keeps the customer display's two 20-character rows under a mutex and reports every change
 * through rows_changed. set_enable only records the flag, and the row calls change the rows
 * whether or not it is set.
 */
#include "print/devices.h"

namespace velmora::print {

bool EmulatedCustomerDisplay::set_enable(bool enable)
{
    QMutexLocker lock(&m_mutex);
    m_enabled = enable;
    return true;
}

void EmulatedCustomerDisplay::ClearDispl()
{
    {
        QMutexLocker lock(&m_mutex);
        m_rows[0].clear();
        m_rows[1].clear();
    }
    emit rows_changed(QString(), QString());
}

void EmulatedCustomerDisplay::FRunStr(const QString &text, int row)
{
    QString top;
    QString bottom;
    {
        QMutexLocker lock(&m_mutex);
        // Row 1 or lower writes the top row and any higher number writes the bottom; text past 20
        // characters is dropped.
        m_rows[row <= 1 ? 0 : 1] = text.left(20);
        top = m_rows[0];
        bottom = m_rows[1];
    }
    // The rows are copied under the lock and the signal is emitted after it is released, so a
    // directly connected receiver can call row() without blocking on the mutex.
    emit rows_changed(top, bottom);
}

void EmulatedCustomerDisplay::EnterStr(const QString &text)
{
    QString top;
    QString bottom;
    {
        QMutexLocker lock(&m_mutex);
        m_rows[0] = text.left(20);
        m_rows[1] = text.mid(20, 20);
        top = m_rows[0];
        bottom = m_rows[1];
    }
    emit rows_changed(top, bottom);
}

QString EmulatedCustomerDisplay::row(int n) const
{
    QMutexLocker lock(&m_mutex);
    return m_rows[n <= 1 ? 0 : 1];
}

bool EmulatedCustomerDisplay::enabled() const
{
    QMutexLocker lock(&m_mutex);
    return m_enabled;
}

} // namespace velmora::print
