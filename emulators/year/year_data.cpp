/*
 * Generates a year of a venue's data into a database. Generator writes the reference tables in one
 * transaction, then each shift's orders, lines, payment parts and audit rows in a transaction of
 * its own, flushing every RowWriter before the commit. RowWriter gathers rows of one table into
 * multi-row INSERTs of bound values. Dice supplies each random choice from a fixed start, so equal
 * scales draw the same items and quantities. A second connection, when given, takes the journal
 * rows and begins and commits alongside the main one, shift by shift.
 */
#include "year_data.h"

#include "base/clock.h"
#include "base/money.h"
#include "db/connection.h"
#include "db/schema_setup.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace velmora::bench {

using namespace Qt::StringLiterals;

namespace {

// Rows of one table gathered into multi-row INSERT statements of bound values; the full statement's text is the
// same every time, so SQLite reuses its prepared statement and MariaDB gets few round trips.
class RowWriter
{
public:
    // Batch size keeps each statement near 4000 bound values: 10 columns give 400 rows per
    // statement, 3 columns give 1333, and a table wider than 4000 columns still gets 1 row.
    RowWriter(db::Connection &c, const QString &table, const QStringList &columns)
        : m_c(c), m_head(u"INSERT INTO "_s + table + u" ("_s + columns.join(u',') + u") VALUES "_s),
          m_width(int(columns.size())), m_batch(std::max(1, 4000 / m_width))
    {
        // One row's placeholder group, "(?,?,?)" for three columns, repeated once per pending row
        // when the statement is built.
        QStringList marks(m_width, u"?"_s);
        m_row = u'(' + marks.join(u',') + u')';
        m_values.reserve(m_batch * m_width);
    }

    // A row must carry exactly one value per column, or placeholders and bound values fall out of
    // step. Returns true while the batch fills; the row that fills it sends the batch and returns
    // that result, so callers still need a final flush() for the rest.
    bool add(const QVariantList &row)
    {
        m_values += row;
        ++m_pending;
        ++m_total;
        return m_pending < m_batch || flush();
    }

    // Nothing pending counts as success. The buffer is emptied even when the query fails, so a
    // failed batch's rows are dropped and only m_error records them.
    bool flush()
    {
        if (m_pending == 0)
            return true;
        QStringList rows(m_pending, m_row);
        const auto r = m_c.query(m_head + rows.join(u','), m_values);
        m_values.clear();
        m_pending = 0;
        if (!r.ok)
            m_error = r.error;
        return r.ok;
    }

    qint64 total() const { return m_total; }
    const QString &error() const { return m_error; }

private:
    db::Connection &m_c;
    QString m_head;
    QString m_row;
    int m_width;
    int m_batch;
    int m_pending = 0;
    qint64 m_total = 0;
    QVariantList m_values;
    QString m_error;
};

// A small deterministic generator (a linear congruential one): the same scale always gives the same year.
class Dice
{
public:
    // n must be above 0; the state advances once per call and its high bits modulo n give a value
    // from 0 to n-1.
    int below(int n)
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return int((m_state >> 33) % quint64(n));
    }

private:
    quint64 m_state = 20261214;
};

const char *const item_words[] = {"Кофе", "Чай", "Суп", "Салат", "Торт", "Пицца", "Сок", "Пиво", "Хлеб", "Сыр"};
const char *const client_words[] = {"Ахметов", "Иванова",  "Садыков", "Петров",   "Жанибекова",
                                    "Смирнов", "Касымова", "Ким",     "Нурланов", "Орлова"};
constexpr int employees = 11; // the cashier and ten waiters
constexpr int tables = 40;
constexpr int divisions = 4;

