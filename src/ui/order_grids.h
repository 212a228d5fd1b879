#pragma once

// Read-only grids of whole rows (the order operations, the settings screen's lists): whole-row selection, rows
// alternating white and light grey, the chosen row blue with white text, read-only.

#include <QStringList>
#include <vector>

class QTableWidget;
class QWidget;

namespace velmora::ui {

QTableWidget *make_order_grid(const QStringList &headers, QWidget *parent, const QString &accessible_name);
void fill_order_grid(QTableWidget *grid, const std::vector<QStringList> &rows);
// The row chosen: the selected one (a touch, a key or assistive technology selects), else the current one; -1 none.
int selected_row(const QTableWidget *grid);

} // namespace velmora::ui
