/*
 * Keeps the state of the payment form and of the split-payment form, apart from any widgets.
 * PayFormModel::load reads the pay types and the amount due. select then decides what the form
 * offers for the chosen type, and deposit types go through the loyalty checks. type_char and
 * backspace build the money text. One of pay, exact, split or prepay writes the order header; pay
 * and exact add any earlier prepayment as one more part. DividePayModel keeps one part per pay
 * type, adds money to the selected part and puts any change, as a negative cash_pay, on a single
 * part.
 */
#include "orders/pay_form_model.h"

#include "base/money.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "db/connection.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "orders/loyalty_calls.h"
#include "orders/tdm_work_base.h"

#include <cmath>

namespace velmora {

namespace {

// Length cap for every money entry: once the text has 11 characters, any further character is
// refused.
constexpr int money_field_max = 11;

// Pay types come in id order, so index 0 is the lowest id. No connection or a failed query gives
// an empty list, and load then answers false.
std::vector<PayType> read_pay_types(TDM_BASE &base)
{
    std::vector<PayType> types;
    db::Connection *c = base.dbConnect();
    if (!c)
        return types;
    const auto r = c->query(QStringLiteral("SELECT id,name FROM s_types_of_payment ORDER BY id"));
    if (!r.ok)
        return types;
    for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i)
        types.push_back({static_cast<int>(r.value(i, u"id").toLongLong()), r.value(i, u"name").toString()});
    return types;
}

} // namespace

// Only ASCII digits pass; the unicode check rejects digits from other scripts that isDigit allows.
// One decimal separator is allowed, never as the first character. Once either separator is
// present, neither can be typed again. Example: "12" takes ",", giving "12,", and then "." is
// refused.
bool money_field_accepts(const QString &current, QChar c)
{
    if (current.size() >= money_field_max)
        return false;
    if (c.isDigit() && c.unicode() < 128)
        return true;
    if (c == u'.' || c == u',')
        return !current.isEmpty() && !current.contains(u'.') && !current.contains(u',');
    return false;
}

// An unparsable or empty money text gives "0". Money at or below the amount due gives "0" too, so
// underpayment and exact payment read the same. Example: money "100" against due 87.5 gives a
// change of 12.5, rounded to 3 decimals and formatted.
QString change_text(const QString &money, double due)
{
    bool ok = false;
    const double value = parse_decimal(money, &ok);
    if (!ok || money.isEmpty())
        return QStringLiteral("0");
    const double change = round_money(static_cast<long double>(value) - due);
    if (change <= 0)
        return QStringLiteral("0");
    return number_text(round_to(change, 3));
}

// -- split payment

DividePayModel::DividePayModel(double due, std::vector<PayType> types, int cash_pay_type)
    : m_due(round_money(due)), m_types(std::move(types))
{
    Q_UNUSED(cash_pay_type);
    // There is one part per pay type, in the same order as m_types, so one index picks both the
    // type and its part. Every part starts with no money and no change.
    for (const PayType &t : m_types)
        m_parts.push_back({t.id, 0, 0});
}

// An index out of range is ignored and the previous selection stays. Each valid selection clears
// the amount. If deposit_balance answers a value for the type, the amount becomes that balance
// rounded down and is locked; for example, 153.7 becomes 153.
void DividePayModel::select(int index)
{
    if (index < 0 || index >= static_cast<int>(m_parts.size()))
        return;
    m_selected = index;
    amount.clear();
    amount_locked = false;
    if (deposit_balance) {
        if (const auto balance = deposit_balance(m_types[static_cast<std::size_t>(index)].id)) {
            amount = number_text(std::floor(*balance));
            amount_locked = true;
        }
    }
}

