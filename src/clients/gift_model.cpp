/*
 * Gives a client gifts for an order, either by spending his points or, when spending_points() is
 * false, one gift per gift level earned by item quantities in that order. open reads his balance
 * and the levels he can reach, and show_level lists a level's gift items. take and remove move
 * items in and out of the chosen list, keeping the remaining points or per-level counts and the
 * panel text in step. save writes the chosen items as a new order paid with the point's gift
 * payment type, debits the points in the cloud and locally, prints the fiscal check when
 * configured and commits.
 */
#include "clients/gift_model.h"

#include "base/clock.h"
#include "base/dates.h"
#include "base/diagnostic_log.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "clients/client_cloud.h"
#include "cloud/tdm_http.h"
#include "db/connection.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "db/transaction.h"
#include "fiscal/fiscal_registers.h"
#include "orders/tdm_work_base.h"

namespace velmora {

namespace {

// Shown for each failure of the cloud debit, with the server's answer or the database error
// appended when there is one.
const QString not_saved = QStringLiteral("Не удалось сохранить счет попробуйте снова...");

} // namespace

GiftModel::GiftModel(TDM_BASE &base, TDM_WORK_BASE &work, TDM_HTTP &http, FiscalRegisters *fiscal,
                     const PointConfig &point, Prompts &prompts, const Clock &clock)
    : m_base(base), m_work(work), m_http(http), m_fiscal(fiscal), m_point(point), m_prompts(prompts), m_clock(clock)
{
}

bool GiftModel::open(int client_id, int discount_id, int order_id)
{
    // save pays the gift order with giftpaytype, so a point without one cannot open the model, and
    // no state is changed.
    if (m_point.giftpaytype == 0) {
        m_prompts.show_message(QStringLiteral("Тип оплаты для подарков не выбран..."));
        return false;
    }
    m_client_id = client_id;
    m_discount_id = discount_id;
    m_order_id = order_id;
    // Clears the previous session's choices, since one model object can be opened again for
    // another client or order.
    m_chosen.clear();
    m_remaining.clear();
    const db::Result points = m_base.dbConnect()->query(
        QStringLiteral("SELECT (CASE WHEN sum(points) IS NULL THEN 0 ELSE sum(points) END) as points FROM d_balance "
                       "WHERE clientid=?"),
        {client_id});
    // The balance is the sum of all the client's d_balance rows truncated to a whole number; a
    // failed query or no rows gives 0. Both counters start equal, and save debits their
    // difference.
    m_points_at_opening = m_points_remaining =
        points.ok && !points.empty() ? static_cast<int>(points.rows.front().value(0).toDouble()) : 0;
    // A refused query and an empty level list both end here with the same not-enough-points
    // message.
    if (!load_levels() || m_levels.empty()) {
        m_prompts.show_message(QStringLiteral("Нехватает баллов для выбора подарка..."));
        return false;
    }
    show_level(0);
    if (spending_points())
        m_panel = QStringLiteral("Осталось баллов: ") + QString::number(m_points_remaining);
    else
        m_panel = QStringLiteral("Осталось подарков: ") + QString::number(gifts_remaining(m_levels.front().id));
    return true;
}

bool GiftModel::load_levels()
{
    m_levels.clear();
    db::Connection *c = m_base.dbConnect();
    db::Result r;
    // In points mode only this discount's levels that cost no more than the current balance are
    // read, cheapest first: a balance of 250 reads the 100 and 200 point levels but not a 300 one.
    if (spending_points()) {
        r = c->query(QStringLiteral("SELECT (gl.id) as id, gl.name as levelname,pointscount as points_count FROM "
                                    "s_giftlevels as gl where (gl.leveltype<>1 or gl.leveltype IS NULL) and "
                                    "gl.pointscount<=? and gl.leveldiscountid=? ORDER BY pointscount"),
                     {m_points_remaining, m_discount_id});
    } else {
        // The quantities of an item over the whole order, refusal lines included: what the guest kept.
        r = c->query(QStringLiteral("SELECT g.id as id, i.name as levelname, sum(t.quantity) as quantity, g.itemcount "
                                    "as points_count_2, g.id as levelid, 1 as points_count FROM d_order as o JOIN "
                                    "t_order as t on t.orderid=o.id JOIN s_items as i on i.id=t.itemid JOIN "
                                    "s_giftlevels as g on g.itemid=i.id WHERE o.id=? and NOT g.itemcount IS NULL and "
                                    "g.leveltype=1 GROUP BY g.id, i.name, g.itemcount HAVING "
                                    "sum(t.quantity)>=g.itemcount ORDER BY g.id"),
                     {m_order_id});
    }
    if (!r.ok) {
        m_base.log().log_line(QStringLiteral("Ошибка при чтении уровней подарков ") + r.error);
        return false;
    }
    for (qsizetype i = 0; i < qsizetype(r.rows.size()); ++i) {
        GiftLevel level;
        level.id = db::to_int(r.value(i, u"id"));
        level.levelname = r.value(i, u"levelname").toString();
        level.points_count = static_cast<int>(r.value(i, u"points_count").toDouble());
        m_levels.push_back(level);
        // In gift mode each earned level allows exactly one gift, whatever its points_count.
        if (!spending_points())
            m_remaining[level.id] = 1;
    }
    return true;
}

int GiftModel::gifts_remaining(int level_id) const
{
    const auto it = m_remaining.find(level_id);
    return it == m_remaining.end() ? 0 : it->second;
}

const GiftLevel *GiftModel::level(int level_id) const
{
    // Linear search; the returned pointer points into m_levels and becomes invalid when
    // load_levels clears it.
    for (const GiftLevel &l : m_levels)
        if (l.id == level_id)
            return &l;
    return nullptr;
}

void GiftModel::show_level(int index)
{
    if (index < 0 || index >= int(m_levels.size()))
        return;
    m_current = index;
    m_items.clear();
    const db::Result r = m_base.dbConnect()->query(
        QStringLiteral("SELECT i.id as item_id,i.name as item_name,g.quantity as quantity,\"1\" as "
                       "pseudo_quantity,g.levelid as level_id FROM s_gifts as g\nLEFT JOIN s_items AS i ON "
                       "i.id=g.itemid\nWHERE g.levelid=?"),
        {m_levels[std::size_t(index)].id});
    // On a read error the item list stays empty after logging, so take has nothing to pick.
    if (!r.ok)
        m_base.log().log_line(QStringLiteral("Ошибка при чтении подарков уровня ") + r.error);
    for (qsizetype i = 0; r.ok && i < qsizetype(r.rows.size()); ++i) {
        GiftItem item;
        item.item_id = db::to_int(r.value(i, u"item_id"));
        item.item_name = r.value(i, u"item_name").toString();
        item.quantity = r.value(i, u"quantity").toDouble();
        item.level_id = db::to_int(r.value(i, u"level_id"));
        m_items.push_back(item);
    }
    if (!spending_points())
        m_panel =
            QStringLiteral("Осталось баллов: ") + QString::number(gifts_remaining(m_levels[std::size_t(index)].id));
}

bool GiftModel::take(int item_index)
{
    if (item_index < 0 || item_index >= int(m_items.size()) || m_levels.empty())
        return false;
    const GiftLevel &current = m_levels[std::size_t(m_current)];
    // Points mode needs the level's cost within the balance; gift mode needs one unused gift left
    // on the level. A refused take changes nothing.
    if (spending_points() ? current.points_count > m_points_remaining : gifts_remaining(current.id) < 1)
        return false;
    const GiftItem &item = m_items[std::size_t(item_index)];
    order_table_struct line;
    line.pos_id = 0;
    line.item_id = item.item_id;
    line.item_name = item.item_name;
    line.prot_item_name = item.item_name;
    line.count = item.quantity;
    // The level id stays on the line so that remove can return the gift to the right level.
    line.gift_level_id = current.id;
    m_chosen.push_back(line);
    if (spending_points()) {
        // With 250 points and a 100-point level, the first gift leaves 150 and the second 50; a
        // third is refused by the check above.
        m_points_remaining -= current.points_count;
        m_panel = QStringLiteral("Осталось баллов: ") + QString::number(m_points_remaining);
    } else {
        --m_remaining[current.id];
        m_panel = QStringLiteral("Осталось баллов: ") + QString::number(gifts_remaining(current.id));
    }
    return true;
}

void GiftModel::remove(int chosen_index)
{
    if (chosen_index < 0 || chosen_index >= int(m_chosen.size()))
        return;
    const int level_id = m_chosen[std::size_t(chosen_index)].gift_level_id;
    m_chosen.erase(m_chosen.begin() + chosen_index);
    if (spending_points()) {
        // Switches the display to the removed gift's level and refunds its cost; show_level
        // replaces m_items, so item indices from before the call refer to the new list. If the
        // level is not found, nothing is refunded.
        for (int i = 0; i < int(m_levels.size()); ++i) {
            if (m_levels[std::size_t(i)].id == level_id) {
                show_level(i);
                m_points_remaining += m_levels[std::size_t(i)].points_count;
                break;
            }
        }
        m_panel = QStringLiteral("Осталось баллов: ") + QString::number(m_points_remaining);
    } else {
        ++m_remaining[level_id];
        m_panel = QStringLiteral("Осталось баллов: ") + QString::number(gifts_remaining(level_id));
    }
}

// Used once the cloud has debited points but the gifts were not kept: the text goes to the log,
// the base journal and the cashier, because this code cannot reverse the cloud movement.
void GiftModel::report_left_debit(const QString &movement, int spent, const QString &why)
{
    const QString text = QStringLiteral("Баллы клиента списаны в облаке (") + QString::number(spent) +
                         QStringLiteral(", движение №") + movement + QStringLiteral("), но подарки не сохранены: ") +
                         why + QStringLiteral("\r\nОтменить списание отсюда нельзя, сообщите администратору.");
    m_base.log().log_line(QStringLiteral("Списание баллов без подарков: клиент ") + QString::number(m_client_id) +
                          QStringLiteral(", движение ") + movement + QStringLiteral(", баллов ") +
                          QString::number(spent) + u' ' + why);
    m_base.journal(text, 0);
    m_prompts.show_message(text);
}

bool GiftModel::save()
{
    if (m_chosen.empty()) {
        m_prompts.show_message(QStringLiteral("Вы не выбрали подарки..."));
        return false;
    }
    // Checked before anything is written, so a missing connection leaves no order behind.
    if (!m_http.check_internet_connection()) {
        m_prompts.show_message(QStringLiteral("Для выбора подарка необходим интернет..."));
        return false;
    }
    order_header_struct header;
    header.change_id = static_cast<int>(m_base.get_change_id());
    header.employee_id = static_cast<int>(m_base.employee());
    header.client_id = m_client_id;
    header.guest_count = 1;
    header.idap = static_cast<int>(m_base.idap());
    header.wpid = static_cast<int>(m_base.wpid());
    // With no employee on the workstation the cashier picks one through choose_employee; an unset
    // callback or a choice of 0 stops the save before anything is written.
    if (header.employee_id == 0) {
        const std::optional<int> chosen = choose_employee ? choose_employee() : std::nullopt;
        if (!chosen || *chosen == 0) {
            m_prompts.show_message(QStringLiteral("Вы не выбрали сотрудника за которым будет закреплен счет! "
                                                  "Повторите попытку выдачи подарков..."));
            return false;
        }
        header.employee_id = *chosen;
    }
    m_prompts.show_wait_notice();
    // Closes the wait notice on every return from here on, the early ones included.
    struct CloseNotice
    {
        Prompts &prompts;
        ~CloseNotice() { prompts.close_wait_notice(); }
    } close_notice{m_prompts};

    db::Connection *c = m_base.dbConnect();
    // The order rows, payment, closing and the local debit row all go into this transaction, which
    // is committed only at the end.
    db::Transaction tx(m_base);
    if (!tx.ok())
        return false;
    const int id = m_work.save_to_base(header, m_chosen);
    if (id == 0)
        return false;
    header.id = id;
    header.payment_id = static_cast<int>(m_point.giftpaytype);
    header.sum_from_client = 0;
    // The money side first; the points are asked of the back office as late as the order allows.
    if (!m_work.record_payment(header, header.employee_id) || !m_work.close_paid_order(header, header.employee_id))
        return false;
    header.closed = 1;
    // With a fiscal registrar in use, the order's sums must pass check_sum before the points are
    // touched.
    if (m_point.use_FR == 1 && !m_work.check_sum(id))
        return false;

    // The points spent this session: 250 at opening and 50 remaining give 200. In gift mode the
    // balance never moves, so this is 0 and no cloud call is made.
    const int spent = m_points_at_opening - m_points_remaining;
    QString movement;
    if (spending_points()) {
        // The order's creation time is read back in the same text form on both database kinds; the
        // order id followed directly by that text forms idlink.
        const bool sqlite = c->kind() == db::Kind::sqlite;
        const db::Result created =
            c->query(sqlite ? QStringLiteral("SELECT datetime(creationdt)  as dt,id as id  FROM d_order WHERE id=?")
                            : QStringLiteral(
                                  "SELECT date_format(creationdt,\"%Y-%m-%d %H:%i:%s\")  as dt,id as id  FROM d_order "
                                  "WHERE id=?"),
                     {id});
        if (!created.ok || created.empty() || !m_http.auth(*c)) {
            m_prompts.show_message(not_saved);
            return false;
        }
        const QString answer =
            m_http.postQuery(client_paths::set_gift_points,
                             {{QStringLiteral("employee_id"), QString::number(header.employee_id)},
                              {QStringLiteral("client_id"), QString::number(m_client_id)},
                              {QStringLiteral("orderid"), QStringLiteral("0")},
                              {QStringLiteral("idlink"), QString::number(id) + created.value(0, u"dt").toString()},
                              {QStringLiteral("value"), QString::number(spent)}},
                             {}, client_cloud_timeout_ms);
        m_base.log().log_line(QStringLiteral("Ответ на списание баллов клиента ") + QString::number(m_client_id) +
                              u' ' + answer.left(200));
        const QString first = answer.section(u'\n', 0, 0).trimmed();
        // The first line of the answer must be a positive whole number, the id of the cloud
        // movement. Anything else, an empty answer included, stops the save before any local debit
        // row exists.
        const qint64 movement_id = whole_number(first).value_or(0);
        if (movement_id <= 0) {
            m_prompts.show_message(not_saved + (answer.trimmed().isEmpty() ? QStringLiteral(" Ответ от сервера пуст!")
                                                                           : u' ' + answer.trimmed().left(200)));
            return false;
        }
        movement = QString::number(movement_id);
        // The local debit reuses the cloud movement id as its row id and stores the spent points
        // as a negative amount, so the sum that open reads drops by the same amount.
        const db::Result debit = c->query(
            QStringLiteral("INSERT INTO d_balance (id,employeeid,clientid,orderid,points,dt)VALUES(?,?,?,0,?,now())"),
            {movement_id, header.employee_id, m_client_id, -spent});
        if (!debit.ok) {
            m_prompts.show_message(not_saved + u' ' + debit.error);
            report_left_debit(movement, spent, debit.error);
            return false;
        }
    }

    bool committed = false;
    if (m_point.use_FR == 1) {
        QString result;
        if (m_fiscal)
            m_fiscal->print_fiscal_check(id, QStringLiteral("sale"), result);
        else
            result = QStringLiteral("Фискальный регистратор не подключен!");
        // A failed or absent registrar rolls back the order, but a cloud debit already made stays,
        // hence the report.
        if (result != u"ok") {
            tx.rollback();
            m_prompts.show_message(QStringLiteral("Ошибка сохранения счета! ") + result);
            if (!movement.isEmpty())
                report_left_debit(movement, spent, result);
            return false;
        }
        // commit_registered finishes the transaction for the registered check; without a registrar
        // the transaction is committed directly below.
        committed = m_fiscal->commit_registered(id, tx);
    } else {
        committed = tx.commit();
    }
    if (!committed) {
        if (!movement.isEmpty())
            report_left_debit(movement, spent, QStringLiteral("ошибка записи в базу"));
        return false;
    }
    // Both options get the same timestamp and are written only after a successful commit.
    const QString now = sql_datetime(m_clock.now());
    m_base.set_option(QStringLiteral("program_date"), now);
    m_base.set_option(QStringLiteral("last_order_save_date"), now);
    if (m_point.printorderpay == 1 && print_ord_pay) {
        // In points mode the receipt shows the arithmetic, as in "250-200=50"; in gift mode it
        // gets an empty text.
        const QString point_text = spending_points()
                                       ? QString::number(m_points_at_opening) + u'-' + QString::number(spent) + u'=' +
                                             QString::number(m_points_remaining)
                                       : QString();
        const QString error = print_ord_pay(id, point_text);
        // A print error is only shown: the order stays saved and save still returns true.
        if (!error.isEmpty())
            m_prompts.show_message(
                QStringLiteral("Счет был сохранен! Но произошла ошибка при печати счета об оплате!\r\n") + error);
    }
    return true;
}

} // namespace velmora
