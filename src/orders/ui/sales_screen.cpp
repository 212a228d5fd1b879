/*
 * Builds and drives the sales screen: the left side shows the order (header buttons, barcode row,
 * tabs of orders put aside, line grid, line buttons and action buttons) and the right side shows
 * the menu as tiles or as a list. A SalesModel holds the order, the menu store and the paging. The
 * constructor hands it callbacks for materials, combos, payment, printing, notes and the customer
 * display. The screen's handlers call the model and then redraw through repaint_header,
 * fill_order_grid, select_line and draw_menu. show_btns decides, from the interface type, the view
 * flag and the order's printed and closed flags, which buttons show and which are enabled.
 * open_sales_screen refuses a second screen through the work base's open flag, prepares the form
 * for its mode, runs it and returns the order id.
 */
#include "orders/ui/sales_screen.h"

#include "base/number_text.h"
#include "base/prompts.h"
#include "db/connection.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "orders/doc_request.h"
#include "orders/ui/combo_screen.h"
#include "orders/ui/materials_screen.h"
#include "orders/ui/menu_button.h"
#include "orders/ui/objects_screen.h"
#include "orders/ui/pay_screen.h"
#include "platform/settings_store.h"
#include "print/tdm_print.h"
#include "shell/app_context.h"
#include "shell/sign_in.h"
#include "ui/accessible_names.h"
#include "ui/key_preview.h"
#include "ui/touch.h"
#include "ui/window_mode.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <functional>

namespace velmora {

namespace {

// Every price, sum and total on this screen goes through this two-decimal text.
QString money(double value)
{
    return number_text_fixed(value, 2);
}

} // namespace

TFM_SALES::TFM_SALES(AppContext &context, InterfaceType interface_value, QWidget *parent)
    : QDialog(parent), m_context(context), m_interface(interface_value)
{
    // The work base's open flag is set here and cleared in the destructor; open_sales_screen reads
    // it and returns 0 while a screen is open.
    context.work_base().set_sales_screen_open(true);
    setObjectName(QStringLiteral("TFM_SALES"));
    setWindowTitle(QStringLiteral("Продажи"));
    // Every handler below reaches the order, the menu and the paging through this model, which the
    // screen owns.
    m_model = std::make_unique<SalesModel>(context.base(), context.work_base(), context.point_config(),
                                           context.prompts(), context.clock());
    // The menu starts as a list when the point's menuType is 1. init_form and show_view set the
    // flag again later.
    m_model->list_view = context.point_config().menuType == 1;
    // Each hook captures this, so it can run only while the screen exists; the model calls it when
    // it needs a screen or a device.
    m_model->choose_materials = [this](const order_table_struct &line) {
        return velmora::choose_materials(m_context, m_model->order_header, line, this);
    };
    // A cancelled combo choice gives nullopt. Otherwise the chosen components, price and count
    // become the model's ComboChoice.
    m_model->choose_combo = [this](const menu_struct &entry) -> std::optional<SalesModel::ComboChoice> {
        const auto chosen =
            velmora::choose_combo(m_context.base(), m_context.prompts(), entry.item_id, entry.name, this);
        if (!chosen)
            return std::nullopt;
        return SalesModel::ComboChoice{chosen->components, chosen->price, chosen->count};
    };
    m_model->set_payment_parts(&context.fiscal(), &context.loyalty());
    // The model's is_bot flag goes to show_pay_form, which shows no form for an automatic payment.
    m_model->show_pay_form = [this](order_header_struct &header, const QString &mode) {
        return velmora::show_pay_form(m_context.base(), m_context.point_config(), m_context.prompts(),
                                      &m_context.loyalty(), m_interface, header, mode, this, m_model->is_bot);
    };
    // The printer is given the interface type on every call. "sub", "order", "unsub" and "prepay"
    // each print and return an empty text. Any other kind prints the payment receipt and returns
    // print_ord_pay's text to the model.
    m_model->print_document = [this](const QString &kind, int order_id) -> QString {
        TDM_PRINT &printing = m_context.print();
        printing.set_interface_type(m_interface);
        if (kind == u"sub") {
            printing.print_sub_ord(order_id, nullptr, QStringLiteral("sub"));
            return {};
        }
        if (kind == u"order") {
            printing.print_order(order_id);
            return {};
        }
        if (kind == u"unsub") {
            printing.print_sub_ord(order_id, nullptr, QStringLiteral("unsub"));
            return {};
        }
        if (kind == u"prepay") {
            printing.printPrepay(order_id);
            return {};
        }
        return printing.print_ord_pay(order_id);
    };
    m_model->ask_line_note = [this](order_table_struct &line) { return m_model->choose_line_note(line); };
    m_model->on_payment_running = [this](bool running) {
        // The panels are out of reach while a payment runs.
        if (m_menu_panel)
            m_menu_panel->setEnabled(!running);
        for (QPushButton *b : m_actions)
            b->setEnabled(!running);
    };
    // The null check covers any call made before build_actions has created the total label.
    m_model->on_total_changed = [this] {
        if (m_total)
            m_total->setText(QStringLiteral("Итого: ") + money(m_model->order_header.total_sum));
    };
    m_model->customer_display = [this](const QString &line1, const QString &line2) {
        m_context.print().customer_display_show(line1, line2, 1);
        // What the buyer saw goes back to the workplace's own lines a while later.
        m_display_timer->start();
    };
    // The single-shot timer restarts on every write to the display, so the default lines come back
    // customer_display_hold_ms after the last write, not after the first.
    m_display_timer = new QTimer(this);
    m_display_timer->setSingleShot(true);
    m_display_timer->setInterval(customer_display_hold_ms);
    connect(m_display_timer, &QTimer::timeout, this, &TFM_SALES::show_default_display);
    // The hooks are set before build, and attach_client_screens runs after it, so that hook gets
    // the model and a screen whose controls already exist.
    build();
    // The client list, gifts and the loyalty library, when the program has them.
    if (context.attach_client_screens)
        context.attach_client_screens(*m_model, this);
    // preview_key decides each key's fate; its return value says whether the key was used.
    new ui::KeyPreview(this, [this](QKeyEvent *event) { return preview_key(event); });
    resize(1280, 800);
}

// Called by open_sales_screen only for a new order. Waiter and fast sales ask for a table when the
// point uses table choice and the screen was not opened from the hall map, which means the
// caller's object_id is non-zero. The waiter is then asked for the guest count where the point
// asks for it.
void TFM_SALES::ask_at_opening(bool from_hall_map)
{
    const PointConfig &point = m_context.point_config();
    const bool waiter = m_interface == InterfaceType::waiter;
    if ((waiter || m_interface == InterfaceType::fast_sales) && point.use_choose_table == 1 && !from_hall_map)
        btn_tableClick();
    if (waiter && point.ask_guset_count == 1)
        btn_guestsClick();
}

// Puts the two default lines from the settings on the customer display.
void TFM_SALES::show_default_display()
{
    // A point whose displ_b is not 1 skips the display altogether, including the timer's call.
    if (m_context.point_config().displ_b != 1)
        return;
    SettingsStore &settings = m_context.settings();
    m_context.print().customer_display_show(settings.get_setting(QStringLiteral("up_default_display")),
                                            settings.get_setting(QStringLiteral("down_default_display")), 1);
}

// Arrows move through the order lines (Up and Down) or, in list view, through the menu rows (Left
// and Right). Any other key goes to the "sales_form" key bindings through the database connection.
bool TFM_SALES::preview_key(QKeyEvent *event)
{
    // Typing into the barcode or search field is the field's.
    if (!m_barcode->text().isEmpty() || !m_search->text().isEmpty())
        return false;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        // select_line clamps the row, so Up on the first line stays on it and Down on the last
        // stays there too.
        select_line(m_grid->currentRow() + (event->key() == Qt::Key_Up ? -1 : 1));
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (!m_model->list_view || m_menu_list->rowCount() == 0)
            return false;
        // The row is clamped to the list. With no row current (-1), Right goes to row 0 and Left,
        // giving -2, also goes to row 0.
        m_menu_list->setCurrentCell(std::clamp(m_menu_list->currentRow() + (event->key() == Qt::Key_Left ? -1 : 1), 0,
                                               m_menu_list->rowCount() - 1),
                                    0);
        return true;
    default:
        break;
    }
    // Without a database connection no binding can run, and the key is left to the focused widget.
    db::Connection *c = m_context.base().dbConnect();
    if (!c)
        return false;
    // The key counts as handled when run_key_binding returns a non-empty text.
    return !run_key_binding(*c, m_context.log(), QStringLiteral("sales_form"), key_binding_code(event->key()), this)
                .isEmpty();
}

void TFM_SALES::reject()
{
    // Escape and the window's close button leave as "Выход" does: the order is kept by its interface's rules.
    btn_exitClick();
}

// Refused in the cashier's interface and for orders whose client may not change. A cancelled
// prompt does nothing. An empty code (Enter alone) opens the client list through select_client,
// and any other code is looked up by get_client. On success both the order and the menu are
// redrawn.
void TFM_SALES::edt_clientClick()
{
    if (m_interface == InterfaceType::cashier || !m_model->may_change(OrderChange::client))
        return;
    const auto code = m_context.prompts().ask_value(QString(), true, QStringLiteral("Введите код клиента"));
    if (!code)
        return;
    if (code->isEmpty() ? m_model->select_client() : m_model->get_client(*code)) {
        refresh_order();
        draw_menu();
    }
}

