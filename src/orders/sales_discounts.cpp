// The sales screen's discounts, service charge, clients and price types.

#include "base/clock.h"
#include "base/diagnostic_log.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "db/connection.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "orders/client_discounts.h"
#include "orders/sales_model.h"

#include <QDate>
#include <QDateTime>
#include <cmath>

namespace velmora {

using db::to_int;

namespace {

const QString crlf = QStringLiteral("\r\n");

} // namespace

bool SalesModel::table_service() const
{
    const InterfaceType type = m_work.interface_type();
    return type == InterfaceType::waiter || type == InterfaceType::hall_admin || type == InterfaceType::tariff;
}

bool SalesModel::ask_percent(const QString &caption, int current, int &value)
{
    const auto typed = m_prompts.ask_value(QString::number(current), false, caption);
    if (!typed)
        return false;
    bool ok = false;
    const double number = parse_decimal(*typed, &ok);
    if (!ok || number < 0)
        return false;
    value = static_cast<int>(std::trunc(number));
    return true;
}

bool SalesModel::reset_manual_discount_service()
{
    if (!may_change(OrderChange::line_change))
        return false;
    for (order_table_struct &line : order_table) {
        line.new_service = 0;
        line.new_discount = 0;
    }
    return true;
}

bool SalesModel::btn_discountClick()
{
    if (!may_change(OrderChange::discount))
        return false;
    if (!check_right(m_base, m_work, QStringLiteral("can_discount"), QStringLiteral("pwdDiscount"),
                     QStringLiteral("\"Скидки\"")))
        return false;
    if (m_point.udsgame && !loyalty_discount) {
        m_prompts.show_later_version(QStringLiteral("Скидки сервиса лояльности"), Prompts::Agreement::plural);
        return false;
    }
    const int old = order_header.discount_percent;
    int percent = 0;
    if (m_point.udsgame) {
        // The service's library asks the person itself; a refused login changes nothing.
        const std::optional<int> given = loyalty_discount(order_header.total_sum, old);
        if (!given)
            return false;
        percent = *given;
    } else if (!ask_percent(QStringLiteral("Введите процент скидки"), old, percent)) {
        return false;
    }
    if (percent > 100) {
        percent = 0;
        m_prompts.show_message(QStringLiteral("Неправильно ввели скидку..."), {}, false, sound_warning);
    }
    order_header.discount_percent = percent;
    reset_manual_discount_service();
    recalc();
    if (order_header.id != 0)
        m_base.journal(QStringLiteral("Изменение скидки\r\nСтарая: ") + QString::number(old) + crlf +
                           QStringLiteral("Новая: ") + QString::number(percent) + QStringLiteral(" Сумма: ") +
                           number_text(order_header.total_sum),
                       2);
    m_base.audit(3, order_header.id, 0, number_text(order_header.total_sum));
    was_modyfied_h = true;
    return true;
}

bool SalesModel::btn_serviceClick()
{
    if (!may_change(OrderChange::service))
        return false;
    if (!check_right(m_base, m_work, QStringLiteral("can_service"), QStringLiteral("pwdservicepercent"),
                     QStringLiteral("\"Сервиса\"")))
        return false;
    const int old = order_header.service_percent;
    int percent = 0;
    if (!ask_percent(QStringLiteral("Введите процент сервиса"), old, percent))
        return false;
    if (percent > 100) {
        percent = 0;
        m_prompts.show_message(QStringLiteral("Неправильно ввели сервис..."), {}, false, sound_warning);
    }
    order_header.service_percent = percent;
    reset_manual_discount_service();
    recalc();
    if (order_header.id != 0)
        m_base.journal(QStringLiteral("Изменение обслуживания\r\nСтарый: ") + QString::number(old) + crlf +
                           QStringLiteral("Новый: ") + QString::number(percent) + QStringLiteral(" Сумма:") +
                           number_text(order_header.total_sum),
                       2);
    m_base.audit(4, order_header.id, 0, number_text(order_header.total_sum));
    was_modyfied_h = true;
    return true;
}

bool SalesModel::manual_line_percent(bool discount)
{
    if (!may_change(OrderChange::line_change))
        return false;
    if (!(discount ? check_right(m_base, m_work, QStringLiteral("can_discount"), QStringLiteral("pwdDiscount"),
                                 QStringLiteral("\"Скидки\""))
                   : check_right(m_base, m_work, QStringLiteral("can_service"), QStringLiteral("pwdservicepercent"),
                                 QStringLiteral("\"Сервиса\""))))
        return false;
    if (order_table.empty() || selected_line < 0 || selected_line >= static_cast<int>(order_table.size())) {
        m_prompts.show_message(QStringLiteral("Не выбрана позиция!"));
        return false;
    }
    order_table_struct &line = order_table[static_cast<std::size_t>(selected_line)];
    if (line.status == 1) {
        m_prompts.show_message(discount ? QStringLiteral("На сохраненную позицию нельзя установить скидку!")
                                        : QStringLiteral("На сохраненную позицию нельзя установить обслуживание!"));
        return false;
    }
    const int old = discount ? line.discount_percent : line.service_percent;
    int percent = 0;
    if (!ask_percent(discount ? QStringLiteral("Введите скидку") : QStringLiteral("Введите сервис"), old, percent))
        return false;
    if (percent > 100) {
        m_prompts.show_message(discount ? QStringLiteral("Неправильно ввели скидку...")
                                        : QStringLiteral("Неправильно ввели сервис..."),
                               {}, false, sound_warning);
        return false;
    }
    if (discount) {
        line.new_discount = 1;
        line.discount_percent = percent;
    } else {
        line.new_service = 1;
        line.service_percent = percent;
    }
    const QString name = line.item_name;
    const int item = line.item_id;
    recalc();
    if (order_header.id != 0)
        m_base.journal((discount ? QStringLiteral("Изменение скидки: ") : QStringLiteral("Изменение сервиса: ")) +
                           name + crlf + QStringLiteral("Старое: ") + QString::number(old) + crlf +
                           QStringLiteral("Новое: ") + QString::number(percent) + QStringLiteral(" Сумма: ") +
                           number_text(order_header.total_sum),
                       2);
    m_base.audit(discount ? 3 : 4, order_header.id, item, number_text(order_header.total_sum));
    was_modyfied_t = true;
    return true;
}

bool SalesModel::btn_manual_discountClick()
{
    return manual_line_percent(true);
}

bool SalesModel::btn_manual_serviceClick()
{
    return manual_line_percent(false);
}

void SalesModel::reprice_menu(menu_store_type &menu, int price_type)
{
    if (menu.empty() || m_work.reAssignMenuStorePrice(menu, price_type))
        return;
    // No price of this type for the page: the menu's own (or time-of-day) price.
    for (menu_struct &entry : menu) {
        if (entry.isgroup == 1)
            continue;
        if (const auto price = get_item_price(entry.item_id, entry.pos_id))
            entry.price = *price;
        else
            m_base.log().log_line(QStringLiteral("Цена товара ") + entry.name +
                                  QStringLiteral(" не прочитана, оставлена прежняя: ") + number_text(entry.price));
    }
}

void SalesModel::reprice_lines(order_table_type &lines, int price_type)
{
    // Stored lines and combos keep the price they were sold at.
    const auto repriced = [](const order_table_struct &line) { return line.complex != 1 && line.status != 1; };
    std::vector<int> items;
    for (order_table_struct &line : lines) {
        if (!repriced(line))
            continue;
        if (const auto price = get_item_price(line.item_id, line.pos_id))
            line.price = *price;
        items.push_back(line.item_id);
    }
    if (items.empty())
        return;
    const auto prices = m_work.prices_of_type(price_type, items);
    if (!prices)
        return;
    for (const auto &[item, price] : *prices)
        for (order_table_struct &line : lines)
            if (line.item_id == item && repriced(line))
                line.price = price;
    for (order_table_struct &line : lines)
        if (repriced(line))
            line.sum = static_cast<double>(static_cast<long double>(line.count) * line.price);
}

void SalesModel::construct_another_price()
{
    reprice_menu(menu_store, order_header.type_price_id);
    proto_menu_store = menu_store;
}

bool SalesModel::apply_client(const client_struct &chosen, const discount_struct &chosen_discount)
{
    if (!may_change(OrderChange::client))
        return false;
    const int new_price_type =
        chosen.price_type_id > 0 ? chosen.price_type_id : static_cast<int>(std::max<qint64>(0, m_point.sell_price_id));
    if (chosen.client_id != m_point.cash_client_id && new_price_type != order_header.type_price_id &&
        !m_prompts.ask_yes_no(QStringLiteral("Выбранный клиент имеет другой тип цен! Перезаполнить табличную часть? "
                                             "(Все текущие цены будут перезаполнены и будет установлен новый "
                                             "клиент!)")))
        return false;
    const QString old_client = client_caption();
    const double old_total = order_header.total_sum;
    const int old_price_type = order_header.type_price_id;
    client = chosen;
    discount = chosen_discount;
    order_header_struct &h = order_header;
    h.client_id = chosen.client_id;
    h.discount_percent = 0;
    h.discount_id = chosen_discount.discount_id;
    h.service_percent = m_point.service_percent;
    h.type_price_id = new_price_type;
    h.use_position_discount = chosen_discount.usePositionDiscount;
    h.use_sum_discount = chosen_discount.usesumdiscount;
    h.sum_value = chosen_discount.sumvalue;
    h.use_certificates = chosen_discount.usecertificates;
    h.t_certificate_id = chosen_discount.certificateid;
    h.certificate_sum = chosen_discount.certificate_sum;
    if (h.use_certificates == 1 && h.use_sum_discount != 1) {
        h.sum_value = h.certificate_sum;
        h.use_sum_discount = 1;
    }
    const InterfaceType type = m_work.interface_type();
    if (type == InterfaceType::fast_sales && m_point.use_service_percent != 1)
        h.service_percent = 0;
    if (h.discount_id > 0) {
        const auto service_of = [&](int use) {
            if (use != 1)
                return 0;
            return chosen_discount.servicepercent == -1 ? m_point.service_percent : chosen_discount.servicepercent;
        };
        if (table_service()) {
            if (chosen_discount.usediscountsincafe == 1)
                h.discount_percent = chosen_discount.percentvalue;
            else
                h.sum_value = 0;
            h.service_percent = service_of(chosen_discount.useserviceincafe);
        } else if (type == InterfaceType::fast_sales || type == InterfaceType::salon) {
            if (chosen_discount.usediscountsinfastfood == 1)
                h.discount_percent = chosen_discount.percentvalue;
            else
                h.sum_value = 0;
            h.service_percent = service_of(chosen_discount.useserviceinfastfood);
            if (m_point.with_gifts == 1 && chosen_discount.use_gifts_in_fastfood == 1 &&
                chosen_discount.use_balance_in_fastfood != 1)
                h.gift_count = 1;
        }
    }
    construct_another_price();
    if (h.type_price_id != old_price_type)
        reprice_lines(order_table, h.type_price_id);
    reset_manual_discount_service();
    recalc();
    QString discount_text = QString::number(h.discount_percent) + u'%';
    if (chosen_discount.discount_id > 0)
        discount_text = chosen_discount.name + u' ' + discount_text;
    m_base.journal(QStringLiteral("Изменение клиента\r\nСтарый: ") + old_client + crlf + QStringLiteral("Сумма до: ") +
                       number_text(old_total) + crlf + QStringLiteral("Новый: ") + chosen.client_name + crlf +
                       QStringLiteral("Скидка: ") + discount_text + crlf + QStringLiteral("Сервис: ") +
                       QString::number(h.service_percent) + u'%' + crlf + QStringLiteral("Сумма после: ") +
                       number_text(h.total_sum),
                   2);
    m_base.audit(5, h.id, 0, number_text(h.total_sum));
    was_modyfied_h = true;
    return true;
}

std::vector<std::pair<int, QString>> SalesModel::client_price_types(int client_id)
{
    std::vector<std::pair<int, QString>> types{{0, QStringLiteral("[Карточка товара]")}};
    const auto r = m_base.dbConnect()->query(
        QStringLiteral("SELECT spt.id as id, spt.name as name FROM s_prices_types_link as l LEFT JOIN s_prices_types "
                       "as spt ON spt.id=l.pricetypeid WHERE l.clientid=? and spt.id IS NOT NULL GROUP BY spt.id, "
                       "spt.name ORDER BY spt.id"),
        {client_id});
    if (!r.ok) {
        m_base.log().log_line(r.error);
        return types;
    }
    for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i)
        types.emplace_back(to_int(r.value(i, u"id")), r.value(i, u"name").toString());
    return types;
}

