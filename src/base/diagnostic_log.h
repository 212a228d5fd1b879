#pragma once

// The diagnostic log: the technical lines shown in the main screen's memo. Any thread may write; the memo
// listens to line_added, which reaches the UI thread queued.

#include <QMutex>
#include <QObject>
#include <QStringList>
#include <atomic>

namespace velmora {

class DiagnosticLog : public QObject
{
    Q_OBJECT
public:
    static constexpr int max_lines = 1000;

    explicit DiagnosticLog(QObject *parent = nullptr);

    // More than max_lines held: the log is emptied first. The line gets the count before adding and ") ". URLs in
    // it lose their user info (without_user_info), whoever wrote the line.
    void log_line(const QString &text);
    // Each line also goes to the standard error stream (a technician's run from a terminal).
    void set_echo(bool echo) { m_echo = echo; }
    void clear();
    QStringList lines() const;

signals:
    void line_added(const QString &line);
    void cleared();

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
    std::atomic<bool> m_echo = false;
};

} // namespace velmora
