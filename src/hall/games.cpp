/*
 * Runs timed sessions on hall objects. Each session is a row of t_order_object_tarif_link tying an
 * object to an order, with a start time and an optional planned end. Opening inserts the row only
 * while the object has none. Closing reads the row with a lock inside a transaction, prices the
 * time from the object's tariff book, deletes the row, adds a tariff line to the order through
 * TDM_WORK_BASE, and marks the order in t_order_object_tarif_link_finished until
 * acknowledge_finished removes the mark. TableLights switches the object's relay channel
 * (s_objects.pos_port) on at opening and off at closing, and shows a relay failure once until a
 * switch succeeds again. The other methods read sessions back for prices, status text and closing
 * overdue sessions.
 */
#include "hall/games.h"

#include "base/clock.h"
#include "base/dates.h"
#include "base/diagnostic_log.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "db/connection.h"
#include "db/tdm_base.h"
#include "orders/tdm_work_base.h"
#include "platform/relay.h"

namespace velmora {

namespace {

const QString no_tariff = QStringLiteral("Объект не связан с тарифами...");
const QString busy_object = QStringLiteral(
    "Не удалось открыть сессию на данном столе, сессия уже была начата на данном столе. Счет был создан...");
const QString no_duration = QStringLiteral("Укажите продолжительность сессии!");

// Splits minutes into hours and minutes; for example, 135 gives "2 час(а) 15 минут".
QString hours_minutes(qint64 minutes)
{
    return QString::number(minutes / 60) + QStringLiteral(" час(а) ") + QString::number(minutes % 60) +
           QStringLiteral(" минут");
}

} // namespace

// -- lights

TableLights::TableLights(RelayController *relay, QString port, bool enabled, Prompts &prompts,
                         std::function<void(const QString &)> log)
    : m_relay(relay), m_port(std::move(port)), m_enabled(enabled), m_prompts(prompts), m_log(std::move(log))
{
}

// Every failure is logged and marks the relay unavailable. The message is shown only once, until a
// successful switch clears m_told. It always returns false so callers can return its result.
bool TableLights::failed(const QString &error)
{
    m_error = error.isEmpty() ? QStringLiteral("Реле не отвечает") : error;
    m_available = false;
    if (m_log)
        m_log(QStringLiteral("Реле освещения столов: ") + m_error);
    if (!m_told) {
        m_told = true;
        m_prompts.show_message(QStringLiteral("Реле освещения столов не отвечает: ") + m_error, {}, false,
                               sound_warning);
    }
    return false;
}

bool TableLights::switch_light(int channel, bool on)
{
    if (!enabled())
        return false;
    // A negative channel means the object has no relay channel (channel_of gives -1), so there is
    // nothing to switch, and this counts as success.
    if (channel < 0)
        return true;
    // The port is opened again on every switch rather than being kept open between calls.
    if (!m_relay->openPortN(m_port) || !m_relay->setPWRStateN(channel, on))
        return failed(m_relay->last_error());
    m_available = true;
    m_told = false;
    m_error.clear();
    return true;
}

// Turns on only the channels the relay reports as off, and stops at the first relay failure.
// Negative channels are skipped.
void TableLights::keep_alive(const std::vector<int> &channels)
{
    if (!enabled())
        return;
    for (int channel : channels) {
        if (channel < 0)
            continue;
        if (!m_relay->openPortN(m_port)) {
            failed(m_relay->last_error());
            return;
        }
        const std::optional<bool> state = m_relay->getPWRStateN(channel);
        if (!state) {
            failed(m_relay->last_error());
            return;
        }
        if (!*state && !switch_light(channel, true))
            return;
        m_available = true;
    }
}

// -- games

Games::Games(TDM_BASE &base, TDM_WORK_BASE &work, Prompts &prompts, const Clock &clock)
    : m_base(base), m_work(work), m_prompts(prompts), m_clock(clock)
{
}

// Asks the base for a connection on every call; the result may be null.
db::Connection *Games::db()
{
    return m_base.dbConnect();
}

// Returns 0 both when the tariff book cannot be read and when no tariff covers the moment. Callers
// treat 0 as "no tariff".
int Games::current_tariff(int object_id, const QDateTime &moment)
{
    TariffBook book;
    if (!db() || !read_tariff_book(*db(), object_id, book, &m_error)) {
        m_base.log().log_line(QStringLiteral("Ошибка при поиске тарифа объекта... ") + m_error);
        return 0;
    }
    const Tariff *t = book.current(moment);
    return t ? t->id : 0;
}

// Only the tariff's special prices are read. The defaults stand in where no special price applies
// at that moment.
double Games::minute_rate(int tariff_id, int interval_default, double price_default, const QDateTime &moment)
{
    TariffBook book;
    if (!db() || !read_special_prices(*db(), tariff_id, book.specials, &m_error)) {
        m_base.log().log_line(QStringLiteral("Ошибка при поиске цены тарифа... ") + m_error);
        return 0;
    }
    return static_cast<double>(book.minute_rate(tariff_id, interval_default, price_default, moment));
}

// With use_given, the given start and end are priced. Otherwise the object's running session is
// priced from its start until now. With no session or an unreadable book, it returns 0 and leaves
// both outputs untouched.
double Games::game_charge(int object_id, double &average_price, int &minutes, const QDateTime &end,
                          const QDateTime &start, bool use_given)
{
    QDateTime from = start;
    QDateTime to = end;
    if (!use_given) {
        const std::optional<GameRow> game = game_of(object_id);
        if (!game)
            return 0;
        from = game->start;
        to = m_clock.now();
    }
    TariffBook book;
    if (!db() || !read_tariff_book(*db(), object_id, book, &m_error)) {
        m_base.log().log_line(QStringLiteral("Ошибка при расчете суммы сессии... ") + m_error);
        return 0;
    }
    const GameCharge charge = charge_game(book, from, to);
    average_price = charge.average;
    minutes = charge.minutes;
    return charge.total;
}

namespace {

// An empty or null dt_stop means an open-ended session. A start that does not parse becomes an
// invalid QDateTime.
GameRow game_from(const db::Result &r, qsizetype i)
{
    GameRow g;
    g.id = db::to_int(r.value(i, u"id"));
    g.object_id = db::to_int(r.value(i, u"object_id"));
    g.order_id = db::to_int(r.value(i, u"order_id"));
    g.start = parse_datetime(r.value(i, u"dt").toString()).value_or(QDateTime());
    const QVariant stop = r.value(i, u"dt_stop");
    if (!stop.isNull() && !stop.toString().isEmpty())
        g.planned_end = parse_datetime(stop.toString());
    return g;
}

} // namespace

// Returns the lowest-id matching row. FOR UPDATE is added only on MySQL connections. Both "no row"
// and a failed query return nothing; only a failure is logged and kept in m_error.
std::optional<GameRow> Games::read_game(const QString &where, const QVariantList &params, bool lock)
{
    db::Connection *c = db();
    if (!c)
        return std::nullopt;
    QString sql = QStringLiteral("SELECT id, object_id, order_id, dt, dt_stop FROM t_order_object_tarif_link WHERE ") +
                  where + QStringLiteral(" ORDER BY id LIMIT 1");
    if (lock && c->kind() == db::Kind::mysql)
        sql += QStringLiteral(" FOR UPDATE");
    const auto r = c->query(sql, params);
    if (!r.ok) {
        m_error = r.error;
        m_base.log().log_line(QStringLiteral("Ошибка при чтении сессии... ") + r.error);
        return std::nullopt;
    }
    if (r.empty())
        return std::nullopt;
    return game_from(r, 0);
}

std::optional<GameRow> Games::game_of(int object_id)
{
    return read_game(QStringLiteral("object_id=?"), {object_id}, false);
}

// A failed query gives an empty list without logging.
std::vector<GameRow> Games::running_games()
{
    std::vector<GameRow> games;
    db::Connection *c = db();
    if (!c)
        return games;
    const auto r = c->query(
        QStringLiteral("SELECT id, object_id, order_id, dt, dt_stop FROM t_order_object_tarif_link ORDER BY id"));
    for (qsizetype i = 0; r.ok && i < static_cast<qsizetype>(r.rows.size()); ++i)
        games.push_back(game_from(r, i));
    return games;
}

int Games::get_orderid_in_game(int object_id)
{
    const std::optional<GameRow> g = game_of(object_id);
    return g ? g->order_id : 0;
}

bool Games::order_in_game(int order_id)
{
    return read_game(QStringLiteral("order_id=?"), {order_id}, false).has_value();
}

// Returns -1 when there is no connection, no object row, or a null pos_port.
int Games::channel_of(int object_id)
{
    db::Connection *c = db();
    if (!c)
        return -1;
    const auto r = c->query(QStringLiteral("SELECT pos_port FROM s_objects WHERE id=?"), {object_id});
    if (!r.ok || r.empty() || r.value(0, u"pos_port").isNull())
        return -1;
    return db::to_int(r.value(0, u"pos_port"));
}

// The result is failed for missing ids, no connection or a query error, and refused for cases the
// cashier is told about.
Games::Start Games::set_object_link_in_game(int object_id, int order_id, std::optional<int> planned_minutes)
{
    db::Connection *c = db();
    if (!c || order_id <= 0 || object_id <= 0)
        return Start::failed;
    // No planned_minutes opens an open-ended session with a null dt_stop. Zero or negative minutes
    // are refused.
    if (planned_minutes && *planned_minutes <= 0) {
        m_prompts.show_message(no_duration);
        return Start::refused;
    }
    const QDateTime now = m_clock.now();
    if (current_tariff(object_id, now) == 0) {
        m_prompts.show_message(no_tariff);
        return Start::refused;
    }
    // One game per object: the row goes in only while the object has none, so two stations cannot both start one.
    const QVariant stop = planned_minutes ? QVariant(now.addSecs(qint64(*planned_minutes) * 60)) : QVariant();
    const auto r = c->query(QStringLiteral("INSERT INTO t_order_object_tarif_link (object_id, order_id, dt_stop, dt) "
                                           "SELECT o.id, ?, ?, ? FROM s_objects o WHERE o.id=? AND NOT EXISTS "
                                           "(SELECT 1 FROM t_order_object_tarif_link g WHERE g.object_id=?)"),
                            {order_id, stop, now, object_id, object_id});
    if (!r.ok) {
        m_base.log().log_line(QStringLiteral("Ошибка при открытии сессии... ") + r.error);
        m_prompts.show_message(QStringLiteral("Ошибка при открытии сессии... ") + r.error);
        return Start::failed;
    }
    // No row is inserted both when the object already has a session and when no s_objects row has
    // that id.
    if (r.affected == 0) {
        m_prompts.show_message(busy_object);
        return Start::refused;
    }
    m_base.journal(QStringLiteral("Открытие сессии на объекте ") + QString::number(object_id) +
                       QStringLiteral(", счет id ") + QString::number(order_id),
                   1);
    if (m_lights && m_lights->enabled())
        m_lights->switch_light(channel_of(object_id), true);
    // A barcode printing error is logged and shown, but the session stays started.
    if (print_barcode_session && print_tarif_barcode) {
        const QString error = print_tarif_barcode(order_id);
        if (!error.isEmpty()) {
            m_base.log().log_line(QStringLiteral("Ошибка при печати штрихкода сессии! ") + error);
            m_prompts.show_message(QStringLiteral("Ошибка при печати штрихкода сессии! ") + error);
        }
    }
    return Start::started;
}

bool Games::update_object_link_in_game(int object_id, int order_id, const QDateTime &new_end)
{
    db::Connection *c = db();
    if (!c)
        return false;
    // Only sessions with a planned end can be moved. It returns false when no row matched.
    const auto r = c->query(QStringLiteral("UPDATE t_order_object_tarif_link SET dt_stop=? WHERE object_id=? AND "
                                           "order_id=? AND dt_stop IS NOT NULL"),
                            {new_end, object_id, order_id});
    if (!r.ok)
        m_base.log().log_line(QStringLiteral("Ошибка при продлении сессии... ") + r.error);
    return r.ok && r.affected > 0;
}

bool Games::extend_game(int object_id, int minutes)
{
    if (minutes <= 0) {
        m_prompts.show_message(no_duration);
        return false;
    }
    const std::optional<GameRow> g = game_of(object_id);
    if (!g || !g->planned_end)
        return false;
    // The new end is counted from the old planned end, not from now. For example, a planned end of
    // 15:30 plus 30 minutes gives 16:00 even when asked at 15:45.
    return update_object_link_in_game(object_id, g->order_id, g->planned_end->addSecs(qint64(minutes) * 60));
}

QString Games::charge_note(int minutes, const QDateTime &start, const QDateTime &end)
{
    const auto moment = [](const QDateTime &t) -> QString {
        return QString::number(t.date().day()) + u'.' + QString::number(t.date().month()) + u' ' +
               QString::number(t.time().hour()) + u':' + QString::number(t.time().minute());
    };
    // The duration is zero-padded but the moments are not. For example, 135 minutes from 5 March
    // 9:05 gives "02ч. 15м." followed by "5.3 9:5 - …".
    return QString::asprintf("%.2dч. %.2dм.", minutes / 60, minutes % 60) + QStringLiteral("\r\n") + moment(start) +
           QStringLiteral(" - ") + moment(end);
}

bool Games::is_ending(const GameRow &game, const QDateTime &now)
{
    if (!game.planned_end)
        return false;
    const qint64 left = whole_minutes_between(now, *game.planned_end);
    // True only within the last five whole minutes up to the planned end, inclusive. It is false
    // once the end has passed and for open-ended sessions.
    return now <= *game.planned_end && left >= 0 && left <= 5;
}

Games::Closed Games::close_game(int object_id, const std::optional<QDateTime> &end, bool quiet)
{
    return close_locked(object_id, end, quiet);
}

Games::Closed Games::close_locked(int object_id, const std::optional<QDateTime> &end, bool quiet)
{
    Closed closed;
    // Rolls back, records and logs the message, and shows it unless quiet.
    const auto refuse = [&](const QString &message) {
        m_base.rollback_transaction();
        closed.message = message;
        m_base.log().log_line(QStringLiteral("Сессия на объекте ") + QString::number(object_id) +
                              QStringLiteral(" не закрыта: ") + message);
        if (!quiet)
            m_prompts.show_message(message);
        return closed;
    };
    db::Connection *c = db();
    // Without a connection or a started transaction, the result has no message and nothing is
    // shown.
    if (!c || !m_base.begin_transaction())
        return closed;
    // Read and removed inside the transaction: a second station waits here, then finds no game and bills nothing.
    const std::optional<GameRow> game = read_game(QStringLiteral("object_id=?"), {object_id}, true);
    if (!game)
        return refuse(QStringLiteral("На объекте нет открытой сессии..."));
    const QDateTime stop = end.value_or(m_clock.now());
    TariffBook book;
    if (!read_tariff_book(*c, object_id, book, &m_error))
        return refuse(QStringLiteral("Ошибка при расчете суммы сессии... ") + m_error);
    // Takes the tariff in force at the stop, falling back to the one at the start. The tariff's
    // item must be positive because it becomes the order line.
    const Tariff *tariff = book.current(stop);
    if (!tariff)
        tariff = book.current(game->start);
    if (!tariff || tariff->item_id <= 0)
        return refuse(no_tariff);
    closed.charge = charge_game(book, game->start, stop);
    const auto removed = c->query(QStringLiteral("DELETE FROM t_order_object_tarif_link WHERE id=?"), {game->id});
    if (!removed.ok)
        return refuse(QStringLiteral("Ошибка при закрытии сессии... ") + removed.error);
    // Any count other than one deleted row means another station closed the session first, so
    // nothing is billed twice.
    if (removed.affected != 1)
        return refuse(QStringLiteral("Сессия уже закрыта..."));

    order_header_struct header;
    if (!m_work.load_order_header(game->order_id, header))
        return refuse(QStringLiteral("Счет сессии не найден..."));
    const QString refusal = m_work.stored_order_refusal(game->order_id);
    if (!refusal.isEmpty())
        return refuse(refusal);
    // The session is billed as one line with the minutes as its count and the average minute price
    // as its price.
    order_table_type lines = m_work.load_order_lines(game->order_id, {});
    order_table_struct line;
    line.item_id = tariff->item_id;
    line.item_name = line.prot_item_name =
        m_work.get_value_by_id(QStringLiteral("name"), QStringLiteral("s_items"), tariff->item_id, {});
    line.division_id = m_work
                           .get_value_by_id(QStringLiteral("i_printer"), QStringLiteral("s_items"), tariff->item_id,
                                            QStringLiteral("0"))
                           .toInt();
    line.count = closed.charge.minutes;
    line.price = closed.charge.average;
    line.note = charge_note(closed.charge.minutes, game->start, stop);
    lines.push_back(line);
    // The header's totals are calculated over all lines. The new line is then passed through the
    // calculation alone on a header copy, so header keeps the full-order totals and only that line
    // is written.
    m_work.calc_order_sums(header, lines);
    {
        order_header_struct copy = header;
        order_table_type one{line};
        m_work.calc_order_sums(copy, one);
        line = one.front();
    }
    if (m_work.update_to_base(header, {line}, 0, 1) == 0) {
        closed.message = QStringLiteral("Ошибка при сохранении суммы сессии...");
        return closed; // rolled back and shown by the store
    }
    const auto marked = c->query(QStringLiteral("SELECT orderid FROM t_order_object_tarif_link_finished WHERE "
                                                "orderid=? AND objectid=?"),
                                 {game->order_id, object_id});
    if (!marked.ok)
        return refuse(QStringLiteral("Ошибка при закрытии сессии... ") + marked.error);
    // The finished mark is inserted only when the order and object have none yet.
    if (marked.empty()) {
        const auto finished =
            c->query(QStringLiteral("INSERT INTO t_order_object_tarif_link_finished (orderid, objectid) VALUES (?, ?)"),
                     {game->order_id, object_id});
        if (!finished.ok)
            return refuse(QStringLiteral("Ошибка при закрытии сессии... ") + finished.error);
    }
    if (!m_base.commit_transaction()) {
        closed.message = QStringLiteral("Ошибка при закрытии сессии...");
        return closed;
    }
    // The result is marked ok, journalled and the light switched off only after the commit
    // succeeds.
    closed.ok = true;
    closed.order_id = game->order_id;
    m_base.journal(QStringLiteral("Закрытие сессии на объекте ") + QString::number(object_id) +
                       QStringLiteral(", счет id ") + QString::number(game->order_id) + QStringLiteral(", минут ") +
                       QString::number(closed.charge.minutes) + QStringLiteral(", сумма ") +
                       number_text(closed.charge.total),
                   1);
    if (m_lights && m_lights->enabled())
        m_lights->switch_light(channel_of(object_id), false);
    return closed;
}

int Games::close_overdue_games()
{
    const QDateTime now = m_clock.now();
    int count = 0;
    // Each overdue session is billed up to its planned end, not up to now, and closed quietly. The
    // count includes only the successful closes.
    for (const GameRow &g : running_games())
        if (g.planned_end && *g.planned_end < now && close_locked(g.object_id, g.planned_end, true).ok)
            ++count;
    return count;
}

std::vector<FinishedGame> Games::finished_unprinted()
{
    std::vector<FinishedGame> rows;
    db::Connection *c = db();
    if (!c)
        return rows;
    // Lists marks whose order is not printed; a null printed counts as 0. With the LEFT JOINs, a
    // mark whose order row is missing is still listed, with empty fields.
    const auto r = c->query(
        QStringLiteral("SELECT f.orderid, d.idout, d.note, obj.name as object_name, cl.name as client_name "
                       "FROM t_order_object_tarif_link_finished f LEFT JOIN d_order d ON d.id = f.orderid "
                       "LEFT JOIN s_objects obj ON obj.id = f.objectid LEFT JOIN s_clients cl ON cl.id = d.clientid "
                       "WHERE COALESCE(d.printed, 0) <> 1 ORDER BY f.orderid"));
    if (!r.ok) {
        m_base.log().log_line(QStringLiteral("Ошибка при чтении оконченных сессий... ") + r.error);
        return rows;
    }
    for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i) {
        FinishedGame f;
        f.order_id = db::to_int(r.value(i, u"orderid"));
        f.id_out = r.value(i, u"idout").toString();
        f.note = r.value(i, u"note").toString();
        f.object_name = r.value(i, u"object_name").toString();
        f.client_name = r.value(i, u"client_name").toString();
        rows.push_back(f);
    }
    return rows;
}