std::vector<discount_struct> SalesModel::client_discounts(const client_struct &chosen)
{
    QString error;
    auto found = discounts_for_client(m_base, chosen.client_id, chosen.parent_id, m_clock.now(), &error);
    if (!found) {
        m_prompts.show_message(QStringLiteral("Произошла ошибка при выборе клиента... ") + error);
        return {};
    }
    return std::move(*found);
}

QString SalesModel::gift_caption()
{
    const InterfaceType type = m_work.interface_type();
    if (!open_gifts || order_header.discount_id <= 0 || m_point.with_gifts != 1 ||
        discount.discount_id != order_header.discount_id || discount.use_balance_in_fastfood != 1 ||
        (type != InterfaceType::fast_sales && type != InterfaceType::salon))
        return {};
    const auto r = m_base.dbConnect()->query(
        QStringLiteral("SELECT (CASE WHEN sum(points) IS NULL THEN 0 ELSE sum(points) END) as points FROM d_balance "
                       "WHERE clientid=?"),
        {order_header.client_id});
    if (!r.ok) {
        m_prompts.show_message(QStringLiteral("Ошибка при выводе на кнопку \"Подарок\" количества баллов клиента... ") +
                               r.error);
        return {};
    }
    return QStringLiteral("Подарок(") + QString::number(static_cast<qint64>(r.rows.front().value(0).toDouble())) + u')';
}