// Zero or negative amounts, and a model with no parts, are ignored. The new sum is added in long
// double and then rounded. The selected part becomes the change carrier. Example: due 100, cash 60
// and then card 50 gives a total of 110; the change of 10 goes on the card part as cash_pay -10.
void DividePayModel::add(double value)
{
    if (m_parts.empty() || value <= 0)
        return;
    pay_type_sum &part = m_parts[static_cast<std::size_t>(m_selected)];
    part.sum_pay = round_money(static_cast<long double>(part.sum_pay) + value);
    m_changed = m_selected;
    recompute();
}

// The pay type id is kept and the sum and change are zeroed. m_changed is not moved; recompute
// falls back to another part if this one can no longer hold the change.
void DividePayModel::reset_selected()
{
    if (m_parts.empty())
        return;
    m_parts[static_cast<std::size_t>(m_selected)] = {m_parts[static_cast<std::size_t>(m_selected)].id_pay, 0, 0};
    recompute();
}

// Only sum_pay is totalled, and it is rounded once at the end; the change held in cash_pay is not
// subtracted.
double DividePayModel::total_entered() const
{
    long double total = 0;
    for (const pay_type_sum &p : m_parts)
        total += p.sum_pay;
    return round_money(total);
}

// This value and change are both clamped at zero, so at most one of them is positive at a time.
double DividePayModel::remaining() const
{
    return std::max(0.0, round_money(static_cast<long double>(m_due) - total_entered()));
}

double DividePayModel::change() const
{
    return std::max(0.0, round_money(static_cast<long double>(total_entered()) - m_due));
}

void DividePayModel::recompute()
{
    // The change is given once, on the part money went into last; every other part carries none, so the parts
    // always add up to the amount due.
    for (pay_type_sum &p : m_parts)
        p.cash_pay = 0;
    const double given = change();
    if (given > 0) {
        std::size_t carrier = static_cast<std::size_t>(m_changed);
        // If the last part money went into holds less than the change, the last part in order that
        // holds at least the change carries it instead. Example: due 100, cash 120 and then card
        // 10 gives a change of 30. The card part holds only 10, so the -30 moves to the cash part.
        if (m_parts[carrier].sum_pay < given) {
            for (std::size_t i = 0; i < m_parts.size(); ++i)
                if (m_parts[i].sum_pay >= given)
                    carrier = i;
        }
        m_parts[carrier].cash_pay = -given;
    }
}

// While the total is below the amount due, a message is shown and the form stays. On success
// recompute runs again, so the change on the parts is current before used_parts reads them.
bool DividePayModel::accept(Prompts &prompts)
{
    if (total_entered() < m_due) {
        prompts.show_message(QStringLiteral("Недостаточная сумма!"));
        return false;
    }
    recompute();
    return true;
}

// Only parts with a non-zero sum are kept, in pay-type order. Each keeps its own cash_pay, so the
// change goes with the part that carries it.
arr_pay_type DividePayModel::used_parts() const
{
    arr_pay_type used;
    for (const pay_type_sum &p : m_parts)
        if (p.sum_pay != 0)
            used.push_back(p);
    return used;
}

QString DividePayModel::caption_total() const
{
    return QStringLiteral("Всего: ") + number_text_fixed(m_due, 2);
}

QString DividePayModel::caption_remaining() const
{
    // Paid in full (or more) reads plainly as nothing left.
    const double left = remaining();
    return QStringLiteral("Осталось: ") + (left > 0 ? number_text_fixed(left, 2) : QStringLiteral("0"));
}

QString DividePayModel::caption_change() const
{
    return QStringLiteral("Сдача: ") + number_text_fixed(change(), 2);
}

QString DividePayModel::caption_from_client() const
{
    return QStringLiteral("От клиента: ") + number_text_fixed(total_entered(), 2);
}

// An empty model gives an empty caption; otherwise the caption shows the selected type's name and
// its part's sum with 2 decimals.
QString DividePayModel::caption_selected() const
{
    if (m_parts.empty())
        return {};
    return m_types[static_cast<std::size_t>(m_selected)].name + QStringLiteral(": ") +
           number_text_fixed(m_parts[static_cast<std::size_t>(m_selected)].sum_pay, 2);
}

