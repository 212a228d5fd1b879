/*
 * Builds three dialogs, each a thin Qt view over a model taken from the AppContext: the order's
 * extra operations (MoreOptions), the stop-list editor (MoreOptions plus a SalesModel for the
 * menu) and the two-step dish transfer (MoveItems). In TFM_MORE_OPTIONS every button click goes
 * through run(). run() checks the model's allowed(), opens the matching sub-screen and blocks
 * until it closes, then reloads the order and redraws its summary. TFM_STOP_LIST flows menu tiles
 * in a scroll area and lays them out again whenever its viewport resizes. TFM_MOVE_ITEMS first
 * asks for a target order, then shows both orders' dishes and moves a typed quantity of the chosen
 * one.
 */
#include "cash/ui/more_options_screen.h"

#include "base/number_text.h"
#include "base/prompts.h"
#include "cash/move_items.h"
#include "cash/ui/div_order_screen.h"
#include "cash/ui/return_screen.h"
#include "cloud/tdm_http.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "labels/ui/label_printing_screen.h"
#include "orders/sales_model.h"
#include "orders/ui/menu_button.h"
#include "orders/ui/select_employee_screen.h"
#include "platform/settings_store.h"
#include "shell/app_context.h"
#include "ui/accessible_names.h"
#include "ui/order_grids.h"
#include "ui/touch.h"
#include "ui/window_mode.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

