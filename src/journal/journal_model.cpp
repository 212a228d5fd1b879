/*
 * Reads and writes the appointment journal (table s_journal) and converts record colours and times
 * of day between text and values. Journal lists the masters of the workplace (only for type "bs")
 * and a day's bookings within the working hours, and checks a new booking against the clock and
 * the working day before it is made. JournalRecord loads one record by id, holds its client, note
 * and colour, and on save inserts it when its id is 0 or updates it otherwise, taking the new id
 * after an insert. Dates go to the database in SQLite form or dotted form, chosen by the base
 * kind. Colours are kept as text: a colour name, or '$' followed by 8 hex digits with blue in the
 * high byte.
 */
#include "journal/journal_model.h"

#include "base/clock.h"
#include "base/prompts.h"
#include "db/connection.h"
#include "db/point_config.h"
#include "db/sql_dates.h"
#include "db/tdm_base.h"

#include <QRegularExpression>
#include <array>
#include <utility>

namespace velmora::journal {

namespace {

// The named colours the records may carry, as 0xRRGGBB (the record keeps them in the colour value's own order,
// blue in the high byte).
constexpr std::array<std::pair<const char16_t *, unsigned int>, 20> named_colors{{
    {u"clBlack", 0x000000},      {u"clMaroon", 0x800000},  {u"clGreen", 0x008000}, {u"clOlive", 0x808000},
    {u"clNavy", 0x000080},       {u"clPurple", 0x800080},  {u"clTeal", 0x008080},  {u"clGray", 0x808080},
    {u"clSilver", 0xC0C0C0},     {u"clRed", 0xFF0000},     {u"clLime", 0x00FF00},  {u"clYellow", 0xFFFF00},
    {u"clBlue", 0x0000FF},       {u"clFuchsia", 0xFF00FF}, {u"clAqua", 0x00FFFF},  {u"clWhite", 0xFFFFFF},
    {u"clMoneyGreen", 0xC0DCC0}, {u"clSkyBlue", 0xA6CAF0}, {u"clCream", 0xFFFBF0}, {u"clMedGray", 0xA0A0A4},
}};

// Exchanges the low and high bytes of the 24-bit value, keeps the middle byte and drops anything
// above bit 23, so 0x112233 becomes 0x332211. Applying it twice gives the value back, which is why
// one function serves both directions.
unsigned int swap_red_blue(unsigned int value)
{
    return ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF);
}

bool is_sqlite(TDM_BASE &base)
{
    return base.base_kind() == db::Kind::sqlite;
}

QString date_text(TDM_BASE &base, const QDate &day)
{
    const QDateTime start(day, QTime(0, 0));
    return is_sqlite(base) ? db::sql_date(start) : db::sql_date_dots(start);
}

QString datetime_text(TDM_BASE &base, const QDateTime &value)
{
    return is_sqlite(base) ? db::sql_datetime(value) : db::sql_datetime_dots(value);
}

// Only the first 19 characters are read, so fractional seconds or a zone suffix are ignored. The
// space-separated form is tried first, then the ISO form with 'T'. If neither matches, the result
// is an invalid QDateTime.
QDateTime read_datetime(const QVariant &value)
{
    QDateTime out = QDateTime::fromString(value.toString().left(19), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!out.isValid())
        out = QDateTime::fromString(value.toString().left(19), QStringLiteral("yyyy-MM-ddThh:mm:ss"));
    return out;
}

} // namespace

// Every type other than bs maps to "game".
QString journal_type_text(JournalType type)
{
    return type == JournalType::bs ? QStringLiteral("bs") : QStringLiteral("game");
}

// The match is exact and case-sensitive. Any other text gives nullopt.
std::optional<JournalType> journal_type_from_text(const QString &text)
{
    if (text == u"bs")
        return JournalType::bs;
    if (text == u"game")
        return JournalType::game;
    return std::nullopt;
}

