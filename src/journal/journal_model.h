#pragma once

// The booking journal without widgets: the working day, the masters' columns, the bookings of a day, the checks a
// new booking passes, the colour texts the records keep, and the record dialog's load, save and delete. Every value
// reaches SQL bound; the point id travels as a number, so the journal finds its rows on both database kinds.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <optional>
#include <vector>

namespace velmora {

class Clock;
class Prompts;
class TDM_BASE;
struct PointConfig;

namespace journal {

// "bs": the salon, one column a master; "game": the hall map's single column without masters.
enum class JournalType { bs, game };

QString journal_type_text(JournalType type);
std::optional<JournalType> journal_type_from_text(const QString &text);

// The journal's grid steps in minutes and row heights in pixels, and those it opens with.
inline const std::vector<int> grid_steps = {5, 10, 15, 30, 45, 60};
inline const std::vector<int> row_heights = {50, 40, 30, 26, 24, 22, 20, 18, 16, 12, 10};
inline constexpr int default_step = 30;
inline constexpr int default_row_height = 24;

// -- colours: 0xRRGGBB

// The record's colour text: a named colour by its name ("clMoneyGreen"), any other as "$" and eight hexadecimal
// digits of the colour value (blue, green, red from the high byte down: "$00804000").
QString color_text(unsigned int rgb);
// The colour a text names; nothing for a text that is neither.
std::optional<unsigned int> color_from_text(const QString &text);
// The dialog's colour before anyone chose one: grey. It is stored as "clMoneyGreen".
inline constexpr unsigned int unchosen_color = 0x808080;
QString stored_color_text(unsigned int rgb);

// -- the working day

struct WorkingDay
{
    QTime start;
    QTime end;
};

// The time of day a configuration text gives ("09:00", "09:00:00" or a date-time); invalid when it gives none.
QTime time_of_day(const QString &text);
// jTimeStart and jTimeEnd; without them the whole day.
WorkingDay working_day(const PointConfig &config);

// The message that refuses a new booking (in the order the journal checks), or nothing when it may be made.
std::optional<QString> booking_refusal(const QDate &day, const QTime &start, const QTime &end, const WorkingDay &hours,
                                       const QDateTime &now);

// -- the journal

struct Master
{
    qint64 id = 0;
    QString name;
};

struct Booking
{
    qint64 id = 0;
    qint64 employee_id = 0; // the master; -1 in the single column
    QString client_name;
    QString note;
    QString color;
    QDateTime dtstart;
    QDateTime dtend;
    int time_start = 0; // minutes from midnight
    int time_end = 0;
};

class Journal
{
public:
    Journal(TDM_BASE &base, const PointConfig &config, const Clock &clock, Prompts &prompts, JournalType type);

    JournalType type() const { return m_type; }
    WorkingDay hours() const;
    // The salon's masters of this workplace by name; none in "game". Nothing on a database error.
    std::optional<std::vector<Master>> masters(QString *error = nullptr);
    // The day's bookings written here (objectid -1) at this point, by start. Nothing on a database error.
    std::optional<std::vector<Booking>> bookings(const QDate &day, QString *error = nullptr);
    // The checks of a new booking; a refusal is shown and gives false.
    bool may_create(const QDate &day, const QTime &start, const QTime &end);

private:
    TDM_BASE &m_base;
    const PointConfig &m_config;
    const Clock &m_clock;
    Prompts &m_prompts;
    JournalType m_type;
};

// -- the record dialog (TFM_CREATE_JOURNAL_RECORD) without widgets

class JournalRecord
{
public:
    // record_id 0 writes a new record.
    JournalRecord(TDM_BASE &base, Prompts &prompts, JournalType type, qint64 record_id, qint64 employee_id,
                  const QDate &day, const QTime &end, const QTime &start);

    // An existing record's client, note and colour; false (shown) on a database error.
    bool load();

    qint64 record_id() const { return m_id; }
    bool is_new() const { return m_id == 0; }
    JournalType type() const { return m_type; }
    const QDate &day() const { return m_day; }
    const QTime &start() const { return m_start; }
    const QTime &end() const { return m_end; }

    qint64 employee_id() const { return m_employee_id; }
    void set_employee(qint64 id) { m_employee_id = id; }
    QString employee_name();
    qint64 client_id() const { return m_client_id; }
    const QString &client_name() const { return m_client_name; }
    void set_client(qint64 id, const QString &name);
    QString note;
    unsigned int color = unchosen_color;

    // "Сохранить": refuses without a client; writes a new record or changes client, master, colour, day and note of
    // an existing one (its times stay). False with the message shown when it did not.
    bool save();
    // "Удалить" after the question; false when not asked to or it failed (shown).
    bool remove();

private:
    TDM_BASE &m_base;
    Prompts &m_prompts;
    JournalType m_type;
    qint64 m_id;
    qint64 m_employee_id;
    QDate m_day;
    QTime m_end;
    QTime m_start;
    qint64 m_client_id = 0;
    QString m_client_name;
};

} // namespace journal
} // namespace velmora
