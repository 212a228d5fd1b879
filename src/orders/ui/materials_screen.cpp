/*
 * Runs the dialog in which materials for one service line are picked from a menu of buttons and
 * listed in a grid with their total. The constructor only builds the widgets. Every resize goes
 * through FormResize, which re-runs the model's init_m_form, rebuilds the menu buttons for the
 * current width and redraws the grid and total. A touched button goes to btn_materialMouseUp. That
 * hands it to the model, then rebuilds the menu for a folder or redraws the grid when the store
 * grew. The model holds all state: this class only draws it. choose_materials runs the dialog and
 * returns the model's chosen() only when it ends with Accepted.
 */
#include "orders/ui/materials_screen.h"

#include "base/number_text.h"
#include "db/point_config.h"
#include "orders/ui/menu_button.h"
#include "shell/app_context.h"
#include "ui/accessible_names.h"
#include "ui/touch.h"
#include "ui/window_mode.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

namespace velmora {

namespace {

// Result code for "Закрыть". It is not QDialog::Accepted, so choose_materials returns nothing for
// it, just as for a plain rejection.
constexpr int modal_close = 8;

} // namespace

TFM_MATERIALS::TFM_MATERIALS(AppContext &context, const order_header_struct &header,
                             const order_table_struct &service_line, QWidget *parent)
    : QDialog(parent), m_context(context), m_model(context.base(), context.work_base(), context.point_config(),
                                                   context.prompts(), context.clock(), header, service_line)
{
    setObjectName(QStringLiteral("TFM_MATERIALS"));
    setWindowTitle(QStringLiteral("Материалы"));
    const PointConfig &point = context.point_config();

    // -- the menu: the search panel over one scrolling flow of buttons
    auto *left = new QVBoxLayout;
    m_search_panel = new QWidget(this);
    auto *search_row = new QHBoxLayout(m_search_panel);
    search_row->setContentsMargins(0, 0, 0, 0);
    auto *search_caption = new QLabel(QStringLiteral("Поиск"), m_search_panel);
    m_search = new QLineEdit(m_search_panel);
    m_search->setAccessibleName(QStringLiteral("Поиск"));
    m_search->setMinimumHeight(40);
    auto *clear = new QPushButton(QStringLiteral("Х"), m_search_panel);
    clear->setAccessibleName(QStringLiteral("Сбросить поиск"));
    clear->setMinimumSize(48, 40);
    clear->setFocusPolicy(Qt::NoFocus);
    search_row->addWidget(search_caption);
    search_row->addWidget(m_search, 1);
    search_row->addWidget(clear);
    // The panel shows only when search_in_menu is exactly 1. FormResize checks this again on every
    // resize.
    m_search_panel->setVisible(point.search_in_menu == 1);
    left->addWidget(m_search_panel);
    m_scroll = new QScrollArea(this);
    m_scroll->setAccessibleName(QStringLiteral("Меню материалов"));
    // The flow's size is set by place_buttons, not by the scroll area, so the buttons keep their
    // configured size and the area scrolls vertically.
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_flow = new QWidget;
    m_scroll->setWidget(m_flow);
    // The viewport's resize events reach eventFilter, so the buttons are laid out again once the
    // layout gives the viewport its real width.
    m_scroll->viewport()->installEventFilter(this);
    left->addWidget(m_scroll, 1);

    // -- the materials chosen
    auto *right = new QVBoxLayout;
    m_grid = new QTableWidget(this);
    m_grid->setAccessibleName(QStringLiteral("Материалы"));
    fill_grid_header();
    m_grid->verticalHeader()->hide();
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    right->addWidget(m_grid, 1);
    m_total = new QLabel(this);
    m_total->setFont(ui::sized(font(), 16, true));
    m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right->addWidget(m_total);
    auto *buttons = new QHBoxLayout;
    auto *remove = new QPushButton(QStringLiteral("Удалить"), this);
    auto *select = new QPushButton(QStringLiteral("Выбрать"), this);
    auto *close = new QPushButton(QStringLiteral("Закрыть"), this);
    remove->setObjectName(QStringLiteral("btn_ok_div_order"));
    select->setObjectName(QStringLiteral("btn_select_employee"));
    close->setObjectName(QStringLiteral("btn_close"));
    for (QPushButton *b : {remove, select, close}) {
        b->setMinimumHeight(56);
        b->setFont(ui::sized(b->font(), 13, true));
        b->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(b);
    }
    right->addLayout(buttons);

    auto *root = new QHBoxLayout(this);
    root->addLayout(left, 3);
    root->addLayout(right, 2);

    connect(remove, &QPushButton::clicked, this, &TFM_MATERIALS::btn_ok_div_orderMouseUp);
    connect(select, &QPushButton::clicked, this, &TFM_MATERIALS::btn_select_employeeClick);
    connect(close, &QPushButton::clicked, this, &TFM_MATERIALS::btn_closeClick);
    connect(clear, &QPushButton::clicked, this, &TFM_MATERIALS::btn_searchClick);
    connect(m_search, &QLineEdit::textChanged, this, &TFM_MATERIALS::edt_searchChange);
    resize(1000, 680);
    // Shows a total before the first resize runs FormResize.
    show_total_sum_label();
    ui::name_controls_by_text(this);
}

void TFM_MATERIALS::fill_grid_header()
{
    m_grid->setColumnCount(6);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Наименование"), QStringLiteral("Кол-во"),
                                       QStringLiteral("Цена"), QStringLiteral("Сумма"), QStringLiteral("Ст")});
    // Starting widths in pixels. Column 1 then stretches to take whatever width the others leave.
    const int widths[] = {30, 160, 60, 55, 55, 23};
    for (int i = 0; i < 6; ++i)
        m_grid->setColumnWidth(i, widths[i]);
    m_grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_grid->horizontalHeader()->setHighlightSections(false);
}

