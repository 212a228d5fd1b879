/*
 * Builds the two kitchen screens over KitchenModel: TFM_COOK, the kitchen display with a dish list
 * tab and a settings tab, and TFM_COOCKED, the ready-dish board. Both hand their loaded rows to a
 * DishTree, which groups dishes under one row per order_idout text, colours each dish with a
 * function the screen supplies, keeps the groups a person closed and the selected group across
 * reloads, and sizes the columns from their captions and shares. A stage button, a refresh tick or
 * a double click all go through the screen's one show method. That method stops the refresh timer,
 * loads and fills, then restarts the timer, so the next reload comes a full interval after the
 * last one. open_cook_screen shows the display and waits for it; open_coocked_board keeps a single
 * non-modal board per parent.
 */
#include "kitchen/ui/kitchen_screens.h"

#include "base/number_text.h"
#include "shell/app_context.h"
#include "ui/accessible_names.h"
#include "ui/window_mode.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velmora::kitchen {

using namespace Qt::StringLiterals;

namespace {

// The pressed stage button's background; every other touch button uses button_colour.
constexpr unsigned int selected_colour = 0x46DE46; // RGB 70,222,70
constexpr unsigned int button_colour = 0x1C98CC;   // RGB 28,152,204
// Data role on column 0 of a dish row that holds the row's index into DishTree's own copy of the
// rows.
constexpr int row_role = Qt::UserRole + 1;

// QColor::fromRgb ignores the alpha byte, so a model value written as 0xRRGGBB comes out opaque.
QColor colour(unsigned int rgb)
{
    return QColor::fromRgb(rgb);
}

// The "#rrggbb" form for style sheets, e.g. 0x1C98CC gives "#1c98cc".
QString colour_css(unsigned int rgb)
{
    return colour(rgb).name();
}

// A tall bold button for touch use that never takes keyboard focus; it starts in button_colour,
// and paint may restyle it later.
QPushButton *touch_button(const QString &text, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setMinimumHeight(56);
    QFont f = b->font();
    f.setPointSize(13);
    f.setBold(true);
    b->setFont(f);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(u"QPushButton { background-color: "_s + colour_css(button_colour) + u"; color: white; }"_s);
    return b;
}

// Replaces each button's whole style sheet; with pressed at no_stages (-1) no index matches, so
// every button stays in button_colour.
void paint(const QList<QPushButton *> &buttons, int pressed)
{
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setStyleSheet(u"QPushButton { background-color: "_s +
                                  colour_css(i == pressed ? selected_colour : button_colour) + u"; color: white; }"_s);
}

QString quantity(double value)
{
    return number_text(value);
}

QLabel *big_label(QWidget *parent, const QString &name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    QFont f = l->font();
    f.setPointSize(14);
    f.setBold(true);
    l->setFont(f);
    return l;
}

// No root decoration and no indentation, so dish rows line up under their group rows. Double click
// does not expand, because it marks a dish. No horizontal scroll bar, since lay_out fits the
// columns to the viewport.
QTreeWidget *dish_grid(QWidget *parent)
{
    auto *tree = new QTreeWidget(parent);
    tree->setObjectName(u"grid_orders"_s);
    tree->setAccessibleName(u"По счетам"_s);
    tree->setRootIsDecorated(false);
    tree->setIndentation(0);
    tree->setUniformRowHeights(false);
    tree->setWordWrap(true);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setExpandsOnDoubleClick(false);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->header()->setStretchLastSection(false);
    QFont f = tree->font();
    f.setPointSize(13);
    tree->setFont(f);
    QFont hf = f;
    hf.setPointSize(10);
    tree->header()->setFont(hf);
    return tree;
}

const QString time_format = u"dd.MM.yyyy hh:mm:ss"_s;

} // namespace

