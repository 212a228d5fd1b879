/*
 * Runs the hall map, a dialog whose behaviour depends on MapMode: create lays out and edits
 * tables, use picks a table and closes, of works with a waiter's orders per table, and game runs
 * tariff sessions on tables. HallMap supplies locations, placed objects, their state and the order
 * rows; Games starts, extends and closes sessions; TableLights drives relay channels for running
 * games. show_restaruant_map rebuilds or updates one button per placed object (with a status
 * badge, and in game mode a check box), while show_games and show_status fill the right panel. In
 * game mode three timers close overdue sessions, show end reminders and redraw. open_sales pauses
 * those timers around the sales screen, and open_object_design runs the dialog and hands back
 * chosen().
 */
#include "hall/ui/object_design_screen.h"

#include "base/clock.h"
#include "base/dates.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "cash/ui/open_orders_screen.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "hall/ui/game_dialogs.h"
#include "orders/sales_model.h"
#include "orders/tdm_work_base.h"
#include "orders/ui/pay_screen.h"
#include "orders/ui/sales_screen.h"
#include "platform/relay.h"
#include "platform/relay_library.h"
#include "platform/settings_store.h"
#include "print/tdm_print.h"
#include "shell/app_context.h"
#include "ui/accessible_names.h"
#include "ui/touch.h"
#include "ui/window_mode.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSizePolicy>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <set>