void TFM_SALES::btn_clientClick()
{
    // client_choice_allowed is checked here on top of the may_change check that edt_clientClick
    // makes.
    if (m_interface == InterfaceType::cashier || !m_model->client_choice_allowed())
        return;
    // The client is found by the code of the client's card; an empty code opens the client list.
    edt_clientClick();
}

// Switches the menu search to names and puts the cursor in the search field. Nothing happens while
// the search row is hidden.
void TFM_SALES::Image2Click()
{
    if (m_search_panel->isHidden())
        return;
    // The cast relies on SearchType's values following the combo's item order (Наименование,
    // Штрихкод, PLU, Код, Артикул); the combo's own handler casts its index back in the same way.
    m_search_type->setCurrentIndex(static_cast<int>(SearchType::name));
    m_search->setFocus();
}

// The barcode field takes the focus when it is shown. Otherwise the menu search switches to
// barcodes, if the search row is shown.
void TFM_SALES::btn_shtrihClick()
{
    if (!m_barcode->isHidden()) {
        m_barcode->setFocus();
        return;
    }
    if (m_search_panel->isHidden())
        return;
    m_search_type->setCurrentIndex(static_cast<int>(SearchType::barcode));
    m_search->setFocus();
}

// A scanner types the code and Enter: a client's card where the workplace reads cards here, an item otherwise.
void TFM_SALES::edt_barcodeEnter()
{
    // The field is cleared before the lookup, so it is empty for the next scan whatever the
    // outcome. Cashier and hall administrator never add by code.
    const QString code = m_barcode->text().trimmed();
    m_barcode->clear();
    if (code.isEmpty() || m_interface == InterfaceType::cashier || m_interface == InterfaceType::hall_admin)
        return;
    // With the setting exactly "1" every scanned code is treated as a client card, and no item is
    // added even when no client is found or the client may not change.
    if (m_context.settings().get_setting(QStringLiteral("search_client_by_bc")) == u"1") {
        if (m_model->may_change(OrderChange::client) && m_model->get_client(code))
            refresh_order();
        return;
    }
    // "barcode" makes the model look the code up as a barcode; btn_code_searchClick passes "code"
    // for item codes.
    if (m_model->item_bar_code(code, QStringLiteral("barcode")))
        refresh_order();
}

// With the field empty, the pad asks for the code. A typed code is put in the field and then
// follows the same path as a scan, including the clearing of the field.
void TFM_SALES::btn_bar_codeClick()
{
    if (m_interface == InterfaceType::cashier || m_interface == InterfaceType::hall_admin)
        return;
    if (m_barcode->text().trimmed().isEmpty()) {
        const auto typed = m_context.prompts().ask_value(QString(), false, QStringLiteral("Введите штрих-код"));
        if (!typed || typed->trimmed().isEmpty())
            return;
        m_barcode->setText(*typed);
    }
    edt_barcodeEnter();
}

void TFM_SALES::btn_code_searchClick()
{
    if (m_interface == InterfaceType::cashier || m_interface == InterfaceType::hall_admin)
        return;
    const auto typed = m_context.prompts().ask_value(QString(), false, QStringLiteral("Введите код"));
    // A cancelled or whitespace-only entry skips the lookup; the order is redrawn only when an
    // item was added.
    if (typed && !typed->trimmed().isEmpty() && m_model->item_bar_code(*typed, QStringLiteral("code")))
        refresh_order();
}

// Goes back to the whole menu from the root folder (0).
void TFM_SALES::btn_searchClick()
{
    // clear() does not emit textEdited, so it does not start a search of its own.
    m_search->clear();
    m_model->menu_sql(0);
    draw_menu();
}

// Acts only in list view, with the menu panel shown and a row current.
void TFM_SALES::gridListMenuDblClickCell()
{
    if (m_model->list_view && !m_menu_panel->isHidden() && m_menu_list->currentRow() >= 0)
        menuClick(m_menu_list->currentRow());
}

TFM_SALES::~TFM_SALES()
{
    m_context.work_base().set_sales_screen_open(false);
}

// Every button made here joins m_actions, which button(), show_btns and on_payment_running go
// through. NoFocus keeps keyboard focus in the barcode and search fields when a button is tapped.
QPushButton *TFM_SALES::add_action(QLayout *layout, const QString &text, const QString &name)
{
    auto *button = new QPushButton(text, this);
    button->setObjectName(name);
    button->setMinimumHeight(56);
    button->setFont(ui::sized(button->font(), 13, true));
    button->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(button);
    m_actions.append(button);
    return button;
}

// Finds the first action button with exactly this caption, or nullptr. Several lookups in this
// file use the result without a check, so their captions must match the ones given when the
// buttons were made.
QPushButton *TFM_SALES::button(const QString &text) const
{
    for (QPushButton *b : m_actions) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// Tells the user that the named feature comes in a later version, with the name in quotes.
void TFM_SALES::not_yet(const QString &what)
{
    m_context.prompts().show_later_version(u'"' + what + u'"');
}

// The order column gets stretch 4 and the menu 6, so the menu takes three fifths of the width.
// Naming the controls by their text runs last, once every control exists.
void TFM_SALES::build()
{
    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);

    // -- the order
    auto *left = new QVBoxLayout;
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("lbl_caption"));
    m_caption->setFont(ui::sized(font(), 14, true));
    m_caption->setWordWrap(true);
    left->addWidget(m_caption);
    build_header(left);
    build_fields(left);
    build_order_grid(left);
    build_line_buttons(left);
    build_actions(left);
    root->addLayout(left, 4);

    // -- the menu
    root->addWidget(build_menu(), 6);
    ui::name_controls_by_text(this);
}

// The order's header: client, table, guests, employee, discount and service, each a button and its value.
void TFM_SALES::build_header(QVBoxLayout *left)
{
    const PointConfig &point = m_context.point_config();
    auto *header = new QGridLayout;
    header->setHorizontalSpacing(6);
    header->setVerticalSpacing(4);
    // Makes a button and its value label side by side in the header grid, stores the label through
    // the reference, and adds the button to m_actions so that show_btns can find it by caption.
    auto header_row = [&](int row, int column, const QString &button_text, const QString &name, QLabel *&value) {
        auto *b = new QPushButton(button_text, this);
        b->setObjectName(name);
        b->setMinimumHeight(48);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFont(ui::sized(b->font(), 11, true));
        m_actions.append(b);
        value = new QLabel(this);
        value->setFont(ui::sized(value->font(), 12));
        value->setWordWrap(true);
        header->addWidget(b, row, column);
        header->addWidget(value, row, column + 1);
        return b;
    };
    QPushButton *client = header_row(0, 0, QStringLiteral("Клиент"), QStringLiteral("btn_client"), m_client);
    QPushButton *table = header_row(0, 2, QStringLiteral("Стол"), QStringLiteral("btn_table"), m_table);
    QPushButton *guests = header_row(1, 0, QStringLiteral("Гости"), QStringLiteral("btn_guests"), m_guests);
    QPushButton *employee = header_row(1, 2, QStringLiteral("Сотрудник"), QStringLiteral("btn_employee"), m_employee);
    QPushButton *discount = header_row(2, 0, QStringLiteral("Скидка"), QStringLiteral("btn_discount"), m_discount);
    QPushButton *service = header_row(2, 2, QStringLiteral("Обслуживание"), QStringLiteral("btn_service"), m_service);
    connect(client, &QPushButton::clicked, this, &TFM_SALES::btn_clientClick);
    client->setProperty(key_action_property, QStringLiteral("btn_clientClick"));
    // "Подарок(n)": shown with a discount that spends points on gifts.
    m_gift = new QPushButton(QStringLiteral("Подарок"), this);
    m_gift->setObjectName(QStringLiteral("btn_gift"));
    m_gift->setMinimumHeight(48);
    m_gift->setFocusPolicy(Qt::NoFocus);
    m_gift->setFont(ui::sized(m_gift->font(), 11, true));
    // Hidden until repaint_header gets a non-empty gift caption from the model.
    m_gift->setVisible(false);
    header->addWidget(m_gift, 3, 0);
    connect(m_gift, &QPushButton::clicked, this, [this] {
        m_model->btn_giftClick();
        refresh_order();
    });
    connect(table, &QPushButton::clicked, this, &TFM_SALES::btn_tableClick);
    connect(guests, &QPushButton::clicked, this, &TFM_SALES::btn_guestsClick);
    // Only the salon acts on this button; in every other interface the click does nothing.
    connect(employee, &QPushButton::clicked, this, [this] {
        if (m_interface == InterfaceType::salon && m_model->btn_employeeClick())
            refresh_order();
    });
    connect(discount, &QPushButton::clicked, this, [this] {
        if (m_model->btn_discountClick())
            refresh_order();
    });
    connect(service, &QPushButton::clicked, this, [this] {
        if (m_model->btn_serviceClick())
            refresh_order();
    });
    // Columns 1 and 3 hold the value labels and take the spare width.
    header->setColumnStretch(1, 1);
    header->setColumnStretch(3, 1);
    left->addLayout(header);
    // Client and employee always show. Table, guests, discount and service follow the point's Hide
    // flags, and each value label follows its button.
    client->setVisible(true);
    table->setVisible(!point.HideObject);
    m_table->setVisible(!point.HideObject);
    guests->setVisible(!point.HideGuest);
    m_guests->setVisible(!point.HideGuest);
    discount->setVisible(!point.HideDiscount);
    m_discount->setVisible(!point.HideDiscount);
    service->setVisible(!point.HideService);
    m_service->setVisible(!point.HideService);
    employee->setVisible(true);
}