// group_points is the point size of the group rows. The connections use the tree widget as their
// context, so they end when that widget is destroyed.
DishTree::DishTree(QTreeWidget *tree, std::vector<DishColumn> columns, int group_points)
    : m_tree(tree), m_columns(std::move(columns)), m_group_points(group_points)
{
    QStringList captions;
    for (const DishColumn &c : m_columns)
        captions << c.caption;
    m_tree->setColumnCount(static_cast<int>(captions.size()));
    m_tree->setHeaderLabels(captions);
    // Clicking a group row opens or closes it; the person's choice is kept across refreshes.
    QObject::connect(m_tree, &QTreeWidget::itemClicked, m_tree, [this](QTreeWidgetItem *item, int) {
        // Only group rows toggle; a click on a dish row changes nothing.
        if (item->parent() != nullptr)
            return;
        item->setExpanded(!item->isExpanded());
    });
    // Choices are keyed by the group's column-0 text, the order_idout text: a collapse adds it to
    // m_closed and an expand removes it.
    QObject::connect(m_tree, &QTreeWidget::itemCollapsed, m_tree,
                     [this](QTreeWidgetItem *item) { m_closed.insert(item->text(0)); });
    QObject::connect(m_tree, &QTreeWidget::itemExpanded, m_tree,
                     [this](QTreeWidgetItem *item) { m_closed.remove(item->text(0)); });
}

void DishTree::fill(const std::vector<DishRow> &rows, const std::function<Colours(const DishRow &)> &colours)
{
    // Remembered by text, because clear() below destroys every item.
    QString selected_group;
    if (QTreeWidgetItem *current = m_tree->currentItem())
        selected_group = (current->parent() ? current->parent() : current)->text(0);
    // The set is restored whole and never pruned, so an order that drops out of the list and comes
    // back still opens closed.
    const QSet<QString> closed = m_closed;
    // Signals are blocked so the rebuild's own expanding is not taken for a person's choice;
    // updates are off so rows are not repainted one at a time.
    m_tree->blockSignals(true);
    m_tree->setUpdatesEnabled(false);
    m_tree->clear();
    // dish() returns pointers into this copy, so those pointers hold only until the next fill.
    m_rows = rows;
    QFont group_font = m_tree->font();
    group_font.setFamily(u"Calibri"_s);
    group_font.setPointSize(m_group_points);
    group_font.setBold(true);
    // The map finds a group by its text. order keeps the groups in the order their first rows
    // arrive, and that is the order they are shown in.
    std::map<QString, QTreeWidgetItem *> groups;
    QList<QTreeWidgetItem *> order;
    QTreeWidgetItem *select = nullptr;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const DishRow &row = m_rows[i];
        const QString key = row.order_idout();
        // A reference into the map, so a null entry means the order has no group yet and the new
        // item is stored in place.
        QTreeWidgetItem *&group = groups[key];
        if (!group) {
            // Built apart and added at once: one insertion instead of one a row.
            group = new QTreeWidgetItem(QStringList{key});
            order.append(group);
            group->setFont(0, group_font);
            for (int c = 0; c < m_tree->columnCount(); ++c) {
                group->setBackground(c, colour(group_colours.background));
                group->setForeground(c, colour(group_colours.text));
            }
            if (key == selected_group)
                select = group;
        }
        QStringList cells;
        for (const DishColumn &c : m_columns)
            cells << c.text(row);
        // Dish rows are children of a group that is not yet in the tree; all of them go in
        // together at addTopLevelItems.
        auto *item = new QTreeWidgetItem(group, cells);
        // The index lets dish() find this row again from the item.
        item->setData(0, row_role, static_cast<qulonglong>(i));
        const Colours pair = colours(row);
        for (int c = 0; c < m_tree->columnCount(); ++c) {
            item->setBackground(c, colour(pair.background));
            item->setForeground(c, colour(pair.text));
        }
    }
    m_tree->addTopLevelItems(order);
    // Done after insertion, because spanning is set on the tree widget that holds the item.
    for (QTreeWidgetItem *group : order)
        group->setFirstColumnSpanned(true);
    for (const auto &[key, group] : groups)
        group->setExpanded(!closed.contains(key) || group == select);
    m_closed = closed;
    if (select) {
        m_closed.remove(select->text(0));
        m_tree->setCurrentItem(select);
    }
    m_tree->blockSignals(false);
    // Columns are laid out before updates resume, so the list is painted once.
    lay_out();
    m_tree->setUpdatesEnabled(true);
}

