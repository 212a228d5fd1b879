/*
 * Keeps the log's lines under a mutex and announces each new line and each emptying by signal. The
 * signals are emitted after the lock is released, so a directly connected slot can call lines()
 * without blocking on the mutex.
 */
#include "base/diagnostic_log.h"

#include "base/url_text.h"

#include <cstdio>

namespace velmora {

DiagnosticLog::DiagnosticLog(QObject *parent) : QObject(parent) {}

void DiagnosticLog::log_line(const QString &text)
{
    QString line;
    bool emptied = false;
    {
        QMutexLocker lock(&m_mutex);
        // A log whose count has reached 1001 is emptied, so the new line is numbered "0) " again.
        if (m_lines.size() > max_lines) {
            m_lines.clear();
            emptied = true;
        }
        line = QString::number(m_lines.size()) + u") " + without_user_info(text);
        m_lines.append(line);
    }
    if (m_echo)
        std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    // cleared comes before line_added, so a listener empties its view before showing the new line.
    if (emptied)
        emit cleared();
    emit line_added(line);
}

void DiagnosticLog::clear()
{
    {
        QMutexLocker lock(&m_mutex);
        m_lines.clear();
    }
    emit cleared();
}

QStringList DiagnosticLog::lines() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

} // namespace velmora