namespace velmora {

namespace {

const QString close_map = QStringLiteral("Закрыть карту ресторана");
// The designer button's caption doubles as its state: btn_designClick finds the button by one of
// these two texts through button() and swaps in the other, so they must stay equal to the caption
// set in build.
const QString design_on = QStringLiteral("Режим дизайнера:ВКЛ.");
const QString design_off = QStringLiteral("Режим дизайнера:ВЫКЛ.");
// Height in pixels of the status badge inside each table button; the table style also uses it as
// bottom padding so the caption is not covered by the badge.
constexpr int badge_height = 22;

// Formats a colour number as six lowercase hex digits padded with zeros, e.g. 255 gives "#0000ff"
// and 0xC00000 gives "#c00000".
QString rgb(int colour)
{
    return QStringLiteral("#%1").arg(colour, 6, 16, QLatin1Char('0'));
}

// Reads a size setting as an integer; an unset, non-numeric, zero or negative value gives 200, so
// a table never gets a zero default size.
int setting_number(const SettingsStore &settings, const QString &name)
{
    bool ok = false;
    const int value = settings.get_setting(name).toInt(&ok);
    return ok && value > 0 ? value : 200;
}

// setRowCount first trims or grows the table to the new length, then column 0 gets the id as text
// (read back with toInt by the selection handlers) and column 1 the name; setItem replaces any
// item already in a cell.
void fill_list(QTableWidget *grid, const std::vector<std::pair<int, QString>> &rows)
{
    grid->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        grid->setItem(i, 0, new QTableWidgetItem(QString::number(rows[static_cast<std::size_t>(i)].first)));
        grid->setItem(i, 1, new QTableWidgetItem(rows[static_cast<std::size_t>(i)].second));
    }
}

// Builds a read-only table that selects whole rows one at a time, with 40 px rows and no row
// header; the name serves as both object name and accessible name.
QTableWidget *make_grid(const QStringList &headers, QWidget *parent, const QString &name)
{
    auto *grid = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    grid->setObjectName(name);
    grid->setAccessibleName(name);
    grid->setHorizontalHeaderLabels(headers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setVisible(false);
    grid->verticalHeader()->setDefaultSectionSize(40);
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

void move_row(QTableWidget *grid, int step)
{
    // The target row is clamped into the table, e.g. with 5 rows, current row 4 and step +1 it
    // stays on 4; with no current row (-1) and step +1 it lands on 0. On an empty table nothing is
    // selected.
    const int row = std::clamp(grid->currentRow() + step, 0, std::max(0, grid->rowCount() - 1));
    if (grid->rowCount() > 0)
        grid->selectRow(row);
}

// A caption line wider than its table is broken at spaces, so the name and the orders stay readable.
QString wrapped(const QString &caption, const QFontMetrics &metrics, int width)
{
    QStringList lines;
    for (const QString &line : caption.split(u'\n')) {
        QString current;
        // Words are added greedily; a word is moved to a new line only when the current line
        // already has text, so a single word wider than the width stays whole on its own line.
        for (const QString &word : line.split(u' ', Qt::SkipEmptyParts)) {
            const QString longer = current.isEmpty() ? word : current + u' ' + word;
            if (!current.isEmpty() && metrics.horizontalAdvance(longer) > width) {
                lines << current;
                current = word;
            } else {
                current = longer;
            }
        }
        // Each source line pushes its last piece even when empty, so explicit line breaks in the
        // caption are kept.
        lines << current;
    }
    return lines.join(u'\n');
}

} // namespace

// The relay is chosen in a fixed order: a relay library file in the program directory wins, then
// the "relay_kind" setting "serial", and otherwise an emulated relay working in the "relay"
// subdirectory.
std::unique_ptr<RelayController> make_relay(AppContext &context)
{
    const QString program_dir = context.base().program_dir();
    if (QFile::exists(QDir(program_dir).filePath(RelayLibrary::library_file_name())))
        return make_library_relay(program_dir);
    if (context.settings().get_setting(QStringLiteral("relay_kind")) == u"serial")
        return make_serial_relay();
    return std::make_unique<EmulatedRelay>(QDir(program_dir).filePath(QStringLiteral("relay")));
}

// Returns a function that keeps table lights alive outside the map dialog. Relay, lights and games
// are built on the first call and kept in a Keeper shared by every copy of the function; lights
// are created enabled whatever "use_posua" says. Each later call sends the channels of all running
// games to keep_alive. The context is captured by reference, so it must outlive the function.
std::function<void()> table_lights_keeper(AppContext &context)
{
    struct Keeper
    {
        std::unique_ptr<RelayController> relay;
        std::unique_ptr<TableLights> lights;
        std::unique_ptr<Games> games;
    };
    // A shared_ptr keeps the lambda copyable, as std::function needs, while all copies use the
    // same relay and game objects.
    auto keeper = std::make_shared<Keeper>();
    return [&context, keeper] {
        if (!keeper->relay) {
            keeper->relay = make_relay(context);
            keeper->lights = std::make_unique<TableLights>(
                keeper->relay.get(), context.settings().get_setting(QStringLiteral("posua_port")), true,
                context.prompts(), [&context](const QString &line) { context.base().log().log_line(line); });
            keeper->games =
                std::make_unique<Games>(context.base(), context.work_base(), context.prompts(), context.clock());
        }
        // The objects are built before this check, so the first call creates them even while the
        // base is offline; only the channel update waits for a connection.
        if (!context.base().is_connected())
            return;
        std::vector<int> channels;
        for (const GameRow &g : keeper->games->running_games())
            channels.push_back(keeper->games->channel_of(g.object_id));
        keeper->lights->keep_alive(channels);
    };
}

// Order matters here: Games need the lights before any session is touched, build() needs m_map for
// the location buttons, and the first drawing runs only after the timers are wired.
TFM_OBJECT_DESIGN::TFM_OBJECT_DESIGN(AppContext &context, MapMode mode, int order_id, int object_id, QWidget *parent)
    : QDialog(parent), m_context(context), m_mode(mode), income_order_id(order_id), income_object_id(object_id)
{
    setObjectName(QStringLiteral("TFM_OBJECT_DESIGN"));
    setWindowTitle(QStringLiteral("Дизайнер столов"));
    const PointConfig &point = context.point_config();
    // When locations are off, current_location() yields no location for every map query, though
    // cur_loc is still set.
    m_use_location = point.use_location == 1;
    m_map = std::make_unique<HallMap>(context.base(), context.prompts());
    m_games = std::make_unique<Games>(context.base(), context.work_base(), context.prompts(), context.clock());
    m_relay = make_relay(context);
    // Table lights are on when either the point configuration or the "use_posua" setting asks for
    // them.
    const bool use_posua = point.use_posua == 1 || context.settings().get_setting(QStringLiteral("use_posua")) == u"1";
    m_lights = std::make_unique<TableLights>(
        m_relay.get(), context.settings().get_setting(QStringLiteral("posua_port")), use_posua, context.prompts(),
        [&context](const QString &line) { context.base().log().log_line(line); });
    m_games->set_lights(m_lights.get());
    m_games->print_barcode_session = point.print_barcode_session;
    // Games print the tariff barcode through the context's printer; the callback returns an empty
    // QString.
    m_games->print_tarif_barcode = [&context](int order) {
        context.print().print_tarif_barcode(order);
        return QString();
    };
    build();

    // Unplaced objects are laid out on each opening of the map; a non-empty message from HallMap
    // is shown to the operator.
    const QString placed = m_map->autoPlaceObjects(m_use_location);
    if (!placed.isEmpty())
        context.prompts().show_message(placed);
    // Starts on the first location; build() has already selected the same one through
    // select_location.
    if (m_use_location && !q_loc.empty())
        cur_loc = q_loc.front().id;
    // The design lists belong to the left panel, which is visible only in create mode.
    if (m_mode == MapMode::create)
        fill_design_lists();

    m_close_games.setInterval(close_games_ms);
    m_reminders.setInterval(reminders_ms);
    m_redraw.setInterval(redraw_ms);
    m_status_refresh.setInterval(status_ms);
    // The status refresh fires once; show_status starts it again each time it shows a running
    // game, and switching to the orders tab stops it, so the status text keeps updating only while
    // a game is shown.
    m_status_refresh.setSingleShot(true);
    m_lights_timer.setInterval(lights_ms);
    connect(&m_close_games, &QTimer::timeout, this, &TFM_OBJECT_DESIGN::tmr_close_gamesTimer);
    connect(&m_reminders, &QTimer::timeout, this, &TFM_OBJECT_DESIGN::tmr_remindersTimer);
    connect(&m_redraw, &QTimer::timeout, this, [this] {
        show_restaruant_map();
        show_games();
    });
    connect(&m_status_refresh, &QTimer::timeout, this, &TFM_OBJECT_DESIGN::show_status);
    connect(&m_lights_timer, &QTimer::timeout, this, &TFM_OBJECT_DESIGN::tmr_lightsTimer);
    // Closing overdue games, reminders and periodic redraws run only in game mode; the lights
    // timer depends on the lights being enabled, in any mode.
    if (m_mode == MapMode::game) {
        m_close_games.start();
        m_reminders.start();
        m_redraw.start();
    }
    if (m_lights->enabled())
        m_lights_timer.start();
    show_restaruant_map();
    show_games();
    show_relay_state();
    // Runs last so that every control built above gets a name from its text.
    ui::name_controls_by_text(this);
}

TFM_OBJECT_DESIGN::~TFM_OBJECT_DESIGN() = default;

// Lays the dialog out left to right: the design lists, the location column, the map with its
// button rows, then the orders and status panel.
void TFM_OBJECT_DESIGN::build()
{
    auto *root = new QHBoxLayout(this);
    m_left = new QWidget(this);
    build_left_panel(m_left);
    root->addWidget(m_left);

    // Location buttons are placed by absolute geometry 90 px apart from y 30, e.g. three locations
    // sit at 30, 120 and 210 and the column's minimum height becomes 300, enough to show them all.
    m_location_column = new QWidget(this);
    m_location_column->setObjectName(QStringLiteral("pnl_locations"));
    m_location_column->setFixedWidth(170);
    auto *location_title = new QLabel(QStringLiteral("Помещения"), m_location_column);
    location_title->move(5, 0);
    q_loc = m_map->locations();
    int top = 30;
    for (const Location &l : q_loc) {
        auto *b = ui::big_button(l.name, m_location_column, 12, 80);
        b->setGeometry(5, top, 160, 80);
        connect(b, &QPushButton::clicked, this, [this, id = l.id] { select_location(id); });
        m_location_buttons.emplace_back(l.id, b);
        top += 90;
    }
    m_location_column->setMinimumHeight(top);
    // Buttons are built even when the column is hidden, so m_location_buttons lists every location
    // in any mode.
    m_location_column->setVisible(m_mode != MapMode::create && m_use_location);
    root->addWidget(m_location_column);

    auto *centre = new QVBoxLayout;
    m_scroll = new QScrollArea(this);
    m_area = new QWidget;
    m_area->setObjectName(QStringLiteral("pnl_map"));
    // The map starts at 1200 by 900 and is resized to fit its tables on each redraw; the event
    // filter lets a press on empty map space clear the selection in game mode.
    m_area->resize(1200, 900);
    m_area->installEventFilter(this);
    m_scroll->setWidget(m_area);
    centre->addWidget(m_scroll, 1);
    auto *bottom = new QHBoxLayout;
    m_relay_label = new QLabel(this);
    m_relay_label->setObjectName(QStringLiteral("lbl_relay"));
    bottom->addWidget(m_relay_label, 1);
    // The designer's tools get a row of their own above the map's usual bottom row, so both fit a 1024 px screen.
    auto *tools = new QHBoxLayout;
    if (m_mode == MapMode::create) {
        tools->addStretch(1);
        m_size_label = new QLabel(QStringLiteral("Размер стола:"), this);
        // The size buttons show the default table height and width from the settings (200 when
        // unset); pressing one goes through ask_size.
        m_height_field = ui::big_button(
            QString::number(setting_number(m_context.settings(), QStringLiteral("obj_height"))), this, 12, 48);
        m_width_field = ui::big_button(
            QString::number(setting_number(m_context.settings(), QStringLiteral("obj_width"))), this, 12, 48);
        connect(m_height_field, &QPushButton::clicked, this, [this] { ask_size(true); });
        connect(m_width_field, &QPushButton::clicked, this, [this] { ask_size(false); });
        tools->addWidget(m_size_label);
        tools->addWidget(m_height_field);
        tools->addWidget(m_width_field);
        // The designer button starts in the "ВКЛ." state with a blue background; btn_designClick
        // flips caption and colour.
        auto *design = ui::big_button(design_on, this, 12);
        design->setStyleSheet(QStringLiteral("background-color: rgb(28,152,204); color: white;"));
        connect(design, &QPushButton::clicked, this, &TFM_OBJECT_DESIGN::btn_designClick);
        auto *place = ui::big_button(QStringLiteral("Разместить столы"), this, 12);
        connect(place, &QPushButton::clicked, this, &TFM_OBJECT_DESIGN::btn_placeClick);
        tools->addWidget(design);
        tools->addWidget(place);
        m_buttons << design << place;
        centre->addLayout(tools);
    }
    if (m_mode == MapMode::of) {
        auto *list = ui::big_button(QStringLiteral("Список счетов"), this, 12);
        connect(list, &QPushButton::clicked, this, &TFM_OBJECT_DESIGN::btn_order_listClick);
        bottom->addWidget(list);
        m_buttons << list;
    }
    // The journal opens through the context's callback when one is set; otherwise the operator is
    // told the feature comes in a later version.
    if (m_mode == MapMode::game) {
        // The bookings of the tables, in the journal's single column.
        auto *journal = ui::big_button(QStringLiteral("Журнал"), this, 12);
        journal->setObjectName(QStringLiteral("btn_journal"));
        connect(journal, &QPushButton::clicked, this, [this] {
            if (m_context.open_journal)
                m_context.open_journal(this, QStringLiteral("game"));
            else
                m_context.prompts().show_later_version(QStringLiteral("\"Журнал\""));
        });
        bottom->addWidget(journal);
        m_buttons << journal;
    }
    auto *close = ui::big_button(close_map, this, 12);
    connect(close, &QPushButton::clicked, this, &TFM_OBJECT_DESIGN::btn_closeClick);
    bottom->addWidget(close);
    m_buttons << close;
    centre->addLayout(bottom);
    root->addLayout(centre, 1);

    m_right = new QWidget(this);
    build_right_panel(m_right);
    m_right->setVisible(m_mode == MapMode::of || m_mode == MapMode::game);
    root->addWidget(m_right);
    // Selects the first location, or 0 when there are none, which also draws the map for the first
    // time since m_area exists by now.
    select_location(m_location_buttons.empty() ? 0 : m_location_buttons.front().first);
}

void TFM_OBJECT_DESIGN::build_left_panel(QWidget *panel)
{
    panel->setObjectName(QStringLiteral("pnl_left"));
    panel->setFixedWidth(300);
    auto *layout = new QVBoxLayout(panel);
    // grid is a reference to the member pointer, so the assignment below fills m_locations_list or
    // m_objects_list; the up and down lambdas copy the pointer after it is assigned.
    const auto list = [&](const QString &title, QTableWidget *&grid) {
        layout->addWidget(new QLabel(title, panel));
        grid = make_grid({QStringLiteral("№"), QStringLiteral("Наименование")}, panel, title);
        layout->addWidget(grid, 1);
        auto *row = new QHBoxLayout;
        auto *up = ui::big_button(QStringLiteral("Вверх ↑"), panel, 11, 48);
        auto *down = ui::big_button(QStringLiteral("Вниз ↓"), panel, 11, 48);
        connect(up, &QPushButton::clicked, this, [grid] { move_row(grid, -1); });
        connect(down, &QPushButton::clicked, this, [grid] { move_row(grid, 1); });
        row->addWidget(up);
        row->addWidget(down);
        layout->addLayout(row);
    };
    list(QStringLiteral("Помещения"), m_locations_list);
    list(QStringLiteral("Столы"), m_objects_list);
    auto *add = ui::big_button(QStringLiteral("Добавить стол"), panel, 11, 48);
    connect(add, &QPushButton::clicked, this, &TFM_OBJECT_DESIGN::btn_add_objectClick);
    layout->addWidget(add);
    m_buttons << add;
    auto *help = new QLabel(QStringLiteral("Выберите помещение, чтобы увидеть его столы. Стол из списка добавляется на "
                                           "карту кнопкой \"Добавить стол\"; в режиме дизайнера столы перетаскиваются, "
                                           "нажатие на стол вне режима убирает его с карты, на \"Занят\" освобождает."),
                            panel);
    help->setWordWrap(true);
    layout->addWidget(help);
    // Choosing a location row sets cur_loc from column 0 and refills the tables list and the map;
    // fill_design_lists blocks this list's signals while refilling it, so the handler does not
    // fire again from inside itself.
    connect(m_locations_list, &QTableWidget::itemSelectionChanged, this, [this] {
        const int row = m_locations_list->currentRow();
        if (row < 0 || !m_locations_list->item(row, 0))
            return;
        cur_loc = m_locations_list->item(row, 0)->text().toInt();
        fill_design_lists();
        show_restaruant_map();
    });
    panel->setVisible(m_mode == MapMode::create);
}

// Builds the orders tab and, in game mode, the status tab; other code relies on tab index 1 being
// the status tab.
void TFM_OBJECT_DESIGN::build_right_panel(QWidget *panel)
{
    panel->setObjectName(QStringLiteral("pnl_orders"));
    panel->setFixedWidth(420);
    auto *layout = new QVBoxLayout(panel);
    m_tabs = new QTabWidget(panel);
    layout->addWidget(m_tabs);

    auto *orders = new QWidget;
    auto *ol = new QVBoxLayout(orders);
    if (m_mode == MapMode::game) {
        auto *search_row = new QHBoxLayout;
        // The field is read-only; the event filter turns a press on it into a press of "Найти",
        // which asks for the barcode through a prompt.
        m_search = new QLineEdit(orders);
        m_search->setPlaceholderText(QStringLiteral("Введите штрихкод"));
        m_search->setReadOnly(true);
        m_search->installEventFilter(this);
        search_row->addWidget(m_search, 1);
        auto *find = ui::big_button(QStringLiteral("Найти"), orders, 11, 48);
        auto *all = ui::big_button(QStringLiteral("Х"), orders, 11, 48);
        // The barcode filters show_games only for this refresh; when exactly one order matches and
        // it has an object, that object is selected, and the filter is cleared afterwards so later
        // refreshes list every order again.
        connect(find, &QPushButton::clicked, this, [this] {
            const std::optional<QString> code =
                m_context.prompts().ask_value(QString(), false, QStringLiteral("Введите штрихкод"));
            if (!code || code->isEmpty())
                return;
            m_barcode = *code;
            show_games();
            if (q_games.size() == 1 && q_games.front().object_id > 0)
                select_object(q_games.front().object_id);
            m_barcode.clear();
        });
        // "Х" drops the barcode filter and the selection, which returns to the orders tab with all
        // orders.
        connect(all, &QPushButton::clicked, this, [this] {
            m_barcode.clear();
            clear_selection();
        });
        search_row->addWidget(find);
        search_row->addWidget(all);
        m_buttons << find << all;
        ol->addLayout(search_row);
    }
    m_grid =
        make_grid({QStringLiteral("№"), QStringLiteral("Клиент"), QStringLiteral("Статус"), QStringLiteral("Прим.")},
                  orders, QStringLiteral("Счета"));
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ol->addWidget(m_grid, 1);
    auto *rows = new QGridLayout;
    // slot may be a member function pointer or a lambda; each button goes into m_buttons so that
    // button() can find it by caption.
    const auto add = [&](const QString &text, int r, int c, auto slot) {
        auto *b = ui::big_button(text, orders, 11, 48);
        connect(b, &QPushButton::clicked, this, slot);
        rows->addWidget(b, r, c);
        m_buttons << b;
    };
    add(QStringLiteral("Вверх ↑"), 0, 0, [this] { move_row(m_grid, -1); });
    add(QStringLiteral("Вниз ↓"), 0, 1, [this] { move_row(m_grid, 1); });
    add(QStringLiteral("Просмотреть счет"), 1, 0, &TFM_OBJECT_DESIGN::btn_view_orderClick);
    add(QStringLiteral("Новый счет"), 1, 1, &TFM_OBJECT_DESIGN::btn_new_orderClick);
    if (m_mode == MapMode::game)
        add(QStringLiteral("Предоплата"), 2, 0, &TFM_OBJECT_DESIGN::btn_prepayClick);
    ol->addLayout(rows);
    m_tabs->addTab(orders, QStringLiteral("Счета"));

    auto *status = new QWidget;
    auto *sl = new QVBoxLayout(status);
    m_status_text = new QPlainTextEdit(status);
    m_status_text->setReadOnly(true);
    m_status_text->setAccessibleName(QStringLiteral("Статус объекта"));
    sl->addWidget(m_status_text, 1);
    m_options = new QGroupBox(QStringLiteral("Опции сессии"), status);
    auto *opt = new QGridLayout(m_options);
    m_time = new QCheckBox(QStringLiteral("Время сессии"), m_options);
    opt->addWidget(m_time, 0, 0, 1, 2);
    opt->addWidget(new QLabel(QStringLiteral("Час(а)"), m_options), 1, 0);
    opt->addWidget(new QLabel(QStringLiteral("Минут(ы)"), m_options), 1, 1);
    m_hours_field = ui::big_button(QStringLiteral("0"), m_options, 12, 48);
    m_minutes_field = ui::big_button(QStringLiteral("0"), m_options, 12, 48);
    opt->addWidget(m_hours_field, 2, 0);
    opt->addWidget(m_minutes_field, 2, 1);
    m_sum = new QLabel(QStringLiteral("Сумма: "), m_options);
    opt->addWidget(m_sum, 3, 0, 1, 2);
    m_options->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    sl->addWidget(m_options);
    sl->addStretch();
    // Toggling the time option resets hours and minutes to zero, which also recomputes the planned
    // sum.
    connect(m_time, &QCheckBox::toggled, this, [this](bool on) {
        m_hours_field->setEnabled(on);
        m_minutes_field->setEnabled(on);
        set_hours(0);
        set_minutes(0);
    });
    connect(m_hours_field, &QPushButton::clicked, this, [this] {
        const auto v =
            m_context.prompts().ask_value(QString::number(m_hours), false, QStringLiteral("Введите кол-во часов"));
        bool ok = false;
        const int n = v ? v->toInt(&ok) : 0;
        // Hours are accepted from 0 to 240; a cancelled or non-numeric entry keeps the current
        // value.
        if (ok && n >= 0 && n <= 240)
            set_hours(n);
    });
    connect(m_minutes_field, &QPushButton::clicked, this, [this] {
        const auto v =
            m_context.prompts().ask_value(QString::number(m_minutes), false, QStringLiteral("Введите кол-во минут"));
        bool ok = false;
        const int n = v ? v->toInt(&ok) : 0;
        // Minutes are accepted from 0 to 59, so a longer duration has to be entered as hours.
        if (ok && n >= 0 && n <= 59)
            set_minutes(n);
    });
    auto *actions = new QGridLayout;
    const auto action = [&](const QString &text, int r, int c, auto slot) {
        auto *b = ui::big_button(text, status, 11, 48);
        connect(b, &QPushButton::clicked, this, slot);
        actions->addWidget(b, r, c);
        m_buttons << b;
    };
    action(QStringLiteral("Начать сессию"), 0, 0, &TFM_OBJECT_DESIGN::btn_start_gameClick);
    action(QStringLiteral("Продлить"), 0, 1, &TFM_OBJECT_DESIGN::btn_extendClick);
    action(QStringLiteral("Закрыть сессию"), 1, 0, &TFM_OBJECT_DESIGN::btn_close_gameClick);
    action(QStringLiteral("Закрыть сессию плановым временем"), 1, 1, &TFM_OBJECT_DESIGN::btn_close_plannedClick);
    action(QStringLiteral("Просмотреть счет"), 2, 0, &TFM_OBJECT_DESIGN::btn_view_orderClick);
    action(QStringLiteral("Распечатать штрихКод"), 2, 1, &TFM_OBJECT_DESIGN::btn_print_barcodeClick);
    sl->addLayout(actions);
    // "Просмотреть счет" exists on both tabs; show_status picks the status tab's copy by its
    // parent widget.
    if (m_mode == MapMode::game) {
        auto *remind = new QCheckBox(QStringLiteral("Уведомление о закрытии сессии"), status);
        remind->setChecked(m_context.point_config().tarif_end_session_message);
        connect(remind, &QCheckBox::toggled, this, [this](bool on) {
            m_context.point_config().tarif_end_session_message = on;
            m_context.settings().set_setting(QStringLiteral("tarif_end_session_message"),
                                             on ? QStringLiteral("1") : QStringLiteral("0"));
        });
        sl->addWidget(remind);
        m_tabs->addTab(status, QStringLiteral("Статус объекта"));
    } else {
        status->hide();
        status->setParent(panel);
    }
    // The tab bar's arrows show no text; they are named as they read.
    for (QAbstractButton *arrow : m_tabs->tabBar()->findChildren<QAbstractButton *>())
        arrow->setAccessibleName(arrow->text());
    // The orders tab (index 0) stops the status refresh and reloads the orders; the status tab
    // rebuilds its controls through show_status.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 0) {
            m_status_refresh.stop();
            show_games();
        } else {
            show_status();
        }
    });
}

