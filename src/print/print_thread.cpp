#include "print/print_thread.h"

#include "base/diagnostic_log.h"
#include "db/connection.h"
#include "db/tdm_base.h"
#include "print/tdm_print.h"

#include <QDeadlineTimer>

namespace velmora {

using namespace Qt::StringLiterals;

TPrintThread::TPrintThread(TDM_BASE &base, TDM_PRINT &print, QObject *parent)
    : QThread(parent), m_base(base), m_print(print)
{
}

TPrintThread::~TPrintThread()
{
    requestInterruption();
    wait();
}

bool TPrintThread::poll_queue(TDM_BASE &base, TDM_PRINT &print, db::Connection &connection, QString *error,
                              QSet<qint64> *handled)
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
        case print_queue_bill: {
            const db::Result marked =
                connection.query(u"UPDATE d_order SET printed=1,idlink_online=NULL WHERE id=?"_s, {order_id});
            // An order that is not there cannot be marked, and nothing is printed for it.
            const bool exists =
                marked.ok &&
                connection.query(u"SELECT id FROM d_order WHERE id=?"_s, {order_id}).first_text().toLongLong() > 0;
            if (exists)
                print.print_order(order_id, &connection);
            else
                base.log().log_line(u"Не удалось отметить заказ напечатанным: "_s + QString::number(order_id) + u' ' +
                                    marked.error);
            break;
        }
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
        if (poll_queue(m_base, m_print, *connection, &error, &handled)) {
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
