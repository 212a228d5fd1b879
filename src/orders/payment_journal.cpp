/*
 * Records each payment in progress as a row of w_payments keyed by order id, so a payment stopped
 * partway can be settled at the next start. insert claims the order before the fiscal register is
 * called. set_step records the step reached and the cloud actions done, and remove drops the row
 * when the payment ends. At start, reconcile_interrupted_payments reads the rows for the base's
 * wpid and asks the register, or the cashier, whether a receipt was printed. It then either closes
 * the order as paid or restores it, in one transaction per row, and reports every outcome.
 */
#include "orders/payment_journal.h"

#include "base/clock.h"
#include "base/dates.h"
#include "base/diagnostic_log.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "db/connection.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "db/transaction.h"
#include "fiscal/fiscal_registers.h"
#include "orders/tdm_work_base.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace velmora {

namespace {

// Packs the money fields, the order's previous payment state, the discount and the client into one
// compact JSON text; left_by reads back the same keys.
QString money_json(const PaymentInFlight &p)
{
    const QJsonObject o{{QStringLiteral("payment_id"), p.payment_id},
                        {QStringLiteral("sum_from_client"), p.sum_from_client},
                        {QStringLiteral("old_payment_id"), p.old_payment_id},
                        {QStringLiteral("old_emp_pay"), p.old_emp_pay},
                        {QStringLiteral("old_sum_from_client"), p.old_sum_from_client},
                        {QStringLiteral("parts_after"), p.parts_after},
                        {QStringLiteral("discount_percent"), p.discount_percent},
                        {QStringLiteral("discount_sum"), p.discount_sum},
                        {QStringLiteral("client_id"), p.client_id}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The planned and done cloud actions are kept as two string arrays in one JSON text.
QString cloud_json(const QStringList &planned, const QStringList &done)
{
    const QJsonObject o{{QStringLiteral("planned"), QJsonArray::fromStringList(planned)},
                        {QStringLiteral("done"), QJsonArray::fromStringList(done)}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// A value that is not an array gives an empty list; entries that are not strings become empty
// strings.
QStringList strings(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &v : value.toArray())
        list << v.toString();
    return list;
}

} // namespace

// With no connection the answer is false and no error text is set; error may be null in every
// branch.
bool PaymentJournal::insert(const PaymentInFlight &p, QString *error)
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return false;
    // The order's key is the table's: a second desk paying the same order is refused here, not after the register.
    const auto busy = c->query(QStringLiteral("SELECT wpid FROM w_payments WHERE order_id=?") +
                                   (c->kind() == db::Kind::mysql ? QStringLiteral(" FOR UPDATE") : QString()),
                               {p.order_id});
    if (busy.ok && !busy.empty()) {
        if (error)
            *error = QStringLiteral("Счет уже оплачивается!");
        return false;
    }
    // A failed insert gets the same message with the database error added, so losing a race on the
    // key reads like the check above.
    const auto r =
        c->query(QStringLiteral(
                     "INSERT INTO w_payments (order_id,wpid,kind,step,new_order,temp_order_id,employee_id,started,"
                     "id_out,total_sum,payment,fiscal_kind,fiscal_before,cloud) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                 {p.order_id, p.wpid, p.kind, p.step, p.new_order ? 1 : 0, p.temp_order_id, p.employee_id,
                  sql_datetime(p.started), p.id_out, p.total_sum, money_json(p), p.fiscal_kind, p.fiscal_before,
                  cloud_json(p.cloud_planned, p.cloud_done)});
    if (!r.ok) {
        if (error)
            *error = QStringLiteral("Счет уже оплачивается! ") + r.error;
        return false;
    }
    return true;
}

// Step and cloud done list are rewritten inside one transaction, keeping the planned list read
// from the row. A missing row or any failed query returns before the commit.
bool PaymentJournal::set_step(qint64 order_id, const QString &step, const QStringList &cloud_done)
{
    db::Transaction tx(m_base);
    if (!tx.ok())
        return false;
    db::Connection *c = m_base.dbConnect();
    const auto planned = c->query(QStringLiteral("SELECT cloud FROM w_payments WHERE order_id=?"), {order_id});
    if (!planned.ok || planned.empty())
        return false;
    // A cloud value that is not a JSON object reads as empty, and then the planned list is written
    // back empty.
    const QJsonObject o = QJsonDocument::fromJson(planned.first_text().toUtf8()).object();
    const auto r = c->query(QStringLiteral("UPDATE w_payments SET step=?, cloud=? WHERE order_id=?"),
                            {step, cloud_json(strings(o.value(u"planned")), cloud_done), order_id});
    return r.ok && tx.commit();
}

// Opens no transaction of its own: remove and close_payment's callers run it inside theirs.
bool PaymentJournal::remove_in_transaction(qint64 order_id)
{
    db::Connection *c = m_base.dbConnect();
    return c && c->query(QStringLiteral("DELETE FROM w_payments WHERE order_id=?"), {order_id}).ok;
}

bool PaymentJournal::remove(qint64 order_id)
{
    db::Transaction tx(m_base);
    return tx.ok() && remove_in_transaction(order_id) && tx.commit();
}

// No connection or a failed query reads as not in flight.
bool PaymentJournal::in_flight(qint64 order_id)
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return false;
    const auto r = c->query(QStringLiteral("SELECT order_id FROM w_payments WHERE order_id=?"), {order_id});
    return r.ok && !r.empty();
}

// Returns the rows for one wpid in order id order. On a query failure error is set and the list is
// empty; callers tell this apart from no rows only by the error text.
std::vector<PaymentInFlight> PaymentJournal::left_by(qint64 wpid, QString *error)
{
    std::vector<PaymentInFlight> list;
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return list;
    const auto r = c->query(
        QStringLiteral("SELECT order_id,wpid,kind,step,new_order,temp_order_id,employee_id,started,id_out,total_sum,"
                       "payment,fiscal_kind,fiscal_before,cloud FROM w_payments WHERE wpid=? ORDER BY order_id"),
        {wpid});
    if (!r.ok) {
        if (error)
            *error = r.error;
        return list;
    }
    for (qsizetype i = 0; i < qsizetype(r.rows.size()); ++i) {
        PaymentInFlight p;
        p.order_id = r.value(i, u"order_id").toLongLong();
        p.wpid = r.value(i, u"wpid").toLongLong();
        p.kind = r.value(i, u"kind").toString();
        p.step = r.value(i, u"step").toString();
        p.new_order = r.value(i, u"new_order").toInt() == 1;
        p.temp_order_id = r.value(i, u"temp_order_id").toInt();
        p.employee_id = r.value(i, u"employee_id").toInt();
        // A start time that does not parse becomes a null QDateTime rather than dropping the row.
        p.started = parse_datetime(r.value(i, u"started").toString()).value_or(QDateTime());
        p.id_out = r.value(i, u"id_out").toString();
        p.total_sum = r.value(i, u"total_sum").toDouble();
        p.fiscal_kind = r.value(i, u"fiscal_kind").toInt();
        p.fiscal_before = r.value(i, u"fiscal_before").toLongLong();
        // Keys missing from the JSON read as zero.
        const QJsonObject money = QJsonDocument::fromJson(r.value(i, u"payment").toString().toUtf8()).object();
        p.payment_id = money.value(u"payment_id").toInt();
        p.sum_from_client = money.value(u"sum_from_client").toDouble();
        p.old_payment_id = money.value(u"old_payment_id").toInt();
        p.old_emp_pay = money.value(u"old_emp_pay").toInt();
        p.old_sum_from_client = money.value(u"old_sum_from_client").toDouble();
        // parts_after is the id boundary for put_payment_back: price-type rows with a greater id
        // belong to this payment.
        p.parts_after = money.value(u"parts_after").toInteger();
        p.discount_percent = money.value(u"discount_percent").toInt();
        p.discount_sum = money.value(u"discount_sum").toDouble();
        p.client_id = money.value(u"client_id").toInt();
        const QJsonObject cloud = QJsonDocument::fromJson(r.value(i, u"cloud").toString().toUtf8()).object();
        p.cloud_planned = strings(cloud.value(u"planned"));
        p.cloud_done = strings(cloud.value(u"done"));
        list.push_back(std::move(p));
    }
    return list;
}

// Undoes a payment the register did not record. An order this payment created is deleted with its
// lines. An existing order gets back its previous paymentid, emp_pay and sumfromclient and loses
// the price-type rows added after parts_after. The first failing statement stops the chain and
// leaves its error. The journal row is deleted only once the order is restored.
bool put_payment_back(TDM_BASE &base, const PaymentInFlight &p, QString *error)
{
    db::Connection *c = base.dbConnect();
    if (!c)
        return false;
    const auto run = [&](const QString &sql, const QVariantList &values) {
        const auto r = c->query(sql, values);
        if (!r.ok && error)
            *error = r.error;
        return r.ok;
    };
    // Never an order that is paid: a payment closed meanwhile is not undone by a late refusal.
    const bool order_back =
        p.new_order
            ? run(QStringLiteral("DELETE FROM t_order WHERE orderid=? AND EXISTS (SELECT 1 FROM d_order WHERE id=? "
                                 "AND closed=0)"),
                  {p.order_id, p.order_id}) &&
                  run(QStringLiteral("DELETE FROM t_order_price_type WHERE orderid=? AND EXISTS (SELECT 1 FROM "
                                     "d_order WHERE id=? AND closed=0)"),
                      {p.order_id, p.order_id}) &&
                  run(QStringLiteral("DELETE FROM d_order WHERE id=? AND closed=0"), {p.order_id})
            : run(QStringLiteral("UPDATE d_order SET paymentid=?, emp_pay=?, sumfromclient=? WHERE id=? AND closed=0"),
                  {p.old_payment_id, p.old_emp_pay, p.old_sum_from_client, p.order_id}) &&
                  run(QStringLiteral("DELETE FROM t_order_price_type WHERE orderid=? AND id>? AND EXISTS (SELECT 1 "
                                     "FROM d_order WHERE id=? AND closed=0)"),
                      {p.order_id, p.parts_after, p.order_id});
    // If the order was closed meanwhile, the guarded statements match no rows, and the journal row
    // is still removed.
    return order_back && run(QStringLiteral("DELETE FROM w_payments WHERE order_id=?"), {p.order_id});
}

// Rebuilds a header from the journal's total, discount and client, then closes the order as paid
// for the recorded employee at closed_at. A refusal is reported as already paid. The journal row
// is removed in the caller's transaction, so closing and removal commit together.
bool close_payment(TDM_BASE &base, TDM_WORK_BASE &work, const PaymentInFlight &p,
                   const std::optional<QDateTime> &closed_at, const PointConfig *point, QString *error)
{
    order_header_struct header;
    header.id = static_cast<int>(p.order_id);
    header.total_sum = p.total_sum;
    header.discount_percent = p.discount_percent;
    header.discount_sum = p.discount_sum;
    header.client_id = p.client_id;
    if (!work.close_paid_order(header, p.employee_id, closed_at)) {
        if (error)
            *error = QStringLiteral("Счет оплачен!");
        return false;
    }
    // The stock estimate follows an order this payment stored only once it is paid.
    if (p.new_order && point && point->warn_about_remains == 1)
        work.conduct_order(work.load_order_lines(header.id, {}));
    if (!PaymentJournal(base).remove_in_transaction(p.order_id)) {
        if (error)
            *error = QStringLiteral("w_payments");
        return false;
    }
    return true;
}

// Returns the shown texts, one per journal row. A failed read is only logged, and the loop then
// has no rows.
QStringList reconcile_interrupted_payments(TDM_BASE &base, TDM_WORK_BASE &work, FiscalRegisters &fiscal,
                                           Prompts &prompts, const PointConfig *point)
{
    QStringList shown;
    QString error;
    const std::vector<PaymentInFlight> left = PaymentJournal(base).left_by(base.wpid(), &error);
    if (!error.isEmpty())
        base.log().log_line(QStringLiteral("Не удалось прочитать незавершенные оплаты: ") + error);
    for (const PaymentInFlight &p : left) {
        const QString order = QStringLiteral("счета №") + p.id_out + QStringLiteral(" на сумму ") +
                              number_text(p.total_sum) + QStringLiteral(" (") + screen_datetime(p.started) +
                              QStringLiteral(")");
        bool registered = false;
        QString found;
        // Only a row left at the register step can have a receipt. Any other step means the
        // register was never called, so the order is put back.
        if (p.step == payment_step::register_) {
            // Compares against the register count saved in fiscal_before; when the register cannot
            // tell, the cashier's yes or no decides.
            switch (fiscal.receipt_after(p.fiscal_before, p.kind)) {
            case FiscalRegisters::ReceiptFound::yes:
                registered = true;
                found = QStringLiteral("Чек пробит на ФР: оплата сохранена.");
                break;
            case FiscalRegisters::ReceiptFound::no:
                found = QStringLiteral("Чек на ФР не пробит: счет не оплачен.");
                break;
            case FiscalRegisters::ReceiptFound::unknown:
                registered = prompts.ask_yes_no(QStringLiteral("Программа была остановлена во время оплаты ") + order +
                                                QStringLiteral(". Не удалось прочитать память ФР. Чек по этому счету "
                                                               "пробит на ФР?"));
                found = registered ? QStringLiteral("Чек пробит на ФР (со слов кассира): оплата сохранена.")
                                   : QStringLiteral("Чек не пробит на ФР (со слов кассира): счет не оплачен.");
                break;
            }
        } else {
            found = QStringLiteral("ФР не вызывался: счет не оплачен.");
        }

        // Closing or restoring the order and removing the journal row commit together. If anything
        // fails, the row stays and is reconciled again at the next start.
        db::Transaction tx(base);
        QString failure;
        const bool done = tx.ok() &&
                          (registered ? close_payment(base, work, p, p.started, point, &failure)
                                      : put_payment_back(base, p, &failure)) &&
                          tx.commit();
        // The temporary order copy is dropped only after a registered payment is saved. Its two
        // deletes run in a separate transaction, and their results are not checked.
        if (done && registered && p.temp_order_id > 0) {
            db::Transaction temp(base);
            base.dbConnect()->query(QStringLiteral("DELETE FROM d_order_temp WHERE id=?"), {p.temp_order_id});
            base.dbConnect()->query(QStringLiteral("DELETE FROM t_order_temp WHERE orderid=?"), {p.temp_order_id});
            temp.commit();
        }
        QString text =
            QStringLiteral("Программа была остановлена во время оплаты ") + order + QStringLiteral(". ") + found;
        if (!registered && p.new_order)
            text += QStringLiteral(" Счет удален, наберите его заново.");
        // For an undone payment with cloud actions, the done list is shown if any were recorded;
        // otherwise the planned list is shown as actions that may have run.
        if (!registered && !p.cloud_planned.isEmpty()) {
            const QStringList &cloud = p.cloud_done.isEmpty() ? p.cloud_planned : p.cloud_done;
            text += QStringLiteral("\r\nВ облаке ") +
                    (p.cloud_done.isEmpty() ? QStringLiteral("могли быть выполнены") : QStringLiteral("выполнены")) +
                    QStringLiteral(" и не отменены:\r\n- ") + cloud.join(QStringLiteral("\r\n- ")) +
                    QStringLiteral("\r\nСообщите управляющему!");
        }
        if (!done)
            text += QStringLiteral("\r\nНе удалось сохранить результат сверки: ") + failure +
                    QStringLiteral(". Сверка повторится при следующем запуске.");
        // The reconcile record carries the current clock time, not the payment's start time.
        const QString record = sql_datetime(base.clock().now()) + QStringLiteral("; счет id=") +
                               QString::number(p.order_id) + QStringLiteral("; №") + p.id_out +
                               QStringLiteral("; сумма ") + number_text(p.total_sum) + QStringLiteral("; ФР тип ") +
                               QString::number(p.fiscal_kind) +
                               QStringLiteral("; программа остановлена во время оплаты; ") + found;
        // Every outcome, saved or not, goes to the register's reconcile record, the log and the
        // journal.
        fiscal.append_reconcile(record);
        base.log().log_line(text);
        base.journal(text, 0);
        // A manager message is added only for undone payments that had cloud actions planned.
        if (!registered && !p.cloud_planned.isEmpty())
            work.addNewManageMsg(QStringLiteral("Счет № ") + p.id_out +
                                 QStringLiteral("; Оплата прервана остановкой "
                                                "программы; в облаке: ") +
                                 (p.cloud_done.isEmpty() ? p.cloud_planned : p.cloud_done).join(QStringLiteral("; ")) +
                                 u';');
        prompts.show_message(text, {}, false, sound_error);
        shown << text;
    }
    return shown;
}

} // namespace velmora