// -- the payment form

PayFormModel::PayFormModel(TDM_BASE &base, const PointConfig &point, Prompts &prompts, LoyaltyCalls *loyalty,
                           InterfaceType interface_type)
    : m_base(base), m_point(point), m_prompts(prompts), m_loyalty(loyalty), m_interface(interface_type)
{
}

// Any mode other than "pay" means prepayment only. Split is offered only when paying and the
// point's allowdividepaytype is 1. The amount due is the total less what the client has already
// given, computed in long double; it goes negative when more was given. With no pay types the
// answer is false and nothing is selected. Otherwise the first type is selected, which may run the
// deposit checks.
bool PayFormModel::load(const order_header_struct &header, const QString &mode)
{
    prepay_only = mode != u"pay";
    split_offered = !prepay_only && m_point.allowdividepaytype == 1;
    pay_types = read_pay_types(m_base);
    m_order_id = header.id;
    m_discount_id = header.discount_id;
    m_client_id = header.client_id;
    amount_due = static_cast<double>(static_cast<long double>(header.total_sum) - header.sum_from_client);
    money.clear();
    if (pay_types.empty())
        return false;
    select(0);
    return true;
}

// The selected type counts as a card when its id equals the point's slip_id.
bool PayFormModel::is_card() const
{
    return !pay_types.empty() && pay_types[static_cast<std::size_t>(selected)].id == m_point.slip_id;
}

// Characters are refused while the pad is locked (card or deposit) or when the field rules reject
// them. The answer tells the caller whether the text changed.
bool PayFormModel::type_char(QChar c)
{
    if (pad_locked || !money_field_accepts(money, c))
        return false;
    money += c;
    return true;
}

void PayFormModel::backspace()
{
    if (!pad_locked)
        money.chop(1);
}

// Each valid selection first restores the defaults, so a card or deposit chosen earlier leaves no
// lock behind. Only the deposit path clears the money.
void PayFormModel::select(int index)
{
    if (index < 0 || index >= static_cast<int>(pay_types.size()))
        return;
    selected = index;
    pay_shown = true;
    exact_shown = true;
    pad_locked = false;
    const int id = pay_types[static_cast<std::size_t>(index)].id;
    // Without loyalty calls, a deposit type is handled like any other type.
    if (m_loyalty && m_loyalty->is_deposit_pay_type(id)) {
        deposit_selected();
        return;
    }
    if (id == m_point.slip_id) {
        // A card pays the amount exactly.
        pay_shown = false;
        pad_locked = true;
    }
}

// The form returns to the first type with default offers in three cases: the discount does not
// allow deposits, the balance cannot be read, or the balance is zero or less. Otherwise the money
// becomes the balance rounded down, the pad locks and exact is hidden, so a deposit goes through
// pay. pay then needs that balance to cover the amount due.
void PayFormModel::deposit_selected()
{
    money.clear();
    auto back_to_first = [this] {
        selected = 0;
        pay_shown = true;
        exact_shown = true;
        pad_locked = false;
    };
    if (!m_loyalty->discount_allows_deposit(m_discount_id, m_interface)) {
        m_prompts.show_message(QStringLiteral("Клиент не учавствует в депозитной системе..."));
        back_to_first();
        return;
    }
    const auto balance = m_loyalty->get_deposit(m_client_id);
    if (!balance) {
        back_to_first();
        return;
    }
    if (*balance <= 0) {
        m_prompts.show_message(QStringLiteral("У клиента нет денег на депозите! Сумма=") + number_text(*balance));
        back_to_first();
        return;
    }
    money = number_text(std::floor(*balance));
    pad_locked = true;
    exact_shown = false;
}

