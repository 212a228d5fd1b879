/*
 * The cash desk's dialog: a caption row (employee, shift period, clock), three filter buttons, a
 * seven-column grid of the model's rows and a column of action buttons. The constructor connects
 * CashModel's hooks (pay form, employee choice, printing, customer display, report permission) to
 * the application context. Every button's work runs inside busy(), which the 15-second refresh and
 * window activation both check, so neither redraws while a dialog or message box runs its own
 * event loop. init_cash_interface re-reads visibility, captions, shift state and the list on show,
 * resize, activation and when the shift calls back. open_cash_screen sets the interface type, runs
 * the refresh timer only while the dialog is shown, then resets the type to none.
 */
#include "cash/ui/cash_screen.h"

#include "base/dates.h"
#include "base/number_text.h"
#include "cash/ui/more_options_screen.h"
#include "orders/ui/pay_screen.h"
#include "orders/ui/sales_screen.h"
#include "orders/ui/select_employee_screen.h"
#include "reports/ui/report_screens.h"
#include "shell/app_context.h"
#include "shell/sign_in.h"
#include "shift/ui/shift_screens.h"
#include "ui/accessible_names.h"
#include "ui/window_mode.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

// The screen's colours: buttons, the selected filter, the shift buttons, the cells of a row.
const QColor normal_colour(28, 152, 204);
const QColor selected_colour(70, 222, 70);
const QColor open_colour(62, 136, 60);
const QColor close_colour(183, 10, 0);
const QColor printed_cell(166, 202, 240); // sky blue
const QColor paid_cell(192, 220, 192);    // money green
const QColor no_waiter_cell(128, 0, 128); // purple

// White text on the given colour; filter and shift buttons show their state only by swapping this
// stylesheet, so their look is set nowhere else.
QString button_style(const QColor &colour)
{
    return u"QPushButton { background-color: %1; color: white; }"_s.arg(colour.name());
}

// The look of whichever shift button does not apply to the current state.
const QString silver_style = u"QPushButton { background-color: silver; color: gray; }"_s;

} // namespace

// The model is owned by the screen and every hook below captures this, so the hooks live exactly
// as long as the screen does.
TFM_CASH::TFM_CASH(AppContext &context, bool full_mode, QWidget *parent)
    : QDialog(parent), m_context(context), m_full(full_mode)
{
    setObjectName(u"TFM_CASH"_s);
    setWindowTitle(u"Кассир"_s);
    m_model = std::make_unique<CashModel>(context.base(), context.work_base(), context.shift(), context.reports(),
                                          context.point_config(), context.prompts(), context.clock(), full_mode);
    m_model->set_payment_parts(&context.fiscal(), &context.loyalty());
    m_model->show_pay_form = [this](order_header_struct &header, const QString &mode) {
        return velmora::show_pay_form(m_context.base(), m_context.point_config(), m_context.prompts(),
                                      &m_context.loyalty(), InterfaceType::cashier, header, mode, this);
    };
    m_model->choose_employee = [this] { return select_employee(m_context, this); };
    // The interface type is set to cashier before each receipt, whichever mode the screen runs in.
    m_model->print_pay_receipt = [this](int order_id) {
        m_context.print().set_interface_type(InterfaceType::cashier);
        return m_context.print().print_ord_pay(order_id);
    };
    // Only the "prepay" kind prints anything; every kind gets an empty string back.
    m_model->print_document = [this](const QString &kind, int order_id) -> QString {
        if (kind == u"prepay")
            m_context.print().printPrepay(order_id);
        return {};
    };
    m_model->customer_display = [this](const QString &line1, const QString &line2) {
        m_context.print().customer_display_show(line1, line2, 1);
    };
    m_model->total_report_allowed = [this] {
        return report_allowed(m_context, u"view_total_report"_s, u"pwdReportItogoviyReport"_s, u"\"Итоговый отчет\""_s);
    };
    // The shift calls back after opening or closing; the destructor clears the hook so it never
    // reaches a destroyed screen.
    context.shift().init_cash_interface = [this] { init_cash_interface(); };
    install_report_preview(context, this);

    // Created stopped: open_cash_screen starts it for the modal run and stops it afterwards.
    m_refresh = new QTimer(this);
    m_refresh->setObjectName(u"tmr_refresh"_s);
    m_refresh->setInterval(15000);
    connect(m_refresh, &QTimer::timeout, this, &TFM_CASH::tmr_refreshTimer);
    // The clock label's timer runs from construction, once a second.
    m_clock = new QTimer(this);
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &TFM_CASH::tick_clock);
    m_clock->start();
    build();
    resize(1280, 800);
}