namespace velmora {

namespace {

// A function-local static holds the plugged designer for the program's lifetime. It stays empty
// until set_object_designer runs, and run() then shows a later-version prompt instead of calling
// it.
ObjectDesigner &designer()
{
    static ObjectDesigner plugged;
    return plugged;
}

// Background for rows with an odd index (the second, fourth, …) in the stop-list grid, giving
// alternating stripes.
const QColor even_row(228, 228, 228);

} // namespace

void set_object_designer(ObjectDesigner d)
{
    designer() = std::move(d);
}

TFM_MORE_OPTIONS::TFM_MORE_OPTIONS(AppContext &context, int order_id, bool full_mode, QWidget *parent)
    : QDialog(parent), m_context(context), m_model(context.base(), context.work_base(), context.prompts())
{
    setObjectName(QStringLiteral("TFM_MORE_OPTIONS"));
    setWindowTitle(QStringLiteral("Дополнительные опции"));
    // Loaded before the widgets are built, so show_order() at the end of the constructor has data
    // to print.
    m_model.load(order_id);

    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(windowTitle(), this);
    heading->setFont(ui::sized(font(), 16, true));
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    m_order = new QLabel(this);
    m_order->setWordWrap(true);
    m_order->setFont(ui::sized(font(), 12));
    layout->addWidget(m_order);

    // A missing pointType setting counts as "0". Captions in the returned list still get buttons,
    // kept in m_buttons and found by button(), but those buttons start invisible.
    const QStringList hidden = MoreOptions::hidden_buttons(
        context.settings().get_setting(QStringLiteral("pointType"), QStringLiteral("0")), full_mode);
    const auto group = [&](const QString &title, const QStringList &captions) {
        auto *box = new QGroupBox(title, this);
        auto *rows = new QVBoxLayout(box);
        for (const QString &caption : captions) {
            auto *b = new QPushButton(caption, box);
            b->setMinimumHeight(56);
            b->setFont(ui::sized(b->font(), 13, true));
            b->setFocusPolicy(Qt::NoFocus);
            b->setVisible(!hidden.contains(caption));
            // The caption is captured by value and is also the command key that run() compares
            // against, so renaming a caption here means renaming it in run() too.
            connect(b, &QPushButton::clicked, this, [this, caption] { run(caption); });
            rows->addWidget(b);
            m_buttons.append(b);
        }
        layout->addWidget(box);
    };
    group(QStringLiteral("Работа со счетами"),
          {QStringLiteral("Сменить сотрудника"), QStringLiteral("Разбить счет"), QStringLiteral("Перенос блюд"),
           QStringLiteral("Возврат"), QStringLiteral("Стоп лист"), QStringLiteral("Разблокировать счет")});
    group(QStringLiteral("Дополнительные функции"),
          {QStringLiteral("Печать этикеток"), QStringLiteral("Дизайнер столов")});

    auto *close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setMinimumHeight(56);
    close->setFont(ui::sized(close->font(), 13, true));
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addStretch(1);
    layout->addWidget(close);
    // The narrow 387-pixel width is used when full_mode is off.
    resize(full_mode ? 520 : 387, 760);
    show_order();
    ui::name_controls_by_text(this);
}

// Exact-text linear search that returns the first match. It returns nullptr for any caption
// outside the two groups, including "Закрыть", which is never added to m_buttons.
QPushButton *TFM_MORE_OPTIONS::button(const QString &text) const
{
    for (QPushButton *b : m_buttons)
        if (b->text() == text)
            return b;
    return nullptr;
}

// With no order found only "Счет не выбран" is shown. Otherwise the total prints with two
// decimals, so 1234.5 becomes "1234.50", and the label's accessible name copies the text.
void TFM_MORE_OPTIONS::show_order()
{
    const MoreOptionsOrder &o = m_model.order();
    if (!o.found) {
        m_order->setText(QStringLiteral("Счет не выбран"));
        return;
    }
    m_order->setText(QStringLiteral("Счет № ") + o.visible_id + QStringLiteral(" (") + o.status +
                     QStringLiteral(")\nСтол: ") + o.object_name + QStringLiteral("  Сотрудник: ") + o.employee_name +
                     QStringLiteral("\nКлиент: ") + o.client_name + QStringLiteral("  Итого: ") +
                     QString::number(o.total_sum, 'f', 2));
    m_order->setAccessibleName(m_order->text());
}

// Returns at once when the model refuses the caption, without reloading. Every other path, refusal
// messages included, ends by reloading the same order id and redrawing, so a changed employee or
// an unblocked order shows at once.
void TFM_MORE_OPTIONS::run(const QString &caption)
{
    if (!m_model.allowed(caption))
        return;
    Prompts &prompts = m_context.prompts();
    const int order_id = m_model.order().order_id;
    if (caption == u"Сменить сотрудника") {
        // The model gets a callback rather than a result. The callback returns nullopt both when
        // the picker could not load and when it was not accepted, so the model sees a cancel as no
        // choice.
        m_model.change_employee([this]() -> std::optional<EmployeeChoice> {
            TFM_SELECT_EMPLOYEE picker(m_context, {}, {}, this);
            if (!picker.loaded() || show_and_wait(&picker, true, true, m_context.settings()) != QDialog::Accepted)
                return std::nullopt;
            return picker.chosen();
        });
    } else if (caption == u"Разбить счет") {
        if (m_model.may_divide())
            open_div_order(m_context, order_id, this);
    } else if (caption == u"Перенос блюд") {
        if (m_model.may_move()) {
            TFM_MOVE_ITEMS move(m_context, order_id, this);
            show_and_wait(&move, true, true, m_context.settings());
        }
    } else if (caption == u"Возврат") {
        // The shift check comes first, so the internet check is only made when get_change_status()
        // is 0.
        if (m_context.base().get_change_status() != 0) {
            prompts.show_message(QStringLiteral("Смена не открыта!"));
        } else if (!m_context.http().check_internet_connection()) {
            prompts.show_message(QStringLiteral("Отсутсвует подключение к интернету!"));
        } else {
            TFM_RETURN form(m_context, this);
            show_and_wait(&form, true, true, m_context.settings());
        }
    } else if (caption == u"Стоп лист") {
        TFM_STOP_LIST stop_list(m_context, this);
        show_and_wait(&stop_list, true, true, m_context.settings());
    } else if (caption == u"Разблокировать счет") {
        m_model.unblock_order();
    } else if (caption == u"Печать этикеток") {
        open_label_printing(m_context, this);
    } else if (caption == u"Дизайнер столов") {
        // An empty std::function tests false here, which covers the case where no designer was
        // plugged in.
        if (designer())
            designer()(m_context, this);
        else
            prompts.show_later_version(QStringLiteral("\"Дизайнер столов\""), Prompts::Agreement::masculine);
    }
    m_model.load(order_id);
    show_order();
}

void open_more_options(AppContext &context, int order_id, bool full_mode, QWidget *parent)
{
    TFM_MORE_OPTIONS form(context, order_id, full_mode, parent);
    show_and_wait(&form, true, true, context.settings());
}

// The stop list has its own MoreOptions model and a separately owned SalesModel. The SalesModel
// only supplies the menu tree shown on the left.
TFM_STOP_LIST::TFM_STOP_LIST(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), m_model(context.base(), context.work_base(), context.prompts()),
      m_menu(std::make_unique<SalesModel>(context.base(), context.work_base(), context.point_config(),
                                          context.prompts(), context.clock()))
{
    setObjectName(QStringLiteral("TFM_STOP_LIST"));
    setWindowTitle(QStringLiteral("Стоп лист"));
    m_scroll = new QScrollArea(this);
    m_scroll->setAccessibleName(QStringLiteral("Меню"));
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent; setWidget on the next lines gives ownership to the scroll area.
    m_flow = new QWidget;
    m_scroll->setWidget(m_flow);
    // Watching the viewport lets the tiles flow into the new column count each time the scroll
    // area changes size.
    m_scroll->viewport()->installEventFilter(this);

    m_grid = new QTableWidget(this);
    m_grid->setAccessibleName(QStringLiteral("Стоп лист"));
    m_grid->setColumnCount(2);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("Наименование")});
    m_grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_grid->horizontalHeader()->setHighlightSections(false);
    m_grid->verticalHeader()->hide();
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *remove = new QPushButton(QStringLiteral("Удалить"), this);
    auto *close = new QPushButton(QStringLiteral("Закрыть"), this);
    remove->setObjectName(QStringLiteral("btn_delete"));
    for (QPushButton *b : {remove, close}) {
        b->setMinimumHeight(56);
        b->setFont(ui::sized(b->font(), 13, true));
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(remove, &QPushButton::clicked, this, &TFM_STOP_LIST::btn_deleteClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto *right = new QVBoxLayout;
    auto *heading = new QLabel(windowTitle(), this);
    heading->setFont(ui::sized(font(), 16, true));
    right->addWidget(heading);
    right->addWidget(m_grid, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(remove);
    buttons->addWidget(close);
    right->addLayout(buttons);
    auto *root = new QHBoxLayout(this);
    root->addWidget(m_scroll, 3);
    root->addLayout(right, 2);

    // Fills menu_store with the entries of level 0 before the first draw_menu() reads it.
    m_menu->menu_sql(0);
    draw_menu();
    fill_list();
    resize(1000, 680);
    ui::name_controls_by_text(this);
}

TFM_STOP_LIST::~TFM_STOP_LIST() = default;

// Deletes the old tiles and builds one per menu_store entry. The font size comes from btn_size
// when it is positive. The family comes from btn_font unless that is "Times New Roman" or not
// installed, and each tile is at least 40×30.
void TFM_STOP_LIST::draw_menu()
{
    qDeleteAll(m_tiles);
    m_tiles.clear();
    const PointConfig &point = m_context.point_config();
    QFont font = this->font();
    font.setPointSize(point.btn_size > 0 ? point.btn_size : font.pointSize());
    if (point.btn_font != u"Times New Roman" && QFontDatabase::hasFamily(point.btn_font))
        font.setFamily(point.btn_font);
    for (int index = 0; index < static_cast<int>(m_menu->menu_store.size()); ++index) {
        // Taken as a copy, so clearing in_stop_list affects only how this tile looks, not
        // menu_store.
        menu_struct entry = m_menu->menu_store[static_cast<std::size_t>(index)];
        // What is stopped already stays touchable here: touching it says so.
        entry.in_stop_list = 0;
        auto *tile = new MenuButton(m_flow);
        tile->resize(std::max(40, point.btn_w), std::max(30, point.btn_h));
        tile->show_menu_entry(entry, point, font);
        // The tile keeps only its index into menu_store. This stays valid because the tiles are
        // rebuilt every time menu_store is reloaded.
        connect(tile, &QPushButton::clicked, this, [this, index] { tile_clicked(index); });
        tile->show();
        m_tiles.append(tile);
    }
    place_tiles();
}

// Lays the tiles out row by row in a grid of fixed cells. For example, a 610-pixel viewport with
// btn_w 120 gives 5 columns, and tile 7 lands at x 240 in the second row. With 12 tiles, rows =
// nearbyint(11/5) = 2, and the canvas height is the larger of the viewport height and 2·btn_h+200.
void TFM_STOP_LIST::place_tiles()
{
    const PointConfig &point = m_context.point_config();
    const int btn_w = std::max(40, point.btn_w);
    const int btn_h = std::max(30, point.btn_h);
    const int width = std::max(btn_w, m_scroll->viewport()->width());
    const int columns = std::max(1, width / btn_w);
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->move((i % columns) * btn_w, (i / columns) * btn_h);
    const int rows =
        static_cast<int>(std::nearbyint(static_cast<double>(std::max(0, int(m_tiles.size()) - 1)) / columns));
    m_flow->resize(width, std::max(m_scroll->viewport()->height(), rows * btn_h + 200));
}

// Returns the base class result, so the resize still reaches the viewport after the tiles have
// been placed.
bool TFM_STOP_LIST::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        place_tiles();
    return QDialog::eventFilter(watched, event);
}

// The range check covers an index that no longer fits menu_store.
void TFM_STOP_LIST::tile_clicked(int index)
{
    if (index < 0 || index >= static_cast<int>(m_menu->menu_store.size()))
        return;
    // A copy, because menu_sql below replaces menu_store.
    const menu_struct entry = m_menu->menu_store[static_cast<std::size_t>(index)];
    if (entry.isgroup == 1) {
        m_menu->menu_sql(entry.pos_id);
        // The tiles are rebuilt after this touch's handler has returned.
        QMetaObject::invokeMethod(
            this, [this] { draw_menu(); }, Qt::QueuedConnection);
        return;
    }
    // Any non-group entry goes onto the stop list, and the right-hand grid is refreshed from the
    // model.
    m_model.add_to_stop_list(entry.item_id, entry.name);
    fill_list();
}

// m_rows keeps the rows in grid order, so btn_deleteClick can turn a selected row number back into
// the record to remove.
void TFM_STOP_LIST::fill_list()
{
    m_rows = m_model.stop_list();
    m_grid->setRowCount(static_cast<int>(m_rows.size()));
    for (int row = 0; row < static_cast<int>(m_rows.size()); ++row) {
        const StopListRow &r = m_rows[static_cast<std::size_t>(row)];
        const QStringList cells = {QString::number(r.id), r.name};
        for (int column = 0; column < 2; ++column) {
            auto *item = new QTableWidgetItem(cells[column]);
            if (row % 2 == 1)
                item->setBackground(even_row);
            m_grid->setItem(row, column, item);
        }
    }
}

void TFM_STOP_LIST::btn_deleteClick()
{
    // With no selection the row is negative and nothing is removed.
    const int row = ui::selected_row(m_grid);
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return;
    m_model.remove_from_stop_list(m_rows[static_cast<std::size_t>(row)]);
    fill_list();
}

} // namespace velmora

