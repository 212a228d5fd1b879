/*
 * Helpers for read-only order tables that select one whole row at a time. make_order_grid builds
 * and colours a table from header texts. fill_order_grid replaces its rows and reselects the
 * previous current row when that row still exists. selected_row reports which row is in use.
 */
#include "ui/order_grids.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPalette>
#include <QTableWidget>

namespace velmora::ui {

QTableWidget *make_order_grid(const QStringList &headers, QWidget *parent, const QString &accessible_name)
{
    auto *grid = new QTableWidget(parent);
    grid->setAccessibleName(accessible_name);
    grid->setColumnCount(static_cast<int>(headers.size()));
    grid->setHorizontalHeaderLabels(headers);
    // The name takes the room left; with no name column every column shares it.
    const qsizetype name = headers.indexOf(QStringLiteral("Наименование"));
    // With three headers and the name header at index 1, columns 0 and 2 fit their contents and
    // column 1 takes the rest; without a name header all three columns stretch.
    grid->horizontalHeader()->setSectionResizeMode(name < 0 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    if (name >= 0)
        grid->horizontalHeader()->setSectionResizeMode(static_cast<int>(name), QHeaderView::Stretch);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->verticalHeader()->hide();
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setAlternatingRowColors(true);
    QPalette palette = grid->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(228, 228, 228));
    palette.setColor(QPalette::Highlight, QColor(28, 152, 204));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    grid->setPalette(palette);
    return grid;
}

void fill_order_grid(QTableWidget *grid, const std::vector<QStringList> &rows)
{
    const int current = grid->currentRow();
    // The row count is set first so rows beyond the new data are dropped; each cell then gets a
    // new item, which the table takes ownership of.
    grid->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < rows[static_cast<std::size_t>(r)].size(); ++c)
            grid->setItem(r, c, new QTableWidgetItem(rows[static_cast<std::size_t>(r)][c]));
    // A current row of 4 is reselected only when at least 5 rows remain; otherwise no row is
    // reselected.
    if (current >= 0 && current < grid->rowCount())
        grid->selectRow(current);
}

int selected_row(const QTableWidget *grid)
{
    const QModelIndexList rows = grid->selectionModel()->selectedRows();
    // Falls back to the current row when nothing is selected, which is -1 on an empty grid or when
    // no row is current.
    return rows.isEmpty() ? grid->currentRow() : rows.front().row();
}

} // namespace velmora::ui
