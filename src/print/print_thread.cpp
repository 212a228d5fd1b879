#include "print/print_thread.h"

#include "base/diagnostic_log.h"
#include "db/connection.h"
#include "db/tdm_base.h"
#include "db/transaction.h"
#include "orders/tdm_work_base.h"
#include "print/tdm_print.h"

#include <QDeadlineTimer>

namespace velmora {

using namespace Qt::StringLiterals;

TPrintThread::TPrintThread(TDM_BASE &base, TDM_PRINT &print, TDM_WORK_BASE &work, QObject *parent)
    : QThread(parent), m_base(base), m_print(print), m_work(work)
{
}

TPrintThread::~TPrintThread()
{
    requestInterruption();
    wait();
}

namespace {

// The order store's mark, in a transaction of the print connection; false (logged) when the order is not there or
// the store refused it.
bool mark_printed(TDM_BASE &base, TDM_WORK_BASE &work, db::Connection &connection, qint64 order_id)
{
    const db::Result found = connection.query(u"SELECT id FROM d_order WHERE id=?"_s, {order_id});
    if (!found.ok || found.empty()) {
        base.log().log_line(u"Не удалось отметить заказ напечатанным: "_s + QString::number(order_id) + u' ' +
                            found.error);
        return false;
    }
    db::Transaction tx(base, &connection);
    if (!tx.ok())
        return false;
    if (!work.set_printed_order(int(order_id), &connection)) {
        base.log().log_line(u"Не удалось отметить заказ напечатанным: "_s + QString::number(order_id));
        return false;
    }
    return tx.commit();
}

} // namespace

bool TPrintThread::poll_queue(TDM_BASE &base, TDM_PRINT &print, TDM_WORK_BASE &work, db::Connection &connection,
                              QString *error, QSet<qint64> *handled)
{
    const db::Result queue = connection.query(u"SELECT * FROM r_print_order ORDER BY id"_s);
    if (!queue.ok) {
        if (error)
            *error = queue.error;
        return false;
    }
    QVariantList ids;
    QStringList marks;
    QSet<qint64> taken;
    for (qsizetype row = 0; row < qsizetype(queue.rows.size()); ++row) {
        const qint64 id = queue.value(row, u"id").toLongLong();
        ids << id;
        marks << u"?"_s;
        taken.insert(id);
        // Printed by an earlier pass whose removal failed: only the removal is left to do.
        if (handled && handled->contains(id))
            continue;
        const qint64 order_id = queue.value(row, u"orderid").toLongLong();
        switch (queue.value(row, u"status").toInt()) {
        case print_queue_kitchen:
            print.print_sub_ord(order_id, &connection, u"sub"_s);
            break;
        case print_queue_bill:
            // An order that cannot be marked (not there, paid, being paid) gets no pre-bill.
            if (mark_printed(base, work, connection, order_id))
                print.print_order(order_id, &connection);
            break;
        case print_queue_receipt: {
            const QString failure = print.print_ord_pay(order_id, &connection);
            if (!failure.isEmpty())
                base.log().log_line(failure);
            break;
        }
        case print_queue_refusals:
            print.print_sub_ord(order_id, &connection, u"refuse"_s);
            break;
        default:
            break;
        }
    }
    if (ids.isEmpty()) {
        if (handled)
            handled->clear();
        return true;
    }
    const db::Result removed =
        connection.query(u"DELETE FROM r_print_order WHERE id IN ("_s + marks.join(u',') + u')', ids);
    if (handled)
        *handled = removed.ok ? QSet<qint64>() : taken;
    if (!removed.ok && error)
        *error = removed.error;
    return removed.ok;
}

void TPrintThread::run()
{
    std::unique_ptr<db::Connection> connection = m_base.db_connect_print();
    std::unique_ptr<db::Connection> logs = m_base.ConnectSyncLogs();
    if (!connection) {
        emit failed(u"Не удалось подключиться к базе для печати"_s);
        return;
    }
    m_print.set_thread_logs(logs.get());
    QSet<qint64> handled;
    bool failing = false;
    QString reported;
    while (!isInterruptionRequested()) {
        // A failed pass (a locked database, a queue being rebuilt) is logged and the next one tries again; the same
        // failure is logged once until a pass goes through.
        QString error;
        if (poll_queue(m_base, m_print, m_work, *connection, &error, &handled)) {
            if (failing)
                m_base.log().log_line(u"Сервер печати: очередь печати снова читается"_s);
            failing = false;
            reported.clear();
        } else {
            if (!failing || error != reported)
                m_base.log().log_line(u"Сервер печати: ошибка при обработке очереди печати: "_s + error);
            failing = true;
            reported = error;
            // A server that went away needs a new connection; db_connect_print logs it when that fails too.
            if (!connection->ping())
                if (std::unique_ptr<db::Connection> fresh = m_base.db_connect_print())
                    connection = std::move(fresh);
        }
        const QDeadlineTimer pause(poll_interval_ms);
        while (!pause.hasExpired() && !isInterruptionRequested())
            msleep(50);
    }
    m_print.set_thread_logs(nullptr);
}

} // namespace velmora
