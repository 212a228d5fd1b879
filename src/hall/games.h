#pragma once

// Timed games on hall objects: a game is an order running on an object under the object's tariff, open-ended or
// with a planned end. Starting writes the game row (one per object), closing adds the charge line to the order and
// moves the game to the finished list in one transaction, so a game is billed once whatever fails and however many
// workstations try to close it.

#include "hall/tariffs.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace velmora {

class Clock;
class Prompts;
class RelayController;
class TDM_BASE;
class TDM_WORK_BASE;

// A running game (t_order_object_tarif_link).
struct GameRow
{
    int id = 0;
    int object_id = 0;
    int order_id = 0;
    QDateTime start;
    std::optional<QDateTime> planned_end; // none: open-ended
};

// The tables' lights through the relay controller: each switch opens the controller's port first. Channel -1 is
// an object without an outlet and is never sent. A controller that fails is reported once, then only shown by
// available() until it answers again.
class TableLights
{
public:
    TableLights(RelayController *relay, QString port, bool enabled, Prompts &prompts,
                std::function<void(const QString &)> log);

    bool enabled() const { return m_enabled && m_relay; }
    bool available() const { return m_available; }
    QString last_error() const { return m_error; }

    // False when the relay did not do it (or is off); channel < 0 is nothing to do and true.
    bool switch_light(int channel, bool on);
    // Switches on again every channel of a running game that reads off.
    void keep_alive(const std::vector<int> &channels);

private:
    bool failed(const QString &error);

    RelayController *m_relay;
    QString m_port;
    bool m_enabled;
    Prompts &m_prompts;
    std::function<void(const QString &)> m_log;
    bool m_available = true;
    bool m_told = false;
    QString m_error;
};

// One ended game whose bill is not printed yet, for the reminder.
struct FinishedGame
{
    int order_id = 0;
    QString id_out;
    QString note;
    QString object_name;
    QString client_name;
};

class Games
{
public:
    Games(TDM_BASE &base, TDM_WORK_BASE &work, Prompts &prompts, const Clock &clock);

    void set_lights(TableLights *lights) { m_lights = lights; }
    // Prints the game ticket of an order; the error text, empty when printed. Unset: no ticket.
    std::function<QString(int order_id)> print_tarif_barcode;
    bool print_barcode_session = false;

    // -- tariffs
    int current_tariff(int object_id, const QDateTime &moment);
    double minute_rate(int tariff_id, int interval_default, double price_default, const QDateTime &moment);
    // With use_given false the game runs from its start to now; no game: 0 and the outputs untouched.
    double game_charge(int object_id, double &average_price, int &minutes, const QDateTime &end, const QDateTime &start,
                       bool use_given);

    // -- the game rows
    std::optional<GameRow> game_of(int object_id);
    std::vector<GameRow> running_games();
    int get_orderid_in_game(int object_id);
    int get_order_id(int object_id) { return get_orderid_in_game(object_id); }
    bool order_in_game(int order_id);
    // The relay channel of an object's outlet, -1 when none.
    int channel_of(int object_id);

    enum class Start { started, refused, failed };
    // Starts the game of an order on an object: planned minutes, or open-ended without them. Refused with a
    // message when the object has a game already, or has no tariff now, or the planned time is not positive.
    Start set_object_link_in_game(int object_id, int order_id, std::optional<int> planned_minutes);
    // Moves the planned end of the order's game on the object; false when there is no such fixed-time game.
    bool update_object_link_in_game(int object_id, int order_id, const QDateTime &new_end);
    // Adds minutes to the planned end of the object's game.
    bool extend_game(int object_id, int minutes);

    struct Closed
    {
        bool ok = false;
        QString message; // why not, for the operator
        int order_id = 0;
        GameCharge charge;
    };
    // Closes the object's game at end (now when not given): the charge line on the order, the game row moved to the
    // finished list, all in one transaction; then the light off. quiet: a refusal is only logged and returned.
    Closed close_game(int object_id, const std::optional<QDateTime> &end = std::nullopt, bool quiet = false);
    // Closes every fixed-time game whose planned end has passed, each at its planned end. The number closed.
    int close_overdue_games();

    // The charge line's note: "01ч. 30м." and the span "15.12 9:5 - 15.12 10:35".
    static QString charge_note(int minutes, const QDateTime &start, const QDateTime &end);
    // A game is ending when its planned end is 0 to 5 minutes away.
    static bool is_ending(const GameRow &game, const QDateTime &now);

    // -- reminders
    std::vector<FinishedGame> finished_unprinted();
    bool acknowledge_finished(int order_id);

    // The lines of the status tab for a game at now.
    QStringList status_lines(const GameRow &game, const QDateTime &now);
    // "Сумма: " of a game from now for the given minutes on the object.
    double planned_charge(int object_id, int minutes);

    const QString &last_error() const { return m_error; }

private:
    db::Connection *db();
    std::optional<GameRow> read_game(const QString &where, const QVariantList &params, bool lock);
    Closed close_locked(int object_id, const std::optional<QDateTime> &end, bool quiet);

    TDM_BASE &m_base;
    TDM_WORK_BASE &m_work;
    Prompts &m_prompts;
    const Clock &m_clock;
    TableLights *m_lights = nullptr;
    QString m_error;
};

} // namespace velmora