// The price type, the barcode field and the tabs of the orders kept open.
void TFM_SALES::build_fields(QVBoxLayout *left)
{
    const PointConfig &point = m_context.point_config();
    m_price_type = new QLabel(this);
    m_price_type->setObjectName(QStringLiteral("lbl_price_type"));
    left->addWidget(m_price_type);

    m_barcode = new QLineEdit(this);
    m_barcode->setObjectName(QStringLiteral("edt_barcode"));
    m_barcode->setPlaceholderText(QStringLiteral("Штрихкод"));
    m_barcode->setAccessibleName(QStringLiteral("Штрихкод"));
    m_barcode->setMinimumHeight(48);
    m_barcode->setFont(ui::sized(m_barcode->font(), 13));
    // HideBarcode hides the field here; show_btns later sets the two code buttons again but not
    // the field.
    m_barcode->setVisible(!point.HideBarcode);
    connect(m_barcode, &QLineEdit::returnPressed, this, &TFM_SALES::edt_barcodeEnter);
    // The field, its button (the field's code, or one typed on the pad) and the search by item code.
    auto *codes = new QHBoxLayout;
    codes->addWidget(m_barcode, 1);
    // The buttons are made through add_action, so they join m_actions and are found by caption
    // right below to connect them.
    for (const auto &[caption, name] :
         {std::pair{QStringLiteral("Штрих-код"), QStringLiteral("btn_bar_code")},
          std::pair{QStringLiteral("Поиск по коду"), QStringLiteral("btn_code_search")}}) {
        QPushButton *code_button = add_action(codes, caption, name);
        code_button->setMinimumHeight(48);
        code_button->setFont(ui::sized(code_button->font(), 11, true));
        code_button->setVisible(!point.HideBarcode);
    }
    connect(button(QStringLiteral("Штрих-код")), &QPushButton::clicked, this, &TFM_SALES::btn_bar_codeClick);
    connect(button(QStringLiteral("Поиск по коду")), &QPushButton::clicked, this, &TFM_SALES::btn_code_searchClick);
    left->addLayout(codes);

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("tab_orders"));
    m_tabs->setAccessibleName(QStringLiteral("Счета"));
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(false);
    m_tabs->setElideMode(Qt::ElideRight);
    // The bar's own scroll arrows are never shown; they are not controls of this screen.
    for (QAbstractButton *arrow : m_tabs->findChildren<QAbstractButton *>())
        arrow->setAccessibleName(arrow->text());
    m_tabs->setFont(ui::sized(m_tabs->font(), 11, true));
    m_tabs->setStyleSheet(QStringLiteral("QTabBar::tab { min-height: 40px; padding: 0 10px; }"));
    // The tabs stay hidden until restore_tabs shows them for fast sales and the salon when
    // few_orders is 1.
    m_tabs->setVisible(false);
    // Every change of tab made by this file's own code blocks the bar's signals, so only the
    // user's taps reach div_tabChange.
    connect(m_tabs, &QTabBar::currentChanged, this, &TFM_SALES::div_tabChange);
    left->addWidget(m_tabs);
}

// The order's lines and the buttons that move through them.
void TFM_SALES::build_order_grid(QVBoxLayout *left)
{
    // Seven columns, filled by index in fill_order_grid: number, name, quantity, price, sum,
    // status mark, and discount and service.
    m_grid = new QTableWidget(0, 7, this);
    m_grid->setObjectName(QStringLiteral("grid_order"));
    m_grid->setAccessibleName(QStringLiteral("Счет"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Наименование"), QStringLiteral("Кол-во"),
                                       QStringLiteral("Цена"), QStringLiteral("Сумма"), QString(),
                                       QStringLiteral("Скидка/Обсл.")});
    m_grid->verticalHeader()->hide();
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setWordWrap(true);
    m_grid->setFont(ui::sized(m_grid->font(), 12));
    m_grid->setStyleSheet(QStringLiteral("QTableWidget::item:selected { background: rgb(28,152,204); color: white; }"));
    // The numbers take what their texts need; the name takes the rest of the panel's width.
    for (int c = 0; c < 7; ++c)
        m_grid->horizontalHeader()->setSectionResizeMode(c,
                                                         c == 1 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    m_grid->horizontalHeader()->setMinimumSectionSize(22);
    // The headers keep their weight when a line is selected, so a column sized to its header shows it whole.
    m_grid->horizontalHeader()->setHighlightSections(false);
    m_grid->verticalHeader()->setDefaultSectionSize(50);
    // The first argument is the new row, so the model's selected_line follows every change of the
    // current cell, select_line's included.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int row) { m_model->selected_line = row; });
    left->addWidget(m_grid, 1);

    auto *nav = new QHBoxLayout;
    QPushButton *up = add_action(nav, QStringLiteral("↑"), QStringLiteral("btn_line_up"));
    QPushButton *down = add_action(nav, QStringLiteral("↓"), QStringLiteral("btn_line_down"));
    add_action(nav, QStringLiteral("..."), QStringLiteral("btn_more"));
    m_compact = new QCheckBox(QStringLiteral("Свернутый режим"), this);
    m_compact->setFont(ui::sized(m_compact->font(), 11));
    nav->addWidget(m_compact);
    // select_line clamps, so ↑ on the first line and ↓ on the last change nothing.
    connect(up, &QPushButton::clicked, this, [this] { select_line(m_grid->currentRow() - 1); });
    connect(down, &QPushButton::clicked, this, [this] { select_line(m_grid->currentRow() + 1); });
    // Compact mode rebuilds the grid with rows 35 high instead of 50.
    connect(m_compact, &QCheckBox::toggled, this, [this] { fill_order_grid(); });
    left->addLayout(nav);
}

// The buttons that change the selected line, in two rows (the second behind "...").
void TFM_SALES::build_line_buttons(QVBoxLayout *left)
{
    const PointConfig &point = m_context.point_config();
    auto *lines_1 = new QHBoxLayout;
    // The line buttons and what each does; a change of the order redraws it.
    const auto changes_order = [this](bool (SalesModel::*handler)()) {
        // The inner lambda copies the member pointer, so each button keeps its own handler after
        // build_line_buttons returns.
        return [this, handler] {
            if ((m_model.get()->*handler)())
                refresh_order();
        };
    };
    struct LineButton
    {
        QString caption;
        std::function<void()> handler;
    };
    // Delete goes through the screen's btn_deleteClick, which checks the selection and tells the
    // user when none is made.
    const LineButton first_row[] = {
        {QStringLiteral("Изм. кол-во"), changes_order(&SalesModel::btn_change_countClick)},
        {QStringLiteral("Удалить"), [this] { btn_deleteClick(); }},
        {QStringLiteral("Повторить"), changes_order(&SalesModel::btn_repeatClick)},
        {QStringLiteral("Примечание"), changes_order(&SalesModel::btn_noteClick)},
    };
    // These buttons get no object name; they are found by caption alone.
    for (const LineButton &line_button : first_row)
        connect(add_action(lines_1, line_button.caption, QString()), &QPushButton::clicked, this, line_button.handler);
    // These lookups rely on the captions in first_row; their results are used without a null
    // check.
    button(QStringLiteral("Удалить"))->setProperty(key_action_property, QStringLiteral("btn_deleteMouseUp"));
    button(QStringLiteral("Повторить"))->setProperty(key_action_property, QStringLiteral("btn_repeatMouseUp"));
    button(QStringLiteral("Примечание"))->setProperty(key_action_property, QStringLiteral("btn_noteClick"));
    left->addLayout(lines_1);
    // The second row is its own widget, so the "..." button can show and hide it as one piece.
    m_line_buttons_2 = new QWidget(this);
    auto *lines_2 = new QHBoxLayout(m_line_buttons_2);
    lines_2->setContentsMargins(0, 0, 0, 0);
    const LineButton second_row[] = {
        {QStringLiteral("Прим. ручные"), changes_order(&SalesModel::btn_manual_noteClick)},
        {QStringLiteral("Прим. к счету"),
         [this] {
             if (btn_order_noteClick())
                 refresh_order();
         }},
        {QStringLiteral("Изм. цену"), changes_order(&SalesModel::btn_change_priceClick)},
        {QStringLiteral("Сервис"), changes_order(&SalesModel::btn_manual_serviceClick)},
        {QStringLiteral("Скидка позиции"), changes_order(&SalesModel::btn_manual_discountClick)},
    };
    for (const LineButton &line_button : second_row)
        connect(add_action(lines_2, line_button.caption, QString()), &QPushButton::clicked, this, line_button.handler);
    // The price change shows only where useChangePrice is 1; show_btns applies the same rule again
    // with the order's state.
    button(QStringLiteral("Изм. цену"))->setVisible(point.useChangePrice == 1);
    m_line_buttons_2->setVisible(false);
    connect(button(QStringLiteral("...")), &QPushButton::clicked, this,
            [this] { m_line_buttons_2->setVisible(!m_line_buttons_2->isVisible()); });
    left->addWidget(m_line_buttons_2);
}

// The total and the order's own buttons: payment, bill, request, journal, materials, back, exit.
void TFM_SALES::build_actions(QVBoxLayout *left)
{
    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("lbl_total"));
    m_total->setFont(ui::sized(font(), 22, true));
    m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_total->setStyleSheet(QStringLiteral("color: rgb(28,100,160);"));
    left->addWidget(m_total);

    auto *actions = new QHBoxLayout;
    // The caption "Оплата" is what show_btns and on_payment_running rely on to find this button.
    QPushButton *pay = add_action(actions, QStringLiteral("Оплата"), QStringLiteral("btn_pay"));
    pay->setStyleSheet(QStringLiteral("background: rgb(76,160,80); color: white;"));
    connect(pay, &QPushButton::clicked, this, &TFM_SALES::btn_payClick);
    QPushButton *print = add_action(actions, QStringLiteral("Печать счета"), QStringLiteral("btn_print"));
    connect(print, &QPushButton::clicked, this, &TFM_SALES::btn_printClick);
    QPushButton *request = add_action(actions, QStringLiteral("Заявка"), QStringLiteral("btn_request"));
    connect(request, &QPushButton::clicked, this, &TFM_SALES::btn_requestClick);
    // The salon's booking journal and the materials a service uses.
    QPushButton *journal = add_action(actions, QStringLiteral("Журнал"), QStringLiteral("btn_journal"));
    // The journal asks for the "pwdclient" password first. Without the open_journal hook, the user
    // is told it comes in a later version.
    connect(journal, &QPushButton::clicked, this, [this] {
        if (!m_context.work_base().get_pwd_result(QStringLiteral("pwdclient"), QStringLiteral("Пароль на журнал")))
            return;
        if (m_context.open_journal)
            m_context.open_journal(this, QStringLiteral("bs"));
        else
            not_yet(QStringLiteral("Журнал"));
    });
    QPushButton *materials = add_action(actions, QStringLiteral("Материалы"), QStringLiteral("btn_materials"));
    connect(materials, &QPushButton::clicked, this, [this] {
        if (m_model->btn_materialsClick())
            refresh_order();
    });
    QPushButton *back = add_action(actions, QStringLiteral("Назад"), QStringLiteral("btn_back"));
    connect(back, &QPushButton::clicked, this, &TFM_SALES::btn_backClick);
    QPushButton *exit = add_action(actions, QStringLiteral("Выход"), QStringLiteral("btn_exit"));
    exit->setStyleSheet(QStringLiteral("background: rgb(192,80,77); color: white;"));
    connect(exit, &QPushButton::clicked, this, &TFM_SALES::btn_exitClick);
    // The pay, back and exit buttons carry their handler names in the key action property, as the
    // client, delete, repeat and note buttons do.
    pay->setProperty(key_action_property, QStringLiteral("btn_payClick"));
    back->setProperty(key_action_property, QStringLiteral("btn_backClick"));
    exit->setProperty(key_action_property, QStringLiteral("btn_exitClick"));
    left->addLayout(actions);
}