void TFM_MATERIALS::resizeEvent(QResizeEvent *event)
{
    // The base handler runs first, so FormResize lays out for the new size.
    QDialog::resizeEvent(event);
    FormResize();
}

void TFM_MATERIALS::edt_searchChange(const QString &text)
{
    // The model narrows its menu first, and only then are the buttons rebuilt from it.
    m_model.search(text);
    construct_menu_materials();
}

void TFM_MATERIALS::FormResize()
{
    m_search_panel->setVisible(m_context.point_config().search_in_menu == 1);
    // Called on every resize, so the model's form state is set up again each time the dialog
    // changes size, not only when it is first shown.
    m_model.init_m_form();
    construct_menu_materials();
    fill_materials_grid(-1);
    show_total_sum_label();
}

void TFM_MATERIALS::construct_menu_materials()
{
    // The old buttons are deleted, and their click connections go with them.
    qDeleteAll(m_buttons);
    m_buttons.clear();
    const PointConfig &point = m_context.point_config();
    // Configured sizes below 40×30 are raised to that minimum. place_buttons uses the same rule,
    // so the layout cells match the buttons.
    const int btn_w = std::max(40, point.btn_w);
    const int btn_h = std::max(30, point.btn_h);
    QFont font = this->font();
    // A btn_size of 0 or less keeps the dialog's own point size.
    font.setPointSize(point.btn_size > 0 ? point.btn_size : font.pointSize());
    // The configured family is used only when it is installed and is not "Times New Roman".
    // Otherwise the dialog font's family stays.
    if (point.btn_font != u"Times New Roman" && QFontDatabase::hasFamily(point.btn_font))
        font.setFamily(point.btn_font);
    const menu_store_type &menu = m_model.menu_store();
    for (int index = 0; index < static_cast<int>(menu.size()); ++index) {
        auto *b = new MenuButton(m_flow);
        b->resize(btn_w, btn_h);
        b->show_menu_entry(menu[static_cast<std::size_t>(index)], point, font);
        // Stop-listed entries get no click handler, and show_menu_entry also disables them.
        if (menu[static_cast<std::size_t>(index)].in_stop_list != 1)
            connect(b, &QPushButton::clicked, this, [this, index] { btn_materialMouseUp(index); });
        b->show();
        m_buttons.append(b);
    }
    place_buttons();
}

void TFM_MATERIALS::place_buttons()
{
    const PointConfig &point = m_context.point_config();
    const int btn_w = std::max(40, point.btn_w);
    const int btn_h = std::max(30, point.btn_h);
    // Buttons fill the viewport's width in whole columns, with at least one column. For example, a
    // 500 px viewport and 120 px buttons give 4 columns, so button 5 goes to (120, btn_h).
    const int width = std::max(btn_w, m_scroll->viewport()->width());
    const int columns = std::max(1, width / btn_w);
    for (int index = 0; index < m_buttons.size(); ++index)
        m_buttons[index]->move((index % columns) * btn_w, (index / columns) * btn_h);
    // Room below the last row, never less than the visible area.
    const int entries = static_cast<int>(m_buttons.size());
    // For example, 9 buttons in 4 columns give (9 − 1) / 4 = 2, so the flow is max(viewport
    // height, 2·btn_h + 200) tall. With no buttons, rows is 0.
    const int rows = static_cast<int>(std::nearbyint(static_cast<double>(std::max(0, entries - 1)) / columns));
    m_flow->resize(width, std::max(m_scroll->viewport()->height(), rows * btn_h + 200));
}