void SalesModel::btn_giftClick()
{
    if (!gift_caption().isEmpty())
        open_gifts(0, order_header.client_id, order_header.discount_id);
}

bool SalesModel::select_client()
{
    if (!may_change(OrderChange::client) || !choose_client)
        return false;
    const auto chosen = choose_client({});
    return chosen && apply_client(chosen->first, chosen->second);
}

bool SalesModel::get_client(const QString &card_code)
{
    if (!may_change(OrderChange::client))
        return false;
    if (choose_client) {
        if (card_code.trimmed().isEmpty())
            return false;
        const auto chosen = choose_client(card_code.trimmed());
        return chosen && apply_client(chosen->first, chosen->second);
    }
    db::Connection *c = m_base.dbConnect();
    if (!c || card_code.trimmed().isEmpty())
        return false;
    const auto r =
        c->query(QStringLiteral("SELECT id, name, isgroup, parentid, address, phone, birthday FROM s_clients "
                                "WHERE shtrih=? and (mark_deleted=0 or mark_deleted IS NULL) ORDER BY name"),
                 {card_code.trimmed()});
    if (!r.ok) {
        m_prompts.show_message(QStringLiteral("Произошла ошибка при выборе клиента... ") + r.error);
        return false;
    }
    if (r.empty()) {
        m_prompts.show_message(QStringLiteral("Клиент с кодом карты \"") + card_code.trimmed() +
                               QStringLiteral("\" не найден!"));
        return false;
    }
    qsizetype row = 0;
    if (r.rows.size() > 1) {
        Prompts::RowChoice choice;
        choice.caption = QStringLiteral("Клиент");
        choice.headers = {QStringLiteral("Клиент"), QStringLiteral("№")};
        for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i)
            choice.rows.push_back({r.value(i, u"name").toString(), r.value(i, u"id").toString()});
        const auto picked = m_prompts.choose_row(choice);
        if (!picked)
            return false;
        row = *picked;
    }
    client_struct chosen;
    chosen.client_id = to_int(r.value(row, u"id"));
    chosen.client_name = r.value(row, u"name").toString();
    chosen.isgroup = to_int(r.value(row, u"isgroup"));
    chosen.parent_id = to_int(r.value(row, u"parentid"));
    chosen.adress = r.value(row, u"address").toString();
    chosen.phone = r.value(row, u"phone").toString();
    const QDate birthday =
        QDate::fromString(r.value(row, u"birthday").toString().left(10), QStringLiteral("yyyy-MM-dd"));
    const QDate today = m_clock.now().date();
    if (birthday.isValid() && birthday.day() == today.day() && birthday.month() == today.month())
        m_prompts.show_message(QStringLiteral("У клиента сегодня день рожденье! Поздравьте его =)"));
    const auto points =
        c->query(QStringLiteral("SELECT sum(points) FROM d_balance WHERE clientid=?"), {chosen.client_id});
    const double point_sum = points.ok && !points.empty() ? points.rows.front().value(0).toDouble() : 0;
    if (point_sum > 0)
        chosen.client_name = u'(' + number_text(point_sum) + QStringLiteral(") ") + chosen.client_name;

    const auto types = client_price_types(chosen.client_id);
    if (types.size() > 1) {
        Prompts::RowChoice choice;
        choice.caption = QStringLiteral("Тип цены");
        choice.headers = {QStringLiteral("Тип цены")};
        choice.first_field = QStringLiteral("price_type_name");
        for (const auto &[id, name] : types)
            choice.rows.push_back({name, QString::number(id)});
        const auto picked = m_prompts.choose_row(choice);
        if (!picked)
            return false;
        chosen.price_type_id = types[static_cast<std::size_t>(*picked)].first;
    }

    discount_struct chosen_discount;
    const std::vector<discount_struct> discounts = client_discounts(chosen);
    if (!discounts.empty()) {
        Prompts::RowChoice choice;
        choice.caption = QStringLiteral("Скидка");
        choice.headers = {QStringLiteral("Скидка"), QStringLiteral("%")};
        choice.first_field = QStringLiteral("discount_name");
        for (const discount_struct &d : discounts)
            choice.rows.push_back({d.name, QString::number(d.percentvalue)});
        const auto picked = m_prompts.choose_row(choice);
        if (!picked)
            return false;
        chosen_discount = discounts[static_cast<std::size_t>(*picked)];
        if (chosen_discount.usecertificates == 1) {
            m_prompts.show_later_version(QStringLiteral("Скидка по сертификату"), Prompts::Agreement::feminine);
            return false;
        }
    }
    return apply_client(chosen, chosen_discount);
}

bool SalesModel::is_deposit_pay_type(int pay_type)
{
    const auto r = m_base.dbConnect()->query(
        QStringLiteral("SELECT cumulativeTypePay FROM s_automated_point WHERE id=? and cumulativeTypePay=?"),
        {m_base.idap(), pay_type});
    return r.ok && !r.empty() && pay_type != 0;
}

} // namespace velmora
