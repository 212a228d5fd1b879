#pragma once

// TPrintThread: the print server for the mobile waiter devices. On its own connection it reads the queue
// r_print_order every 2 s, prints each row's document through TDM_PRINT and removes the rows it handled (after one
// attempt, printed or not). A pass that fails is logged and the next one tries again; the thread ends only when
// asked to.

#include <QSet>
#include <QThread>

namespace velmora {

class TDM_BASE;
class TDM_PRINT;
class TDM_WORK_BASE;

namespace db {
class Connection;
}

// Queue statuses.
inline constexpr int print_queue_kitchen = 1;
inline constexpr int print_queue_bill = 2;
inline constexpr int print_queue_receipt = 3;
inline constexpr int print_queue_refusals = -1;

class TPrintThread : public QThread
{
    Q_OBJECT
public:
    static constexpr int poll_interval_ms = 2000;

    TPrintThread(TDM_BASE &base, TDM_PRINT &print, TDM_WORK_BASE &work, QObject *parent = nullptr);
    ~TPrintThread() override;

    // One pass over the queue on the calling thread's connection; false with the reason when the queue could
    // not be read or emptied. handled carries over to the next pass the rows printed whose removal failed: they are
    // removed then and never printed twice. A pre-bill's order is marked printed through the order store
    // (TDM_WORK_BASE::set_printed_order), which refuses a paid order or one being paid: no pre-bill prints then.
    static bool poll_queue(TDM_BASE &base, TDM_PRINT &print, TDM_WORK_BASE &work, db::Connection &connection,
                           QString *error = nullptr, QSet<qint64> *handled = nullptr);

signals:
    // An error that ended the thread (it could not connect); the main screen shows it. A poll that fails is only
    // logged: the next one tries again.
    void failed(const QString &text);

protected:
    void run() override;

private:
    TDM_BASE &m_base;
    TDM_PRINT &m_print;
    TDM_WORK_BASE &m_work;
};

} // namespace velmora