// Finds a button by caption: first a visible one among m_buttons, then any one in m_buttons, then
// any child button; null when none matches. show_status and the event filter use the result
// without a null check, so the captions they pass must match a built button. isVisibleTo takes a
// non-const pointer, hence the const_cast.
QPushButton *TFM_OBJECT_DESIGN::button(const QString &text) const
{
    for (QPushButton *b : m_buttons)
        if (b->text() == text && b->isVisibleTo(const_cast<TFM_OBJECT_DESIGN *>(this)))
            return b;
    for (QPushButton *b : m_buttons)
        if (b->text() == text)
            return b;
    for (QPushButton *b : findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Looks up the object's button; null when the object has no entry or its button is gone.
QPushButton *TFM_OBJECT_DESIGN::object_button(int object_id) const
{
    const auto it = m_objects.find(object_id);
    return it == m_objects.end() ? nullptr : it->second.data();
}

QPushButton *TFM_OBJECT_DESIGN::badge(int object_id) const
{
    const auto it = m_badges.find(object_id);
    return it == m_badges.end() ? nullptr : it->second.data();
}

QCheckBox *TFM_OBJECT_DESIGN::object_check(int object_id) const
{
    const auto it = m_checks.find(object_id);
    return it == m_checks.end() ? nullptr : it->second.data();
}

// Gives no location when the point does not use locations, otherwise the current one.
std::optional<int> TFM_OBJECT_DESIGN::current_location() const
{
    if (!m_use_location)
        return std::nullopt;
    return cur_loc;
}

// The locations list is refilled only when its row count differs from the number of locations,
// keeping the operator's selection otherwise; the tables list is refilled on every call for the
// current location.
void TFM_OBJECT_DESIGN::fill_design_lists()
{
    std::vector<std::pair<int, QString>> places;
    for (const Location &l : m_map->locations())
        places.emplace_back(l.id, l.name);
    if (m_locations_list->rowCount() != static_cast<int>(places.size())) {
        const QSignalBlocker block(m_locations_list);
        fill_list(m_locations_list, places);
    }
    std::vector<std::pair<int, QString>> objects;
    for (const HallMap::ListedObject &o : m_map->objects_of(current_location()))
        objects.emplace_back(o.id, o.name);
    fill_list(m_objects_list, objects);
}

// Marks the chosen location's button grey and the others light; the map is redrawn only once its
// area exists.
void TFM_OBJECT_DESIGN::select_location(int location_id)
{
    cur_loc = location_id;
    for (const auto &[id, b] : m_location_buttons)
        b->setStyleSheet(id == location_id
                             ? QStringLiteral("background-color: rgb(148,148,148); color: rgb(255,251,240);")
                             : QStringLiteral("background-color: rgb(255,251,240); color: black;"));
    if (m_area)
        show_restaruant_map();
}

// Draws the map by updating buttons in place where it can, since redraws also come from a timer.
// Object buttons are keyed by object id in m_objects, with badges and check boxes in m_badges and
// m_checks under the same ids.
void TFM_OBJECT_DESIGN::show_restaruant_map()
{
    const QDateTime now = m_context.clock().now();
    q_obj = m_map->placed_objects(current_location());
    const std::vector<PlacedObject> &objects = q_obj;
    // The buttons of tables still on the map are kept and brought up to date, those of tables gone are removed; a
    // change of move mode builds them anew, since they are wired differently.
    std::set<int> present;
    for (const PlacedObject &o : objects)
        present.insert(o.object_id);
    // A button is kept only if its object is still placed and the move mode it was built for
    // matches the current one; otherwise it is dropped with its badge and check box entries.
    for (auto it = m_objects.begin(); it != m_objects.end();) {
        if (m_built_design == m_design_mode && present.count(it->first) && it->second) {
            ++it;
            continue;
        }
        // deleteLater defers the deletion until control returns to the event loop, so a button
        // whose own click led to this redraw is not destroyed while it emits the signal; its badge
        // and check box are its children and go with it.
        if (it->second)
            it->second->deleteLater();
        m_badges.erase(it->first);
        m_checks.erase(it->first);
        it = m_objects.erase(it);
    }
    m_built_design = m_design_mode;
    const int default_h = setting_number(m_context.settings(), QStringLiteral("obj_height"));
    const int default_w = setting_number(m_context.settings(), QStringLiteral("obj_width"));
    const int employee = static_cast<int>(m_context.base().employee());
    const qint64 shift = m_context.base().get_change_id();
    int right = 0;
    int bottom = 0;
    // The map state is read once per redraw and shared by every caption and status below.
    const MapState state = m_map->read_state(m_mode, employee, shift, m_context.point_config().cash_client_id, now);
    // One style sheet on the map for every table and badge (by their properties): a sheet per button would be
    // parsed once per button at every redraw.
    std::set<int> radii;
    for (const PlacedObject &o : objects) {
        const int w = o.width > 0 ? o.width : default_w;
        const int h = o.height > 0 ? o.height : default_h;
        radii.insert(std::clamp(o.shape, 0, std::min(w, h) / 2));
    }
    // One sheet holds the base table rule, one rule per radius and one per status, all selected by
    // dynamic properties.
    QString sheet = QStringLiteral("QPushButton[table=\"1\"] { background-color: rgb(255,251,240); border: 2px solid "
                                   "black; padding-bottom: %1px; }\n")
                        .arg(badge_height);
    for (int r : radii)
        sheet += QStringLiteral("QPushButton[radius=\"%1\"] { border-radius: %1px; }\n").arg(r);
    for (ObjectStatus status : {ObjectStatus::free, ObjectStatus::busy, ObjectStatus::ending, ObjectStatus::movable}) {
        const StatusLook look = status_look(status);
        // A negative fill shows as grey, a fill of 0 gets white text and any other fill black
        // text; the border colour and font size come from the status look.
        sheet += QStringLiteral("QPushButton[status=\"%1\"] { background-color: %2; color: %3; border: 2px solid %4; "
                                "font-size: %5pt; }\n")
                     .arg(static_cast<int>(status))
                     .arg(look.fill < 0 ? QStringLiteral("rgb(200,200,200)") : rgb(look.fill),
                          look.fill == 0 ? QStringLiteral("white") : QStringLiteral("black"), rgb(look.border))
                     .arg(look.font_size);
    }
    // The sheet is set only when its text changed, since setting it re-polishes every child of the
    // map.
    if (m_area->styleSheet() != sheet)
        m_area->setStyleSheet(sheet);
    // Sets a style property only when its value changed; property selectors are re-evaluated only
    // after unpolish and polish, which would be wasted work on an unchanged button.
    const auto restyle = [](QWidget *w, const char *name, int value) {
        if (w->property(name).isValid() && w->property(name).toInt() == value)
            return;
        w->setProperty(name, value);
        w->style()->unpolish(w);
        w->style()->polish(w);
    };
    const QFontMetrics metrics(m_area->font());
    for (const PlacedObject &o : objects) {
        // Captions wrap 10 px inside the table's width, e.g. a 200 px table wraps at 190 px.
        const int inner = (o.width > 0 ? o.width : default_w) - 10;
        const QString caption = wrapped(HallMap::caption(o, m_mode, state).trimmed(), metrics, inner);
        const ObjectStatus status = HallMap::status_of(o.object_id, m_mode, m_design_mode, state, now);
        const StatusLook look = status_look(status);
        const int w = o.width > 0 ? o.width : default_w;
        const int h = o.height > 0 ? o.height : default_h;
        QPushButton *b = object_button(o.object_id);
        QPushButton *badge = this->badge(o.object_id);
        // The object name "obj" plus the id is parsed back by the event filter after a drag, so
        // the prefix must stay three characters long.
        if (!b) {
            b = new QPushButton(m_area);
            b->setObjectName(QStringLiteral("obj") + QString::number(o.object_id));
            b->setProperty("table", 1);
            badge = new QPushButton(b);
            connect(badge, &QPushButton::clicked, this, [this, id = o.object_id] { badge_clicked(id); });
            // In designer mode the button is dragged through the event filter and the badge lets
            // presses through to it; in every other case a click selects, removes or picks the
            // object through object_clicked.
            if (m_mode == MapMode::create && m_design_mode) {
                b->installEventFilter(this);
                badge->setAttribute(Qt::WA_TransparentForMouseEvents);
            } else {
                connect(b, &QPushButton::clicked, this, [this, id = o.object_id] { object_clicked(id); });
            }
            // Game mode marks the selected table with a check box that ignores the mouse, so a
            // click still reaches the table button.
            if (m_mode == MapMode::game) {
                auto *check = new QCheckBox(b);
                check->setObjectName(QStringLiteral("rg") + QString::number(o.object_id));
                check->setGeometry(4, 4, 15, 15);
                check->setAttribute(Qt::WA_TransparentForMouseEvents);
                m_checks[o.object_id] = check;
            }
            m_objects[o.object_id] = b;
            m_badges[o.object_id] = badge;
        }
        if (b->text() != caption) {
            b->setText(caption);
            b->setAccessibleName(caption.simplified());
        }
        restyle(b, "radius", std::clamp(o.shape, 0, std::min(w, h) / 2));
        b->setGeometry(o.x, o.y, w, h);
        if (badge->text() != look.caption) {
            badge->setText(look.caption);
            badge->setAccessibleName(look.caption);
        }
        restyle(badge, "status", static_cast<int>(status));
        // The badge sits 6 px in from each side and 4 px above the bottom, e.g. a 200 by 120 table
        // gets a badge at (6, 94) sized 188 by 22.
        badge->setGeometry(6, h - badge_height - 4, w - 12, badge_height);
        if (QCheckBox *check = object_check(o.object_id))
            check->setChecked(o.object_id == m_selected);
        b->show();
        // The map area grows to the farthest table plus a 20 px margin, and never below the
        // viewport, so a press on empty space still reaches m_area.
        right = std::max(right, o.x + w + 20);
        bottom = std::max(bottom, o.y + h + 20);
    }
    m_area->resize(std::max(right, m_scroll->viewport()->width()), std::max(bottom, m_scroll->viewport()->height()));
}

// Refills the orders table for the mode, employee, shift, selected object and barcode filter. It
// is skipped while the dialog is shown with the right panel hidden, but still fills while the
// dialog itself is hidden, as during construction.
void TFM_OBJECT_DESIGN::show_games()
{
    if (!m_right->isVisible() && !isHidden())
        return;
    const int keep = m_grid->currentRow();
    q_games = m_map->orders(m_mode, static_cast<int>(m_context.base().employee()), m_context.base().get_change_id(),
                            m_selected, m_barcode);
    m_grid->setRowCount(static_cast<int>(q_games.size()));
    for (int i = 0; i < static_cast<int>(q_games.size()); ++i) {
        const MapOrderRow &r = q_games[static_cast<std::size_t>(i)];
        // An order whose time is up gets " (время вышло)" after its status.
        const QStringList cells{r.id_out, r.client_name,
                                r.finished ? r.status2 + QStringLiteral(" (время вышло)") : r.status2, r.note};
        for (int c = 0; c < 4; ++c)
            m_grid->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    // The previous row stays selected when it still exists, otherwise the first row is, e.g. row 5
    // of a list that shrank to 3 rows falls back to row 0.
    if (keep >= 0 && keep < m_grid->rowCount())
        m_grid->selectRow(keep);
    else if (m_grid->rowCount() > 0)
        m_grid->selectRow(0);
}

// Rebuilds the status tab from scratch in game mode: every status-tab button, the text and the
// options are hidden first, then only those fitting the selected object's state are shown. With
// nothing selected it returns to the orders tab with a warning.
void TFM_OBJECT_DESIGN::show_status()
{
    if (m_mode != MapMode::game)
        return;
    for (QPushButton *b : m_buttons)
        if (b->parentWidget() && b->parentWidget() == m_status_text->parentWidget())
            b->hide();
    m_status_text->hide();
    m_options->hide();
    // Re-enables the time option, which a planned session locks below.
    m_time->setEnabled(true);
    if (m_selected == 0) {
        m_tabs->setCurrentIndex(0);
        m_context.prompts().show_toast(QStringLiteral("Не выбран объект..."), 14, 0xC00000);
        return;
    }
    const std::optional<GameRow> game = m_games->game_of(m_selected);
    if (game) {
        m_status_text->setPlainText(m_games->status_lines(*game, m_context.clock().now()).join(u'\n'));
        m_status_text->show();
        button(QStringLiteral("Закрыть сессию"))->show();
        for (QPushButton *b : m_buttons)
            if (b->text() == u"Просмотреть счет" && b->parentWidget() == m_status_text->parentWidget())
                b->show();
        button(QStringLiteral("Распечатать штрихКод"))->setVisible(m_context.point_config().print_barcode_session);
        // A session with a planned end shows its options with the time option ticked and locked;
        // the signal blocker stops the toggled handler from zeroing hours and minutes.
        if (game->planned_end) {
            m_options->show();
            {
                const QSignalBlocker block(m_time);
                m_time->setChecked(true);
            }
            m_time->setEnabled(false);
            m_hours_field->setEnabled(true);
            m_minutes_field->setEnabled(true);
            button(QStringLiteral("Продлить"))->show();
            button(QStringLiteral("Закрыть сессию плановым временем"))->show();
        }
        // Schedules one more show_status, so the status text of a running session keeps refreshing
        // while this tab stays open.
        m_status_refresh.start();
    } else {
        button(QStringLiteral("Начать сессию"))->show();
        m_options->show();
        set_hours(0);
        set_minutes(0);
        m_hours_field->setEnabled(m_time->isChecked());
        m_minutes_field->setEnabled(m_time->isChecked());
    }
}

// Stores the hours, shows them on their button and recomputes the planned sum; set_minutes does
// the same for minutes.
void TFM_OBJECT_DESIGN::set_hours(int hours)
{
    m_hours = hours;
    m_hours_field->setText(QString::number(hours));
    m_hours_field->setAccessibleName(m_hours_field->text());
    update_planned_sum();
}

void TFM_OBJECT_DESIGN::set_minutes(int minutes)
{
    m_minutes = minutes;
    m_minutes_field->setText(QString::number(minutes));
    m_minutes_field->setAccessibleName(m_minutes_field->text());
    update_planned_sum();
}

// Shows the charge Games compute for the selected object over duration(); nothing changes when no
// object is selected or the sum label has not been built yet.
void TFM_OBJECT_DESIGN::update_planned_sum()
{
    if (m_selected == 0 || !m_sum)
        return;
    m_sum->setText(QStringLiteral("Сумма: ") + number_text(m_games->planned_charge(m_selected, duration())));
}

// The label is empty when lights are off; otherwise it shows the relay's link state in green, or
// in red with the last error.
void TFM_OBJECT_DESIGN::show_relay_state()
{
    if (!m_lights->enabled()) {
        m_relay_label->clear();
        return;
    }
    m_relay_label->setText(m_lights->available() ? QStringLiteral("Реле: на связи")
                                                 : QStringLiteral("Реле: нет связи (") + m_lights->last_error() + u')');
    m_relay_label->setStyleSheet(m_lights->available() ? QStringLiteral("color: rgb(0,128,0);")
                                                       : QStringLiteral("color: rgb(192,0,0);"));
}

// Selects an object, ticks only its check box and filters the orders by it. When the status tab is
// already open show_status runs directly; otherwise switching to it runs show_status through the
// tab handler.
void TFM_OBJECT_DESIGN::select_object(int object_id)
{
    m_selected = object_id;
    for (auto &[id, check] : m_checks)
        if (check)
            check->setChecked(id == object_id);
    show_games();
    if (m_tabs->currentIndex() == 1)
        show_status();
    else
        m_tabs->setCurrentIndex(1);
    update_planned_sum();
}

// Switching to the orders tab already reloads the orders when the tab changes; the explicit reload
// covers the case where that tab was already current.
void TFM_OBJECT_DESIGN::clear_selection()
{
    m_selected = 0;
    for (auto &[id, check] : m_checks)
        if (check)
            check->setChecked(false);
    m_tabs->setCurrentIndex(0);
    show_games();
}

// Opens the sales screen for an object or order and returns whether the map stays open. The
// interface type in the work base is saved and restored around it. stored gets the returned order
// id before the timers restart. When the sales screen asks to close its caller the map accepts and
// returns false, and the caller must not touch the map further.
bool TFM_OBJECT_DESIGN::open_sales(int mode, int object_id, int order_id, InterfaceType as,
                                   const std::function<void(int order)> &stored)
{
    // The map's timers wait while the sales screen works; it is redrawn after.
    m_close_games.stop();
    m_reminders.stop();
    bool close_caller = false;
    TDM_WORK_BASE &work = m_context.work_base();
    const InterfaceType before = work.interface_type();
    const int id = open_sales_screen(m_context, as, mode, object_id, order_id, this, &close_caller);
    work.set_interface_type(before);
    if (stored)
        stored(id);
    if (m_mode == MapMode::game) {
        m_close_games.start();
        m_reminders.start();
    }
    if (close_caller) {
        accept();
        return false;
    }
    show_restaruant_map();
    show_games();
    return true;
}

// Handles a table press according to the map's mode.
void TFM_OBJECT_DESIGN::object_clicked(int object_id)
{
    Prompts &prompts = m_context.prompts();
    switch (m_mode) {
    case MapMode::use: {
        QPushButton *b = badge(object_id);
        // A table whose badge reads "Занят" needs confirmation before another order goes to it.
        if (b && b->text() == u"Занят" &&
            !prompts.ask_yes_no(QStringLiteral("Этот стол занят, хотите добавить еще один счет к этому столу?")))
            return;
        // When the map was opened for an order linked to another table and a different table is
        // picked, the old table's link is removed.
        if (income_object_id > 0 && income_order_id > 0 && object_id != income_object_id)
            set_object_order_link(m_context.base(), income_object_id, income_order_id, 0);
        const auto r = m_context.base().dbConnect()->query(
            QStringLiteral("SELECT id,name,servicepercent FROM s_objects WHERE id=?"), {object_id});
        // The picked table's name, id and service percent (-1 when empty in the database) are
        // kept; the dialog is accepted even if the query fails, leaving the earlier value.
        if (r.ok && !r.empty())
            cur_obj = {r.value(0, u"name").toString(), object_id,
                       r.value(0, u"servicepercent").isNull() ? -1 : db::to_int(r.value(0, u"servicepercent"))};
        accept();
        return;
    }
    case MapMode::of: {
        // A table with no order link starts a new order (sales mode 0) for it.
        if (!m_map->has_order_link(object_id)) {
            open_sales(0, object_id, 0, InterfaceType::waiter);
            return;
        }
        const auto r = m_context.base().dbConnect()->query(
            QStringLiteral("SELECT todl.orderid, d.idout, d.employeeid, d.guestcount FROM t_object_design_link todl "
                           "LEFT JOIN d_order d ON d.id = todl.orderid WHERE todl.objectid = ? and d.employeeid = ? "
                           "ORDER BY d.id"),
            {object_id, m_context.base().employee()});
        // Only the current employee's orders on the table count, oldest first; without any nothing
        // happens.
        if (!r.ok || r.empty())
            return;
        int order = db::to_int(r.value(0, u"orderid"));
        // With several orders the operator chooses one, e.g. two orders list two rows of number
        // and guest count; cancelling leaves the map as is.
        if (r.rows.size() > 1) {
            Prompts::RowChoice choice;
            choice.caption = QStringLiteral("Выберите счет");
            choice.headers = {QStringLiteral("Счет №"), QStringLiteral("Гостей")};
            for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i)
                choice.rows.push_back({r.value(i, u"idout").toString(), r.value(i, u"guestcount").toString()});
            const std::optional<int> row = prompts.choose_row(choice);
            if (!row)
                return;
            order = db::to_int(r.value(*row, u"orderid"));
        }
        open_sales(3, object_id, order, InterfaceType::waiter);
        return;
    }
    case MapMode::create: {
        // A table with a linked order or a running session cannot be removed from the map.
        if (m_map->has_order_link(object_id) || m_map->object_has_session(object_id)) {
            prompts.show_message(QStringLiteral("Стол занят и не может быть удален..."));
            return;
        }
        if (!prompts.ask_yes_no(QStringLiteral("Убрать выделенный стол из карты ресторана?")))
            return;
        const QString error = m_map->remove_object(object_id);
        if (!error.isEmpty())
            prompts.show_message(error);
        fill_design_lists();
        show_restaruant_map();
        return;
    }
    case MapMode::game:
        // Tables with no tariff at the current time cannot be selected for a session.
        if (m_games->current_tariff(object_id, m_context.clock().now()) == 0) {
            prompts.show_toast(QStringLiteral("Объект не связан с тарифами..."), 14, 0xC00000);
            return;
        }
        select_object(object_id);
        return;
    }
}

// Outside create mode a badge press acts as a press on its table; in create mode only a "Занят"
// badge reacts, freeing the table after confirmation.
void TFM_OBJECT_DESIGN::badge_clicked(int object_id)
{
    if (m_mode != MapMode::create) {
        object_clicked(object_id);
        return;
    }
    QPushButton *b = badge(object_id);
    if (!b || b->text() != u"Занят")
        return;
    if (!m_context.prompts().ask_yes_no(QStringLiteral("Освободить данный стол?")))
        return;
    const QString error = m_map->free_object(object_id, *m_games);
    if (!error.isEmpty())
        m_context.prompts().show_message(error);
    show_restaruant_map();
}

// Flips designer mode. The button is found by its caption from before the flip (design_on when
// turning it on) and gets the other caption, green in designer mode and blue outside. The left
// panel hides while designing, and the redraw rebuilds every button because the built mode no
// longer matches.
void TFM_OBJECT_DESIGN::btn_designClick()
{
    m_design_mode = !m_design_mode;
    QPushButton *b = button(m_design_mode ? design_on : design_off);
    if (b) {
        b->setText(m_design_mode ? design_off : design_on);
        b->setAccessibleName(b->text());
        b->setStyleSheet(m_design_mode ? QStringLiteral("background-color: rgb(66,200,66); color: white;")
                                       : QStringLiteral("background-color: rgb(28,152,204); color: white;"));
    }
    m_left->setVisible(!m_design_mode);
    show_restaruant_map();
}

void TFM_OBJECT_DESIGN::btn_placeClick()
{
    // Lays out unplaced objects again, then refreshes the lists and the map.
    const QString message = m_map->autoPlaceObjects(m_use_location);
    if (!message.isEmpty())
        m_context.prompts().show_message(message);
    fill_design_lists();
    show_restaruant_map();
}

void TFM_OBJECT_DESIGN::btn_closeClick()
{
    // Rejecting makes open_object_design return the "Нет" choice.
    reject();
}

// Places the table selected in the list, or edits the size of one already placed; nothing happens
// without a selected row or when any prompt is cancelled.
void TFM_OBJECT_DESIGN::btn_add_objectClick()
{
    const int row = m_objects_list->currentRow();
    if (row < 0 || !m_objects_list->item(row, 0))
        return;
    const int object_id = m_objects_list->item(row, 0)->text().toInt();
    Prompts &prompts = m_context.prompts();
    if (m_map->is_placed(object_id)) {
        if (!prompts.ask_yes_no(
                QStringLiteral("Стол уже добавлен на карту ресторана, хотите изменить параметры стола?")))
            return;
        const std::optional<ObjectSize> size =
            ask_object_size(prompts, m_map->stored_size(object_id).value_or(ObjectSize{}), this);
        if (!size)
            return;
        const QString error = m_map->change_object(object_id, *size);
        if (!error.isEmpty())
            prompts.show_message(error);
    } else {
        if (!prompts.ask_yes_no(QStringLiteral("Добавить стол на карту ресторана?")))
            return;
        const std::optional<ObjectSize> size = ask_object_size(prompts, ObjectSize{}, this);
        if (!size)
            return;
        const QString error = m_map->add_object(object_id, *size);
        if (!error.isEmpty())
            prompts.show_message(error);
    }
    show_restaruant_map();
}

// Sets the default table height or width: values from 1 to 2000 are saved to the settings, shown
// on the button and applied to the current location's tables through HallMap; a cancelled or
// out-of-range entry changes nothing.
void TFM_OBJECT_DESIGN::ask_size(bool height)
{
    const std::optional<QString> typed =
        m_context.prompts().ask_value(height ? m_height_field->text() : m_width_field->text(), false,
                                      height ? QStringLiteral("Введите высоту") : QStringLiteral("Введите ширину"));
    bool ok = false;
    const int value = typed ? typed->toInt(&ok) : 0;
    if (!ok || value <= 0 || value > 2000)
        return;
    m_context.settings().set_setting(height ? QStringLiteral("obj_height") : QStringLiteral("obj_width"),
                                     QString::number(value));
    QPushButton *field = height ? m_height_field : m_width_field;
    field->setText(QString::number(value));
    field->setAccessibleName(field->text());
    const QString error = m_map->apply_default_size(height, value, current_location());
    if (!error.isEmpty())
        m_context.prompts().show_message(error);
    show_restaruant_map();
}

// Starts a session on the selected table. select_game_event gives -1 when closed, 0 for a new
// order, or an existing order's id, which opens in sales mode 3; a timed session needs a non-zero
// duration. The table is copied up front so the link goes to the table chosen when the button was
// pressed.
void TFM_OBJECT_DESIGN::btn_start_gameClick()
{
    if (m_selected == 0)
        return;
    const int object = m_selected;
    const int choice = select_game_event(m_context, this);
    if (choice < 0)
        return;
    const bool timed = m_time->isChecked();
    const int minutes = duration();
    if (timed && minutes == 0) {
        m_context.prompts().show_message(QStringLiteral("Укажите продолжительность сессии!"));
        return;
    }
    const bool map_open =
        open_sales(choice == 0 ? 0 : 3, object, choice == 0 ? 0 : choice, InterfaceType::tariff, [&](int order) {
            // The link is made from inside open_sales, so the lambda's references to the locals
            // stay valid; an order id of 0 or less creates no session, and an untimed session gets
            // no end.
            if (order > 0)
                m_games->set_object_link_in_game(object, order, timed ? std::optional<int>(minutes) : std::nullopt);
        });
    // The status tab and relay state are refreshed only if the map is still open.
    if (map_open) {
        show_status();
        show_relay_state();
    }
}

// Closes the selected table's session now; a session with a planned end asks first, showing both
// the planned and the current time.
void TFM_OBJECT_DESIGN::btn_close_gameClick()
{
    const std::optional<GameRow> game = m_selected ? m_games->game_of(m_selected) : std::nullopt;
    if (!game)
        return;
    const QDateTime now = m_context.clock().now();
    if (game->planned_end &&
        !m_context.prompts().ask_yes_no(
            QStringLiteral("Данная сессия должна закрыться автоматически в ") + screen_datetime(*game->planned_end) +
            QStringLiteral(". Хотите закрыть сессию сейчас в ") + screen_datetime(now) + QStringLiteral(" ?")))
        return;
    const Games::Closed closed = m_games->close_game(game->object_id);
    show_restaruant_map();
    show_status();
    show_relay_state();
    // A planned session that closed opens its order in the sales screen; in any other case only
    // the orders are reloaded.
    if (closed.ok && game->planned_end)
        open_sales(3, game->object_id, closed.order_id, InterfaceType::waiter);
    else
        show_games();
}

// Closes a planned session with its planned end as the closing time, then opens its order when the
// close succeeded.
void TFM_OBJECT_DESIGN::btn_close_plannedClick()
{
    const std::optional<GameRow> game = m_selected ? m_games->game_of(m_selected) : std::nullopt;
    if (!game || !game->planned_end)
        return;
    if (!m_context.prompts().ask_yes_no(QStringLiteral("Данная должна закрыться автоматически в ") +
                                        screen_datetime(*game->planned_end) +
                                        QStringLiteral(". Хотите закрыть сессию сейчас?")))
        return;
    const Games::Closed closed = m_games->close_game(game->object_id, game->planned_end);
    show_restaruant_map();
    show_status();
    show_relay_state();
    if (closed.ok)
        open_sales(3, game->object_id, closed.order_id, InterfaceType::waiter);
}

// Extends a planned session by the hours and minutes entered; the extension is applied only while
// the time option is ticked, which show_status does for planned sessions.
void TFM_OBJECT_DESIGN::btn_extendClick()
{
    const std::optional<GameRow> game = m_selected ? m_games->game_of(m_selected) : std::nullopt;
    if (!game || !game->planned_end)
        return;
    if (!m_context.prompts().ask_yes_no(QStringLiteral("Вы уверены что хотите продлить время сессии на ") +
                                        QString::number(m_hours) + QStringLiteral("ч.") + QString::number(m_minutes) +
                                        QStringLiteral("м. ?")))
        return;
    if (m_time->isChecked())
        m_games->extend_game(game->object_id, duration());
    show_restaruant_map();
    show_status();
}

// On the status tab with a selected table the order comes from its running session; otherwise it
// comes from the selected order row with that row's table. Orders in a game open with the tariff
// interface in game mode, the rest as a waiter.
void TFM_OBJECT_DESIGN::btn_view_orderClick()
{
    int order = 0;
    int object = m_selected;
    if (m_tabs->currentIndex() == 1 && m_selected) {
        order = m_games->get_orderid_in_game(m_selected);
    } else {
        const int row = m_grid->currentRow();
        if (row < 0 || row >= static_cast<int>(q_games.size()))
            return;
        order = q_games[static_cast<std::size_t>(row)].order_id;
        object = q_games[static_cast<std::size_t>(row)].object_id;
    }
    if (order <= 0)
        return;
    const InterfaceType as =
        m_mode == MapMode::game && m_games->order_in_game(order) ? InterfaceType::tariff : InterfaceType::waiter;
    open_sales(3, object, order, as);
}

// Takes a prepayment on the selected order row; without one the operator is asked to select an
// order.
void TFM_OBJECT_DESIGN::btn_prepayClick()
{
    const int row = m_grid->currentRow();
    if (row < 0 || row >= static_cast<int>(q_games.size())) {
        m_context.prompts().show_message(QStringLiteral("Выберите счет..."));
        return;
    }
    // The money goes through the same payment as the cashier's prepayment.
    SalesModel sales(m_context.base(), m_context.work_base(), m_context.point_config(), m_context.prompts(),
                     m_context.clock());
    sales.set_payment_parts(&m_context.fiscal(), &m_context.loyalty());
    sales.show_pay_form = [this](order_header_struct &header, const QString &mode) {
        return velmora::show_pay_form(m_context.base(), m_context.point_config(), m_context.prompts(),
                                      &m_context.loyalty(), InterfaceType::tariff, header, mode, this);
    };
    // Only the "prepay" document is printed here; every other kind is skipped with an empty
    // result.
    sales.print_document = [this](const QString &kind, int order_id) -> QString {
        if (kind == u"prepay")
            m_context.print().printPrepay(order_id);
        return {};
    };
    // The map is redrawn only when the prepayment went through.
    if (sales.prePayOrder(q_games[static_cast<std::size_t>(row)].order_id))
        show_restaruant_map();
}

void TFM_OBJECT_DESIGN::btn_new_orderClick()
{
    // In game mode a new order is tied to the selected table (0 when none); in other modes it has
    // no table.
    open_sales(0, m_mode == MapMode::game ? m_selected : 0, 0, InterfaceType::waiter);
}

void TFM_OBJECT_DESIGN::btn_print_barcodeClick()
{
    const int order = m_selected ? m_games->get_orderid_in_game(m_selected) : 0;
    // Needs the selected table's session order and the operator's confirmation.
    if (order <= 0 || !m_context.prompts().ask_yes_no(QStringLiteral("Распечатать штрих-код сессии?")))
        return;
    m_context.print().print_tarif_barcode(order);
}

void TFM_OBJECT_DESIGN::btn_order_listClick()
{
    // The order list may change tables' orders, so the map and the orders are redrawn afterwards.
    open_of_screen(m_context, this);
    show_restaruant_map();
    show_games();
}

// The timer is stopped while overdue sessions close and restarted afterwards, so a slow close or
// redraw does not leave ticks piling up; the map is redrawn only when at least one session closed.
void TFM_OBJECT_DESIGN::tmr_close_gamesTimer()
{
    m_close_games.stop();
    if (m_games->close_overdue_games() > 0) {
        show_restaruant_map();
        show_games();
        if (m_tabs->currentIndex() == 1)
            show_status();
    }
    show_relay_state();
    m_close_games.start();
}

void TFM_OBJECT_DESIGN::tmr_remindersTimer()
{
    // Reminders wait while they are switched off or the sales screen is open; the timer keeps
    // running, so the next tick checks again.
    if (!m_context.point_config().tarif_end_session_message || m_context.work_base().sales_screen_open())
        return;
    m_reminders.stop();
    const std::vector<FinishedGame> finished = m_games->finished_unprinted();
    for (const FinishedGame &f : finished) {
        // Each ended session gets its own modal reminder in turn; choosing to open the order opens
        // it in the sales screen.
        TFM_TARIF_WAS_END reminder(m_context.prompts(), *m_games, f, this);
        if (reminder.exec() == TFM_TARIF_WAS_END::open_order)
            open_sales(3, 0, f.order_id, InterfaceType::waiter);
    }
    if (!finished.empty())
        show_games();
    m_reminders.start();
}

// Sends the relay channels of every running session to the lights, then shows the relay state.
void TFM_OBJECT_DESIGN::tmr_lightsTimer()
{
    std::vector<int> channels;
    for (const GameRow &g : m_games->running_games())
        channels.push_back(m_games->channel_of(g.object_id));
    m_lights->keep_alive(channels);
    show_relay_state();
}

void TFM_OBJECT_DESIGN::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the map the same way as the close button.
    if (event->key() == Qt::Key_Escape) {
        btn_closeClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFM_OBJECT_DESIGN::mousePressEvent(QMouseEvent *event)
{
    // In game mode a press on the dialog's own background clears the table selection.
    if (m_mode == MapMode::game)
        clear_selection();
    QDialog::mousePressEvent(event);
}

bool TFM_OBJECT_DESIGN::eventFilter(QObject *watched, QEvent *event)
{
    // A press on empty map space clears the selection but is not consumed, so the map still
    // receives it.
    if (watched == m_area && event->type() == QEvent::MouseButtonPress && m_mode == MapMode::game) {
        clear_selection();
        return false;
    }
    if (watched == m_search && event->type() == QEvent::MouseButtonPress) {
        button(QStringLiteral("Найти"))->click();
        return true;
    }
    auto *b = qobject_cast<QPushButton *>(watched);
    // Only table buttons on the map in create mode with designer mode on are dragged; other events
    // pass on.
    if (!b || m_mode != MapMode::create || !m_design_mode || b->parentWidget() != m_area)
        return QDialog::eventFilter(watched, event);
    auto *mouse = static_cast<QMouseEvent *>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // The press point is kept in global coordinates so the drag does not depend on the button
        // moving under the cursor.
        m_press = mouse->globalPosition().toPoint();
        m_origin = b->pos();
        m_move = true;
        return true;
    case QEvent::MouseMove:
        if (m_move) {
            // The button follows the cursor's offset from the press, clamped at the map's
            // top-left, e.g. a button at (40, 60) pressed at (500, 300) and moved to (530, 280)
            // goes to (70, 40); its position is shown in the relay label.
            const QPoint to = m_origin + (mouse->globalPosition().toPoint() - m_press);
            b->move(std::max(0, to.x()), std::max(0, to.y()));
            m_relay_label->setText(u'(' + QString::number(b->x()) + u',' + QString::number(b->y()) + u')');
        }
        return true;
    case QEvent::MouseButtonRelease:
        if (m_move) {
            m_move = false;
            // The object id comes back from the button's "obj" name prefix.
            const int id = b->objectName().mid(3).toInt();
            const QString error = m_map->move_object(id, b->x(), b->y());
            if (!error.isEmpty())
                m_context.prompts().show_message(error);
            // The redraw is queued until after the release event has been handled rather than run
            // inside it.
            QTimer::singleShot(0, this, &TFM_OBJECT_DESIGN::show_restaruant_map);
        }
        return true;
    default:
        return QDialog::eventFilter(watched, event);
    }
}

// Runs the map with modality taken from the point configuration; any result other than accepted
// yields the choice "Нет" with both ids 0, and an accepted map returns chosen().
PickedObject open_object_design(AppContext &context, MapMode mode, int order_id, int object_id, QWidget *parent)
{
    TFM_OBJECT_DESIGN map(context, mode, order_id, object_id, parent);
    map.resize(1280, 800);
    const int result = show_and_wait(&map, true, context.point_config().showModal, context.settings());
    if (result != QDialog::Accepted)
        return {QStringLiteral("Нет"), 0, 0};
    return map.chosen();
}

} // namespace velmora
