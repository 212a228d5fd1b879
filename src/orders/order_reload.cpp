/*
 * Clears the back-office upload mark of every order closed on the given day under the typed
 * number, running one UPDATE per order. Each outcome goes to both the operator and the log, and
 * the function returns how many orders it marked. A blank number, a missing connection, a failed
 * lookup or no match all return 0.
 */
#include "orders/order_reload.h"

#include "base/diagnostic_log.h"
#include "base/prompts.h"
#include "db/connection.h"
#include "db/tdm_base.h"

namespace velmora {

int reload_order(TDM_BASE &base, Prompts &prompts, const QDate &day, const QString &number)
{
    const QString typed = number.trimmed();
    if (typed.isEmpty())
        return 0;
    db::Connection *c = base.dbConnect();
    if (!c)
        return 0;
    // Order numbers are numbers: "012" is order 12, and a text that is no number names no order.
    bool numeric = false;
    // toLongLong reads the trimmed text; text such as "12a" fails, ids stays empty, and the
    // operator is told no order was found.
    const qint64 id_out = typed.toLongLong(&numeric);
    std::vector<qint64> ids;
    if (numeric) {
        // DATE() on both sides compares the day only, so the time of closing does not matter.
        const auto r = c->query(QStringLiteral("SELECT id FROM d_order WHERE DATE(dtclose)=DATE(?) and idout=?"),
                                {day.toString(Qt::ISODate), id_out});
        if (!r.ok) {
            base.log().log_line(r.error);
            prompts.show_message(r.error);
            return 0;
        }
        for (const auto &row : r.rows)
            ids.push_back(row.value(0).toLongLong());
    }
    if (ids.empty()) {
        prompts.show_message(QStringLiteral("Счет не найден!"));
        return 0;
    }
    int marked = 0;
    for (const qint64 id : ids) {
        // Each order on its own: one that was marked stays marked when a later one fails.
        const auto r = c->query(QStringLiteral("UPDATE d_order SET idlink=NULL WHERE id=?"), {id});
        if (!r.ok) {
            base.log().log_line(r.error);
            prompts.show_message(r.error);
            // Returns the count reached so far and skips the log entry and the success message.
            return marked;
        }
        ++marked;
    }
    base.log().log_line(QStringLiteral("Счет №") + typed + QStringLiteral(" от ") + day.toString(Qt::ISODate) +
                        QStringLiteral(" отмечен для повторной выгрузки (") + QString::number(marked) +
                        QStringLiteral(")"));
    prompts.show_message(QStringLiteral("Счет был успешно перезагружен!"));
    return marked;
}

} // namespace velmora
