#pragma once

// Which orders sit at which hall object (table): the links the sales screen writes when an order is stored with a
// table, the cashier screen removes at payment and the shift's end clears.

#include <QString>

namespace velmora {

class TDM_BASE;

// mode 1 links the order to the object (once), 0 removes that link, -1 removes every link of the object. Nothing
// for object 0. False when the statement failed (logged).
bool set_object_order_link(TDM_BASE &base, int object_id, int order_id, int mode);
bool clear_object_order_links(TDM_BASE &base);
bool object_has_order_link(TDM_BASE &base, int object_id);
int get_order_count_on_object(TDM_BASE &base, int object_id);

// An object of the plain list: its name, id and service percent (-1: none of its own).
struct PickedObject
{
    QString name;
    int id = 0;
    int service_percent = -1;
};

// Where tile i goes in the plain object list: per row = area width div tile width, at least one, so an area
// narrower than a tile still lays its tiles out in one column; top (i div per-row) × (tile height + 13) + 13; left
// (i mod per-row) × (tile width + 3) + 5, or 5 with one tile per row.
struct TilePlace
{
    int left = 0;
    int top = 0;
    bool operator==(const TilePlace &) const = default;
};
int tiles_per_row(int area_width, int tile_width);
TilePlace tile_place(int index, int area_width, int tile_width, int tile_height);

} // namespace velmora