// The earlier prepayment is the first price-type row of the order by id. Order id 0, a failed
// query or no rows give 0.
double PayFormModel::prepayment(int order_id)
{
    if (order_id == 0)
        return 0;
    const auto r = m_base.dbConnect()->query(
        QStringLiteral("SELECT sum FROM t_order_price_type WHERE orderid=? ORDER BY id"), {order_id});
    if (!r.ok || r.empty())
        return 0;
    return r.rows.front().value(0).toDouble();
}

// Does nothing unless there is a positive earlier prepayment. Otherwise the header switches to
// parts: payment_id 0 and one part of the selected type for the rounded amount due. The client's
// money counts the prepayment too. Example: prepayment 300, due 200 and entered 250 give
// sum_from_client 550 and a part of 200. With a negative amount due, only the prepayment counts.
void PayFormModel::add_prepayment(order_header_struct &header, double entered)
{
    const double before = prepayment(header.id);
    if (before <= 0)
        return;
    const int type = pay_types[static_cast<std::size_t>(selected)].id;
    header.payment_id = 0;
    header.sum_from_client = amount_due < 0 ? before : static_cast<double>(static_cast<long double>(before) + entered);
    header.payTypes.push_back({type, round_money(amount_due), 0});
}

bool PayFormModel::pay(order_header_struct &header)
{
    bool ok = false;
    const double value = parse_decimal(money, &ok);
    if (!ok || money.isEmpty()) {
        m_prompts.show_message(QStringLiteral("Проверьте введенную сумму!"));
        return false;
    }
    // Both sides are rounded before the comparison, so money equal to the amount due passes.
    if (round_money(value) < round_money(amount_due)) {
        m_prompts.show_message(QStringLiteral("Сумма от клиента меньше итоговой суммы!"));
        return false;
    }
    header.payTypes.clear();
    header.payment_id = pay_types[static_cast<std::size_t>(selected)].id;
    header.sum_from_client = value;
    add_prepayment(header, value);
    return true;
}

// No check of the money text: the client's money is taken as exactly the amount due.
bool PayFormModel::exact(order_header_struct &header)
{
    header.payTypes.clear();
    header.payment_id = pay_types[static_cast<std::size_t>(selected)].id;
    header.sum_from_client = amount_due;
    add_prepayment(header, amount_due);
    return true;
}

// Refused with a message when the point's which_fr_use is 1. If the divide callback answers
// nothing, the header stays unchanged and the answer is false. On success the client's money is
// the sum of the parts' sum_pay; the change in cash_pay is not subtracted.
bool PayFormModel::split(order_header_struct &header,
                         const std::function<std::optional<arr_pay_type>(double due)> &divide)
{
    if (m_point.which_fr_use == 1) {
        m_prompts.show_message(QStringLiteral("Нельзя оплачивать несколькими видами оплаты на ФР ПОРТ 300"));
        return false;
    }
    const auto parts = divide(amount_due);
    if (!parts)
        return false;
    header.payment_id = 0;
    header.payTypes = *parts;
    long double total = 0;
    for (const pay_type_sum &p : *parts)
        total += p.sum_pay;
    header.sum_from_client = static_cast<double>(total);
    return true;
}

bool PayFormModel::prepay(order_header_struct &header)
{
    bool ok = false;
    const double value = parse_decimal(money, &ok);
    if (!ok || money.isEmpty()) {
        m_prompts.show_message(QStringLiteral("Проверьте введенную сумму!"));
        return false;
    }
    const double entered = round_money(value);
    // The amount must be strictly below the amount due. An amount that would settle the bill is
    // refused, so full payment goes through pay.
    if (entered >= round_money(amount_due)) {
        m_prompts.show_message(QStringLiteral("Введенной суммой можно оплатить счет!"));
        return false;
    }
    header.payment_id = 0;
    header.payTypes = {{pay_types[static_cast<std::size_t>(selected)].id, entered, 0}};
    header.sum_from_client = entered;
    return true;
}

} // namespace velmora