// The menu: what is left of the chosen item, the search row, the tiles or the list, and the paging buttons.
QWidget *TFM_SALES::build_menu()
{
    m_menu_panel = new QWidget(this);
    m_menu_panel->setObjectName(QStringLiteral("pnl_menu"));
    auto *right = new QVBoxLayout(m_menu_panel);
    right->setContentsMargins(0, 0, 0, 0);
    // Hidden until there is a remains warning to show; repaint_header and menuClick set it.
    m_remains = new QLabel(this);
    m_remains->setObjectName(QStringLiteral("lbl_remains"));
    m_remains->setStyleSheet(QStringLiteral("color: rgb(192,0,0); font-weight: bold;"));
    m_remains->setVisible(false);
    right->addWidget(m_remains);

    build_search(right);

    // The tile area is page 0 and the list is page 1; show_view switches by these indexes.
    m_menu_stack = new QStackedWidget(m_menu_panel);
    m_menu_area = new QWidget(m_menu_stack);
    m_menu_area->setObjectName(QStringLiteral("pnl_menu_buttons"));
    // The filter lets eventFilter lay out the tiles again when the tile area changes size.
    m_menu_area->installEventFilter(this);
    // A child of the tile area at a fixed place; construct_menu shows it when the whole menu store
    // is empty.
    m_menu_empty = new QLabel(QStringLiteral("Меню пусто"), m_menu_area);
    m_menu_empty->setObjectName(QStringLiteral("pnl_empty_menu"));
    m_menu_empty->setFont(ui::sized(font(), 16, true));
    m_menu_empty->setStyleSheet(QStringLiteral("color: rgb(120,120,120);"));
    m_menu_empty->move(20, 20);
    m_menu_empty->adjustSize();
    m_menu_empty->hide();
    m_menu_list = new QTableWidget(0, 3, m_menu_stack);
    m_menu_list->setObjectName(QStringLiteral("grid_menu"));
    m_menu_list->setAccessibleName(QStringLiteral("Меню"));
    m_menu_list->setHorizontalHeaderLabels(
        {QStringLiteral("Наименование"), QStringLiteral("Цена"), QStringLiteral("Осталось")});
    m_menu_list->verticalHeader()->hide();
    m_menu_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_menu_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_menu_list->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_menu_list->verticalHeader()->setDefaultSectionSize(44);
    m_menu_list->setFont(ui::sized(m_menu_list->font(), 13));
    // construct_menu_list makes one row for each menu_store entry, in order, so a row number is
    // also the entry's index.
    connect(m_menu_list, &QTableWidget::cellDoubleClicked, this, [this](int row) { menuClick(row); });
    m_menu_stack->addWidget(m_menu_area);
    m_menu_stack->addWidget(m_menu_list);
    right->addWidget(m_menu_stack, 1);

    auto *paging = new QHBoxLayout;
    // The paging buttons have no captions of their own; construct_menu and construct_menu_list set
    // them from the model.
    m_up = new QPushButton(m_menu_panel);
    m_up->setObjectName(QStringLiteral("btn_up"));
    m_down = new QPushButton(m_menu_panel);
    m_down->setObjectName(QStringLiteral("btn_down"));
    for (QPushButton *b : {m_up, m_down}) {
        b->setMinimumHeight(60);
        b->setFont(ui::sized(b->font(), 14, true));
        b->setFocusPolicy(Qt::NoFocus);
        paging->addWidget(b);
    }
    connect(m_up, &QPushButton::clicked, this, &TFM_SALES::btn_upClick);
    connect(m_down, &QPushButton::clicked, this, &TFM_SALES::btn_downClick);
    right->addLayout(paging);
    return m_menu_panel;
}

// The search row over the menu: keyboard, search text, what to search by, and the view switch.
void TFM_SALES::build_search(QVBoxLayout *right)
{
    const PointConfig &point = m_context.point_config();
    m_search_panel = new QWidget(m_menu_panel);
    auto *search_row = new QHBoxLayout(m_search_panel);
    search_row->setContentsMargins(0, 0, 0, 0);
    auto *keyboard = new QPushButton(QStringLiteral("⌨"), m_search_panel);
    keyboard->setObjectName(QStringLiteral("btn_keyboard"));
    keyboard->setToolTip(QStringLiteral("Клавиатура"));
    keyboard->setMinimumSize(56, 48);
    keyboard->setFont(ui::sized(keyboard->font(), 18));
    keyboard->setFocusPolicy(Qt::NoFocus);
    // Not in the cashier's or the hall administrator's interface. A text from the prompt replaces
    // the field and runs the search; a cancelled prompt keeps the field.
    connect(keyboard, &QPushButton::clicked, this, [this] {
        if (m_interface == InterfaceType::cashier || m_interface == InterfaceType::hall_admin)
            return;
        if (const auto text = m_context.prompts().ask_text(QStringLiteral("Поиск"), m_search->text())) {
            m_search->setText(*text);
            search(*text);
        }
    });
    m_search = new QLineEdit(m_search_panel);
    m_search->setObjectName(QStringLiteral("edt_search"));
    m_search->setPlaceholderText(QStringLiteral("Поиск"));
    m_search->setAccessibleName(QStringLiteral("Поиск"));
    m_search->setMinimumHeight(48);
    m_search->setFont(ui::sized(m_search->font(), 14));
    m_search->setClearButtonEnabled(true);
    // textEdited is emitted only for the user's edits, so the setText in the keyboard handler does
    // not search a second time.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &text) { search(text); });
    m_search_type = new QComboBox(m_search_panel);
    m_search_type->setObjectName(QStringLiteral("cmb_search_type"));
    m_search_type->setAccessibleName(QStringLiteral("Искать по"));
    m_search_type->addItems({QStringLiteral("Наименование"), QStringLiteral("Штрихкод"), QStringLiteral("PLU"),
                             QStringLiteral("Код"), QStringLiteral("Артикул")});
    m_search_type->setMinimumHeight(48);
    m_search_type->setFont(ui::sized(m_search_type->font(), 12));
    // The index becomes the model's search type. With text in the field, the search runs again
    // under the new type.
    connect(m_search_type, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_model->search_type = static_cast<SearchType>(index);
        if (!m_search->text().isEmpty())
            search(m_search->text());
    });
    m_view_button = new QPushButton(m_search_panel);
    m_view_button->setObjectName(QStringLiteral("btn_view"));
    m_view_button->setMinimumSize(110, 48);
    m_view_button->setFont(ui::sized(m_view_button->font(), 12, true));
    m_view_button->setFocusPolicy(Qt::NoFocus);
    connect(m_view_button, &QPushButton::clicked, this, [this] { switch_view(!m_model->list_view); });
    search_row->addWidget(keyboard);
    search_row->addWidget(m_search, 1);
    search_row->addWidget(m_search_type);
    search_row->addWidget(m_view_button);
    // show_btns sets this again and also hides the row for view-only orders.
    m_search_panel->setVisible(point.search_in_menu == 1);
    right->addWidget(m_search_panel);
}

