#pragma once

// DayPlanner: the journal's day grid. One row a step of the working day (5 to 60 minutes), one column a master (or
// a single column); a booking covers the rows of its time in its column, coloured, with its two text lines. A
// person selects a time range of one column and asks for a booking with the right button; a click on a booking
// opens it. Built on Qt's table so every cell, header and booking reaches assistive technology.

#include <QTableWidget>
#include <QTime>
#include <optional>
#include <vector>

namespace velmora::journal {

class DayPlanner : public QTableWidget
{
    Q_OBJECT
public:
    struct Column
    {
        qint64 id = 0; // the master; -1 in the single column
        QString name;
    };
    struct Item
    {
        qint64 id = 0;
        int column = 0;
        int start_minute = 0; // minutes from midnight
        int end_minute = 0;
        unsigned int rgb = 0xC0DCC0;
        QString line1;
        QString line2;
    };
    struct Range
    {
        int column = 0;
        int start_minute = 0;
        int end_minute = 0;
    };

    explicit DayPlanner(QWidget *parent = nullptr);

    // The working day and its rows; clears the grid.
    void set_day(const QTime &start, const QTime &end, int step_minutes, int row_height);
    void set_columns(const std::vector<Column> &columns);
    // Replaces every booking.
    void set_items(const std::vector<Item> &items);
    // The temporary booking "Создание элемента..." while one is being written.
    void mark_temporary(const Range &range);
    void clear_temporary();
    bool has_temporary() const { return m_temporary.has_value(); }

    int step() const { return m_step; }
    int row_count() const { return rowCount(); }
    const std::vector<Column> &columns() const { return m_columns; }
    const std::vector<Item> &items() const { return m_items; }
    // The row a minute of the day falls in (rounded to the nearest step), clamped to the grid.
    int row_of(int minute) const;
    int minute_of_row(int row) const;
    // The selected rows of one column as a time range; nothing when no cells or cells of several columns are
    // selected.
    std::optional<Range> selected_range() const;
    // The booking that covers the cell; nothing for a free cell.
    std::optional<qint64> item_at(int row, int column) const;

signals:
    void create_requested(const velmora::journal::DayPlanner::Range &range);
    void item_clicked(qint64 id, int column);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void place(const Item &item, bool temporary);
    void clear_cells();

    int m_day_start = 0; // minutes
    int m_day_end = 0;
    int m_step = 30;
    int m_row_height = 24;
    std::vector<Column> m_columns;
    std::vector<Item> m_items;
    std::optional<Range> m_temporary;
};

} // namespace velmora::journal
