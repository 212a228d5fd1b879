// Payment from the sales screen: the order stored and closed, the back office told about deposits and
// certificates, the receipt registered, and only then the transaction committed; documents print afterwards.

#include "base/clock.h"
#include "base/dates.h"
#include "base/diagnostic_log.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "db/transaction.h"
#include "fiscal/fiscal_registers.h"
#include "orders/loyalty_calls.h"
#include "orders/object_links.h"
#include "orders/payment_journal.h"
#include "orders/sales_model.h"

namespace velmora {

namespace {

// Shows the screen's panels again on every way out of a payment, and keeps timers from starting a run inside it.
class PaymentScope
{
public:
    PaymentScope(bool &flag, TDM_BASE &base, const std::function<void(bool)> &notify)
        : m_flag(flag), m_base(base), m_notify(notify)
    {
        m_flag = true;
        m_base.set_payment_running(true);
        if (m_notify)
            m_notify(true);
    }
    ~PaymentScope()
    {
        m_flag = false;
        m_base.set_payment_running(false);
        if (m_notify)
            m_notify(false);
    }
    PaymentScope(const PaymentScope &) = delete;
    PaymentScope &operator=(const PaymentScope &) = delete;

private:
    bool &m_flag;
    TDM_BASE &m_base;
    const std::function<void(bool)> &m_notify;
};

} // namespace

void SalesModel::set_payment_parts(FiscalRegisters *fiscal, LoyaltyCalls *loyalty)
{
    m_fiscal = fiscal;
    m_loyalty = loyalty;
}

bool SalesModel::pay_in_transaction(order_header_struct &header, const order_table_type &lines, bool store_new,
                                    int temp_order_id, int &order_id, const QString &kind)
{
    if (m_loyalty)
        m_loyalty->clear_completed();
    if (!m_fiscal) {
        m_prompts.show_message(QStringLiteral("Фискальный регистратор не подключен!"));
        return false;
    }
    PaymentJournal journal(m_base);
    PaymentInFlight flight;
    flight.wpid = m_base.wpid();
    flight.kind = kind;
    flight.new_order = store_new;
    flight.temp_order_id = temp_order_id;
    flight.employee_id = static_cast<int>(m_base.employee());
    flight.started = m_clock.now();
    flight.payment_id = header.payment_id;
    flight.sum_from_client = header.sum_from_client;
    flight.discount_percent = header.discount_percent;
    flight.discount_sum = header.discount_sum;
    flight.client_id = header.client_id;
    flight.total_sum = header.total_sum;
    flight.fiscal_kind = m_point.which_fr_use;
    // Read before the database is held: the register's answer can take a while.
    flight.fiscal_before = m_fiscal->last_document_number();

    // 1. The order and the money on it, still open, and the note of the payment: on the disk before anyone outside
    // is asked.
    {
        db::Transaction tx(m_base);
        if (!tx.ok())
            return false;
        if (store_new) {
            order_id = m_work.save_to_base(header, lines, {}, false);
            if (order_id == 0)
                return false;
            header.id = order_id;
        }
        if (order_id == 0)
            return false;
        db::Connection *c = m_base.dbConnect();
        const auto before = c->query(QStringLiteral("SELECT d.paymentid, d.emp_pay, d.sumfromclient, d.idout, "
                                                    "(SELECT max(p.id) FROM t_order_price_type as p WHERE "
                                                    "p.orderid=d.id) as parts FROM d_order as d WHERE d.id=?"),
                                     {order_id});
        if (!before.ok || before.empty())
            return false;
        flight.order_id = order_id;
        flight.old_payment_id = before.value(0, u"paymentid").toInt();
        flight.old_emp_pay = before.value(0, u"emp_pay").toInt();
        flight.old_sum_from_client = before.value(0, u"sumfromclient").toDouble();
        flight.parts_after = before.value(0, u"parts").toLongLong();
        flight.id_out = before.value(0, u"idout").toString();
        if (!m_work.record_payment(header, flight.employee_id))
            return false;
        header.closed = 1;
        if (!m_work.check_sum(order_id))
            return false;
        // A return gives money back; the back office's deposits and certificates are a sale's.
        if (m_loyalty && kind != u"return")
            flight.cloud_planned = m_loyalty->planned(header, lines);
        flight.step = flight.cloud_planned.isEmpty() ? payment_step::register_ : payment_step::cloud;
        QString error;
        if (!journal.insert(flight, &error)) {
            m_prompts.show_message(error);
            return false;
        }
        if (!tx.commit())
            return false;
    }
    m_fiscal->step(QStringLiteral("prepared"));

    // A refusal puts the order back as it was; what the back office did is reported.
    const auto put_back = [&] {
        db::Transaction tx(m_base);
        QString error;
        if (!(tx.ok() && put_payment_back(m_base, flight, &error) && tx.commit())) {
            // The note stays: the next start puts the payment back.
            m_base.log().log_line(QStringLiteral("Не удалось отменить оплату счета №") + flight.id_out + u' ' + error);
            m_prompts.show_message(QStringLiteral("Оплата счета №") + flight.id_out +
                                   QStringLiteral(" не прошла и не отменена в базе: ") + error +
                                   QStringLiteral("\r\nОплата будет отменена при следующем запуске программы."));
        }
        if (m_loyalty)
            m_loyalty->report_after_rollback(header);
        header.closed = 0;
        if (store_new)
            header.id = order_id = 0;
        return false;
    };

    // 2. The back office, each call's outcome noted as it comes.
    if (!flight.cloud_planned.isEmpty()) {
        m_loyalty->after_call = [&] {
            journal.set_step(flight.order_id, payment_step::cloud, m_loyalty->completed());
            m_fiscal->step(QStringLiteral("after_cloud_call"));
        };
        const bool told =
            m_loyalty->update_t_certificates(header, lines, order_id) && m_loyalty->update_d_balance(header);
        m_loyalty->after_call = nullptr;
        // The register may be asked only once the note says so: a stop before then is put back at the next start.
        if (!told || !journal.set_step(flight.order_id, payment_step::register_, m_loyalty->completed()))
            return put_back();
    }

    // 3. The register.
    QString result;
    m_fiscal->print_fiscal_check(order_id, kind, result);
    if (result != fiscal_ok)
        return put_back();

    // 4. Paid: the order closed, the note gone and the dates of the last payment, in one commit.
    const auto close = [&] {
        db::Transaction tx(m_base);
        QString error;
        if (!tx.ok() || !close_payment(m_base, m_work, flight, std::nullopt, &m_point, &error))
            return false;
        const QString now = sql_datetime(m_clock.now());
        m_base.set_option(QStringLiteral("program_date"), now);
        m_base.set_option(QStringLiteral("last_order_save_date"), now);
        return m_fiscal->commit_registered(order_id, tx);
    };
    // The money is taken and the receipt printed: the payment counts as made even when the database cannot take
    // it now; its note stays and the next start closes it.
    while (!close() && m_prompts.ask_yes_no(QStringLiteral("Чек пробит на ФР, но оплата счета №") + flight.id_out +
                                            QStringLiteral(" не сохранена в базе! Повторить сохранение?"))) {
    }
    return true;
}

void SalesModel::print_after_payment(int order_id, bool fast)
{
    if (!print_document)
        return;
    struct Document
    {
        bool wanted;
        QString kind;
        QString failure;
    };
    const Document documents[] = {
        {fast && m_point.printsubordinfastfood == 1, QStringLiteral("sub"),
         QStringLiteral("Счет был сохранен! Но произошла ошибка при печати подзаказника!\r\n")},
        {fast && m_point.printorder == 1, QStringLiteral("order"),
         QStringLiteral("Счет был сохранен, но произошла ошибка при печати счета на оплату!\r\n")},
        {m_point.printorderpay == 1, QStringLiteral("pay"),
         QStringLiteral("Счет был сохранен! Но произошла ошибка при печати счета об оплате!\r\n")},
    };
    for (const Document &d : documents) {
        if (!d.wanted)
            continue;
        const QString error = print_document(d.kind, order_id);
        if (!error.isEmpty()) {
            m_base.log().log_line(d.failure.trimmed() + QStringLiteral(" Счет id=") + QString::number(order_id) + u' ' +
                                  error);
            m_prompts.show_message(d.failure + error);
        }
    }
}

int SalesModel::btn_payClick()
{
    const InterfaceType type = m_work.interface_type();
    if (type == InterfaceType::cashier || type == InterfaceType::waiter || type == InterfaceType::hall_admin ||
        type == InterfaceType::requests || m_paying)
        return 0;
    if (m_point.warn_about_remains == 1) {
        QStringList short_lines;
        for (const order_table_struct &line : order_table) {
            // Services and combos are not kept in stock (a combo's components are).
            if (line.isservice == 1 || line.complex == 1)
                continue;
            const double left = get_remain_count(line.item_id);
            if (left <= 0 && left < line.count)
                short_lines << u'"' + line.prot_item_name + u'"';
        }
        if (!short_lines.isEmpty() &&
            !m_prompts.ask_yes_no(short_lines.join(QStringLiteral(", ")) +
                                  QStringLiteral(" нехватает на остатков складе для продажи... Хотите продолжить?")))
            return 0;
    }
    if (!may_change(OrderChange::pay))
        return 0;
    // Fast sales pays the order it composes (or one put aside in a tab); a stored order is paid where it is kept,
    // never stored a second time as a new one.
    if (order_header.id != 0 && !m_temp) {
        m_prompts.show_message(QStringLiteral("Счет уже сохранен! Оплатите его в интерфейсе кассира."));
        return 0;
    }
    PaymentScope scope(m_paying, m_base, on_payment_running);
    if (order_table.empty()) {
        m_prompts.show_message(QStringLiteral("Нельзя оплатить пустой счет!"));
        return 0;
    }
    // The salon's master is chosen first; only an order still without one asks whether to go on.
    if (type == InterfaceType::salon && order_header.employee_id == 0)
        btn_employeeClick();
    if (type == InterfaceType::salon && order_header.employee_id == 0 &&
        !m_prompts.ask_yes_no(QStringLiteral("Сотрудник не был выбран! Хотите продолжить?"))) {
        m_prompts.show_message(QStringLiteral("Выберите сотрудника!"));
        return 0;
    }
    if (m_point.rememberAboutDiscount == 1)
        m_prompts.show_message(
            QStringLiteral("Проверьте, что установлена скидка\r\n и установлено количество гостей!"));
    recalc();
    order_header_struct header = order_header;
    show_on_display(QStringLiteral("Сумма к оплате:"), number_text_fixed(header.total_sum, 2));
    if (!show_pay_form || !show_pay_form(header, QStringLiteral("pay")))
        return 0;
    m_last_money = header.sum_from_client;
    m_last_total = header.total_sum;
    // An order put aside in a tab is paid as a new order; its temporary copy goes once the payment is committed.
    const int temp_id = m_temp ? header.id : 0;
    if (temp_id != 0)
        header.id = 0;
    int order_id = 0;
    if (!pay_in_transaction(header, order_table, true, temp_id, order_id))
        return 0;
    show_payment_on_display();
    print_after_payment(order_id, true);
    if (header.gift_count == 1 && open_gifts)
        open_gifts(order_id, header.client_id, header.discount_id);
    if (temp_id != 0)
        Delete_temp_order(temp_id);
    init_order();
    return order_id;
}

bool SalesModel::btn_pay_offClick()
{
    const InterfaceType type = m_work.interface_type();
    if (type == InterfaceType::fast_sales || type == InterfaceType::salon || m_paying)
        return false;
    if (order_header.id == 0 || order_header.printed != 1 || order_header.closed != 0)
        return false;
    if (!may_change(OrderChange::pay))
        return false;
    PaymentScope scope(m_paying, m_base, on_payment_running);
    order_header_struct header;
    if (!m_work.load_order_header(order_header.id, header)) {
        m_prompts.show_message(QStringLiteral("Произошла непредвиденная ошибка при загрузке шапки счета."));
        return false;
    }
    const order_table_type lines = m_work.load_order_lines(header.id, {});
    show_on_display(QStringLiteral("Сумма к оплате:"), number_text_fixed(header.total_sum, 2));
    if (!show_pay_form || !show_pay_form(header, QStringLiteral("pay")))
        return false;
    m_last_money = header.sum_from_client;
    m_last_total = header.total_sum;
    int order_id = header.id;
    if (!pay_in_transaction(header, lines, false, 0, order_id))
        return false;
    // The payment stands whatever the delivery module answers.
    if (!m_work.set_request_status_order(order_id, 3))
        m_prompts.show_message(
            QStringLiteral("Произошла ошибка при установке флага статуса счета в модуле \"Доставка\""));
    m_base.audit(9, order_id, 0, number_text(header.total_sum));
    order_header = header;
    show_payment_on_display();
    // The table is free for the next guests once its order is paid.
    if (m_point.useTableDesign == 1 && !set_object_order_link(m_base, header.object_id, order_id, 0))
        m_prompts.show_message(QStringLiteral("Ошибка при установке статуса объекту!"));
    print_after_payment(order_id, false);
    if (header.gift_count == 1 && open_gifts)
        open_gifts(order_id, header.client_id, header.discount_id);
    return true;
}

void SalesModel::show_payment_on_display()
{
    show_on_display(QStringLiteral("Внесено:") + number_text_fixed(m_last_money, 2),
                    QStringLiteral("Сдача:") + number_text_fixed(last_change(), 2));
}

bool SalesModel::pay_stored_order(order_header_struct &header, const order_table_type &lines)
{
    if (m_paying || header.id == 0)
        return false;
    PaymentScope scope(m_paying, m_base, on_payment_running);
    m_last_money = header.sum_from_client;
    int order_id = header.id;
    return pay_in_transaction(header, lines, false, 0, order_id);
}

int SalesModel::pay_return(order_header_struct &header, const order_table_type &lines)
{
    header.id = 0;
    int order_id = 0;
    return pay_in_transaction(header, lines, true, 0, order_id, QStringLiteral("return")) ? order_id : 0;
}

bool SalesModel::prePayOrder(int order_id)
{
    if (m_paying)
        return false;
    const auto r = m_base.dbConnect()->query(
        QStringLiteral("SELECT closed, printed, sumfromclient FROM d_order WHERE id=?"), {order_id});
    if (!r.ok || r.empty()) {
        m_prompts.show_message(QStringLiteral("Выберите счет..."));
        return false;
    }
    if (r.value(0, u"closed").toInt() == 1) {
        m_prompts.show_message(QStringLiteral("Счет оплачен!"));
        return false;
    }
    if (r.value(0, u"printed").toInt() == 1) {
        m_prompts.show_message(QStringLiteral("Счет распетан!"));
        return false;
    }
    if (PaymentJournal(m_base).in_flight(order_id)) {
        m_prompts.show_message(QStringLiteral("Счет уже оплачивается!"));
        return false;
    }
    const double money = r.value(0, u"sumfromclient").toDouble();
    if (static_cast<long long>(money) != 0) {
        m_prompts.show_message(QStringLiteral("Счет предоплачен! Сумма предоплаты \"") + number_text(money) + u'"');
        return false;
    }
    PaymentScope scope(m_paying, m_base, on_payment_running);
    order_header_struct header;
    if (!m_work.load_order_header(order_id, header)) {
        m_prompts.show_message(QStringLiteral("Произошла непредвиденная ошибка при загрузке шапки счета."));
        return false;
    }
    if (!show_pay_form || !show_pay_form(header, QStringLiteral("prePay")))
        return false;
    if (!m_base.begin_transaction())
        return false;
    if (!m_work.pay_order(header, 2)) {
        m_base.rollback_transaction();
        return false;
    }
    header.closed = 2;
    if (!m_work.check_sum(order_id)) {
        m_base.rollback_transaction();
        return false;
    }
    m_base.set_option(QStringLiteral("program_date"), sql_datetime(m_clock.now()));
    if (!m_base.commit_transaction())
        return false;
    if (print_document) {
        const QString error = print_document(QStringLiteral("prepay"), order_id);
        if (!error.isEmpty())
            m_prompts.show_message(error);
    }
    return true;
}

} // namespace velmora