// When no name matches, the value is written with red and blue swapped as 8 upper-case hex digits.
// Example: 0x123456 becomes 0x563412, giving "$00563412".
QString color_text(unsigned int rgb)
{
    rgb &= 0xFFFFFF;
    for (const auto &[name, value] : named_colors)
        if (value == rgb)
            return QString::fromUtf16(name);
    return u'$' + QStringLiteral("%1").arg(swap_red_blue(rgb), 8, 16, QLatin1Char('0')).toUpper();
}

// Names are matched case-insensitively after trimming. Otherwise the text is read as '$' hex or as
// decimal and swapped back to 0xRRGGBB, so "$00563412" gives 0x123456, the inverse of color_text.
std::optional<unsigned int> color_from_text(const QString &text)
{
    const QString trimmed = text.trimmed();
    for (const auto &[name, value] : named_colors)
        if (trimmed.compare(QString::fromUtf16(name), Qt::CaseInsensitive) == 0)
            return value;
    bool ok = false;
    qint64 value = 0;
    if (trimmed.startsWith(u'$'))
        value = trimmed.mid(1).toLongLong(&ok, 16);
    else
        value = trimmed.toLongLong(&ok, 10);
    // The high byte names system colours, which have no colour of their own here.
    if (!ok || value < 0 || value > 0xFFFFFF)
        return std::nullopt;
    return swap_red_blue(static_cast<unsigned int>(value));
}

// A colour equal to unchosen_color in its low 24 bits is stored as the name "clMoneyGreen" rather
// than as its own text.
QString stored_color_text(unsigned int rgb)
{
    return (rgb & 0xFFFFFF) == unchosen_color ? QStringLiteral("clMoneyGreen") : color_text(rgb);
}