TFM_CASH::~TFM_CASH()
{
    m_context.shift().init_cash_interface = nullptr;
}

// Each button lands in m_buttons, which button() searches by caption; NoFocus keeps a click from
// taking focus off the grid.
QPushButton *TFM_CASH::add_button(QLayout *layout, const QString &text, const QString &name)
{
    auto *button = new QPushButton(text, this);
    button->setObjectName(name);
    button->setMinimumHeight(48);
    QFont f = button->font();
    f.setPointSize(13);
    f.setBold(true);
    button->setFont(f);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(button_style(normal_colour));
    layout->addWidget(button);
    m_buttons.append(button);
    return button;
}

void TFM_CASH::build()
{
    auto *top = new QHBoxLayout;
    m_employee = new QLabel(this);
    m_employee->setObjectName(u"lbl_employee"_s);
    m_change = new QLabel(this);
    m_change->setObjectName(u"lbl_change"_s);
    m_time = new QLabel(this);
    m_time->setObjectName(u"lbl_time"_s);
    for (QLabel *l : {m_employee, m_change, m_time}) {
        QFont f = l->font();
        f.setPointSize(14);
        f.setBold(true);
        l->setFont(f);
    }
    // Long names and a closed shift's period wrap in their labels, never widen the screen.
    for (QLabel *l : {m_employee, m_change}) {
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        l->setWordWrap(true);
    }
    m_employee->setAccessibleName(u"Сотрудник"_s);
    m_change->setAccessibleName(u"Смена"_s);
    m_time->setAccessibleName(u"Время"_s);
    top->addWidget(m_employee, 1);
    top->addWidget(m_change, 1);
    top->addWidget(m_time);

    auto *filters = new QHBoxLayout;
    // Each filter button keeps its filter in the "tag" property, which filter_btn_click and
    // show_model compare to pick the selected colour.
    for (const auto &[text, tag, name] : std::initializer_list<std::tuple<QString, int, QString>>{
             {u"Все"_s, cash_filter::all, u"btn_all"_s},
             {u"Неоплаченные"_s, cash_filter::unpaid, u"btn_unpaid"_s},
             {u"Оплаченные"_s, cash_filter::paid, u"btn_paid"_s}}) {
        QPushButton *b = add_button(filters, text, name);
        b->setProperty("tag", tag);
        connect(b, &QPushButton::clicked, this, [this, tag] { filter_btn_click(tag); });
        m_filters.append(b);
    }

    m_grid = new QTableWidget(this);
    m_grid->setObjectName(u"grid_orders"_s);
    m_grid->setAccessibleName(u"Счета смены"_s);
    m_grid->setColumnCount(7);
    m_grid->setHorizontalHeaderLabels(
        {u"Статус"_s, u"№"_s, u"Тип оплаты"_s, u"Итого"_s, u"Стол"_s, u"Сотрудник"_s, u"Клиент"_s});
    m_grid->verticalHeader()->hide();
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->verticalHeader()->setDefaultSectionSize(40);
    QFont gf = m_grid->font();
    gf.setPointSize(11);
    m_grid->setFont(gf);
    m_grid->horizontalHeader()->setFont(gf);
    // The headers keep their weight when a row is selected, so a column sized to its header shows it whole.
    m_grid->horizontalHeader()->setHighlightSections(false);
    m_grid->setStyleSheet(u"QTableWidget { selection-background-color: %1; selection-color: white; } "
                          "QTableWidget::item { padding: 0px 1px; }"_s.arg(normal_colour.name()));
    m_grid->setTextElideMode(Qt::ElideNone);
    // A redraw moves the current cell itself; m_initialising stops those moves from being sent
    // back to the model as a selection.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!m_initialising)
            m_model->select_row(row);
    });

    auto *left = new QVBoxLayout;
    left->addLayout(top);
    left->addLayout(filters);
    left->addWidget(m_grid, 1);

    auto *right = new QVBoxLayout;
    // Caption, object name, handler. The captions are the keys of the later button(...) lookups,
    // so a caption changed here must change in each of them too.
    const std::vector<std::tuple<QString, QString, void (TFM_CASH::*)()>> buttons = {
        {u"Оплата"_s, u"btn_pay_order"_s, &TFM_CASH::btn_pay_orderClick},
        {u"Предоплата"_s, u"btnPrePay"_s, &TFM_CASH::btnPrePayClick},
        {u"Просмотр"_s, u"btn_show_order"_s, &TFM_CASH::btn_show_orderClick},
        {u"Опции"_s, u"btn_more_options"_s, &TFM_CASH::btn_more_optionsClick},
        {u"Открыть смену"_s, u"btn_open_change"_s, &TFM_CASH::btn_open_changeClick},
        {u"Закрыть смену"_s, u"btn_close_change"_s, &TFM_CASH::btn_close_changeClick},
        {u"X-Report"_s, u"btn_x_report"_s, &TFM_CASH::btn_x_reportClick},
        {u"Z-Report"_s, u"btn_z_report"_s, &TFM_CASH::btn_z_reportClick},
        {u"Итоговый отчет"_s, u"btn_total_report"_s, &TFM_CASH::btn_total_reportClick},
        {u"Другие отчеты"_s, u"btn_other_reports"_s, &TFM_CASH::btn_other_reportsClick},
        {u"Касса"_s, u"btn_cash"_s, &TFM_CASH::btn_cashClick},
        {u"Примечание"_s, u"pnl_change_note"_s, &TFM_CASH::pnl_change_noteClick},
        {u"Чат"_s, u"btn_chat"_s, &TFM_CASH::btn_chatClick},
    };
    for (const auto &[text, name, handler] : buttons) {
        QPushButton *b = add_button(right, text, name);
        connect(b, &QPushButton::clicked, this, handler);
    }
    button(u"Z-Report"_s)->setToolTip(u"Только для WEB-Kassa"_s);
    right->addStretch(1);
    // Added after the stretch, so it sits at the bottom of the column.
    QPushButton *exit = add_button(right, u"Выход"_s, u"btn_exit"_s);
    connect(exit, &QPushButton::clicked, this, &TFM_CASH::btn_exitClick);
    button(u"Чат"_s)->setVisible(m_context.point_config().chat);

    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right);
    ui::name_controls_by_text(this);
}

