#include "ui/row_chooser.h"

#include "ui/accessible_names.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velmora::ui {

// Shows the rows of a RowChoice in a read-only, single-selection grid on an always-on-top dialog
// and records the index of the row the user accepts. The constructor builds the optional title,
// fills the grid and preselects a row. Double-click, the accept button and Enter all go through
// accept_current, which stores the row in m_result before accept(). Cancel, and Escape through
// QDialog's default key handling, reject and leave m_result empty. choose_row_dialog runs the
// dialog over the active window and returns that optional.
TFM_MULTIPLE_CHOOSE_DISC_ITEM::TFM_MULTIPLE_CHOOSE_DISC_ITEM(const Prompts::RowChoice &choice, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TFM_MULTIPLE_CHOOSE_DISC_ITEM"));
    setWindowTitle(choice.caption.isEmpty() ? QStringLiteral("Выбор") : choice.caption);
    resize(640, 480);
    auto *layout = new QVBoxLayout(this);
    if (!choice.caption.isEmpty()) {
        auto *title = new QLabel(choice.caption, this);
        QFont f = title->font();
        f.setPointSize(16);
        f.setBold(true);
        title->setFont(f);
        title->setAlignment(Qt::AlignCenter);
        layout->addWidget(title);
    }
    // At least one column, so the grid has a cell to select even when visible_columns() reports
    // zero or less.
    const int columns = std::max(1, choice.visible_columns());
    m_grid = new QTableWidget(static_cast<int>(choice.rows.size()), columns, this);
    m_grid->setObjectName(QStringLiteral("grid_rows"));
    m_grid->setAccessibleName(choice.caption.isEmpty() ? QStringLiteral("Выбор") : choice.caption);
    // Takes at most `columns` header labels; with fewer headers than columns, the remaining
    // columns keep Qt's default labels.
    m_grid->setHorizontalHeaderLabels(choice.headers.mid(0, columns));
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Rows 48 px high, a finger-sized target.
    m_grid->verticalHeader()->setDefaultSectionSize(48);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setAlternatingRowColors(true);
    m_grid->setStyleSheet(QStringLiteral("QTableWidget { background: white; alternate-background-color: "
                                         "rgb(235,235,235); font-size: 16pt; } QTableWidget::item:selected { "
                                         "background: rgb(28,152,204); color: white; }"));
    for (int r = 0; r < static_cast<int>(choice.rows.size()); ++r) {
        for (int c = 0; c < columns; ++c) {
            const QStringList &row = choice.rows[static_cast<std::size_t>(r)];
            // A row shorter than `columns` is padded with empty items, and extra cells of a longer
            // row are dropped, so every cell has an item.
            m_grid->setItem(r, c, new QTableWidgetItem(c < row.size() ? row[c] : QString()));
        }
    }
    // The preselected row is choice.current clamped into the grid. With 5 rows, current 9 gives 4
    // and current -1 gives 0. With no rows the range collapses to 0..0, and selectRow(0) selects
    // nothing.
    m_grid->selectRow(std::clamp(choice.current, 0, std::max(0, m_grid->rowCount() - 1)));
    // The lambda ignores the clicked cell's row and column; accept_current reads the selection,
    // which the double-click has already moved.
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this] { accept_current(); });
    layout->addWidget(m_grid);

    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("Принять"), this);
    ok->setObjectName(QStringLiteral("btn_accept"));
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("btn_cancel"));
    for (QPushButton *b : {ok, cancel}) {
        b->setMinimumHeight(64);
        QFont f = b->font();
        f.setPointSize(16);
        f.setBold(true);
        b->setFont(f);
        buttons->addWidget(b);
    }
    connect(ok, &QPushButton::clicked, this, &TFM_MULTIPLE_CHOOSE_DISC_ITEM::accept_current);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttons);
    // Runs after every control above exists.
    name_controls_by_text(this);
}

void TFM_MULTIPLE_CHOOSE_DISC_ITEM::accept_current()
{
    // The highlighted row is the choice, however it was highlighted (a touch, the keys, or assistive technology,
    // which selects a row without moving the current cell).
    const QModelIndexList selected = m_grid->selectionModel()->selectedRows();
    // Prefers the selected row over the current one. Example: assistive technology selects row 3
    // while the current cell stays on row 0, and 3 is taken.
    const int row = selected.isEmpty() ? m_grid->currentRow() : selected.front().row();
    // With nothing selected and no current row, the dialog stays open and m_result keeps its
    // value.
    if (row < 0)
        return;
    // m_result is set before accept(), so it is already filled when exec() returns.
    m_result = row;
    accept();
}

void TFM_MULTIPLE_CHOOSE_DISC_ITEM::keyPressEvent(QKeyEvent *event)
{
    // Both the main Return key and the keypad Enter accept; every other key, Escape included, gets
    // QDialog's handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept_current();
        return;
    }
    QDialog::keyPressEvent(event);
}

std::optional<int> choose_row_dialog(const Prompts::RowChoice &choice)
{
    // The dialog lives on the stack for the length of exec(); the parent is whatever window is
    // active, which may be none.
    TFM_MULTIPLE_CHOOSE_DISC_ITEM dialog(choice, QApplication::activeWindow());
    dialog.exec();
    // exec()'s own return code is not used: a reject leaves the optional empty, and an accept
    // carries the row index.
    return dialog.result();
}

} // namespace velmora::ui
