#pragma once

// The hall map without widgets: which objects stand where (t_object_design), placing new ones, the captions with
// the waiters' orders and the games, the objects' statuses, the designer's changes and the map's order list.

#include "hall/games.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace velmora {

class Games;
class Prompts;
class TDM_BASE;

enum class MapMode { create, use, of, game };
std::optional<MapMode> map_mode_from_text(const QString &text); // "create", "use", "of", "game"

struct Location
{
    int id = 0;
    QString name;
};

struct PlacedObject
{
    int object_id = 0;
    QString name;
    int x = 0;
    int y = 0;
    int width = 0;  // 0: the default size
    int height = 0; // 0: the default size
    int shape = 0;  // corner rounding in pixels
};

enum class ObjectStatus { free = 0, busy = 1, ending = 2, movable = 3 };

// The badge of a status: caption, fill and border (0xRRGGBB; -1 fill: the template's), badge font size.
struct StatusLook
{
    QString caption;
    int fill = -1;
    int border = 0;
    int font_size = 9;
};
StatusLook status_look(ObjectStatus status);

// The settings dialog's values: what the operator typed, and what is stored.
struct ObjectSize
{
    int height = 100;
    int width = 100;
    bool round = false;
    int port = 0; // as typed: 0 no outlet, n the relay's channel n - 1
    // For a round table, half the smaller side.
    int preview_rounding() const { return round ? std::min(height, width) / 2 : 0; }
    // Stored rounding: 0 for a rectangle, the preview's minus 10 for a circle (never below 0).
    int stored_shape() const { return round ? std::max(0, preview_rounding() - 10) : 0; }
    int channel() const { return port - 1; }
};

// One row of the map's order list.
struct MapOrderRow
{
    int order_id = 0;
    int object_id = 0;
    QString id_out;
    QString client_name;
    QString status2; // "Оплачен", "Предоплата", "Открыт", "Распечатан"
    QString note;
    bool finished = false; // a game that ended on it
};

struct MapState
{
    std::map<int, QString> order_texts;
    std::map<int, QString> game_texts;
    std::set<int> linked;
    std::map<int, GameRow> games;
};

class HallMap
{
public:
    HallMap(TDM_BASE &base, Prompts &prompts);

    std::vector<Location> locations();
    // Objects of a location (all with none) and whether each is on the map.
    struct ListedObject
    {
        int id = 0;
        QString name;
        bool placed = false;
    };
    std::vector<ListedObject> objects_of(std::optional<int> location_id);

    // Places the objects not yet on the map: rows of five from x 10 below the lowest placed object of their
    // location (by 120 across, 120 down, the first row 125 below). The message shown when there is nothing to
    // place from, empty otherwise.
    QString autoPlaceObjects(bool use_location);
    std::vector<PlacedObject> placed_objects(std::optional<int> location_id);

    // What the captions and badges of a whole map need, read at once: the order text of each object (the
    // signed-in waiter's order numbers "(№ 3,5)", other waiters' names "(Ким Алина)", each on its line), the
    // objects with order links, and in mode "game" the games and their caption text.
    MapState read_state(MapMode mode, int employee_id, qint64 shift_id, qint64 cash_client_id, const QDateTime &now);
    // The object's name, a line break, then (mode "game") its games' text and its order text.
    static QString caption(const PlacedObject &object, MapMode mode, const MapState &state);
    QString caption(const PlacedObject &object, MapMode mode, int employee_id, qint64 shift_id, qint64 cash_client_id,
                    const QDateTime &now);
    static ObjectStatus status_of(int object_id, MapMode mode, bool design_mode, const MapState &state,
                                  const QDateTime &now);

    bool has_order_link(int object_id);
    bool object_has_session(int object_id);
    ObjectStatus status_of(int object_id, MapMode mode, bool design_mode, const std::optional<GameRow> &game,
                           const QDateTime &now);

    // -- the designer; each returns the message to show, empty when done
    QString remove_object(int object_id);
    // Frees an object: a running game is billed first (and freeing stops when it cannot be), then the game and
    // its order links go.
    QString free_object(int object_id, Games &games);
    QString add_object(int object_id, const ObjectSize &size);
    QString change_object(int object_id, const ObjectSize &size);
    std::optional<ObjectSize> stored_size(int object_id);
    bool is_placed(int object_id);
    QString move_object(int object_id, int x, int y);
    // The default height or width given to every object of the current map.
    QString apply_default_size(bool height, int value, std::optional<int> location_id);

    // The map's order list ("Счета"): mode "of" by the waiter's order links, mode "game" by the games.
    std::vector<MapOrderRow> orders(MapMode mode, int employee_id, qint64 shift_id, int object_id,
                                    const QString &barcode = {});

private:
    TDM_BASE &m_base;
    Prompts &m_prompts;
};

} // namespace velmora