// Signals are not blocked here, so each change goes into m_closed. After "Свернуть всё" every
// current group stays closed across refreshes.
void DishTree::set_all_open(bool open)
{
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        m_tree->topLevelItem(i)->setExpanded(open);
}

// Reads the viewport width at call time, so it runs after each fill and on each resize.
void DishTree::lay_out()
{
    // Each column at least as wide as its caption; the shared columns and the rest take what is left.
    const int width = m_tree->viewport()->width();
    // Captions are measured in the header font, bold when the header highlights sections, plus 16
    // pixels of padding.
    QFont shown = m_tree->header()->font();
    shown.setBold(shown.bold() || m_tree->header()->highlightSections());
    const QFontMetrics metrics(shown);
    std::vector<int> least;
    // equal counts the columns without a share; these split any width left over.
    int equal = 0;
    for (const DishColumn &c : m_columns) {
        least.push_back(metrics.horizontalAdvance(c.caption) + 16);
        if (c.share <= 0)
            ++equal;
    }
    // The shared columns take their part of the width; the others their caption's. When that is more than the
    // width, the shared columns give way down to their captions.
    std::vector<int> widths(least);
    int wanted = 0;
    int give = 0;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].share > 0) {
            // A shared column takes its share of the viewport, e.g. 1/3 of 1200 is 400, but never
            // less than its caption. give sums how far the shared columns sit above their
            // captions.
            widths[i] = std::max(least[i], static_cast<int>(width * m_columns[i].share));
            give += widths[i] - least[i];
        }
        wanted += widths[i];
    }
    // Example: width 1000, fixed captions 500, shared columns 700 with give 300, so over is 200.
    // Each shared column loses its own excess × 200 / 300, 200 in all. If over were 400, they
    // would drop to their captions and the columns would run past the viewport. The qint64 keeps
    // the product from overflowing int.
    const int over = wanted - width;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (over > 0 && give > 0 && m_columns[i].share > 0)
            widths[i] -= static_cast<int>(static_cast<qint64>(widths[i] - least[i]) * std::min(over, give) / give);
        else if (over < 0 && m_columns[i].share <= 0 && equal > 0)
            widths[i] += -over / equal;
    }
    for (int i = 0; i < static_cast<int>(m_columns.size()); ++i)
        m_tree->setColumnWidth(i, widths[size_t(i)]);
}

// Null for a null item, for a group row, or for an index past the current rows.
const DishRow *DishTree::dish(QTreeWidgetItem *item) const
{
    if (!item || !item->parent())
        return nullptr;
    const size_t index = item->data(0, row_role).toULongLong();
    return index < m_rows.size() ? &m_rows[index] : nullptr;
}

// -- the kitchen display