// Linear search by exact caption; the first match wins, nullptr when none matches.
QPushButton *TFM_CASH::button(const QString &text) const
{
    for (QPushButton *b : m_buttons)
        if (b->text() == text)
            return b;
    return nullptr;
}

void TFM_CASH::init_cash_interface(bool keep_filter)
{
    const PointConfig &point = m_context.point_config();
    for (const QString &text :
         {u"Открыть смену"_s, u"Закрыть смену"_s, u"X-Report"_s, u"Оплата"_s, u"Касса"_s, u"Предоплата"_s})
        button(text)->setVisible(m_full);
    m_employee->setText(m_model->employee_caption());
    // A fiscal register shows the X report in view mode too; the Z report button is the online service's.
    button(u"X-Report"_s)->setVisible(point.use_FR == 1);
    button(u"Z-Report"_s)->setVisible(point.use_FR == 1 && point.which_fr_use == 99);
    m_change->setText(m_model->shift_period_text());
    enable_disable_buttons();
    // Without keep_filter the screen falls back to the unpaid orders.
    filter_btn_click(keep_filter ? m_filter : cash_filter::unpaid);
    tick_clock();
    m_grid->setFocus();
}

// Exactly one of the two shift buttons is enabled; the other gets the silver look.
void TFM_CASH::enable_disable_buttons()
{
    QPushButton *open = button(u"Открыть смену"_s);
    QPushButton *close = button(u"Закрыть смену"_s);
    const bool shift_open = m_model->shift_open();
    open->setEnabled(!shift_open);
    close->setEnabled(shift_open);
    open->setStyleSheet(shift_open ? silver_style : button_style(open_colour));
    close->setStyleSheet(shift_open ? button_style(close_colour) : silver_style);
}

void TFM_CASH::filter_btn_click(int tag)
{
    for (QPushButton *b : m_filters)
        b->setStyleSheet(button_style(b->property("tag").toInt() == tag ? selected_colour : normal_colour));
    m_filter = tag;
    show_orders(tag);
}

// When the model reports failure the grid keeps its previous rows.
void TFM_CASH::show_orders(int filter_type)
{
    if (m_model->show_orders(filter_type))
        draw_rows();
}

// Draws what the model already holds, without reading the orders again.
void TFM_CASH::show_model()
{
    // The model may have moved to another filter (a payment shows the unpaid orders afterwards).
    m_filter = m_model->filter();
    for (QPushButton *b : m_filters)
        b->setStyleSheet(button_style(b->property("tag").toInt() == m_filter ? selected_colour : normal_colour));
    draw_rows();
}