// The pattern is anchored only at the end, so text before the time, such as a date, is allowed: "…
// 09:30" gives 09:30:00. Missing seconds read as 0. No match, or out-of-range numbers such as
// 25:00, give an invalid QTime.
QTime time_of_day(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("(\\d{1,2}):(\\d{2})(?::(\\d{2}))?\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return {};
    return QTime(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
}

// An unreadable start falls back to midnight and an unreadable end to 23:59:59, so the day is
// always bounded.
WorkingDay working_day(const PointConfig &config)
{
    WorkingDay hours{time_of_day(config.jTimeStart), time_of_day(config.jTimeEnd)};
    if (!hours.start.isValid())
        hours.start = QTime(0, 0);
    if (!hours.end.isValid())
        hours.end = QTime(23, 59, 59);
    return hours;
}

// Checks run in this order and the first failing check's message is returned. A start equal to the
// current moment is refused, because the comparison is <=. An end equal to the start passes.
std::optional<QString> booking_refusal(const QDate &day, const QTime &start, const QTime &end, const WorkingDay &hours,
                                       const QDateTime &now)
{
    if (day < now.date())
        return QStringLiteral("Дата создания записи, меньше текущей даты...");
    if (QDateTime(day, start) <= now)
        return QStringLiteral("Время начала записи, меньше текущего времени...");
    if (start < hours.start)
        return QStringLiteral("Время начала записи, меньше времени начала работы...");
    if (start > hours.end)
        return QStringLiteral("Время начала записи, больше времени окончания работы...");
    if (end > hours.end)
        return QStringLiteral("Время окончания записи, больше времени окончания работы...");
    if (end < start)
        return QStringLiteral("Время окончания записи, больше времени начала записи...");
    return std::nullopt;
}

// -- Journal

Journal::Journal(TDM_BASE &base, const PointConfig &config, const Clock &clock, Prompts &prompts, JournalType type)
    : m_base(base), m_config(config), m_clock(clock), m_prompts(prompts), m_type(type)
{
}

WorkingDay Journal::hours() const
{
    return working_day(m_config);
}

// For types other than bs the result is an empty list, not nullopt, and no query runs. With no
// connection the result is nullopt and error is left untouched. On a query failure error is filled
// in when given. Duplicate ids keep their first row.
std::optional<std::vector<Master>> Journal::masters(QString *error)
{
    std::vector<Master> out;
    if (m_type != JournalType::bs)
        return out;
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return std::nullopt;
    const db::Result r = c->query(
        QStringLiteral("SELECT e.id as emp_id,e.name as emp_name FROM s_employee as e  LEFT JOIN t_employee_workplace "
                       "as tew ON tew.employeeid=e.id  LEFT JOIN t_employee_interface as tei ON tei.employeeid=e.id  "
                       "WHERE e.isuser=1 and e.mark_deleted=0 and tew.wpid=? and tei.rollid=7 ORDER BY e.NAME"),
        {m_base.wpid()});
    if (!r.ok) {
        if (error)
            *error = r.error;
        return std::nullopt;
    }
    for (qsizetype i = 0; i < qsizetype(r.rows.size()); ++i) {
        const qint64 id = r.value(i, u"emp_id").toLongLong();
        // An employee linked to the workplace twice would give two columns.
        bool seen = false;
        for (const Master &m : out)
            seen = seen || m.id == id;
        if (!seen)
            out.push_back({id, r.value(i, u"emp_name").toString()});
    }
    return out;
}

// The column order differs by base kind, but values are read by alias, so the order does not
// affect reading. Only rows with objectid -1 are listed, the kind that save inserts. The time
// filter is an OR: with hours 09:00–21:00, a booking from 08:00 to 10:00 passes because its end is
// ≤ 21:00.
std::optional<std::vector<Booking>> Journal::bookings(const QDate &day, QString *error)
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return std::nullopt;
    const WorkingDay h = hours();
    const bool sqlite = is_sqlite(m_base);
    const QString columns = sqlite ? QStringLiteral("cl.name as client_name,        j.dtstart as dtstart,        "
                                                    "j.dtend as dtend,")
                                   : QStringLiteral("j.dtstart as dtstart,        j.dtend as dtend,        "
                                                    "cl.name as client_name,");
    const QString sql =
        QStringLiteral("SELECT         j.dt_j,j.employeeid as emp_id,        j.id as j_id,        j.color as color,  "
                       "      j.note as j_note,        ") +
        columns +
        QStringLiteral("        HOUR(j.dtstart)*60+MINUTE(j.dtstart) as timeStart,        "
                       "HOUR(j.dtend)*60+MINUTE(j.dtend) as timeEnd FROM s_journal as j LEFT JOIN s_employee as e ON "
                       "e.id=j.employeeid LEFT JOIN s_clients as cl on cl.id=j.clientid WHERE ") +
        QStringLiteral("DATE(j.dt_j)=DATE(?) and idap=?  and (TIME(j.dtstart)>=TIME(?) or TIME(j.dtend)<=TIME(?)) and "
                       "j.objectid=-1 "
                       "ORDER BY        j.dtStart,e. NAME");
    const db::Result r =
        c->query(sql, {date_text(m_base, day), m_base.idap(), datetime_text(m_base, QDateTime(day, h.start)),
                       datetime_text(m_base, QDateTime(day, h.end))});
    if (!r.ok) {
        if (error)
            *error = r.error;
        return std::nullopt;
    }
    std::vector<Booking> out;
    out.reserve(r.rows.size());
    for (qsizetype i = 0; i < qsizetype(r.rows.size()); ++i) {
        Booking b;
        b.id = r.value(i, u"j_id").toLongLong();
        b.employee_id = r.value(i, u"emp_id").toLongLong();
        b.client_name = r.value(i, u"client_name").toString();
        b.note = r.value(i, u"j_note").toString();
        b.color = r.value(i, u"color").toString();
        b.dtstart = read_datetime(r.value(i, u"dtstart"));
        b.dtend = read_datetime(r.value(i, u"dtend"));
        // Minutes since midnight, computed by the query: a 10:30 start gives 630.
        b.time_start = db::to_int(r.value(i, u"timeStart"));
        b.time_end = db::to_int(r.value(i, u"timeEnd"));
        out.push_back(std::move(b));
    }
    return out;
}

// A refusal is shown through prompts before false is returned, so callers need not show it again.
bool Journal::may_create(const QDate &day, const QTime &start, const QTime &end)
{
    if (const auto refusal = booking_refusal(day, start, end, hours(), m_clock.now())) {
        m_prompts.show_message(*refusal);
        return false;
    }
    return true;
}

// -- JournalRecord

JournalRecord::JournalRecord(TDM_BASE &base, Prompts &prompts, JournalType type, qint64 record_id, qint64 employee_id,
                             const QDate &day, const QTime &end, const QTime &start)
    : m_base(base), m_prompts(prompts), m_type(type), m_id(record_id), m_employee_id(employee_id), m_day(day),
      m_end(end), m_start(start)
{
}

// An id of 0 means a new record with nothing to load, which counts as success. A missing row also
// succeeds, leaving the constructed values in place. Name and client id are read by position
// because those columns carry no alias. An unreadable colour falls back to unchosen_color.
bool JournalRecord::load()
{
    if (m_id == 0)
        return true;
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return false;
    const db::Result r = c->query(QStringLiteral(" SELECT cl.name,cl.id,j.note as note,j.color FROM s_journal as j "
                                                 " LEFT JOIN s_clients as cl ON cl.id=j.clientid  WHERE j.id=?"),
                                  {m_id});
    if (!r.ok) {
        m_prompts.show_message(r.error, {}, false, sound_error);
        return false;
    }
    if (r.empty())
        return true;
    m_client_name = r.rows[0].value(0).toString();
    m_client_id = r.rows[0].value(1).toLongLong();
    note = r.value(0, u"note").toString();
    color = color_from_text(r.value(0, u"color").toString()).value_or(unchosen_color);
    return true;
}

// Returns an empty string when there is no connection.
QString JournalRecord::employee_name()
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return {};
    return c->query(QStringLiteral("SELECT name FROM s_employee WHERE id=?"), {m_employee_id}).first_text();
}