TFM_COOK::TFM_COOK(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context),
      m_model(context.base(), context.settings(), context.prompts(), context.clock()),
      m_employee(big_label(this, u"lbl_employee"_s)), m_time(big_label(this, u"lbl_time"_s)),
      m_tabs(new QTabWidget(this)), m_grid(dish_grid(this)), m_divisions(new QListWidget(this)),
      m_personal(new QCheckBox(u"Персональные настройки подразделений для каждого повара"_s, this)),
      m_stages(new QCheckBox(u"Использовать статусы приготовления"_s, this)),
      m_closed(new QCheckBox(u"Отображать заказы из \"Режима продаж\""_s, this)), m_refresh(new QTimer(this)),
      m_clock(new QTimer(this))
{
    setObjectName(u"TFM_COOK"_s);
    setWindowTitle(u"Повар"_s);
    // Ten columns. "Зак" and "Отк" are filled only for dishes with refusals. Columns with share 0
    // are as wide as their captions plus part of any spare width. Group rows use 13 points.
    m_tree = std::make_unique<DishTree>(
        m_grid,
        std::vector<DishColumn>{
            {u"Счет №"_s, 0, [](const DishRow &r) { return r.idout; }},
            {u"Блюдо"_s, 1.0 / 3, [](const DishRow &r) { return r.item_name; }},
            {u"Зак"_s, 0, [](const DishRow &r) { return r.has_refusals ? quantity(r.quantity) : QString(); }},
            {u"Отк"_s, 0, [](const DishRow &r) { return r.has_refusals ? quantity(r.refused) : QString(); }},
            {u"Кол"_s, 0, [](const DishRow &r) { return quantity(r.total_quantity()); }},
            {u"Старт"_s, 0, [](const DishRow &r) { return r.start_time; }},
            {u"Прошло м."_s, 0, [](const DishRow &r) { return QString::number(r.item_dt); }},
            {u"Норма м."_s, 0,
             [](const DishRow &r) { return r.has_cook_time() ? QString::number(r.cook_time) : QString(); }},
            {u"Примечание"_s, 1.0 / 9, [](const DishRow &r) { return r.item_note; }},
            {u"Подразделение"_s, 1.0 / 4, [](const DishRow &r) { return r.div_name; }},
        },
        13);
    // The Ignored horizontal policy stops a long employee name from widening the window; the label
    // takes the spare room in the top row.
    m_employee->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *top = new QHBoxLayout;
    top->addWidget(m_employee, 1);
    top->addWidget(m_time);

    // "По счетам": the stage buttons, the dishes, the list's buttons.
    auto *list_page = new QWidget(m_tabs);
    auto *stages = new QHBoxLayout;
    // A button's tag equals the Stage value 0 to 3 it lists, and it is passed to showOrdersList as
    // the stage.
    const QStringList stage_texts = {u"Новые заказы"_s, u"Готовятся"_s, u"Завершенные"_s, u"Отданные"_s};
    for (int tag = 0; tag < stage_texts.size(); ++tag) {
        QPushButton *b = touch_button(stage_texts[tag], u"btn_status_"_s + QString::number(tag), list_page);
        connect(b, &QPushButton::clicked, this, [this, tag] { btn_status_click(tag); });
        stages->addWidget(b);
        m_stage_buttons.append(b);
    }
    auto *list_buttons = new QHBoxLayout;
    const std::vector<std::pair<QString, std::function<void()>>> actions = {
        {u"Свернуть всё"_s, [this] { m_tree->set_all_open(false); }},
        {u"Развернуть всё"_s, [this] { m_tree->set_all_open(true); }},
        {u"Выход"_s, [this] { reject(); }},
    };
    for (const auto &[text, action] : actions) {
        // The name uses the count before the append, giving btn_0, btn_1 and btn_2 in this order.
        QPushButton *b = touch_button(text, u"btn_"_s + QString::number(m_buttons.size()), list_page);
        connect(b, &QPushButton::clicked, this, action);
        list_buttons->addWidget(b);
        m_buttons.append(b);
    }
    auto *list_layout = new QVBoxLayout(list_page);
    list_layout->addLayout(stages);
    list_layout->addWidget(m_grid, 1);
    list_layout->addLayout(list_buttons);
    m_tabs->addTab(list_page, u"По счетам"_s);

    // "Настройки": the divisions shown and the three keys.
    auto *settings_page = new QWidget(m_tabs);
    m_divisions->setObjectName(u"chk_divisions"_s);
    m_divisions->setAccessibleName(u"Подразделения"_s);
    QFont lf = m_divisions->font();
    lf.setPointSize(14);
    m_divisions->setFont(lf);
    auto *settings_layout = new QVBoxLayout(settings_page);
    settings_layout->addWidget(m_divisions, 1);
    for (QCheckBox *check : {m_personal, m_stages, m_closed}) {
        QFont f = check->font();
        f.setPointSize(14);
        check->setFont(f);
        check->setMinimumHeight(48);
        settings_layout->addWidget(check);
    }
    m_personal->setObjectName(u"chk_personal_divs"_s);
    m_stages->setObjectName(u"chk_status_in_cook"_s);
    m_closed->setObjectName(u"chk_show_closed"_s);
    m_tabs->addTab(settings_page, u"Настройки"_s);
    QFont tf = m_tabs->font();
    tf.setPointSize(14);
    m_tabs->tabBar()->setFont(tf);
    // The tab bar's scroll arrows show no caption; they are named by it.
    for (QToolButton *arrow : m_tabs->tabBar()->findChildren<QToolButton *>())
        arrow->setAccessibleName(arrow->text());

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_tabs, 1);

    connect(m_tabs, &QTabWidget::currentChanged, this, &TFM_COOK::tab_changed);
    connect(m_grid, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) { grid_double_click(item); });
    connect(m_divisions, &QListWidget::itemChanged, this, &TFM_COOK::division_clicked);
    // Reloads the division list, because which divisions are shown depends on whether they are
    // kept per cook.
    connect(m_personal, &QCheckBox::clicked, this, [this](bool on) {
        m_model.set_setting(key_personal_divs, on);
        showDivisions();
    });
    // These keys are only written here. The display rereads use_stages in tab_changed, on the
    // return to the list tab.
    connect(m_stages, &QCheckBox::clicked, this, [this](bool on) { m_model.set_setting(key_use_stages, on); });
    connect(m_closed, &QCheckBox::clicked, this, [this](bool on) { m_model.set_setting(key_show_closed, on); });

    // Configured but not started here; showOrdersList starts the refresh timer and init_form_cook
    // starts the clock.
    m_refresh->setInterval(refresh_ms);
    connect(m_refresh, &QTimer::timeout, this, &TFM_COOK::refresh);
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this,
            [this] { m_time->setText(m_context.clock().now().toString(time_format)); });
    resize(1280, 800);
    ui::name_controls_by_text(this);
}