void TFM_CASH::tmr_refreshTimer()
{
    // Never inside a payment, a dialog of this screen or the sales screen.
    if (m_busy || m_context.base().payment_running() || m_context.work_base().sales_screen_open())
        return;
    show_orders(m_filter);
}

// m_initialising spans clearContents, setRowCount and setCurrentCell, each of which may move the
// current cell.
void TFM_CASH::draw_rows()
{
    m_initialising = true;
    const std::vector<CashRow> &rows = m_model->rows();
    // "Распечатан" fits the status column's fixed 85 pixels a size smaller.
    QFont status_font = m_grid->font();
    status_font.setPointSize(m_grid->font().pointSize() - 1);
    m_grid->clearContents();
    m_grid->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const CashRow &row = rows[static_cast<std::size_t>(i)];
        // Same order as the header labels; the total always has two decimals.
        const QStringList cells = {row.status,     row.visible_id, row.pay_name,   number_text_fixed(row.total_sum, 2),
                                   row.table_name, row.emp_name,   row.client_name};
        for (int col = 0; col < cells.size(); ++col)
            m_grid->setItem(i, col, new QTableWidgetItem(cells[col]));
        m_grid->item(i, 0)->setFont(status_font);
        switch (status_colour(row)) {
        case StatusColour::paid:
            m_grid->item(i, 0)->setBackground(paid_cell);
            break;
        case StatusColour::printed:
            m_grid->item(i, 0)->setBackground(printed_cell);
            break;
        case StatusColour::none:
            break;
        }
        // Column 5 is the employee column.
        if (waiter_cell_marked(row)) {
            m_grid->item(i, 5)->setBackground(no_waiter_cell);
            m_grid->item(i, 5)->setForeground(Qt::white);
        }
    }
    // The model's selection is restored; with none, (-1, -1) leaves no current row instead of the
    // grid's default.
    const int selected = m_model->selected_row();
    if (selected >= 0)
        m_grid->setCurrentCell(selected, 0);
    else
        m_grid->setCurrentCell(-1, -1);
    m_initialising = false;
    // Sized after the rows are set, from the viewport's width at that moment.
    size_columns();
}

// Four fixed widths, then shares of the viewport: at 1000 px the table column gets lround(1000 /
// 7.16) = 140 and employee and client lround(1000 / 5.3) = 189 each, 873 px in all, so nothing
// needs the horizontal scroll bar that is switched off.
void TFM_CASH::size_columns()
{
    const int width = m_grid->viewport()->width();
    const int fixed[] = {85, 70, 100, 100};
    for (int i = 0; i < 4; ++i)
        m_grid->setColumnWidth(i, fixed[i]);
    m_grid->setColumnWidth(4, static_cast<int>(std::lround(width / 7.16)));
    m_grid->setColumnWidth(5, static_cast<int>(std::lround(width / 5.3)));
    m_grid->setColumnWidth(6, static_cast<int>(std::lround(width / 5.3)));
}

void TFM_CASH::tick_clock()
{
    m_time->setText(m_context.clock().now().toString(u"dd.MM.yyyy hh:mm:ss"_s));
}

// A press while other work runs is dropped, not queued; the work runs synchronously between the
// two flag writes.
void TFM_CASH::busy(const std::function<void()> &work)
{
    if (m_busy)
        return;
    m_busy = true;
    work();
    m_busy = false;
}

void TFM_CASH::btn_pay_orderClick()
{
    // View mode still goes through busy() and simply returns.
    busy([this] {
        if (!m_full)
            return;
        m_model->btn_pay_orderClick();
        // Redraws from the model's own filter, which the payment may have changed.
        show_model();
    });
}

void TFM_CASH::btnPrePayClick()
{
    busy([this] {
        // Redrawn only when the model reports the prepayment done.
        if (m_full && m_model->btnPrePayClick())
            show_model();
    });
}

void TFM_CASH::btn_show_orderClick()
{
    busy([this] {
        const auto mode = m_model->show_order_mode();
        // No mode means the current row cannot be opened; nothing happens.
        if (!mode)
            return;
        const int order_id = static_cast<int>(m_model->current()->order_id);
        // Editing from the cash desk is a waiter's editing; the cash desk is back afterwards.
        const InterfaceType as = *mode == 3 ? InterfaceType::waiter
                                 : m_full   ? InterfaceType::cashier
                                            : InterfaceType::hall_admin;
        open_sales_screen(m_context, as, *mode, 0, order_id, this);
        // The sales screen leaves its own interface type set; the cash desk's type is put back
        // before the list is read again.
        m_context.work_base().set_interface_type(m_full ? InterfaceType::cashier : InterfaceType::hall_admin);
        show_orders(m_filter);
    });
}