void JournalRecord::set_client(qint64 id, const QString &name)
{
    m_client_id = id;
    m_client_name = name;
}

// A client is required before anything is written. An insert sets start and end from the day and
// times given at construction, with objectid -1. An update leaves dtstart and dtend unchanged. The
// author is the base's current employee in both cases.
bool JournalRecord::save()
{
    if (m_client_id == 0) {
        m_prompts.show_message(QStringLiteral("Не выбран клиент..."));
        return false;
    }
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return false;
    const QString color_value = stored_color_text(color);
    db::Result r;
    if (m_id == 0) {
        r = c->query(QStringLiteral("INSERT INTO s_journal (dtstart,dtend,authorid,employeeid,objectid,clientid,dt_j,"
                                    "note,color,idap) VALUES(?,?,?,?,-1,?,?,?,?,?)"),
                     {datetime_text(m_base, QDateTime(m_day, m_start)), datetime_text(m_base, QDateTime(m_day, m_end)),
                      m_base.employee(), m_employee_id, m_client_id, date_text(m_base, m_day), note, color_value,
                      m_base.idap()});
    } else {
        r = c->query(
            QStringLiteral("UPDATE s_journal SET  authorid=?,  employeeid=?,  clientid=?,  color=?,  dt_j=?, "
                           " note=? WHERE id=?"),
            {m_base.employee(), m_employee_id, m_client_id, color_value, date_text(m_base, m_day), note, m_id});
    }
    if (!r.ok) {
        m_prompts.show_message(QStringLiteral("Ошибка при добавлении журнала записи... ") + r.error, {}, false,
                               sound_error);
        return false;
    }
    // Storing the new id makes a second save update this row instead of inserting another.
    if (m_id == 0)
        m_id = c->last_insert_id();
    return true;
}

// Returns false without deleting when the record was never saved or when the user declines. The id
// is kept after deletion.
bool JournalRecord::remove()
{
    if (m_id == 0 || !m_prompts.ask_yes_no(QStringLiteral("Хотите удалить запись?")))
        return false;
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return false;
    const db::Result r = c->query(QStringLiteral("DELETE FROM s_journal WHERE id=?"), {m_id});
    if (!r.ok) {
        m_prompts.show_message(r.error, {}, false, sound_error);
        return false;
    }
    return true;
}

} // namespace velmora::journal