// Works in two passes: first the interface decides which main actions show, then the order's state
// and the view flag decide what may be used. The order is open while it is neither printed nor
// closed, and done once printed is 1 or closed is non-zero. Example: a waiter's order printed but
// unpaid, view flag edit, waitercantakepayment 1. "Оплата" shows, "Печать счета" hides because the
// order is no longer open, the lines are fixed and the menu is hidden.
void TFM_SALES::show_btns()
{
    const PointConfig &point = m_context.point_config();
    const order_header_struct &h = m_model->order_header;
    const int flag = m_model->view_flag;
    const bool open = h.printed == 0 && h.closed == 0;
    const QString doc_request = m_context.settings().get_setting(QStringLiteral("doc_request"), QStringLiteral("0"));
    const QString master_print =
        m_context.settings().get_setting(QStringLiteral("master_print_order"), QStringLiteral("0"));
    auto set = [this](const QString &text, bool visible) {
        if (QPushButton *b = button(text))
            b->setVisible(visible);
    };
    set(QStringLiteral("Оплата"), false);
    set(QStringLiteral("Печать счета"), false);
    // Every interface starts with pay, print, request and back hidden; journal and materials show
    // only in the salon.
    const bool salon = m_interface == InterfaceType::salon;
    set(QStringLiteral("Журнал"), salon);
    set(QStringLiteral("Материалы"), salon);
    set(QStringLiteral("Заявка"), false);
    set(QStringLiteral("Назад"), false);
    switch (m_interface) {
    case InterfaceType::waiter:
    case InterfaceType::hall_admin:
        set(QStringLiteral("Назад"), true);
        set(QStringLiteral("Печать счета"), open && flag != order_view::view_only);
        // A printed order may be paid by the waiter where the point allows it.
        set(QStringLiteral("Оплата"), m_interface == InterfaceType::waiter && h.printed == 1 && h.closed == 0 &&
                                          point.waitercantakepayment == 1 && flag != order_view::view_only &&
                                          flag != order_view::limited);
        break;
    case InterfaceType::fast_sales:
        set(QStringLiteral("Оплата"), h.closed == 0 && flag == order_view::edit);
        set(QStringLiteral("Заявка"), doc_request == u"1" && open && flag == order_view::edit);
        break;
    case InterfaceType::salon:
        // With master_print_order "1", the salon gets a bill print for an open order instead of
        // payment.
        if (master_print == u"1")
            set(QStringLiteral("Печать счета"), open);
        else
            set(QStringLiteral("Оплата"), h.closed == 0 && flag == order_view::edit);
        break;
    // Tariff offers the print only once the order is printed or closed.
    case InterfaceType::tariff:
        set(QStringLiteral("Назад"), true);
        set(QStringLiteral("Печать счета"), !open);
        break;
    default:
        break;
    }
    // The views: what the order shows it may take (the model refuses the rest whatever asks).
    const bool done = h.printed == 1 || h.closed != 0;
    const bool view_only = flag == order_view::view_only;
    const bool limited = flag == order_view::limited;
    // The order's terms (client, table, guests, discount, service) are fixed in the cashier's view, and once the
    // order is printed or paid.
    const bool terms_fixed = view_only || done;
    // Its lines: none added, refused or noted.
    const bool lines_fixed = view_only || done;
    for (const QString &text : {QStringLiteral("Клиент"), QStringLiteral("Стол"), QStringLiteral("Гости"),
                                QStringLiteral("Скидка"), QStringLiteral("Обслуживание")})
        if (QPushButton *b = button(text))
            b->setEnabled(!terms_fixed);
    if (QPushButton *b = button(QStringLiteral("Сотрудник")))
        b->setEnabled(!terms_fixed);
    // The barcode field is made read-only and disabled together, so a scanner cannot add lines to
    // a fixed or limited order.
    m_barcode->setReadOnly(terms_fixed || limited);
    m_barcode->setEnabled(!terms_fixed && !limited);
    set(QStringLiteral("Повторить"), !lines_fixed && !limited);
    // Codes add lines: not in the cashier's and the hall administrator's interfaces, nor where lines are fixed.
    const bool codes = !point.HideBarcode && !lines_fixed && !limited && m_interface != InterfaceType::cashier &&
                       m_interface != InterfaceType::hall_admin;
    set(QStringLiteral("Штрих-код"), codes);
    set(QStringLiteral("Поиск по коду"), codes);
    set(QStringLiteral("Примечание"), !lines_fixed && !limited && !salon);
    set(QStringLiteral("Удалить"), !lines_fixed);
    set(QStringLiteral("..."), !lines_fixed);
    for (const QString &text : {QStringLiteral("Изм. кол-во"), QStringLiteral("Прим. ручные"), QStringLiteral("Сервис"),
                                QStringLiteral("Скидка позиции")})
        set(text, !lines_fixed && !limited);
    set(QStringLiteral("Изм. цену"), !lines_fixed && !limited && point.useChangePrice == 1);
    // Only the closing is done here; opening the second row is left to "...".
    if (lines_fixed)
        m_line_buttons_2->setVisible(false);
    if (view_only)
        set(QStringLiteral("Назад"), false);
    if (done)
        set(QStringLiteral("Печать счета"), false);
    if (QPushButton *b = button(QStringLiteral("Оплата")))
        b->setEnabled(!view_only && !limited);
    if (QPushButton *b = button(QStringLiteral("Печать счета")))
        b->setEnabled(!view_only);
    // Nothing here shows the tabs again; only restore_tabs makes them visible.
    if (view_only || limited || (flag == order_view::waiter && done))
        m_tabs->setVisible(false);

    m_search_panel->setVisible(point.search_in_menu == 1 && !view_only);
    m_search_panel->setEnabled(!limited && !done);
    // The menu shows only where lines may be added and the interface takes items: never for
    // cashier or hall administrator, nor for a waiter's or tariff order that is already printed.
    const bool menu_shown =
        !lines_fixed && m_interface != InterfaceType::cashier && m_interface != InterfaceType::hall_admin &&
        !((m_interface == InterfaceType::waiter || m_interface == InterfaceType::tariff) && h.printed == 1);
    m_menu_panel->setVisible(menu_shown);
    // Every refresh of the buttons also puts the default lines back on the customer display.
    show_default_display();
}

// Starts a new order. open_sales_screen passes menuType != 1, so repaint_menu true means tiles and
// false means a list. The steps run in order: the model's order and the menu from the root, then
// the header, grid and buttons, and last the view, which stores the choice and draws the menu.
void TFM_SALES::init_form(bool repaint_menu)
{
    m_model->init_order();
    // list_view is set here only to be handed to switch_view below, which stores it in menuType
    // and in the base option.
    m_model->list_view = !repaint_menu;
    m_model->menu_sql(0);
    repaint_header();
    fill_order_grid();
    show_btns();
    switch_view(m_model->list_view);
}

// Loads an existing order; type_ "temp" is used for orders put aside. When the model cannot load
// it, false is returned and the screen is left as it was.
bool TFM_SALES::init_form_show(int order_id, int flag, const QString &type_)
{
    if (!m_model->init_form_show(order_id, type_))
        return false;
    m_model->view_flag = flag;
    repaint_header();
    // The menu reopens at the model's current folder. show_view, unlike switch_view, does not
    // store the view choice.
    m_model->menu_sql(m_model->cur_parent_id);
    show_view(m_model->list_view);
    fill_order_grid();
    show_btns();
    return true;
}

// Copies the model's captions and the header's numbers into the header labels, the remains warning
// and the total.
void TFM_SALES::repaint_header()
{
    const order_header_struct &h = m_model->order_header;
    m_caption->setText(m_model->order_caption());
    m_client->setText(m_model->client_caption());
    const QString gift = m_model->gift_caption();
    m_gift->setText(gift);
    m_gift->setAccessibleName(gift);
    // The gift button shows only with a non-empty caption, and its accessible name follows the
    // caption.
    m_gift->setVisible(!gift.isEmpty());
    m_table->setText(m_model->table_caption());
    m_guests->setText(QString::number(h.guest_count));
    m_discount->setText(QString::number(h.discount_percent) + u'%');
    m_service->setText(QString::number(h.service_percent) + u'%');
    m_employee->setText(m_model->employee_caption());
    m_price_type->setText(m_model->price_type_caption());
    // The price type is shown only outside the cashier's, waiter's and hall administrator's
    // interfaces.
    m_price_type->setVisible(m_interface != InterfaceType::cashier && m_interface != InterfaceType::waiter &&
                             m_interface != InterfaceType::hall_admin);
    const QString warning = m_model->remains_warning();
    m_remains->setText(warning);
    m_remains->setVisible(!warning.isEmpty());
    m_total->setText(QStringLiteral("Итого: ") + money(h.total_sum));
}

// A line's discount and service as "percent% : sum", one a row; empty when it has neither.
QString TFM_SALES::adjustment_text(const order_table_struct &line)
{
    // A line with discount_percent 10 and no service gives one row starting "10% : ". A line whose
    // four values are all zero gives an empty text, which fill_order_grid uses to hide the column.
    QStringList parts;
    if (line.discount_percent != 0 || line.discount_sum != 0)
        parts << QString::number(line.discount_percent) + QStringLiteral("% : ") + money(line.discount_sum);
    if (line.service_percent != 0 || line.service_sum != 0)
        parts << QString::number(line.service_percent) + QStringLiteral("% : ") + money(line.service_sum);
    return parts.join(u'\n');
}

