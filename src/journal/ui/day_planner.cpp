/*
 * A QTableWidget that draws one day. Rows are time slots of m_step minutes from m_day_start, and
 * columns are the given masters or the single column. Each booking is a cell spanning its rows,
 * with its id stored under id_role. set_day and set_columns shape the grid and clear every cell,
 * so bookings are set after them with set_items, which keeps a copy in m_items. The grey cell from
 * mark_temporary is removed by redrawing m_items. A click on a booking emits item_clicked with its
 * id, and the right button turns the selection into a Range for create_requested.
 */
#include "journal/ui/day_planner.h"

#include "ui/touch.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <cmath>

namespace velmora::journal {

namespace {

// This role holds a booking's id. A cell without it is free, and the covered rows of a span carry
// it too, so they count as taken.
constexpr int id_role = Qt::UserRole + 1;

QString minute_text(int minute)
{
    // For example, minute 570 gives "09:30".
    return QTime(0, 0).addSecs(qint64(minute) * 60).toString(QStringLiteral("hh:mm"));
}

} // namespace

DayPlanner::DayPlanner(QWidget *parent) : QTableWidget(parent)
{
    setObjectName(QStringLiteral("planner"));
    setAccessibleName(QStringLiteral("Журнал записей"));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setWordWrap(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    horizontalHeader()->setFont(ui::sized(font(), 14, true));
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    connect(this, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (const auto id = item_at(row, column); id && *id > 0)
            emit item_clicked(*id, column);
    });
}

void DayPlanner::set_day(const QTime &start, const QTime &end, int step_minutes, int row_height)
{
    m_day_start = start.hour() * 60 + start.minute();
    // An end with seconds rounds up to the next minute, so 23:59:59 ends at 1440. The day is at
    // least one minute long.
    m_day_end = std::max(m_day_start + 1, end.hour() * 60 + end.minute() + (end.second() > 0 ? 1 : 0));
    m_step = std::clamp(step_minutes, 5, 60);
    m_row_height = row_height;
    clear_cells();
    // The row count rounds up. For example, 09:00–20:00 with a 45-minute step is 660 minutes,
    // which gives 15 rows, the last starting at 19:30.
    const int rows = (m_day_end - m_day_start + m_step - 1) / m_step;
    setRowCount(rows);
    QStringList times;
    for (int row = 0; row < rows; ++row)
        times.append(minute_text(minute_of_row(row)));
    setVerticalHeaderLabels(times);
    verticalHeader()->setDefaultSectionSize(m_row_height);
    for (int row = 0; row < rows; ++row)
        setRowHeight(row, m_row_height);
}

void DayPlanner::set_columns(const std::vector<Column> &columns)
{
    clear_cells();
    m_columns = columns;
    setColumnCount(int(columns.size()));
    QStringList names;
    for (const Column &c : columns)
        names.append(c.name);
    setHorizontalHeaderLabels(names);
    // A master's whole name stays readable: with many masters the grid scrolls sideways instead.
    const QFontMetrics metrics(horizontalHeader()->font());
    // Each column is at least 80 px wide, and each name adds 24 px around its text.
    int widest = 80;
    for (const QString &name : names)
        widest = std::max(widest, metrics.horizontalAdvance(name) + 24);
    horizontalHeader()->setMinimumSectionSize(widest);
}

void DayPlanner::clear_cells()
{
    clearSpans();
    clearContents();
    m_items.clear();
    m_temporary.reset();
}

void DayPlanner::set_items(const std::vector<Item> &items)
{
    clear_cells();
    for (const Item &item : items)
        place(item, false);
}

int DayPlanner::row_of(int minute) const
{
    // A minute rounds to the nearest row. With 30-minute steps from 09:00, 09:40 falls in row 1
    // and 09:50 in row 2. The clamp allows rowCount, so an end can be one row past the last.
    const int row = int(std::lround(double(minute - m_day_start) / m_step));
    return std::clamp(row, 0, std::max(0, rowCount()));
}

int DayPlanner::minute_of_row(int row) const
{
    return m_day_start + row * m_step;
}

void DayPlanner::place(const Item &item, bool temporary)
{
    // An item in a missing column or lying wholly outside the day is skipped silently.
    if (item.column < 0 || item.column >= columnCount() || item.end_minute <= m_day_start ||
        item.start_minute >= m_day_end)
        return;
    // first is capped at the last row. last is at least one row after it, so a booking shorter
    // than a step still gets one row.
    const int first = std::min(row_of(item.start_minute), rowCount() - 1);
    int last = std::max(first + 1, row_of(item.end_minute)); // one past
    last = std::min(last, rowCount());
    // A booking overlapping one already drawn takes the rows left free after it.
    int start = first;
    while (start < last && this->item(start, item.column) && this->item(start, item.column)->data(id_role).isValid())
        ++start;
    if (start >= last)
        return;
    int end = start;
    // The cell stops at the next taken row, so a booking that runs into a later one is cut short
    // instead of overwriting it.
    while (end < last && !(this->item(end, item.column) && this->item(end, item.column)->data(id_role).isValid()))
        ++end;
    auto *cell = new QTableWidgetItem(item.line2.isEmpty() ? item.line1 : item.line1 + u'\n' + item.line2);
    cell->setData(id_role, item.id);
    // rgb is 0xRRGGBB, and the alpha is forced to opaque.
    cell->setBackground(QColor(QRgb(0xFF000000u | item.rgb)));
    cell->setToolTip(cell->text());
    cell->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Bookings are opened, never dragged or resized.
    cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    setItem(start, item.column, cell);
    // Covered cells carry the id, so a click on any row of the booking opens it and later
    // placements see those rows as taken.
    for (int row = start + 1; row < end; ++row) {
        auto *covered = new QTableWidgetItem;
        covered->setData(id_role, item.id);
        covered->setFlags(Qt::ItemIsEnabled);
        setItem(row, item.column, covered);
    }
    if (end - start > 1)
        setSpan(start, item.column, end - start, 1);
    // A temporary item is not remembered, so redrawing m_items drops it.
    if (!temporary)
        m_items.push_back(item);
}

void DayPlanner::mark_temporary(const Range &range)
{
    clear_temporary();
    Item item;
    item.id = -1;
    item.column = range.column;
    item.start_minute = range.start_minute;
    item.end_minute = range.end_minute;
    item.rgb = 0x808080;
    item.line1 = QStringLiteral("Создание элемента...");
    place(item, true);
    // This is set after placing, because the redraw in clear_temporary goes through clear_cells,
    // which resets it. It is set even when the range could not be placed.
    m_temporary = range;
}

void DayPlanner::clear_temporary()
{
    if (!m_temporary)
        return;
    // This copy is needed because set_items clears m_items before it iterates.
    const std::vector<Item> items = m_items;
    set_items(items);
}

std::optional<DayPlanner::Range> DayPlanner::selected_range() const
{
    const QList<QTableWidgetSelectionRange> ranges = selectedRanges();
    if (ranges.isEmpty())
        return std::nullopt;
    int column = ranges.front().leftColumn();
    int top = rowCount();
    int bottom = -1;
    for (const QTableWidgetSelectionRange &r : ranges) {
        // A selection touching more than one column gives nothing.
        if (r.leftColumn() != column || r.rightColumn() != column)
            return std::nullopt;
        top = std::min(top, r.topRow());
        bottom = std::max(bottom, r.bottomRow());
    }
    if (bottom < top)
        return std::nullopt;
    // The end is the minute after the bottom row, capped at the day's end. For example, rows 2 to
    // 3 of a 30-minute grid from 09:00 give 10:00–11:00.
    return Range{column, minute_of_row(top), std::min(minute_of_row(bottom + 1), m_day_end)};
}

std::optional<qint64> DayPlanner::item_at(int row, int column) const
{
    const QTableWidgetItem *cell = item(row, column);
    if (!cell || !cell->data(id_role).isValid())
        return std::nullopt;
    return cell->data(id_role).toLongLong();
}

void DayPlanner::contextMenuEvent(QContextMenuEvent *event)
{
    // The right button on a selected range asks for a booking there.
    const QModelIndex under = indexAt(event->pos()); // the viewport's own position
    // A right click outside the selection makes that cell current first, so the range becomes that
    // cell.
    if (under.isValid() && !selectionModel()->isSelected(under))
        setCurrentCell(under.row(), under.column());
    if (const auto range = selected_range())
        emit create_requested(*range);
    // The event is accepted even when no range was requested, so it does not pass on to the
    // parent.
    event->accept();
}

} // namespace velmora::journal