namespace velmora {

namespace {

// Three lines joined by CRLF, with the sum shown to two decimals.
QString heading_of(const MoveTarget &order)
{
    return QStringLiteral("Счет № ") + order.visible_id + QStringLiteral(";\r\n Стол: ") + order.object_name +
           QStringLiteral(";\r\n Сумма: ") + QString::number(order.total_sum, 'f', 2);
}

} // namespace

// Step one lists the candidate target orders. Step two, the side-by-side dish grids, stays hidden
// until btn_nextClick accepts a choice.
TFM_MOVE_ITEMS::TFM_MOVE_ITEMS(AppContext &context, int order_id, QWidget *parent)
    : QDialog(parent), m_context(context),
      m_model(std::make_unique<MoveItems>(context.base(), context.work_base(), context.prompts())), m_order_id(order_id)
{
    setObjectName(QStringLiteral("TFM_MOVE_ITEMS"));
    setWindowTitle(QStringLiteral("Перенос блюд"));
    auto *root = new QVBoxLayout(this);

    m_step_one = new QWidget(this);
    auto *one = new QVBoxLayout(m_step_one);
    auto *title = new QLabel(QStringLiteral("Счет в который хотите перенести блюда"), m_step_one);
    title->setFont(ui::sized(font(), 14, true));
    one->addWidget(title);
    m_targets = ui::make_order_grid({QStringLiteral("#"), QStringLiteral("Стол"), QStringLiteral("Сумма"),
                                     QStringLiteral("Клиент"), QStringLiteral("Сотрудник")},
                                    m_step_one, QStringLiteral("Счета"));
    one->addWidget(m_targets, 1);
    std::vector<QStringList> rows;
    for (const MoveTarget &t : m_model->targets(order_id)) {
        // m_target_ids runs parallel to the grid rows, so row i of m_targets is the order
        // m_target_ids[i].
        m_target_ids.push_back(t.order_id);
        rows.push_back(
            {t.visible_id, t.object_name, QString::number(t.total_sum, 'f', 2), t.client_name, t.employee_name});
    }
    ui::fill_order_grid(m_targets, rows);
    auto *next = new QPushButton(QStringLiteral("Далее"), m_step_one);
    next->setMinimumHeight(56);
    connect(next, &QPushButton::clicked, this, &TFM_MOVE_ITEMS::btn_nextClick);
    one->addWidget(next);
    root->addWidget(m_step_one, 1);

    m_step_two = new QWidget(this);
    auto *two = new QHBoxLayout(m_step_two);
    auto *left = new QVBoxLayout;
    m_source_heading = new QLabel(m_step_two);
    left->addWidget(m_source_heading);
    m_source = ui::make_order_grid({QStringLiteral("Наименование"), QStringLiteral("Количество")}, m_step_two,
                                   QStringLiteral("Блюда счета"));
    left->addWidget(m_source, 1);
    auto *move = new QPushButton(QStringLiteral(">"), m_step_two);
    move->setMinimumSize(64, 56);
    connect(move, &QPushButton::clicked, this, &TFM_MOVE_ITEMS::btn_moveClick);
    auto *right = new QVBoxLayout;
    m_target_heading = new QLabel(m_step_two);
    right->addWidget(m_target_heading);
    m_target = ui::make_order_grid({QStringLiteral("Наименование"), QStringLiteral("Количество")}, m_step_two,
                                   QStringLiteral("Блюда другого счета"));
    right->addWidget(m_target, 1);
    two->addLayout(left, 1);
    two->addWidget(move);
    two->addLayout(right, 1);
    m_step_two->hide();
    root->addWidget(m_step_two, 1);

    auto *close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setMinimumHeight(56);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    root->addWidget(close);
    // Runs after all three buttons exist, so each gets the same font and no-focus policy.
    for (QPushButton *b : findChildren<QPushButton *>()) {
        b->setFont(ui::sized(b->font(), 13, true));
        b->setFocusPolicy(Qt::NoFocus);
    }
    resize(1000, 680);
    ui::name_controls_by_text(this);
}

TFM_MOVE_ITEMS::~TFM_MOVE_ITEMS() = default;

// Refuses both an empty selection and the order being split from, since the candidate list may
// include it. Only then is the target stored and step two shown.
void TFM_MOVE_ITEMS::btn_nextClick()
{
    const int row = ui::selected_row(m_targets);
    if (row < 0 || row >= static_cast<int>(m_target_ids.size())) {
        m_context.prompts().show_message(QStringLiteral("Выберите счет..."));
        return;
    }
    if (m_target_ids[static_cast<std::size_t>(row)] == m_order_id) {
        m_context.prompts().show_message(QStringLiteral("Вы выбрали тот же счет..."));
        return;
    }
    m_target_id = m_target_ids[static_cast<std::size_t>(row)];
    m_step_one->hide();
    m_step_two->show();
    fill_sides();
}

// Each heading is found by scanning targets(0) for the order id and stays empty when the id is
// absent. Both grids are then refilled from groups(id).
void TFM_MOVE_ITEMS::fill_sides()
{
    const auto heading = [this](int id) {
        for (const MoveTarget &t : m_model->targets(0))
            if (t.order_id == id)
                return heading_of(t);
        return QString();
    };
    m_source_heading->setText(heading(m_order_id));
    m_target_heading->setText(heading(m_target_id));
    for (const auto &[grid, id] : {std::pair{m_source, m_order_id}, std::pair{m_target, m_target_id}}) {
        std::vector<QStringList> rows;
        for (const order_table_struct &dish : m_model->groups(id))
            rows.push_back({dish.item_name, QString::number(dish.count)});
        ui::fill_order_grid(grid, rows);
    }
}

void TFM_MOVE_ITEMS::btn_moveClick()
{
    // The dishes are read again here so the selected row maps to the same list that fill_sides
    // displayed.
    const order_table_type dishes = m_model->groups(m_order_id);
    const int row = ui::selected_row(m_source);
    if (row < 0 || row >= static_cast<int>(dishes.size()))
        return;
    Prompts &prompts = m_context.prompts();
    // The checks run in this order: confirmation, then the combo-dish refusal, then the quantity
    // prompt. The last opens in weight mode when dish.weight is 1.
    if (!prompts.ask_yes_no(QStringLiteral("Вы уверены что хотите перенести данное блюдо на другой счет?")))
        return;
    const order_table_struct &dish = dishes[static_cast<std::size_t>(row)];
    if (dish.complex == 1) {
        prompts.show_message(QStringLiteral("Нельзя перенести комбо блюдо на другой стол..."));
        return;
    }
    const auto typed =
        prompts.ask_value(QStringLiteral("0"), false, QStringLiteral("Введите количество"), dish.weight == 1);
    if (!typed)
        return;
    bool ok = false;
    const double count = parse_decimal(*typed, &ok);
    // An unparsable, zero or negative quantity moves nothing, but both sides are still redrawn.
    if (ok && count > 0)
        m_model->move(m_order_id, m_target_id, dish, count);
    fill_sides();
}

} // namespace velmora