bool TFM_MATERIALS::eventFilter(QObject *watched, QEvent *event)
{
    // The flow follows the visible area's width once the layout has sized it.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        place_buttons();
    // The event is never consumed, so the viewport still handles its own resize.
    return QDialog::eventFilter(watched, event);
}

void TFM_MATERIALS::btn_materialMouseUp(int index)
{
    // The size before the touch shows whether the model added a material.
    const std::size_t before = m_model.material_store().size();
    // Read from the menu as it was when touched, before the model handles the touch. An index out
    // of range counts as not a folder.
    const bool folder = index >= 0 && index < static_cast<int>(m_model.menu_store().size()) &&
                        m_model.menu_store()[static_cast<std::size_t>(index)].isgroup == 1;
    m_model.btn_materialMouseUp(index);
    if (folder) {
        // The buttons are rebuilt after this touch's handler has returned.
        QMetaObject::invokeMethod(
            this, [this] { construct_menu_materials(); }, Qt::QueuedConnection);
        return;
    }
    // The grid is redrawn only when a material was added, and the new last row is selected.
    if (m_model.material_store().size() != before) {
        fill_materials_grid(static_cast<int>(m_model.material_store().size()) - 1);
        show_total_sum_label();
    }
}

void TFM_MATERIALS::fill_materials_grid(int select_row)
{
    const complex_array_type &store = m_model.material_store();
    // Each redraw sets every cell again. The table owns the new items and deletes the ones they
    // replace.
    m_grid->setRowCount(static_cast<int>(store.size()));
    for (int row = 0; row < static_cast<int>(store.size()); ++row) {
        const complex_array &m = store[static_cast<std::size_t>(row)];
        const QStringList cells = {QString::number(row + 1),    m.item_name,
                                   number_text(m.count),        number_text_fixed(m.price, 2),
                                   number_text_fixed(m.sum, 2), m.status == 0 ? QStringLiteral("*") : QString()};
        for (int column = 0; column < cells.size(); ++column)
            m_grid->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    // A row out of range, such as −1 from FormResize, leaves the selection as it is.
    if (select_row >= 0 && select_row < m_grid->rowCount())
        m_grid->selectRow(select_row);
}

void TFM_MATERIALS::show_total_sum_label()
{
    m_total->setText(QStringLiteral("Итого: ") + number_text_fixed(m_model.show_total_sum_label(), 2));
    m_total->setAccessibleName(m_total->text());
}

void TFM_MATERIALS::btn_ok_div_orderMouseUp()
{
    const int row = m_grid->currentRow();
    // currentRow is −1 when nothing is selected. The model decides whether that or any other row
    // can be removed, and on false nothing is redrawn.
    if (!m_model.remove(row))
        return;
    const int rows = static_cast<int>(m_model.material_store().size());
    // The selection stays at the same position, or moves to the new last row. For example,
    // removing row 2 of 3 selects row 1. Once the grid is empty, −1 selects nothing.
    fill_materials_grid(std::min(row, rows - 1));
    show_total_sum_label();
}

void TFM_MATERIALS::btn_select_employeeClick()
{
    accept();
}

void TFM_MATERIALS::btn_closeClick()
{
    done(modal_close);
}

void TFM_MATERIALS::btn_searchClick()
{
    // With textChanged blocked, clearing the field does not run edt_searchChange. The search is
    // reset and the buttons are rebuilt only once, below.
    const QSignalBlocker quiet(m_search);
    m_search->clear();
    m_model.search({});
    construct_menu_materials();
}

std::optional<complex_array_type> choose_materials(AppContext &context, const order_header_struct &header,
                                                   const order_table_struct &service_line, QWidget *parent)
{
    TFM_MATERIALS form(context, header, service_line, parent);
    // Any ending other than Accepted, including done(modal_close), gives no result.
    if (show_and_wait(&form, true, true, context.settings()) != QDialog::Accepted)
        return std::nullopt;
    return form.model().chosen();
}

} // namespace velmora