QString stamp(const QDateTime &at)
{
    return at.toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

// n split into parts as even as can be: the share of part k of parts.
qint64 share(qint64 n, qint64 parts, qint64 k)
{
    // The parts add up to exactly n: splitting 10 into 3 gives 3-0=3, 6-3=3 and 10-6=4.
    return n * (k + 1) / parts - n * k / parts;
}

class Generator
{
public:
    // Options are held by reference and must outlive the Generator, while the scale is copied;
    // without a last day in the options, the clock's current date ends the year.
    Generator(db::Connection &main, db::Connection *logs, const YearOptions &options, const Clock &clock)
        : m_c(main), m_logs(logs), m_o(options), m_s(options.scale), m_point(options.point_id),
          m_last_day(options.last_day.isValid() ? options.last_day : clock.now().date())
    {
    }

    // References come before documents because order rows point at item, table, employee and
    // payment ids written there; the first failure stops the run with its reason in error.
    bool run(YearCounts &counts, QString &error)
    {
        if (!db::create_schema(m_c, false, &error))
            return false;
        if (m_logs && !db::create_schema(*m_logs, true, &error))
            return false;
        if (!references(counts, error))
            return false;
        return documents(counts, error);
    }

private:
    void say(const QString &text) const
    {
        if (m_o.progress)
            m_o.progress(text);
    }

    // Takes the failing writer's message and rolls back the open transaction on both connections,
    // so a failed shift leaves none of its rows.
    bool fail(const RowWriter &w, QString &error)
    {
        error = w.error();
        m_c.rollback();
        if (m_logs)
            m_logs->rollback();
        return false;
    }

    // One group per hundred catalogue entries, at least one: 20 items give 1 group, 1000 give 10;
    // ids 1 to groups() are the groups.
    int groups() const { return std::max(1, m_s.items / 100); }
    // The back office's id of a document uploaded long ago; the last day's documents wait for the upload.
    static QVariant sent(bool last_day, qint64 id)
    {
        // The last day's rows get null; earlier rows get 900000 plus the id, so id 7 becomes
        // "900007".
        return last_day ? QVariant() : QVariant(u"%1"_s.arg(900000 + id));
    }
    // The price of an item, the same in the catalogue and on every line that sells it.
    static double item_price(int id) { return 100 + id % 900; }

    // Everything from the workstation option to the clients is one transaction, committed at the
    // end.
    bool references(YearCounts &counts, QString &error)
    {
        say(u"references"_s);
        const auto begun = m_c.begin();
        if (!begun.ok) {
            error = begun.error;
            return false;
        }
        RowWriter point(m_c, u"s_automated_point"_s, {u"id"_s, u"name"_s, u"useFR"_s});
        RowWriter staff(m_c, u"s_employee"_s, {u"id"_s, u"name"_s, u"password"_s, u"isuser"_s, u"mark_deleted"_s});
        RowWriter pays(m_c, u"s_types_of_payment"_s, {u"id"_s, u"name"_s});
        RowWriter places(m_c, u"s_location"_s, {u"id"_s, u"name"_s, u"pointid"_s});
        RowWriter objects(m_c, u"s_objects"_s, {u"id"_s, u"name"_s, u"locationid"_s});
        RowWriter kitchens(m_c, u"s_subdivision"_s, {u"id"_s, u"name"_s, u"printerid"_s});
        // The workstation of the venue belongs to its point.
        const auto option =
            m_c.query(u"INSERT INTO c_base (key_name,key_value) VALUES (?,?)"_s, {u"idap"_s, QString::number(m_point)});
        if (!option.ok) {
            error = option.error;
            m_c.rollback();
            return false;
        }
        bool ok = point.add({m_point, u"Кафе «Год»"_s, 1}) && point.flush();
        for (int e = 1; ok && e <= employees; ++e)
            ok = staff.add({e, e == year_cashier_id ? u"Кассир"_s : u"Официант %1"_s.arg(e - 1), u""_s, 1, 0});
        ok = ok && staff.flush() && pays.add({1, u"Наличные"_s}) && pays.add({2, u"Карта"_s}) &&
             pays.add({3, u"Бонусы"_s}) && pays.flush() && places.add({1, u"Зал"_s, m_point}) && places.flush();
        for (int t = 1; ok && t <= tables; ++t)
            ok = objects.add({t, u"Стол %1"_s.arg(t), 1});
        const char *const kitchen_names[divisions] = {"Кухня", "Бар", "Пицца", "Десерты"};
        // Division d prints to printer d, the same 1 + id % divisions numbering that items and
        // lines use.
        for (int d = 1; ok && d <= divisions; ++d)
            ok = kitchens.add({d, QString::fromUtf8(kitchen_names[d - 1]), d});
        ok = ok && objects.flush() && kitchens.flush();
        // A false ok comes from a writer whose flush recorded an error; the first such writer
        // supplies the message and triggers the rollback.
        if (!ok) {
            for (const RowWriter *w : {&point, &staff, &pays, &places, &objects, &kitchens})
                if (!w->error().isEmpty())
                    return fail(*w, error);
            error = u"the references were not written"_s;
            return false;
        }

        RowWriter items(m_c, u"s_items"_s,
                        {u"id"_s, u"parentid"_s, u"isgroup"_s, u"name"_s, u"search_item_name"_s, u"price"_s,
                         u"articul"_s, u"i_printer"_s, u"i_useInMenu"_s, u"mark_deleted"_s});
        for (int id = 1; id <= m_s.items; ++id) {
            // Ids up to groups() become groups with no parent and price 0; the rest hang under
            // group 1 + id % groups(), so with 10 groups item 57 sits under group 8 at price 157.
            const bool group = id <= groups();
            const QString name =
                group ? u"Группа %1"_s.arg(id) : QString::fromUtf8(item_words[id % 10]) + u" №%1"_s.arg(id);
            if (!items.add({id, group ? 0 : 1 + id % groups(), group ? 1 : 0, name, name.toUpper(),
                            group ? 0.0 : item_price(id), u"A-%1"_s.arg(id), 1 + id % divisions, 1, 0}))
                return fail(items, error);
        }
        if (!items.flush())
            return fail(items, error);
        counts.items = items.total();

        RowWriter clients(m_c, u"s_clients"_s,
                          {u"id"_s, u"parentid"_s, u"isgroup"_s, u"name"_s, u"phone"_s, u"shtrih"_s, u"mark_deleted"_s,
                           u"search_client_name"_s, u"search_client_phone"_s});
        for (int id = 1; id <= m_s.clients; ++id) {
            const QString name = QString::fromUtf8(client_words[id % 10]) + u" %1"_s.arg(id);
            // Phones pad the id to seven digits and cards to nine: client 42 gets +77010000042 and
            // C000000042.
            const QString phone = u"+7701%1"_s.arg(id, 7, 10, QChar(u'0'));
            if (!clients.add({id, 0, 0, name, phone, u"C%1"_s.arg(id, 9, 10, QChar(u'0')), 0, name.toUpper(), phone}))
                return fail(clients, error);
        }
        if (!clients.flush())
            return fail(clients, error);
        counts.clients = clients.total();
        const auto done = m_c.commit();
        if (!done.ok)
            error = done.error;
        return done.ok;
    }

    // Each shift is one transaction on each connection; a failure returns at once and leaves
    // earlier shifts committed.
    bool documents(YearCounts &counts, QString &error)
    {
        RowWriter shifts(m_c, u"d_changes"_s,
                         {u"id"_s, u"dtopen"_s, u"dtclosed"_s, u"closed"_s, u"employeeid"_s, u"idautomated_point"_s,
                          u"idworkplace"_s, u"idlink"_s});
        RowWriter orders(m_c, u"d_order"_s,
                         {u"id"_s,          u"idout"_s,      u"parentid"_s, u"creationdt"_s,    u"changeid"_s,
                          u"employeeid"_s,  u"emp_pay"_s,    u"clientid"_s, u"objectid"_s,      u"discountid"_s,
                          u"discountsum"_s, u"servicesum"_s, u"totalsum"_s, u"sumfromclient"_s, u"paymentid"_s,
                          u"guestcount"_s,  u"printed"_s,    u"closed"_s,   u"dtclose"_s,       u"idautomated_point"_s,
                          u"wpid"_s,        u"idlink"_s});
        RowWriter lines(m_c, u"t_order"_s,
                        {u"id"_s, u"orderid"_s, u"parentid"_s, u"itemid"_s, u"quantity"_s, u"price"_s, u"sum"_s,
                         u"discountsum"_s, u"servicesum"_s, u"salesum"_s, u"printerid"_s, u"printed"_s, u"complex"_s,
                         u"note"_s, u"dt"_s, u"measure_id"_s});
        RowWriter parts(m_c, u"t_order_price_type"_s,
                        {u"id"_s, u"orderid"_s, u"pricetypeid"_s, u"sum"_s, u"sum_client"_s, u"isgroup"_s});
        RowWriter audit(m_c, u"z_strange_actions"_s,
                        {u"id"_s, u"descr"_s, u"orderid"_s, u"itemid"_s, u"dt"_s, u"order_value"_s, u"action"_s,
                         u"change_id"_s, u"empid"_s, u"idlink"_s});
        std::unique_ptr<RowWriter> journal;
        if (m_logs)
            journal = std::make_unique<RowWriter>(
                *m_logs, u"z_logs"_s, QStringList{u"dt"_s, u"front_descr"_s, u"userid"_s, u"type"_s, u"idlink"_s});
        RowWriter *writers[] = {&shifts, &orders, &lines, &parts, &audit};

        const qint64 closed_orders = std::max(0, m_s.orders - m_s.open_orders);
        // The year ends on m_last_day: 3 shifts ending on day D cover D-2, D-1 and D.
        const QDate first_day = m_last_day.addDays(1 - m_s.shifts);
        qint64 order_id = 0;
        qint64 line_id = 0;
        qint64 part_id = 0;
        qint64 audit_id = 0;
        const int sellable = std::max(1, m_s.items - groups());
        for (int s = 0; s < m_s.shifts; ++s) {
            const bool last = s == m_s.shifts - 1;
            const qint64 shift_id = s + 1;
            const QDate day = first_day.addDays(s);
            const QDateTime open_at(day, QTime(9, 0));
            // Closed orders are shared out evenly and all open ones are added to the last shift
            // after its closed ones. With 10 orders, 2 open and 3 shifts: 8 closed split 2, 3, 3,
            // the last shift gets 5, and ids 9 and 10 stay open.
            const qint64 in_shift = share(closed_orders, m_s.shifts, s) + (last ? m_s.orders - closed_orders : 0);
            if (s % 30 == 0 || last)
                say(u"shift %1 of %2 (%3)"_s.arg(shift_id).arg(m_s.shifts).arg(day.toString(Qt::ISODate)));
            if (!m_c.begin().ok || (m_logs && !m_logs->begin().ok)) {
                error = u"cannot begin the shift's transaction"_s;
                return false;
            }
            // Only the last shift stays open: no close time, closed 0 and no back-office id;
            // earlier ones close at 23:30.
            if (!shifts.add({shift_id, stamp(open_at),
                             last ? QVariant() : QVariant(stamp(QDateTime(day, QTime(23, 30)))), last ? 0 : 1,
                             year_cashier_id, m_point, 1, sent(last, shift_id)}))
                return fail(shifts, error);
            for (qint64 k = 0; k < in_shift; ++k) {
                const qint64 id = ++order_id;
                // The orders of a shift spread over its fourteen hours; the open ones are the shift's last.
                const QDateTime created = open_at.addSecs(k * 14 * 3600 / std::max<qint64>(1, in_shift));
                const bool open = id > closed_orders;
                const int waiter = 2 + int(id % (employees - 1));
                // Lines are shared over all orders like orders over shifts; from scaled() lines
                // are at least orders, so each order gets one.
                const qint64 line_count = share(m_s.lines, m_s.orders, id - 1);
                long double total = 0;
                for (qint64 n = 0; n < line_count; ++n) {
                    // Only items above the groups are drawn: with 1000 items, 10 groups and 990
                    // sellable, ids 11 to 1000.
                    const int item = groups() + 1 + m_dice.below(sellable);
                    const double price = item_price(item);
                    // Every 50th line is a refusal, audited.
                    const bool refused = (line_id + 1) % 50 == 0;
                    // Refusals follow the year-wide line id, so every 50th line across shifts;
                    // their quantity of -1 makes the sum negative and lowers the order total.
                    const int quantity = refused ? -1 : 1 + m_dice.below(3);
                    const double sum = round_money((long double)price * quantity);
                    total += sum;
                    if (!lines.add({++line_id, id, 0, item, quantity, price, sum, 0.0, 0.0, sum, 1 + item % divisions,
                                    1, 0, u""_s, stamp(created), 0}))
                        return fail(lines, error);
                    if (refused && !audit.add({++audit_id, u"Отказ от позиции"_s, id, item, stamp(created),
                                               u"%1"_s.arg(sum, 0, 'f', 2), 2, shift_id, waiter, sent(last, audit_id)}))
                        return fail(audit, error);
                }
                const double totalsum = round_money(total);
                // Every fifth paid order is paid in two parts (cash and card).
                const bool mixed = !open && id % 5 == 0;
                // Open and split orders carry payment 0; the others alternate between 1 and 2 by
                // id parity, so type 3 is not chosen here.
                const int payment = open || mixed ? 0 : 1 + int(id % 2);
                // idout restarts at 1 each shift; open orders have no cashier, amount paid or
                // close time, closed ones close 20 minutes after creation, and every fourth order
                // gets client 1 + id % clients.
                if (!orders.add({id,
                                 k + 1,
                                 0,
                                 stamp(created),
                                 shift_id,
                                 waiter,
                                 open ? QVariant() : QVariant(year_cashier_id),
                                 id % 4 == 0 ? QVariant(1 + id % m_s.clients) : QVariant(0),
                                 1 + id % tables,
                                 0,
                                 0.0,
                                 0.0,
                                 totalsum,
                                 open ? 0.0 : totalsum,
                                 payment,
                                 1 + id % 4,
                                 open ? int(id % 3 == 0) : 1,
                                 open ? 0 : 1,
                                 open ? QVariant() : QVariant(stamp(created.addSecs(1200))),
                                 m_point,
                                 1,
                                 sent(last, id)}))
                    return fail(orders, error);
                if (mixed) {
                    // The card part is the total minus the rounded cash part, so the two parts add
                    // up to the total whichever way the half rounds.
                    const double cash = round_money((long double)totalsum / 2);
                    if (!parts.add({++part_id, id, 1, cash, 0.0, 0}) ||
                        !parts.add({++part_id, id, 2, round_money((long double)totalsum - cash), 0.0, 0}))
                        return fail(parts, error);
                }
                if (journal) {
                    // An order's journal rows use 2*id and 2*id + 1 as back-office ids, so
                    // creation and payment entries never share one; open orders get the creation
                    // entry only.
                    const bool ok =
                        journal->add(
                            {stamp(created), u"Создан заказ №%1"_s.arg(k + 1), waiter, 1, sent(last, 2 * id)}) &&
                        (open || journal->add({stamp(created.addSecs(1200)),
                                               u"Оплачен заказ №%1 на сумму %2"_s.arg(k + 1).arg(totalsum, 0, 'f', 2),
                                               year_cashier_id, 1, sent(last, 2 * id + 1)}));
                    if (!ok)
                        return fail(*journal, error);
                }
            }
            // Every writer is flushed before the commit, so no buffered rows carry over into the
            // next shift's transaction.
            for (RowWriter *w : writers)
                if (!w->flush())
                    return fail(*w, error);
            if (journal && !journal->flush())
                return fail(*journal, error);
            // The main connection commits before the journal's; the error reported is the main
            // one's when it failed, otherwise the journal's.
            const auto committed = m_c.commit();
            db::Result logged;
            logged.ok = true;
            if (m_logs)
                logged = m_logs->commit();
            if (!committed.ok || !logged.ok) {
                error = committed.ok ? logged.error : committed.error;
                return false;
            }
        }
        counts.shifts = shifts.total();
        counts.orders = orders.total();
        counts.lines = lines.total();
        counts.payment_parts = parts.total();
        counts.audit = audit.total();
        counts.journal = journal ? journal->total() : 0;
        return true;
    }

    db::Connection &m_c;
    db::Connection *m_logs;
    const YearOptions &m_o;
    const YearScale m_s;
    const int m_point;
    const QDate m_last_day;
    Dice m_dice;
};

} // namespace

