#pragma once

// Payments in flight. A payment stores its order and the money on it (the order stays open), notes itself here and
// commits before the back office or the register is asked; it closes the order and drops the note in one commit
// after the register's "ok", or puts the order back and drops the note after a refusal. A note found at the next
// start is a payment a stop interrupted: reconcile_interrupted_payments closes it when the register holds its
// receipt and puts it back when not, and tells the operator what it found and what the back office may have done.

#include "orders/order_records.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace velmora {

class FiscalRegisters;
class Prompts;
class TDM_BASE;
class TDM_WORK_BASE;
struct PointConfig;

// The steps a payment in flight has reached.
namespace payment_step {
inline const QString cloud = QStringLiteral("cloud");        // the back office is being told (deposits, certificates)
inline const QString register_ = QStringLiteral("register"); // the register is being asked
} // namespace payment_step

struct PaymentInFlight
{
    qint64 order_id = 0;
    qint64 wpid = 0;
    QString kind = QStringLiteral("sale");
    QString step;
    bool new_order = false; // stored by this payment (fast sales): put back means removed
    int temp_order_id = 0;  // the fast-sales tab's temporary copy, removed once the payment closes
    int employee_id = 0;    // who takes the payment
    QDateTime started;
    QString id_out;
    double total_sum = 0;
    // The money as it was on the order before, to put back, and as this payment records it.
    int payment_id = 0;
    double sum_from_client = 0;
    int old_payment_id = 0;
    int old_emp_pay = 0;
    double old_sum_from_client = 0;
    qint64 parts_after = 0; // payment parts of the order with a larger id are this payment's
    int discount_percent = 0;
    double discount_sum = 0;
    int client_id = 0;
    int fiscal_kind = 0;
    qint64 fiscal_before = -1; // the register's last document before it was asked; -1 unknown
    QStringList cloud_planned; // what the back office is to be told, as the operator reads it
    QStringList cloud_done;    // what it confirmed (or may have done: the answer was lost)
};

class PaymentJournal
{
public:
    explicit PaymentJournal(TDM_BASE &base) : m_base(base) {}

    // Inside the caller's transaction. False when the order already has a payment in flight (another desk pays it)
    // or on an error; the message says which.
    bool insert(const PaymentInFlight &payment, QString *error);
    // Each in its own commit.
    bool set_step(qint64 order_id, const QString &step, const QStringList &cloud_done);
    bool remove(qint64 order_id);
    // Inside the caller's transaction.
    bool remove_in_transaction(qint64 order_id);
    bool in_flight(qint64 order_id);
    // The payments of this workplace left in flight.
    std::vector<PaymentInFlight> left_by(qint64 wpid, QString *error = nullptr);

private:
    TDM_BASE &m_base;
};

// Puts the order of a payment that did not go through back as it was before: the order this payment stored is
// removed with its lines, a stored order gets its money back as it was and loses this payment's parts; the note
// goes. Inside the caller's transaction.
bool put_payment_back(TDM_BASE &base, const PaymentInFlight &payment, QString *error);

// Closes the order of a payment whose receipt the register holds: paid (at closed_at, the database's now when none),
// the stock estimate conducted for an order it stored, the note removed. Inside the caller's transaction.
bool close_payment(TDM_BASE &base, TDM_WORK_BASE &work, const PaymentInFlight &payment,
                   const std::optional<QDateTime> &closed_at, const PointConfig *point, QString *error);

// At start: every payment of this workplace left in flight is closed or put back from the register's memory (the
// operator is asked when the register cannot tell), and the operator is told. The texts shown, one per payment.
QStringList reconcile_interrupted_payments(TDM_BASE &base, TDM_WORK_BASE &work, FiscalRegisters &fiscal,
                                           Prompts &prompts, const PointConfig *point);

} // namespace velmora
