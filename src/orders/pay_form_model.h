#pragma once

// TFM_PAY_FORM and TFM_DIVIDE_PAY without their widgets: the pay types, the amount due, the money typed, the change,
// the card and deposit rules, the prepayment, and the parts of a split payment.

#include "orders/interface_type.h"
#include "orders/order_records.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace velmora {

class LoyaltyCalls;
class Prompts;
class TDM_BASE;
struct PointConfig;

struct PayType
{
    int id = 0;
    QString name;
};

// The money field takes at most 11 characters: digits and one "," or "." that is not the first.
bool money_field_accepts(const QString &current, QChar c);
// The change for money against the amount due, as the form shows it: up to 3 decimals, "0" when none.
QString change_text(const QString &money, double due);

class DividePayModel
{
public:
    DividePayModel(double due, std::vector<PayType> types, int cash_pay_type);

    // The deposit pay type's balance when that type is selected (nothing: not a deposit type or no balance).
    std::function<std::optional<double>(int pay_type)> deposit_balance;
    // The amount field: cleared on every selection; a deposit puts its balance there and locks it.
    QString amount;
    bool amount_locked = false;

    const std::vector<pay_type_sum> &parts() const { return m_parts; }
    const std::vector<PayType> &types() const { return m_types; }
    int selected() const { return m_selected; }
    void select(int index);
    // "Внести": adds to the selected part.
    void add(double amount);
    // "Обнулить тип оплаты".
    void reset_selected();
    double total_entered() const;
    double remaining() const;
    double change() const;
    // Enough money: the parts with a sum, the change on one part so they add up to the amount due.
    bool accept(Prompts &prompts);
    arr_pay_type used_parts() const;

    QString caption_total() const;
    QString caption_remaining() const;
    QString caption_change() const;
    QString caption_from_client() const;
    QString caption_selected() const;

private:
    void recompute();

    double m_due = 0;
    std::vector<PayType> m_types;
    std::vector<pay_type_sum> m_parts;
    int m_selected = 0;
    int m_changed = 0; // the part that carries the change: the last one money went into
};

class PayFormModel
{
public:
    PayFormModel(TDM_BASE &base, const PointConfig &point, Prompts &prompts, LoyaltyCalls *loyalty,
                 InterfaceType interface_type);

    // The form for an order: mode "pay" or "prePay". The order total stays as it is; the amount due is kept here.
    bool load(const order_header_struct &header, const QString &mode);

    std::vector<PayType> pay_types;
    int selected = 0;
    double amount_due = 0;
    bool prepay_only = false;
    bool split_offered = false;
    // What the form offers for the selected pay type.
    bool pay_shown = true;
    bool exact_shown = true;
    bool pad_locked = false;
    // An automatic payment (an order taken without a person at the screen): no form, the amount due exactly.
    bool isBot = false;
    QString money;

    bool type_char(QChar c);
    void backspace();
    void select(int index);
    bool is_card() const;

    // The outcomes; each writes the header when accepted and answers false (the form stays) otherwise.
    bool pay(order_header_struct &header);
    bool exact(order_header_struct &header);
    // The split form runs over the amount due; it gives the parts or nothing.
    bool split(order_header_struct &header, const std::function<std::optional<arr_pay_type>(double due)> &divide);
    bool prepay(order_header_struct &header);

private:
    // An order already prepaid: the rest is one more part, and the money counts the prepayment too.
    void add_prepayment(order_header_struct &header, double entered);
    double prepayment(int order_id);
    void deposit_selected();

    TDM_BASE &m_base;
    const PointConfig &m_point;
    Prompts &m_prompts;
    LoyaltyCalls *m_loyalty;
    InterfaceType m_interface;
    int m_order_id = 0;
    int m_discount_id = 0;
    int m_client_id = 0;
};

} // namespace velmora