// The factor is clamped to 0..1 and each count rounded with a floor, so even factor 0 gives a
// usable year: 20 items, 5 clients, 2 shifts, 4 orders and 4 lines.
YearScale YearScale::scaled(double factor)
{
    factor = std::clamp(factor, 0.0, 1.0);
    const YearScale full;
    YearScale out;
    // Rounds half up: a count of 365 at factor 0.01 gives qint64(4.15) = 4.
    const auto part = [factor](qint64 n, qint64 least) { return std::max<qint64>(least, qint64(n * factor + 0.5)); };
    out.items = int(part(full.items, 20));
    out.clients = int(part(full.clients, 5));
    out.shifts = int(part(full.shifts, 2));
    out.orders = int(part(full.orders, 2 * out.shifts));
    out.lines = part(full.lines, out.orders);
    // At most half the orders stay open, so closed ones number at least the shifts and every shift
    // gets one.
    out.open_orders = std::min(full.open_orders, out.orders / 2);
    return out;
}

bool generate_year(db::Connection &main, db::Connection *logs, const YearOptions &options, const Clock &clock,
                   YearCounts *counts, QString *error)
{
    YearCounts local;
    QString reason;
    if (options.point_id <= 0) {
        if (error)
            *error = u"the point's id is a number above 0"_s;
        return false;
    }
    Generator generator(main, logs, options, clock);
    // Counts and error are optional: a null counts fills a local copy that is dropped, and a null
    // error leaves the reason unreported.
    const bool ok = generator.run(counts ? *counts : local, reason);
    if (!ok && error)
        *error = reason;
    return ok;
}

} // namespace velmora::bench