TFM_COOK::~TFM_COOK() = default;

// Finds a stage or list button by its caption; null when no caption matches.
QPushButton *TFM_COOK::button(const QString &text) const
{
    for (QPushButton *b : m_stage_buttons + m_buttons)
        if (b->text() == text)
            return b;
    return nullptr;
}

QCheckBox *TFM_COOK::check(const QString &text) const
{
    for (QCheckBox *c : {m_personal, m_stages, m_closed})
        if (c->text() == text)
            return c;
    return nullptr;
}

// Runs on every show. It rereads the employee, the settings and the divisions, and goes back to
// the list tab with no stage chosen.
void TFM_COOK::init_form_cook()
{
    m_employee->setText(u"Сотрудник: "_s + m_context.shift().employee_name());
    m_time->setText(m_context.clock().now().toString(time_format));
    m_clock->start();
    // Signals are blocked so setCurrentIndex cannot trigger a load. tab_changed is called once
    // below, even when the tab was already 0 and currentChanged would not fire.
    m_tabs->blockSignals(true);
    m_tabs->setCurrentIndex(0);
    m_tabs->blockSignals(false);
    m_stage = no_stages;
    const KitchenSettings s = m_model.settings();
    m_personal->setChecked(s.personal_divs);
    m_stages->setChecked(s.use_stages);
    m_closed->setChecked(s.show_closed);
    showDivisions();
    tab_changed(m_tabs->currentIndex());
}

void TFM_COOK::showDivisions()
{
    // Every setCheckState below fires itemChanged. m_filling makes division_clicked ignore these,
    // so loading the list writes nothing back.
    m_filling = true;
    m_divisions->clear();
    // Each entry carries its division's id; names are only shown.
    for (const Division &d : m_model.divisions()) {
        auto *item = new QListWidgetItem(d.name, m_divisions);
        item->setData(Qt::UserRole, d.id);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(d.shown ? Qt::Checked : Qt::Unchecked);
        item->setSizeHint(QSize(0, 48));
    }
    m_filling = false;
}