void TFM_CASH::btn_more_optionsClick()
{
    busy([this] {
        const CashRow *row = m_model->current();
        // With no row selected the options open for order 0.
        open_more_options(m_context, row ? static_cast<int>(row->order_id) : 0, m_full, this);
        show_orders(m_filter);
    });
}

// In view mode a full-mode-only action is skipped, yet the buttons and the shift caption are still
// re-read.
void TFM_CASH::shift_action(bool (CashModel::*action)(), bool full_mode_only)
{
    busy([this, action, full_mode_only] {
        if (m_full || !full_mode_only)
            (m_model.get()->*action)();
        // Opening and closing re-read the whole screen themselves; a refusal leaves it as it was.
        enable_disable_buttons();
        m_change->setText(m_model->shift_period_text());
    });
}

void TFM_CASH::btn_open_changeClick()
{
    shift_action(&CashModel::btn_open_changeClick, true);
}

void TFM_CASH::btn_close_changeClick()
{
    shift_action(&CashModel::btn_close_changeClick, true);
}

void TFM_CASH::btn_x_reportClick()
{
    busy([this] { m_model->btn_x_reportClick(); });
}

void TFM_CASH::btn_z_reportClick()
{
    // Shown wherever the online service is the register, the hall administrator's screen included.
    shift_action(&CashModel::btn_z_reportClick, false);
}

void TFM_CASH::btn_total_reportClick()
{
    // A second press while the report runs does nothing.
    QPushButton *b = button(u"Итоговый отчет"_s);
    b->setEnabled(false);
    busy([this] { m_model->btn_total_reportClick(); });
    b->setEnabled(true);
}

void TFM_CASH::btn_other_reportsClick()
{
    busy([this] {
        TFM_REPORTS chooser(m_context, this);
        chooser.exec();
    });
}

void TFM_CASH::btn_cashClick()
{
    busy([this] {
        if (!m_full)
            return;
        TFM_CASH_OPERATIONS operations(m_context, this);
        operations.exec();
    });
}

void TFM_CASH::pnl_change_noteClick()
{
    busy([this] { m_model->pnl_change_noteClick(); });
}

void TFM_CASH::btn_chatClick()
{
    busy([this] { m_context.prompts().show_later_version(u"\"Чат\""_s); });
}

void TFM_CASH::btn_exitClick()
{
    // Closing with reject makes open_cash_screen return false.
    reject();
}

// Without a database connection the key is dropped; accepting every key without calling QDialog's
// handler also keeps Escape from closing the screen.
void TFM_CASH::keyPressEvent(QKeyEvent *event)
{
    // Keys go to the binding table and stop here.
    if (db::Connection *c = m_context.base().dbConnect())
        run_key_binding(*c, m_context.log(), u"cash_form"_s, key_binding_code(event->key()), this);
    event->accept();
}

void TFM_CASH::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Only once visible; the first show goes through showEvent, which resets the filter to unpaid.
    if (isVisible())
        init_cash_interface(true);
}

void TFM_CASH::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    init_cash_interface();
}

bool TFM_CASH::event(QEvent *event)
{
    // The base handler runs first; activation while a button's work is open is skipped so closing
    // its dialog does not redraw mid-work.
    const bool handled = QDialog::event(event);
    // Activation comes with every touch where the window system activates on click: the filter the cashier chose
    // stays.
    if (event->type() == QEvent::WindowActivate && !m_busy)
        init_cash_interface(true);
    return handled;
}

bool open_cash_screen(AppContext &context, bool full_mode, QWidget *parent)
{
    // Full mode runs as cashier, view mode as hall administrator.
    const InterfaceType interface_value = full_mode ? InterfaceType::cashier : InterfaceType::hall_admin;
    context.work_base().set_interface_type(interface_value);
    TFM_CASH form(context, full_mode, parent);
    form.tmr_refresh()->start();
    const int result = show_and_wait(&form, true, context.point_config().showModal, context.settings());
    form.tmr_refresh()->stop();
    // Reset only after the dialog has closed and the timer has stopped.
    context.work_base().set_interface_type(InterfaceType::none);
    return result == QDialog::Accepted;
}

} // namespace velmora