bool Games::acknowledge_finished(int order_id)
{
    db::Connection *c = db();
    if (!c)
        return false;
    // Removes every finished mark of the order, whatever the object.
    const auto r =
        c->query(QStringLiteral("DELETE FROM t_order_object_tarif_link_finished WHERE orderid=?"), {order_id});
    if (!r.ok)
        m_prompts.show_message(QStringLiteral("Ошибка в запросе удаления флага об окончании сессии... ") + r.error);
    return r.ok;
}

double Games::planned_charge(int object_id, int minutes)
{
    double average = 0;
    int n = 0;
    const QDateTime now = m_clock.now();
    // Prices the given minutes starting from now; negative minutes count as 0.
    return game_charge(object_id, average, n, now.addSecs(qint64(std::max(0, minutes)) * 60), now, true);
}

// Returns captions and values as separate entries, with empty strings as spacers. An open-ended
// session shows only the sum so far. A planned one also shows the time left, clamped at 0, plus
// the full length and a total priced from start to planned end.
QStringList Games::status_lines(const GameRow &game, const QDateTime &now)
{
    const auto shown = [](const QDateTime &t) { return t.toString(QLatin1String(screen_datetime_format)); };
    double average = 0;
    int minutes = 0;
    const double so_far = game_charge(game.object_id, average, minutes, now, game.start, true);
    QStringList lines{QStringLiteral("Время начала: "), shown(game.start), QString()};
    if (!game.planned_end) {
        lines << QStringLiteral("Текущее время: ") << shown(now);
    } else {
        lines << QStringLiteral("Время окончания: ") << shown(*game.planned_end) << QString()
              << QStringLiteral("Текущее время: ") << shown(now) << QString() << QStringLiteral("Осталось:")
              << hours_minutes(std::max<qint64>(0, whole_minutes_between(now, *game.planned_end)));
    }
    lines << QString() << QStringLiteral("Продолжительность сессии: ")
          << hours_minutes(std::max<qint64>(0, whole_minutes_between(game.start, now))) << QString();
    if (!game.planned_end) {
        lines << QStringLiteral("Сумма: ") + number_text(so_far);
    } else {
        const double total = game_charge(game.object_id, average, minutes, *game.planned_end, game.start, true);
        lines << QStringLiteral("Сумма на текущий момент:") << number_text(so_far) << QString()
              << QStringLiteral("Общая продолжительность сессии: ")
              << hours_minutes(std::max<qint64>(0, whole_minutes_between(game.start, *game.planned_end))) << QString()
              << QStringLiteral("Общая сумма:") << number_text(total);
    }
    return lines;
}

} // namespace velmora