void TFM_COOK::division_clicked(QListWidgetItem *item)
{
    if (m_filling || !item)
        return;
    // Each tick is saved at once, for the division whose id is stored on the entry.
    m_model.set_division_shown(item->data(Qt::UserRole).toInt(), item->checkState() == Qt::Checked);
}

// Leaving the list tab stops reloading. Coming back rereads use_stages, shows or hides the stage
// buttons, and opens on stage_new with stages or on no_stages without them.
void TFM_COOK::tab_changed(int index)
{
    if (index != 0) {
        m_refresh->stop();
        return;
    }
    m_use_stages = m_model.settings().use_stages;
    for (QPushButton *b : m_stage_buttons)
        b->setVisible(m_use_stages);
    showOrdersList(m_use_stages ? stage_new : no_stages);
}

void TFM_COOK::paint_stage_buttons()
{
    paint(m_stage_buttons, m_stage);
}

void TFM_COOK::showOrdersList(int status)
{
    m_stage = status;
    paint_stage_buttons();
    m_refresh->stop();
    // A database error leaves the list as it was; the next refresh tries again.
    if (const auto rows = m_model.cook_dishes(status))
        m_tree->fill(*rows, [status](const DishRow &row) { return cook_colours(row, status); });
    // Restarted after the load, so the next reload comes a full refresh_ms after this one.
    m_refresh->start();
}

void TFM_COOK::btn_status_click(int tag)
{
    showOrdersList(tag);
}

void TFM_COOK::refresh()
{
    // Without stages, the reload asks for no_stages whatever m_stage holds.
    if (m_tabs->currentIndex() == 0)
        showOrdersList(m_use_stages ? m_stage : no_stages);
}

void TFM_COOK::grid_double_click(QTreeWidgetItem *item)
{
    const DishRow *row = m_tree->dish(item);
    if (!row)
        return;
    // Copied because the pointer points into the tree's rows, which the next fill replaces. The
    // refresh timer is stopped so no tick reloads while mark_dish asks. Its result is not used:
    // the list is reloaded whether or not the dish moved.
    const DishRow dish = *row;
    m_refresh->stop();
    m_model.mark_dish(dish, m_use_stages);
    showOrdersList(m_use_stages ? m_stage : no_stages);
}

void TFM_COOK::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    init_form_cook();
}

void TFM_COOK::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Refits the columns to the new viewport width.
    m_tree->lay_out();
}

// -- the ready-dish board