// Lays out the tiles for the stack's current size, using the point's tile width and height. The
// layout also goes to the model, which pages the menu by it, and m_laid_out then lets show_view
// and eventFilter lay the tiles out again.
void TFM_SALES::initBlockMenu()
{
    const PointConfig &point = m_context.point_config();
    const QSize area = m_menu_stack->size();
    const MenuLayout layout = layout_menu_buttons(area.width(), area.height(), point.btn_w, point.btn_h);
    // The buttons are made once per layout and then only relabelled.
    if (m_menu_buttons.size() != static_cast<qsizetype>(layout.places.size())) {
        // Buttons are rebuilt only when the number of places changes; otherwise the same buttons
        // are only moved.
        qDeleteAll(m_menu_buttons);
        m_menu_buttons.clear();
        // When place 1 sits right of place 0, the tiles keep btn_w. Otherwise the tile is the
        // panel width less 10, at most btn_w and at least 48. Example: btn_w 150 on a panel 120
        // wide gives tiles 110 wide.
        for (std::size_t i = 0; i < layout.places.size(); ++i) {
            auto *b = new MenuButton(m_menu_area);
            b->setObjectName(QStringLiteral("btn_menu_%1").arg(i));
            // A panel narrower than one tile gets a tile as wide as the panel.
            b->resize(layout.places.size() > 1 && layout.places[1].left > layout.places[0].left
                          ? point.btn_w
                          : std::max(48, std::min(point.btn_w, area.width() - 10)),
                      point.btn_h);
            b->hide();
            // Each tile reads its menu index from the "entry" property that construct_menu sets,
            // so a relabelled button still clicks the entry it now shows.
            connect(b, &QPushButton::clicked, this, [this, b] { menuClick(b->property("entry").toInt()); });
            m_menu_buttons.append(b);
        }
    }
    // The places are applied on every call, so a resize moves existing tiles without making new
    // ones.
    for (std::size_t i = 0; i < layout.places.size(); ++i)
        m_menu_buttons[static_cast<qsizetype>(i)]->move(layout.places[i].left, layout.places[i].top);
    // Paging needs the model to know how many tiles a page holds.
    m_model->set_layout(layout);
    m_laid_out = true;
}

void TFM_SALES::draw_menu()
{
    if (m_model->list_view)
        construct_menu_list();
    else
        construct_menu();
}

// Hides every tile, then shows one tile for each entry on the model's current page.
void TFM_SALES::construct_menu()
{
    const PointConfig &point = m_context.point_config();
    for (QPushButton *b : m_menu_buttons)
        b->hide();
    // The empty label follows the whole store, not the page.
    m_menu_empty->setVisible(m_model->menu_store.empty());
    m_up->setText(m_model->up_caption());
    m_down->setText(m_model->down_caption());
    m_up->setAccessibleName(m_up->text());
    m_down->setAccessibleName(m_down->text());
    // Cashier and hall administrator get the paging captions but no tiles.
    if (m_interface == InterfaceType::cashier || m_interface == InterfaceType::hall_admin)
        return;
    // The tiles keep the screen's own family unless the venue chose another font on the settings screen.
    QFont font = this->font();
    font.setPointSize(point.btn_size);
    // A btn_font of "Times New Roman", or a family that is not installed, keeps the screen's own
    // family; btn_size is applied in every case.
    if (point.btn_font != u"Times New Roman" && QFontDatabase::hasFamily(point.btn_font))
        font.setFamily(point.btn_font);
    const auto [first, end] = m_model->page_range();
    // index counts entries from the page's first, and n counts buttons. The loop stops at the
    // page's end or when the buttons run out.
    for (int index = first, n = 0; index < end && n < m_menu_buttons.size(); ++index, ++n) {
        const menu_struct &entry = m_model->menu_store[static_cast<std::size_t>(index)];
        auto *b = static_cast<MenuButton *>(m_menu_buttons[n]);
        b->setProperty("entry", index);
        b->show_menu_entry(entry, point, font);
        b->show();
    }
}

// Shows the whole store, one row per entry, with no paging. Group rows get white text on
// path_colour when division_id is -1 and on folder_colour otherwise.
void TFM_SALES::construct_menu_list()
{
    const PointConfig &point = m_context.point_config();
    const bool remains = point.warn_about_remains == 1;
    m_menu_list->setColumnHidden(2, !remains);
    m_menu_list->setRowCount(static_cast<int>(m_model->menu_store.size()));
    for (int row = 0; row < m_menu_list->rowCount(); ++row) {
        const menu_struct &entry = m_model->menu_store[static_cast<std::size_t>(row)];
        auto *name = new QTableWidgetItem(entry.name);
        // Groups have no price, so their price cell is left empty.
        if (entry.isgroup == 1) {
            name->setBackground(entry.division_id == -1 ? path_colour : folder_colour);
            name->setForeground(Qt::white);
        }
        m_menu_list->setItem(row, 0, name);
        m_menu_list->setItem(row, 1, new QTableWidgetItem(entry.isgroup == 1 ? QString() : money(entry.price)));
        // The remains column is hidden unless warn_about_remains is 1. With no warehouse chosen
        // (warehouseid 0), it says so instead of giving a count.
        m_menu_list->setItem(row, 2,
                             new QTableWidgetItem(point.warehouseid == 0 ? QStringLiteral("(Склад не выбран)")
                                                                         : number_text(entry.remain_count)));
    }
    m_up->setText(m_model->up_caption());
    m_down->setText(m_model->down_caption());
    m_up->setAccessibleName(m_up->text());
    m_down->setAccessibleName(m_down->text());
}

// Stores the choice in the point config in memory and in the base option "menuType", so the next
// screen opens in the same view.
void TFM_SALES::switch_view(bool list)
{
    m_context.point_config().menuType = list ? 1 : 0;
    m_context.base().set_option(QStringLiteral("menuType"), list ? QStringLiteral("1") : QStringLiteral("0"));
    show_view(list);
}

// The menu as tiles or as a list, the switch's caption saying what it turns to.
void TFM_SALES::show_view(bool list)
{
    // The search type combo shows only in list view, and the tiles are laid out again only after
    // their first layout.
    m_model->list_view = list;
    m_menu_stack->setCurrentIndex(list ? 1 : 0);
    m_view_button->setText(list ? QStringLiteral("Кнопки") : QStringLiteral("Список"));
    m_view_button->setAccessibleName(m_view_button->text());
    m_search_type->setVisible(list);
    // Before the first layout, showEvent does the layout and the drawing.
    if (!list && m_laid_out)
        initBlockMenu();
    draw_menu();
}

// A blank text reloads the menu from the root folder (0); any other text searches within the
// current folder.
void TFM_SALES::search(const QString &text)
{
    m_model->menu_sql(text.trimmed().isEmpty() ? 0 : m_model->cur_parent_id, text);
    // The layout is recomputed from the stack's size before drawing, so the paging matches the new
    // result.
    m_model->set_layout(layout_menu_buttons(m_menu_stack->width(), m_menu_stack->height(),
                                            m_context.point_config().btn_w, m_context.point_config().btn_h));
    draw_menu();
}

// page_up is true when the page changed. The barcode field gets the focus back either way, ready
// for the scanner.
void TFM_SALES::btn_upClick()
{
    if (m_model->page_up())
        draw_menu();
    m_barcode->setFocus();
}

void TFM_SALES::btn_downClick()
{
    if (m_model->page_down())
        draw_menu();
    m_barcode->setFocus();
}

// Exceptions from the model are shown as a message, and the barcode field gets the focus back in
// every case.
void TFM_SALES::menuClick(int index)
{
    try {
        // Whether the entry is a folder is read before the model's click, from the store as it was
        // then. An index out of range counts as no folder.
        const bool folder = index >= 0 && index < static_cast<int>(m_model->menu_store.size()) &&
                            m_model->menu_store[static_cast<std::size_t>(index)].isgroup == 1;
        // The model's click returns true when a line was added; the new line then becomes the
        // selected row.
        const bool added = m_model->menuClick(index);
        const QString warning = m_model->remains_warning();
        m_remains->setText(warning);
        m_remains->setVisible(!warning.isEmpty());
        // Opening a folder needs the layout again, so the paging fits the folder's entries.
        if (folder) {
            m_model->set_layout(layout_menu_buttons(m_menu_stack->width(), m_menu_stack->height(),
                                                    m_context.point_config().btn_w, m_context.point_config().btn_h));
            draw_menu();
        }
        if (added) {
            fill_order_grid();
            select_line(m_model->selected_line);
        }
    } catch (const std::exception &e) {
        m_context.prompts().show_message(QString::fromUtf8(e.what()));
    }
    m_barcode->setFocus();
}

