#pragma once

// The back office's part in a payment: client deposits (the balance shown on the pay form, the debit at payment)
// and gift certificates (activating those sold, using the one the order is discounted by). Each call is confirmed
// by the back office; what went through is remembered so that a payment rolled back afterwards can say exactly
// which cloud operations cannot be undone.

#include "orders/interface_type.h"
#include "orders/order_records.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace velmora {

class Prompts;
class TDM_BASE;
class TDM_HTTP;
class TDM_WORK_BASE;

class LoyaltyCalls
{
public:
    LoyaltyCalls(TDM_BASE &base, TDM_HTTP &http, TDM_WORK_BASE &work, Prompts &prompts);

    // Whether the pay type is the point's deposit pay type (s_automated_point.cumulativeTypePay).
    bool is_deposit_pay_type(int pay_type);
    // Whether the order's discount lets the client pay from his deposit in this interface.
    bool discount_allows_deposit(int discount_id, InterfaceType interface_type);
    // get_deposit.php: the client's deposit balance; nothing (after the message) when it cannot be read or there is
    // no money on it.
    std::optional<double> get_deposit(int client_id);

    // At payment, inside the payment's transaction (the order is stored, not committed): every deposit part is
    // debited, certificates sold on the lines are activated, a certificate used as the discount is used. False
    // (after the message) stops the payment.
    bool update_d_balance(const order_header_struct &header);
    bool update_t_certificates(const order_header_struct &header, const order_table_type &store, int order_id);

    // What a payment of the order is to ask of the back office (certificates sold and used, deposit debits), as the
    // operator reads it; empty when nothing. Noted before the first call so that a stop can be reported.
    QStringList planned(const order_header_struct &header, const order_table_type &store);
    // Called after each call to the back office (its outcome is in completed()).
    std::function<void()> after_call;

    // The cloud operations of this payment that went through, as the operator is told them; also those whose
    // answer was lost on the way back (they may have gone through). Emptied by the caller when a payment starts.
    const QStringList &completed() const { return m_completed; }
    void clear_completed() { m_completed.clear(); }
    // After a rollback: when something went through, the operator is shown what, and a manager message and a
    // journal record say so.
    void report_after_rollback(const order_header_struct &header);

private:
    // The order's key on the back office: its id followed by its creation time; remembered for the report.
    QString link_key(int order_id, bool certificates);
    QString client_name(int client_id);

    TDM_BASE &m_base;
    TDM_HTTP &m_http;
    TDM_WORK_BASE &m_work;
    Prompts &m_prompts;
    QStringList m_completed;
    QString m_link_key;
};

} // namespace velmora