TFM_COOCKED::TFM_COOCKED(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context),
      m_model(context.base(), context.settings(), context.prompts(), context.clock()),
      m_time(big_label(this, u"lbl_time"_s)), m_grid(dish_grid(this)), m_refresh(new QTimer(this)),
      m_clock(new QTimer(this))
{
    setObjectName(u"TFM_COOCKED"_s);
    setWindowTitle(u"Готовые блюда"_s);
    m_grid->setAccessibleName(u"Готовые блюда"_s);
    // Eight columns; here the quantity takes 1/20 of the width and the division only its caption's
    // width. Group rows use 15 points.
    m_tree = std::make_unique<DishTree>(
        m_grid,
        std::vector<DishColumn>{
            {u"Счет №"_s, 0, [](const DishRow &r) { return r.idout; }},
            {u"Блюдо"_s, 1.0 / 3, [](const DishRow &r) { return r.item_name; }},
            {u"Кол"_s, 1.0 / 20, [](const DishRow &r) { return quantity(r.total_quantity()); }},
            {u"Старт"_s, 0, [](const DishRow &r) { return r.start_time; }},
            {u"Прошло м."_s, 0, [](const DishRow &r) { return QString::number(r.item_dt); }},
            {u"Норма м."_s, 0,
             [](const DishRow &r) { return r.has_cook_time() ? QString::number(r.cook_time) : QString(); }},
            {u"Примечание"_s, 1.0 / 9, [](const DishRow &r) { return r.item_note; }},
            {u"Подразделение"_s, 0, [](const DishRow &r) { return r.div_name; }},
        },
        15);
    auto *top = new QHBoxLayout;
    auto *caption = big_label(this, u"lbl_caption"_s);
    caption->setText(u"Готовые блюда"_s);
    top->addWidget(caption, 1);
    top->addWidget(m_time);
    auto *stages = new QHBoxLayout;
    // The last stage is captioned "Полученные" on this board.
    const QStringList stage_texts = {u"Новые заказы"_s, u"Готовятся"_s, u"Завершенные"_s, u"Полученные"_s};
    for (int tag = 0; tag < stage_texts.size(); ++tag) {
        QPushButton *b = touch_button(stage_texts[tag], u"btn_status_"_s + QString::number(tag), this);
        connect(b, &QPushButton::clicked, this, [this, tag] { showCoockedItems(tag); });
        stages->addWidget(b);
        m_stage_buttons.append(b);
    }
    auto *buttons = new QHBoxLayout;
    const std::vector<std::pair<QString, std::function<void()>>> actions = {
        {u"Свернуть всё"_s, [this] { m_tree->set_all_open(false); }},
        {u"Развернуть всё"_s, [this] { m_tree->set_all_open(true); }},
        {u"Выход"_s, [this] { close(); }},
    };
    for (const auto &[text, action] : actions) {
        QPushButton *b = touch_button(text, u"btn_"_s + QString::number(m_buttons.size()), this);
        connect(b, &QPushButton::clicked, this, action);
        buttons->addWidget(b);
        m_buttons.append(b);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(stages);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    m_refresh->setInterval(refresh_ms);
    // Each tick reloads the stage last shown.
    connect(m_refresh, &QTimer::timeout, this, [this] { showCoockedItems(m_stage); });
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this,
            [this] { m_time->setText(m_context.clock().now().toString(time_format)); });
    resize(1280, 800);
    ui::name_controls_by_text(this);
}

TFM_COOCKED::~TFM_COOCKED() = default;

QPushButton *TFM_COOCKED::button(const QString &text) const
{
    for (QPushButton *b : m_stage_buttons + m_buttons)
        if (b->text() == text)
            return b;
    return nullptr;
}

void TFM_COOCKED::paint_stage_buttons()
{
    paint(m_stage_buttons, m_stage);
}

void TFM_COOCKED::showCoockedItems(int status)
{
    m_stage = status;
    // use_stages is reread on every load, so a change made on the kitchen display shows or hides
    // these buttons at the board's next refresh.
    const bool use_stages = m_model.settings().use_stages;
    for (QPushButton *b : m_stage_buttons)
        b->setVisible(use_stages);
    paint_stage_buttons();
    m_refresh->stop();
    if (const auto rows = m_model.board_dishes(status))
        m_tree->fill(*rows, [](const DishRow &row) { return board_colours(row); });
    m_refresh->start();
}

// Unlike the kitchen display, the board keeps the stage it last showed when shown again.
void TFM_COOCKED::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_time->setText(m_context.clock().now().toString(time_format));
    m_clock->start();
    showCoockedItems(m_stage);
}

void TFM_COOCKED::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    m_tree->lay_out();
}

void open_cook_screen(AppContext &context, QWidget *parent)
{
    // The display lives on this call's stack and is destroyed when show_and_wait returns.
    TFM_COOK screen(context, parent);
    show_and_wait(&screen, true, context.point_config().showModal, context.settings());
}

TFM_COOCKED *open_coocked_board(AppContext &context, QWidget *parent)
{
    // One board a main screen; opening it again brings it to the front.
    auto *existing = parent ? parent->findChild<TFM_COOCKED *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (existing) {
        existing->show();
        existing->raise();
        existing->activateWindow();
        return existing;
    }
    auto *board = new TFM_COOCKED(context, parent);
    // A closed board is deleted and no longer found, so the next call builds a new one.
    board->setAttribute(Qt::WA_DeleteOnClose);
    board->setModal(false);
    apply_window_mode(board, context.settings());
    board->show();
    return board;
}

} // namespace velmora::kitchen