// Rewrites every row from the model's order_table and the total. Column 6 is hidden when no line
// has a discount or a service.
void TFM_SALES::fill_order_grid()
{
    const PointConfig &point = m_context.point_config();
    const order_table_type &lines = m_model->order_table;
    m_grid->setRowCount(static_cast<int>(lines.size()));
    // The discount and service column shows only while a line has one.
    m_grid->setColumnHidden(6, std::none_of(lines.begin(), lines.end(), [](const order_table_struct &line) {
                                return !adjustment_text(line).isEmpty();
                            }));
    // The setting defaults to 10 points.
    const int quantity_size =
        m_context.settings().get_setting(QStringLiteral("sales_quantity_size"), QStringLiteral("10")).toInt();
    Q_UNUSED(point);
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        const order_table_struct &line = lines[static_cast<std::size_t>(row)];
        auto cell = [&](int column, const QString &text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
            auto *item = new QTableWidgetItem(text);
            item->setTextAlignment(align);
            m_grid->setItem(row, column, item);
            return item;
        };
        const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
        cell(0, QString::number(row + 1), right);
        cell(1, line.item_name);
        QTableWidgetItem *count = cell(2, number_text(line.count), right);
        // The quantity reads from a step away: the configured size, never below the grid's own.
        QFont qf = m_grid->font();
        // Example: with the default 10 and a 12-point grid, the quantity shows at 12 points, bold.
        qf.setPointSize(std::max(quantity_size, m_grid->font().pointSize()));
        qf.setBold(true);
        count->setFont(qf);
        QTableWidgetItem *price = cell(3, money(line.price), right);
        QTableWidgetItem *sum = cell(4, money(line.sum), right);
        for (QTableWidgetItem *item : {price, sum}) {
            // A price or sum above 999999 in magnitude is drawn 3 points smaller, but never below
            // 8. Example: 1250000 in a 12-point grid shows at 9 points.
            if (std::abs(item == price ? line.price : line.sum) > 999999) {
                QFont small = m_grid->font();
                small.setPointSize(std::max(8, small.pointSize() - 3));
                item->setFont(small);
            }
        }
        // A star marks lines whose status is 0.
        cell(5, line.status == 0 ? QStringLiteral("*") : QString(), Qt::AlignCenter);
        cell(6, adjustment_text(line));
        m_grid->setRowHeight(row, m_compact->isChecked() ? 35 : 50);
    }
    m_total->setText(QStringLiteral("Итого: ") + money(m_model->order_header.total_sum));
}

// Does nothing on an empty grid. Otherwise the row is clamped: with 5 rows, 7 gives 4 and -1 gives
// 0.
void TFM_SALES::select_line(int row)
{
    if (m_grid->rowCount() == 0)
        return;
    row = std::clamp(row, 0, m_grid->rowCount() - 1);
    m_grid->selectRow(row);
    // Making column 1 current emits currentCellChanged, which also sets selected_line; the line
    // below sets it again with the clamped row.
    m_grid->setCurrentCell(row, 1);
    m_model->selected_line = row;
}

// The waiter pays through btn_pay_offClick and leaves the screen on success. In other interfaces,
// a result of 0 from btn_payClick means no payment, and only the grid is redrawn.
void TFM_SALES::btn_payClick()
{
    if (m_interface == InterfaceType::waiter) {
        // waiter_close_code decides whether the caller closes as well.
        if (m_model->btn_pay_offClick()) {
            m_context.prompts().show_toast(QStringLiteral("Оплачено. Сдача: ") + money(m_model->last_change()), 16,
                                           0x1C98CC);
            close_form(waiter_close_code());
        }
        return;
    }
    if (m_model->btn_payClick() == 0) {
        fill_order_grid();
        return;
    }
    // The tabs are updated before the redraw, so the screen shows the order that the tab now
    // holds.
    after_payment_tabs();
    m_context.prompts().show_toast(QStringLiteral("Оплачено. Сдача: ") + money(m_model->last_change()), 16, 0x1C98CC);
    repaint_header();
    fill_order_grid();
    m_model->menu_sql(0);
    draw_menu();
}

// A "dont_close_waiter_form" setting of "1" gives sales_closed; anything else gives
// sales_close_caller, which asks the caller to close too.
int TFM_SALES::waiter_close_code() const
{
    return m_context.settings().get_setting(QStringLiteral("dont_close_waiter_form")) == u"1" ? sales_closed
                                                                                              : sales_close_caller;
}

void TFM_SALES::refresh_order()
{
    repaint_header();
    fill_order_grid();
    select_line(m_model->selected_line);
}

// close_form is the way out for every closing handler in this file.
void TFM_SALES::close_form(int m_result)
{
    // open_sales_screen reports this flag to its caller through close_caller.
    m_close_caller = m_result == sales_close_caller;
    done(m_result);
    hide();
}

// A printed bill closes the screen and asks the caller to close too; a refused print leaves the
// screen open and redrawn.
void TFM_SALES::btn_printClick()
{
    if (m_model->btn_printClick())
        close_form(sales_close_caller);
    else
        refresh_order();
}

void TFM_SALES::btn_backClick()
{
    // back_allowed is checked first; when it refuses, nothing happens.
    if (!m_model->back_allowed())
        return;
    // An order that may no longer be stored (printed, paid, shown for viewing) closes as it is.
    if (!m_model->change_refusal(OrderChange::store).isEmpty() || m_model->save_order_of_btn(0)) {
        close_form(sales_closed);
        return;
    }
    refresh_order();
}

// The cashier leaves at once. Waiter, hall administrator and tariff close with waiter_close_code,
// after saving any order that may still be stored.
void TFM_SALES::btn_exitClick()
{
    switch (m_interface) {
    case InterfaceType::cashier:
        close_form(sales_closed);
        return;
    case InterfaceType::waiter:
    case InterfaceType::hall_admin:
    case InterfaceType::tariff:
        // A non-empty refusal means the order may not be stored, so it closes without a save.
        // Otherwise a failed save keeps the screen open.
        if (m_model->change_refusal(OrderChange::store).isEmpty() && !m_model->save_order_of_btn(0))
            return;
        close_form(waiter_close_code());
        return;
    default:
        break;
    }
    // Fast sales and the salon: an order put aside may be dropped; a new one is kept as a temporary order when
    // it has lines, so nothing typed is lost by leaving.
    if (!m_tabs->isHidden() && m_active_tab >= 0) {
        // Only tabs that hold an order are counted; the "+" tab, whose data is -1, is not.
        int real_tabs = 0;
        for (int i = 0; i < m_tabs->count(); ++i)
            if (m_tabs->tabData(i).toInt() != -1)
                ++real_tabs;
        // With one order tab or none, the code below closes the whole screen.
        if (real_tabs > 1) {
            // Several orders open: only this tab closes, and the one before it is shown.
            if (m_model->is_temp_order()) {
                if (!m_context.prompts().ask_yes_no(
                        QStringLiteral("Вы действительно хотите закрыть отложенный счет? Данные будут потеряны!")))
                    return;
                m_model->Delete_temp_order(m_model->order_header.id);
            } else if (!m_model->order_table.empty() &&
                       !m_context.prompts().ask_yes_no(QStringLiteral("Счет не оплачен! Выйти без сохранения?"))) {
                return;
            }
            // Signals are blocked so that removing and moving the current tab does not run
            // div_tabChange, which would try to put the closed order aside.
            const QSignalBlocker block(m_tabs);
            m_tabs->removeTab(m_active_tab);
            // Example: closing tab 2 of three shows tab 1; closing tab 0 shows the tab that is now
            // at 0.
            m_active_tab = std::max(0, m_active_tab - 1);
            m_tabs->setCurrentIndex(m_active_tab);
            const int id = m_tabs->tabData(m_active_tab).toInt();
            // A tab whose id is above 0 holds an order put aside and loads it; id 0 is an unsaved
            // new order and starts a fresh one.
            if (id > 0)
                init_form_show(id, 0, QStringLiteral("temp"));
            else
                init_form(!m_model->list_view);
            return;
        }
    }
    if (m_model->is_temp_order()) {
        if (!m_context.prompts().ask_yes_no(
                QStringLiteral("Вы действительно хотите закрыть отложенный счет? Данные будут потеряны!")))
            return;
        m_model->Delete_temp_order(m_model->order_header.id);
        close_form(sales_closed);
        return;
    }
    // With several orders allowed, an order with lines and unsaved changes is put aside instead of
    // asking, and a failed save keeps the screen. Otherwise, leaving with lines asks the user to
    // confirm losing them.
    if (m_context.point_config().few_orders == 1) {
        if (!m_model->order_table.empty() && m_model->has_unsaved_changes() && m_model->save_order_to_temp() == 0) {
            m_context.prompts().show_message(QStringLiteral("Не удалось отложить счет: он остается на экране."));
            return;
        }
    } else if (!m_model->order_table.empty() &&
               !m_context.prompts().ask_yes_no(QStringLiteral("Счет не оплачен! Выйти без сохранения?"))) {
        return;
    }
    close_form(sales_closed);
}

// Adds a tab whose data is the temp order id, 0 for a new order. Signals are blocked so that
// div_tabChange does not run.
void TFM_SALES::add_new_tab(int temp_order_id, const QString &caption)
{
    const QSignalBlocker block(m_tabs);
    // The new tab goes before the "+" tab (data -1), so "+" stays last; when there is no "+" tab
    // yet, one is added after it.
    int plus = -1;
    for (int i = 0; i < m_tabs->count(); ++i)
        if (m_tabs->tabData(i).toInt() == -1)
            plus = i;
    const int index = plus >= 0 ? m_tabs->insertTab(plus, caption) : m_tabs->addTab(caption);
    m_tabs->setTabData(index, temp_order_id);
    if (plus < 0) {
        const int p = m_tabs->addTab(QStringLiteral("   +"));
        m_tabs->setTabData(p, -1);
    }
}

// Tabs are used only in fast sales and the salon with few_orders 1, and are hidden for everyone
// else.
void TFM_SALES::restore_tabs()
{
    const bool tabs = (m_interface == InterfaceType::fast_sales || m_interface == InterfaceType::salon) &&
                      m_context.point_config().few_orders == 1;
    m_tabs->setVisible(tabs);
    if (!tabs)
        return;
    {
        const QSignalBlocker block(m_tabs);
        while (m_tabs->count() > 0)
            m_tabs->removeTab(0);
    }
    // One tab is made for each stored temp order; with none stored, a single "Новый счет" tab is
    // made instead.
    const auto stored = m_model->restoreTempOrders();
    for (const auto &order : stored)
        add_new_tab(order.id, order.caption);
    if (stored.empty())
        add_new_tab(0, QStringLiteral("Новый счет"));
    // The first tab becomes current without running div_tabChange, and the first stored order is
    // loaded directly.
    const QSignalBlocker block(m_tabs);
    m_tabs->setCurrentIndex(0);
    m_active_tab = 0;
    if (!stored.empty())
        init_form_show(stored.front().id, 0, QStringLiteral("temp"));
}

// Ignores a tap on the current tab and an index below 0.
void TFM_SALES::div_tabChange(int index)
{
    if (index == m_active_tab || index < 0)
        return;
    // Leaving a tab puts its order aside; when that fails the tab stays, so nothing typed is lost.
    if (m_model->has_unsaved_changes() && !m_model->order_table.empty()) {
        // save_order_to_temp returns 0 on failure; any other value is the stored order's id.
        const int stored = m_model->save_order_to_temp();
        if (stored == 0) {
            const QSignalBlocker block(m_tabs);
            m_tabs->setCurrentIndex(m_active_tab);
            m_context.prompts().show_message(QStringLiteral("Не удалось отложить счет: он остается на экране."));
            return;
        }
        // The tab now carries the stored id and the model's caption for it, so coming back to it
        // loads that order.
        m_tabs->setTabData(m_active_tab, stored);
        m_tabs->setTabText(m_active_tab, m_model->temp_caption(stored));
    }
    int target = index;
    // Example: tabs [A(5), new(0), +]. Tapping "+" at 2 shows the new tab at 1. With tabs [A(5),
    // +], tapping "+" at 1 inserts a new tab at 1, which is shown, and "+" moves to 2.
    if (m_tabs->tabData(index).toInt() == -1) {
        // "+": a new order after a tab put aside; an unsaved new order tab is shown instead of a second one.
        const int before = index - 1;
        if (before >= 0 && m_tabs->tabData(before).toInt() == 0) {
            target = before;
        } else {
            add_new_tab(0, QStringLiteral("Новый счет"));
            target = index;
        }
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(target);
    }
    m_active_tab = target;
    const int id = m_tabs->tabData(target).toInt();
    if (id > 0)
        init_form_show(id, 0, QStringLiteral("temp"));
    else
        init_form(!m_model->list_view);
}

// Runs after a successful payment, while the tabs are shown.
void TFM_SALES::after_payment_tabs()
{
    if (m_tabs->isHidden() || m_active_tab < 0)
        return;
    const QSignalBlocker block(m_tabs);
    int real_tabs = 0;
    for (int i = 0; i < m_tabs->count(); ++i)
        if (m_tabs->tabData(i).toInt() != -1)
            ++real_tabs;
    // With fewer than three order tabs, the paid tab is reused as "Новый счет" with id 0. Example:
    // tabs A, B, C with B paid: B is removed and A is shown, loaded when it holds a stored order.
    if (real_tabs < 3) {
        m_tabs->setTabText(m_active_tab, QStringLiteral("Новый счет"));
        m_tabs->setTabData(m_active_tab, 0);
        return;
    }
    m_tabs->removeTab(m_active_tab);
    m_active_tab = std::max(0, m_active_tab - 1);
    m_tabs->setCurrentIndex(m_active_tab);
    const int id = m_tabs->tabData(m_active_tab).toInt();
    if (id > 0)
        init_form_show(id, 0, QStringLiteral("temp"));
}

// Checks that the selected line exists and tells the user when none is selected; whether the line
// may be deleted is left to the model.
void TFM_SALES::btn_deleteClick()
{
    const int row = m_model->selected_line;
    if (row < 0 || row >= static_cast<int>(m_model->order_table.size())) {
        m_context.prompts().show_message(QStringLiteral("Не выбрана позиция!"));
        return;
    }
    if (m_model->delete_line(row))
        refresh_order();
}

// Not in tariff, nor when the table may not change. The hall map is used where useTableDesign is 1
// and the hook is set; otherwise a list, with locations when use_location is 1.
void TFM_SALES::btn_tableClick()
{
    if (m_interface == InterfaceType::tariff || !m_model->may_change(OrderChange::table))
        return;
    const PointConfig &point = m_context.point_config();
    const PickedObject picked =
        point.useTableDesign == 1 && m_context.pick_table_on_map
            ? m_context.pick_table_on_map(this, m_model->order_header.id, m_model->order_header.object_id)
            : pick_object_from_list(m_context.base(), point.use_location == 1, this);
    // An id of 0 or below, as from a cancelled pick, changes nothing.
    if (picked.id <= 0)
        return;
    // The object's service percent goes to the model together with its id.
    if (m_model->set_object(picked.id, picked.service_percent))
        refresh_order();
}

// Needs lines and an order that may be stored.
void TFM_SALES::btn_requestClick()
{
    const order_header_struct &h = m_model->order_header;
    if (m_model->order_table.empty() || !m_model->may_change(OrderChange::store))
        return;
    QPushButton *request = button(QStringLiteral("Заявка"));
    // The button is disabled while the request is made and enabled again afterwards, whatever the
    // outcome.
    request->setEnabled(false);
    const DocRequestResult sent = create_doc_request(m_context.base(), m_context.http(), m_context.prompts(), h,
                                                     m_model->order_table, m_context.point_config().warehouseid);
    request->setEnabled(true);
    if (!sent.ok)
        return;
    // On success the request is printed with its number, the client caption and each line's item,
    // count, price and sum, and then the screen closes, asking the caller to close too.
    std::vector<doc_request_line> lines;
    for (const order_table_struct &line : m_model->order_table)
        lines.push_back({line.item_id, line.count, line.price, line.sum});
    m_context.print().print_doc_request(sent.number, m_model->client_caption(), lines, h);
    close_form(sales_close_caller);
}

void TFM_SALES::btn_guestsClick()
{
    if (!m_model->may_change(OrderChange::guests))
        return;
    // The pad starts at the current guest count, and the typed text is checked by the model.
    const auto typed = m_context.prompts().ask_value(QString::number(m_model->order_header.guest_count), false,
                                                     QStringLiteral("Введите кол-во гостей"));
    if (typed && m_model->set_guest_count(*typed))
        refresh_order();
}

// Returns true only when the model took the note; a cancelled prompt gives false, so the caller
// does not redraw.
bool TFM_SALES::btn_order_noteClick()
{
    if (!m_model->may_change(OrderChange::order_note))
        return false;
    const auto text = m_context.prompts().ask_text(QStringLiteral("Комментарий к счету"), m_model->order_header.note);
    if (!text)
        return false;
    return m_model->set_order_note(*text);
}

void TFM_SALES::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The first show lays out the tiles once the dialog has its size; later shows skip this.
    if (!m_laid_out) {
        initBlockMenu();
        draw_menu();
    }
}

// The tiles follow the menu panel's own size: the screen's resize comes before its layout sizes the panel.
bool TFM_SALES::eventFilter(QObject *watched, QEvent *event)
{
    // Only resizes of the tile area in tile view, after the first layout, rebuild the tiles; the
    // event always goes on to the base filter.
    if (watched == m_menu_area && event->type() == QEvent::Resize && m_laid_out && !m_model->list_view) {
        initBlockMenu();
        draw_menu();
    }
    return QDialog::eventFilter(watched, event);
}

// Returns 0 when a screen is already open or the order cannot be loaded; otherwise it returns the
// order id held when the screen closes.
int open_sales_screen(AppContext &context, InterfaceType interface_value, int mode, int object_id, int order_id,
                      QWidget *parent, bool *close_caller)
{
    // close_caller is false until the screen has closed.
    if (close_caller)
        *close_caller = false;
    if (context.work_base().sales_screen_open())
        return 0;
    // The interface type is set on the work base for the screen's life and set back to none on
    // each return that follows this line.
    context.work_base().set_interface_type(interface_value);
    TFM_SALES form(context, interface_value, parent);
    // Mode 0 starts a new order, in tiles unless menuType is 1, and restores the tabs. Any other
    // mode loads order_id, with the mode as the view flag.
    if (mode == 0) {
        form.init_form(context.point_config().menuType != 1);
        form.restore_tabs();
    } else if (!form.init_form_show(order_id, mode)) {
        context.work_base().set_interface_type(InterfaceType::none);
        return 0;
    }
    // For a new order, the object is preset before the questions are asked, and the header is then
    // repainted with the answers.
    if (mode == 0) {
        form.model().preset_object(object_id);
        form.ask_at_opening(object_id != 0);
        form.repaint_header();
    } else if (object_id != 0) {
        // For a loaded order, object_id only replaces the header's value, with no question asked
        // and no redraw.
        form.model().order_header.object_id = object_id;
    }
    // The point's showModal is passed to show_and_wait, which returns only when the screen closes.
    show_and_wait(&form, true, context.point_config().showModal, context.settings());
    const int id = form.model().order_header.id;
    if (close_caller)
        *close_caller = form.close_caller();
    context.work_base().set_interface_type(InterfaceType::none);
    return id;
}

} // namespace velmora
