/*
 * Builds the delivery request screens: a list dialog that fetches requests through
 * context.delivery(), a form for creating or editing one request, and a small window that reports
 * how many new requests there are. The list reads rows with get_list, paints them into a grid with
 * a coloured system status cell, and refetches on a timer, beeping when the row count changes. The
 * form keeps the request in m_header and its lines in m_lines; client, point and status are picked
 * from the local database, and lines are added from the point's menu, which request_menu reads. A
 * form for an existing request must be given load() before it is shown, as btn_viewClick does. It
 * is then saved through add or update, or turned into an order that opens the sales screen.
 */
#include "delivery/ui/request_screens.h"

#include "base/number_text.h"
#include "base/prompts.h"
#include "db/connection.h"
#include "delivery/delivery_requests.h"
#include "delivery/request_order.h"
#include "orders/ui/sales_screen.h"
#include "shell/app_context.h"
#include "ui/accessible_names.h"
#include "ui/window_mode.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace velmora::delivery {

using namespace Qt::StringLiterals;

namespace {

// Background of the filter button whose tag matches the current filter; every other filter button
// is painted with button_colour.
constexpr unsigned int selected_colour = 0x46DE46; // RGB 70,222,70
constexpr unsigned int button_colour = 0x1C98CC;   // RGB 28,152,204
// A menu page is 4 columns by 5 rows, so 20 item buttons; page p and button b show menu item p *
// 20 + b.
constexpr int menu_columns = 4;
constexpr int menu_rows = 5;
// Beeps are spaced 300 ms apart, so four beeps run from 0 to 900 ms after get_list finishes.
constexpr int beep_interval_ms = 300;

// QColor::fromRgb ignores the top byte and name() gives "#rrggbb", so 0x1C98CC becomes "#1c98cc";
// the text is always white.
QString css(unsigned int rgb)
{
    return u"QPushButton { background-color: "_s + QColor::fromRgb(rgb).name() + u"; color: white; }"_s;
}

// Touch-sized button: at least 56 px high, 13 pt bold, in button_colour, and with NoFocus so
// pressing it never takes keyboard focus from a text or date field.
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
    b->setStyleSheet(css(button_colour));
    return b;
}

// A 14 pt bold label; the object name lets name lookups find it even when its text is empty.
QLabel *big_label(QWidget *parent, const QString &name, const QString &text = {})
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    QFont f = l->font();
    f.setPointSize(14);
    f.setBold(true);
    l->setFont(f);
    return l;
}

// The text field inside a date field answers to the date field's name.
void name_date_field(QDateTimeEdit *field)
{
    // Copies the accessible name as it stands when called, so it must run after the date field's
    // setAccessibleName, as both constructors do.
    for (QLineEdit *text : field->findChildren<QLineEdit *>())
        text->setAccessibleName(field->accessibleName());
}

// A caption shortened to the button's width (the whole text is kept for the next resize); the button answers to
// what it shows.
void set_caption(QPushButton *button, const QString &text)
{
    // The untrimmed text is kept in a property so resizeEvent can elide it again from the whole
    // text rather than from an already shortened caption.
    button->setProperty("full_text", text);
    QStringList lines = text.split(u'\n');
    // The 16 px are taken off for the button's padding; only buttons made by elided_button
    // (Ignored width) are trimmed, and a width of 16 px or less leaves the text whole.
    const int room = button->width() - 16;
    if (button->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored && room > 0)
        for (QString &line : lines)
            line = button->fontMetrics().elidedText(line, Qt::ElideRight, room);
    // Each line is elided on its own, so "Long dish name\n120" keeps its price line while the name
    // is cut.
    button->setText(lines.join(u'\n'));
    // The line breaks become blanks for the accessible name, e.g. "Суп\n120" is read as "Суп 120".
    button->setAccessibleName(lines.join(u' ').simplified());
}

QPushButton *elided_button(const QString &name, QWidget *parent)
{
    QPushButton *b = touch_button(QString(), name, parent);
    // The Ignored width lets the layout squeeze the button below its text width and is also the
    // mark set_caption looks for before eliding.
    b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return b;
}

bool already_shown(const QString &error)
{
    // Errors equal to these two texts are never passed to show_message by this file's callers; any
    // other error text is.
    return error == no_internet_text || error == no_login_text;
}

} // namespace

// Reads the point's menu id and, when there is one, that menu's non-group, non-deleted items with
// a count of stop-list entries for this point. With no connection, or a failed query (which is
// logged), the list comes back empty.
std::vector<RequestMenuItem> request_menu(AppContext &context, int point_id)
{
    std::vector<RequestMenuItem> items;
    db::Connection *c = context.base().dbConnect();
    if (!c)
        return items;
    // A point that is not found yields "0" and so takes the all-items branch below.
    const int menu_id =
        c->query(u"SELECT menuid FROM s_automated_point WHERE id=?"_s, {point_id}).first_text(u"0"_s).toInt();
    db::Result r;
    if (menu_id > 0)
        r = c->query(u"SELECT m.itemid, m.name, m.price, i.weight, "
                     "(SELECT count(s.id) FROM d_stop_list AS s WHERE s.apid=? AND s.menu_item_id=m.id) AS stopped "
                     "FROM t_menu_items AS m LEFT JOIN s_items AS i ON i.id=m.itemid "
                     "WHERE m.menuid=? AND m.isgroup=0 AND (m.mark_deleted IS NULL OR m.mark_deleted=0) "
                     "ORDER BY m.name"_s,
                     {point_id, menu_id});
    // Falls back to every item marked for menus when the point has no menu or its menu query
    // succeeded with no rows; a failed menu query is not replaced and is logged below. Fallback
    // items are never stop-listed.
    if (menu_id <= 0 || (r.ok && r.empty()))
        r = c->query(u"SELECT i.id, i.name, i.price, i.weight, 0 AS stopped FROM s_items AS i "
                     "WHERE i.isgroup=0 AND i.i_useInMenu=1 AND (i.mark_deleted IS NULL OR i.mark_deleted=0) "
                     "ORDER BY i.name"_s);
    if (!r.ok) {
        context.log().log_line(u"Ошибка при загрузке меню точки для заявки... "_s + r.error);
        return items;
    }
    // Both queries select id, name, price, weight and the stop count in the same order, so one
    // loop reads either.
    for (const QVariantList &row : r.rows) {
        RequestMenuItem item;
        item.item_id = db::to_int(row.value(0));
        item.name = row.value(1).toString();
        item.price = row.value(2).toDouble();
        // Only a weight value of exactly 1 makes an item weighed, which lets its quantity be
        // fractional in item_click; any stop-list entry marks it stopped.
        item.weighed = db::to_int(row.value(3)) == 1;
        item.stopped = db::to_int(row.value(4)) > 0;
        items.push_back(item);
    }
    return items;
}

// -- the request list

Tfm_request_list::Tfm_request_list(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), m_employee(big_label(this, u"lbl_employee"_s)),
      m_time(big_label(this, u"lbl_time"_s)), m_wait(big_label(this, u"lbl_wait"_s, u"Получение данных..."_s)),
      m_status(new QComboBox(this)), m_date(new QDateEdit(this)), m_grid(new QTableWidget(this)),
      m_refresh(new QTimer(this)), m_clock(new QTimer(this))
{
    // Builds the top bar, six filter buttons, the eight-column grid and the action buttons, and
    // wires the timers. No list is fetched here: the first fetch waits for showEvent.
    setObjectName(u"Tfm_request_list"_s);
    setWindowTitle(u"Заявки"_s);
    // Ignored width keeps a long employee name from widening the top row and pushing the status
    // and date fields off screen.
    m_employee->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Shown only while get_list waits for the back office.
    m_wait->hide();
    m_status->setObjectName(u"cmb_status"_s);
    m_status->setAccessibleName(u"Статус"_s);
    m_status->setMinimumHeight(48);
    m_date->setObjectName(u"dtp_date"_s);
    m_date->setAccessibleName(u"Дата"_s);
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(u"dd.MM.yyyy"_s);
    m_date->setMinimumHeight(48);
    for (QWidget *w : {static_cast<QWidget *>(m_status), static_cast<QWidget *>(m_date)}) {
        QFont f = w->font();
        f.setPointSize(14);
        w->setFont(f);
    }
    auto *top = new QHBoxLayout;
    top->addWidget(m_employee, 1);
    top->addWidget(m_wait);
    top->addWidget(m_status);
    top->addWidget(m_date);
    top->addWidget(m_time);

    auto *filters = new QHBoxLayout;
    const std::vector<std::pair<QString, ListFilter>> filter_buttons = {
        {u"Не обработанные"_s, ListFilter::unprocessed},
        {u"Обработанные"_s, ListFilter::processed},
        {u"Порученные"_s, ListFilter::assigned},
        {u"Распечатанные"_s, ListFilter::printed},
        {u"Оплаченные"_s, ListFilter::paid},
        {u"Все"_s, ListFilter::all},
    };
    for (const auto &[text, filter] : filter_buttons) {
        // The object name carries the filter's tag, e.g. unprocessed gives "btn_filter_-1".
        QPushButton *b = touch_button(text, u"btn_filter_"_s + QString::number(int(filter)), this);
        // btn_filterClick compares this tag with the chosen filter to pick each button's colour.
        b->setProperty("tag", int(filter));
        // The filter is copied into the lambda, so each button keeps its own value after the loop
        // ends.
        connect(b, &QPushButton::clicked, this, [this, f = filter] { btn_filterClick(f); });
        filters->addWidget(b);
        m_filters.append(b);
    }

    m_grid->setObjectName(u"grid_requests"_s);
    m_grid->setAccessibleName(u"Заявки"_s);
    m_grid->setColumnCount(8);
    m_grid->setHorizontalHeaderLabels({u"#"_s, u"Клиент"_s, u"Торговая точка"_s, u"Системный статус"_s, u"Статус"_s,
                                       u"Дата Создания"_s, u"Счет"_s, u"Дата выполнения"_s});
    m_grid->verticalHeader()->hide();
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QFont gf = m_grid->font();
    gf.setPointSize(13);
    m_grid->setFont(gf);
    QFont hf = gf;
    hf.setPointSize(10);
    m_grid->horizontalHeader()->setFont(hf);

    auto *buttons = new QHBoxLayout;
    // Each action is its caption, object name and handler; button() later finds these buttons by
    // caption.
    const std::vector<std::tuple<QString, QString, void (Tfm_request_list::*)()>> actions = {
        {u"Новая заявка"_s, u"btn_new"_s, &Tfm_request_list::btn_newClick},
        {u"Просмотр"_s, u"btn_view"_s, &Tfm_request_list::btn_viewClick},
        {u"Удалить"_s, u"btn_delete"_s, &Tfm_request_list::btn_deleteClick},
    };
    for (const auto &[text, name, handler] : actions) {
        QPushButton *b = touch_button(text, name, this);
        connect(b, &QPushButton::clicked, this, handler);
        buttons->addWidget(b);
        m_buttons.append(b);
    }
    QPushButton *exit = touch_button(u"Выход"_s, u"btn_exit"_s, this);
    // Exit rejects the dialog, so show_and_wait returns with the list closed.
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(exit);
    m_buttons.append(exit);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(filters);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);

    // A double-click opens the same form as View; the row and column Qt passes are dropped, and
    // btn_viewClick uses the current row.
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, &Tfm_request_list::btn_viewClick);
    // Only the current row is used; it is -1 when no cell is current, which disables Delete.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int row) {
        // Only a new request may be deleted.
        const bool deletable = row >= 0 && row < int(m_rows.size()) && m_rows[size_t(row)].status == status_new;
        button(u"Удалить"_s)->setEnabled(deletable);
    });
    // Each timeout refetches with sound, so a row count that changed between refreshes makes the
    // list beep.
    m_refresh->setInterval(refresh_ms);
    connect(m_refresh, &QTimer::timeout, this, [this] { get_list(true); });
    // Updates the time label every second once showEvent has started it.
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this,
            [this] { m_time->setText(m_context.clock().now().toString(u"dd.MM.yyyy hh:mm:ss"_s)); });

    // The status list: "Все" and the user statuses.
    m_status->addItem(u"Все"_s, 0);
    // The data of each entry is the status id that get_list passes on; "Все" carries 0. Without a
    // connection only "Все" is offered.
    if (db::Connection *c = m_context.base().dbConnect()) {
        const db::Result r = c->query(u"SELECT id, name FROM s_request_status ORDER BY id"_s);
        for (const QVariantList &row : r.rows)
            m_status->addItem(row.value(1).toString(), db::to_int(row.value(0)));
    }
    // The date is set before the change handler is connected, so it starts no fetch.
    m_date->setDate(m_context.clock().now().date());
    // Status and date changes before the first showing fetch nothing; m_shown_once becomes true in
    // showEvent.
    connect(m_status, &QComboBox::currentIndexChanged, this, [this] {
        if (m_shown_once)
            get_list(false);
    });
    connect(m_date, &QDateEdit::dateChanged, this, [this] {
        if (m_shown_once)
            get_list(false);
    });
    // Delete stays off until the current row is a new request.
    button(u"Удалить"_s)->setEnabled(false);
    name_date_field(m_date);
    resize(1280, 800);
    ui::name_controls_by_text(this);
}

// Looks a button up by its visible caption in the filter buttons, then the action buttons, and
// gives nullptr when none matches; callers use the result at once, so the caption must be one
// created in the constructor.
QPushButton *Tfm_request_list::button(const QString &text) const
{
    for (QPushButton *b : m_filters + m_buttons)
        if (b->text() == text)
            return b;
    return nullptr;
}

// Runs its set-up only on the first showing; later show events just pass to QDialog.
void Tfm_request_list::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown_once)
        return;
    // Set before the first fetch so that later status and date changes refetch.
    m_shown_once = true;
    m_employee->setText(u"Сотрудник: "_s + m_context.shift().employee_name());
    m_time->setText(m_context.clock().now().toString(u"dd.MM.yyyy hh:mm:ss"_s));
    m_clock->start();
    // The first list after the screen is painted.
    QTimer::singleShot(0, this, [this] { btn_filterClick(ListFilter::unprocessed); });
}

void Tfm_request_list::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    lay_out();
}

// With a 1000 px viewport, each = lround(139.66) = 140; if every caption fits, six columns use 840
// px and columns 6 and 7 get (1000 - 840) / 2 = 80 px each, or their caption width if larger.
void Tfm_request_list::lay_out()
{
    // The first six columns share the width equally (width / 7.16 each), none narrower than its caption.
    const int width = m_grid->viewport()->width();
    // Measures captions bold when the header highlights sections, so a caption still fits when
    // drawn bold.
    QFont shown = m_grid->horizontalHeader()->font();
    shown.setBold(shown.bold() || m_grid->horizontalHeader()->highlightSections());
    const QFontMetrics metrics(shown);
    const auto least = [&](int column) {
        // 16 px are added to the caption width for the header's padding.
        return metrics.horizontalAdvance(m_grid->horizontalHeaderItem(column)->text()) + 16;
    };
    const int each = static_cast<int>(std::lround(width / 7.16));
    int used = 0;
    for (int i = 0; i < 6; ++i) {
        m_grid->setColumnWidth(i, std::max(each, least(i)));
        used += m_grid->columnWidth(i);
    }
    // Integer division can leave one pixel unused when the remainder is odd; a negative remainder
    // is overridden by the caption minimum.
    const int rest = (width - used) / 2;
    m_grid->setColumnWidth(6, std::max(rest, least(6)));
    m_grid->setColumnWidth(7, std::max(rest, least(7)));
}

// Records the filter for later refreshes, repaints every filter button so only the chosen one is
// in selected_colour, and fetches silently.
void Tfm_request_list::btn_filterClick(ListFilter filter)
{
    m_filter = filter;
    for (QPushButton *b : m_filters)
        b->setStyleSheet(css(b->property("tag").toInt() == int(filter) ? selected_colour : button_colour));
    get_list(false);
}

void Tfm_request_list::show_failure(const QString &error)
{
    if (!already_shown(error))
        m_context.prompts().show_message(error);
}

// Stops the refresh timer while it fetches and restarts it afterwards, so the next refresh is a
// full interval after this fetch ends.
void Tfm_request_list::get_list(bool sound)
{
    m_refresh->stop();
    m_wait->show();
    // Only the count is compared: going from 5 to 6 rows, or from 6 to 5, beeps four times, but
    // the same count with other rows stays silent.
    const size_t before = m_rows.size();
    // The status id is the combo box's data, 0 for "Все".
    const ListAnswer answer = m_context.delivery().get_list(m_filter, m_status->currentData().toInt(), m_date->date());
    m_wait->hide();
    // The list shows what was read; a failed read empties it and says why.
    m_rows = answer.rows;
    fill_grid();
    if (!answer.ok)
        show_failure(answer.error);
    if (sound && m_rows.size() != before)
        beep(4);
    m_refresh->start();
}

// Queues the beeps at 0, 300, 600, ... ms and returns at once; m_beeps counts each beep as it
// sounds.
void Tfm_request_list::beep(int times)
{
    for (int i = 0; i < times; ++i)
        QTimer::singleShot(i * beep_interval_ms, this, [this] {
            ++m_beeps;
            QApplication::beep();
        });
}

// Rebuilds every row from m_rows; the order column is empty when order_id is 0, and the system
// status cell is coloured by status_colour.
void Tfm_request_list::fill_grid()
{
    m_grid->clearContents();
    m_grid->setRowCount(static_cast<int>(m_rows.size()));
    for (int i = 0; i < static_cast<int>(m_rows.size()); ++i) {
        const RequestListRow &row = m_rows[size_t(i)];
        const QStringList cells = {QString::number(row.id),
                                   row.client_name,
                                   row.ap_name,
                                   row.system_status,
                                   row.status_name,
                                   row.datet,
                                   row.order_id > 0 ? QString::number(row.order_id) : QString(),
                                   row.dt};
        for (int col = 0; col < cells.size(); ++col)
            m_grid->setItem(i, col, new QTableWidgetItem(cells[col]));
        QTableWidgetItem *status = m_grid->item(i, 3);
        status->setBackground(QColor::fromRgb(status_colour(row.status)));
        // Processed and printed rows get black text in the status cell, every other status white.
        status->setForeground(row.status == status_processed || row.status == status_printed ? Qt::black : Qt::white);
    }
    lay_out();
    m_grid->resizeRowsToContents();
    // Delete is enabled again only when the list has rows and the current row is a new request.
    button(u"Удалить"_s)
        ->setEnabled(!m_rows.empty() && m_grid->currentRow() >= 0 &&
                     m_rows[size_t(m_grid->currentRow())].status == status_new);
}

// The refresh timer stops while the modal form is open, and the list is refetched with sound once
// it closes; request id 0 makes the form a new request.
void Tfm_request_list::btn_newClick()
{
    m_refresh->stop();
    TFM_REQUEST form(m_context, 0, this);
    show_and_wait(&form, true, true, m_context.settings());
    get_list(true);
}

// When load() fails or finds no such request the form is not shown, but the list is still
// refetched.
void Tfm_request_list::btn_viewClick()
{
    const int row = m_grid->currentRow();
    if (row < 0 || row >= int(m_rows.size()))
        return;
    m_refresh->stop();
    TFM_REQUEST form(m_context, m_rows[size_t(row)].id, this);
    if (form.load())
        show_and_wait(&form, true, true, m_context.settings());
    get_list(true);
}

// Applies the same rule as the Delete button; a result other than "ok" is error text, and the list
// is refetched whether or not it succeeded.
void Tfm_request_list::btn_deleteClick()
{
    const int row = m_grid->currentRow();
    if (row < 0 || row >= int(m_rows.size()) || m_rows[size_t(row)].status != status_new)
        return;
    if (!m_context.prompts().ask_yes_no(u"Пометить на удаление данную заявку?"_s))
        return;
    const QString result = m_context.delivery().delete_request(m_rows[size_t(row)]);
    if (result != u"ok")
        show_failure(result);
    get_list(false);
}

// -- the request form

TFM_REQUEST::TFM_REQUEST(AppContext &context, int request_id, QWidget *parent)
    : QDialog(parent), m_context(context), m_client(elided_button(u"btn_client"_s, this)),
      m_point(elided_button(u"btn_point"_s, this)), m_address(new QLineEdit(this)),
      m_phone(elided_button(u"btn_phone"_s, this)), m_status(elided_button(u"btn_status"_s, this)),
      m_note(elided_button(u"btn_note"_s, this)), m_dt(new QDateTimeEdit(this)), m_grid(new QTableWidget(this)),
      m_total(big_label(this, u"lbl_sum"_s)), m_menu_grid(new QGridLayout),
      m_down(touch_button(QString(), u"btn_down"_s, this)), m_up(touch_button(QString(), u"btn_up"_s, this))
{
    // Request id 0 means a new request; for any other id, load() must run before the form is
    // shown, to read it and set the mode again.
    setObjectName(u"TFM_REQUEST"_s);
    setWindowTitle(u"Создание заявки на доставку"_s);
    m_header.request_id = request_id;
    // A new request defaults to the current time; load() replaces the whole header for an existing
    // one.
    m_header.dt = context.clock().now();
    m_address->setObjectName(u"edt_address"_s);
    m_address->setAccessibleName(u"Адрес:"_s);
    m_address->setMinimumHeight(48);
    m_dt->setObjectName(u"dtp_dt"_s);
    m_dt->setAccessibleName(u"На дату:"_s);
    m_dt->setDisplayFormat(u"dd.MM.yyyy hh:mm"_s);
    m_dt->setCalendarPopup(true);
    m_dt->setMinimumHeight(48);
    name_date_field(m_dt);
    for (QWidget *w : {static_cast<QWidget *>(m_address), static_cast<QWidget *>(m_dt)}) {
        QFont f = w->font();
        f.setPointSize(14);
        w->setFont(f);
    }
    auto *form = new QFormLayout;
    const auto caption = [this](const QString &text) {
        QLabel *l = big_label(this, QString(), text);
        QFont f = l->font();
        f.setPointSize(11);
        l->setFont(f);
        return l;
    };
    form->addRow(caption(u"Клиент:"_s), m_client);
    form->addRow(caption(u"Куда отправить заказ (Торговая точка):"_s), m_point);
    form->addRow(caption(u"Адрес:"_s), m_address);
    form->addRow(caption(u"Телефон:"_s), m_phone);
    form->addRow(caption(u"Статус:"_s), m_status);
    form->addRow(caption(u"Примечание:"_s), m_note);
    form->addRow(caption(u"На дату:"_s), m_dt);
    connect(m_client, &QPushButton::clicked, this, &TFM_REQUEST::choose_client);
    connect(m_point, &QPushButton::clicked, this, &TFM_REQUEST::choose_point);
    connect(m_phone, &QPushButton::clicked, this, &TFM_REQUEST::ask_phone);
    connect(m_status, &QPushButton::clicked, this, &TFM_REQUEST::choose_status);
    connect(m_note, &QPushButton::clicked, this, &TFM_REQUEST::ask_note);
    // textEdited fires only on typing, so show_header's setText does not loop back here;
    // send_and_close also rereads the field.
    connect(m_address, &QLineEdit::textEdited, this, [this](const QString &text) { m_header.adress = text; });
    // This also fires when show_header sets the field, writing the same value back into
    // m_header.dt.
    connect(m_dt, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime &dt) { m_header.dt = dt; });

    m_grid->setObjectName(u"grid_lines"_s);
    m_grid->setAccessibleName(u"Содержимое"_s);
    m_grid->setColumnCount(6);
    m_grid->setHorizontalHeaderLabels({u"№"_s, u"Наименование"_s, u"Кол-во"_s, u"Цена"_s, u"Сумма"_s, u"Примечание"_s});
    m_grid->verticalHeader()->hide();
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QFont line_header = m_grid->horizontalHeader()->font();
    line_header.setPointSize(10);
    m_grid->horizontalHeader()->setFont(line_header);
    // No horizontal scroll bar: lay_out_lines gives the name column whatever width the other
    // columns leave.
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *left = new QVBoxLayout;
    left->addLayout(form);
    left->addWidget(big_label(this, QString(), u"Содержимое"_s));
    left->addWidget(m_grid, 1);
    auto *line_buttons = new QHBoxLayout;
    QPushButton *remove = touch_button(u"Удалить"_s, u"btn_delete"_s, this);
    connect(remove, &QPushButton::clicked, this, &TFM_REQUEST::btn_deleteClick);
    line_buttons->addWidget(remove);
    line_buttons->addWidget(m_total, 1);
    left->addLayout(line_buttons);

    auto *right = new QVBoxLayout;
    for (int i = 0; i < menu_columns * menu_rows; ++i) {
        QPushButton *b = elided_button(u"btn_item_"_s + QString::number(i), this);
        b->setMinimumHeight(72);
        QFont f = b->font();
        f.setPointSize(11);
        b->setFont(f);
        // The index is worked out at click time from the current page, so one button serves every
        // page: page 2, button 3 gives item 43.
        connect(b, &QPushButton::clicked, this, [this, i] { item_click(m_page * menu_columns * menu_rows + i); });
        // Buttons fill row by row: button 5 goes to row 1, column 1.
        m_menu_grid->addWidget(b, i / menu_columns, i % menu_columns);
        m_item_buttons.append(b);
    }
    right->addLayout(m_menu_grid, 1);
    auto *pages = new QHBoxLayout;
    pages->addWidget(m_up);
    pages->addWidget(m_down);
    right->addLayout(pages);
    // The page is changed without bounds here; show_menu_page clamps it into range.
    connect(m_down, &QPushButton::clicked, this, [this] {
        ++m_page;
        show_menu_page();
    });
    connect(m_up, &QPushButton::clicked, this, [this] {
        --m_page;
        show_menu_page();
    });

    auto *body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addLayout(right, 1);
    auto *buttons = new QHBoxLayout;
    const std::vector<std::tuple<QString, QString, void (TFM_REQUEST::*)()>> actions = {
        {u"Создать"_s, u"btn_create"_s, &TFM_REQUEST::btn_createClick},
        {u"Изменить"_s, u"btn_change"_s, &TFM_REQUEST::btn_changeClick},
        {u"Создать счет"_s, u"btn_order"_s, &TFM_REQUEST::btn_orderClick},
    };
    for (const auto &[text, name, handler] : actions) {
        QPushButton *b = touch_button(text, name, this);
        connect(b, &QPushButton::clicked, this, handler);
        buttons->addWidget(b);
        m_buttons.append(b);
    }
    QPushButton *exit = touch_button(u"Выход"_s, u"btn_exit"_s, this);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(exit);
    m_buttons.append(exit);
    // The line Delete button is added after Exit, so apply_mode's enabling and button() lookups
    // cover it too.
    m_buttons.append(remove);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);
    // The first mode and display use id and point from the constructor; load() repeats these steps
    // after reading.
    apply_mode();
    show_header();
    show_lines();
    show_menu_page();
    resize(1280, 800);
    ui::name_controls_by_text(this);
}

QPushButton *TFM_REQUEST::button(const QString &text) const
{
    for (QPushButton *b : m_buttons)
        if (b->text() == text)
            return b;
    return nullptr;
}

void TFM_REQUEST::apply_mode()
{
    // From scratch each time: the form is set up before its request is read, and again after.
    m_read_only = false;
    // Every button, line edit and date field is enabled first, so a second call does not keep the
    // last call's disabled state.
    for (QWidget *w : findChildren<QWidget *>())
        if (qobject_cast<QPushButton *>(w) || qobject_cast<QLineEdit *>(w) || qobject_cast<QDateTimeEdit *>(w))
            w->setEnabled(true);
    // A new request shows only Create; an existing one shows Change and Create Order instead.
    const bool is_new = m_header.request_id == 0;
    button(u"Создать"_s)->setVisible(is_new);
    button(u"Изменить"_s)->setVisible(!is_new);
    button(u"Создать счет"_s)->setVisible(!is_new);
    if (is_new)
        return;
    // The point is compared with this workstation's idap; a request sent to another point leaves
    // only Exit usable and hides Change, Create and Create Order.
    if (m_header.ap_id != static_cast<int>(m_context.base().idap())) {
        // Another point's request is only read here.
        m_read_only = true;
        for (QWidget *w : findChildren<QWidget *>())
            if (qobject_cast<QPushButton *>(w) || qobject_cast<QLineEdit *>(w) || qobject_cast<QDateTimeEdit *>(w))
                w->setEnabled(false);
        button(u"Выход"_s)->setEnabled(true);
        button(u"Изменить"_s)->hide();
        button(u"Создать"_s)->hide();
        button(u"Создать счет"_s)->hide();
    } else if (m_header.status == status_processed) {
        // A processed request keeps only its status.
        for (QWidget *w : findChildren<QWidget *>())
            if (qobject_cast<QPushButton *>(w) || qobject_cast<QLineEdit *>(w) || qobject_cast<QDateTimeEdit *>(w))
                w->setEnabled(false);
        m_status->setEnabled(true);
        // For a processed request only the status button, Change and Exit stay enabled, so a
        // status change can still be saved.
        button(u"Изменить"_s)->setEnabled(true);
        button(u"Выход"_s)->setEnabled(true);
        button(u"Создать счет"_s)->hide();
    } else if (m_header.status != status_new) {
        // Create Order stays only for a new request at this point.
        button(u"Создать счет"_s)->hide();
    }
}

// Id 0 has nothing to read and succeeds. A failed read shows its error unless it is one of the two
// texts skipped, and returns false; a missing request returns false with no message.
bool TFM_REQUEST::load()
{
    if (m_header.request_id == 0)
        return true;
    const ReadAnswer answer = m_context.delivery().read(m_header.request_id);
    if (!answer.ok) {
        if (!already_shown(answer.error))
            m_context.prompts().show_message(answer.error);
        return false;
    }
    if (answer.empty)
        return false;
    m_header = answer.header;
    m_lines = answer.lines;
    // The menu is read for the request's point, then the mode is set before show_menu_page so
    // m_read_only governs the item buttons.
    load_menu();
    apply_mode();
    show_header();
    show_lines();
    show_menu_page();
    return true;
}

// Each button shows a prompt while its field is empty; the note is shown on one line with its line
// breaks as blanks, while m_header keeps them.
void TFM_REQUEST::show_header()
{
    set_caption(m_client, m_header.client_name.isEmpty() ? u"Выберите клиента"_s : m_header.client_name);
    set_caption(m_point, m_header.ap_name.isEmpty() ? u"Выберите торговую точку"_s : m_header.ap_name);
    m_address->setText(m_header.adress);
    set_caption(m_phone, m_header.tel.isEmpty() ? u"Введите телефон"_s : m_header.tel);
    set_caption(m_status, m_header.status_name.isEmpty() ? u"Выберите статус"_s : m_header.status_name);
    set_caption(m_note,
                m_header.note.isEmpty() ? u"Введите примечание"_s : QString(m_header.note).replace(u'\n', u' '));
    m_dt->setDateTime(m_header.dt);
}

void TFM_REQUEST::lay_out_lines()
{
    // Every column as wide as its caption (drawn bold for the selected row), the name takes the rest.
    QFont shown = m_grid->horizontalHeader()->font();
    shown.setBold(true);
    const QFontMetrics metrics(shown);
    int used = 0;
    for (int column = 0; column < m_grid->columnCount(); ++column) {
        if (column == 1)
            continue;
        // Every column but the name is as wide as its bold caption plus 16 px, and never under 48
        // px.
        const int width = std::max(metrics.horizontalAdvance(m_grid->horizontalHeaderItem(column)->text()) + 16, 48);
        m_grid->setColumnWidth(column, width);
        used += width;
    }
    const int least = metrics.horizontalAdvance(m_grid->horizontalHeaderItem(1)->text()) + 16;
    // The name column takes what is left of the viewport, but never less than its own caption.
    m_grid->setColumnWidth(1, std::max(least, m_grid->viewport()->width() - used));
}

// Columns and every trimmed caption are redone for the new width from the kept full_text, and the
// menu page is captioned again.
void TFM_REQUEST::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    lay_out_lines();
    for (QPushButton *b : {m_client, m_point, m_phone, m_status, m_note})
        set_caption(b, b->property("full_text").toString());
    show_menu_page();
}

// The total is the sum of the line sums, shown with two decimals, e.g. lines of 240 and 60.5 give
// 300.50.
void TFM_REQUEST::show_lines()
{
    m_grid->clearContents();
    m_grid->setRowCount(static_cast<int>(m_lines.size()));
    double total = 0;
    for (int i = 0; i < static_cast<int>(m_lines.size()); ++i) {
        const RequestLine &line = m_lines[size_t(i)];
        const QStringList cells = {QString::number(line.num),  line.name,
                                   number_text(line.quantity), number_text(line.price),
                                   number_text(line.sum),      line.note};
        for (int col = 0; col < cells.size(); ++col)
            m_grid->setItem(i, col, new QTableWidgetItem(cells[col]));
        total += line.sum;
    }
    m_total->setText(u"Сумма: "_s + number_text_fixed(total, 2));
}

void TFM_REQUEST::load_menu()
{
    // Without a point (ap_id 0) the menu is empty; a new menu always starts again at page 0.
    m_menu = m_header.ap_id > 0 ? request_menu(m_context, m_header.ap_id) : std::vector<RequestMenuItem>{};
    m_page = 0;
}

void TFM_REQUEST::show_menu_page()
{
    const int per_page = menu_columns * menu_rows;
    // Pages round up and are never fewer than 1: 45 items give 3 pages, and the last shows 5 items
    // with 15 empty, disabled buttons.
    const int pages = std::max(1, static_cast<int>((m_menu.size() + per_page - 1) / per_page));
    m_page = std::clamp(m_page, 0, pages - 1);
    for (int i = 0; i < per_page; ++i) {
        const size_t index = size_t(m_page * per_page + i);
        QPushButton *b = m_item_buttons[i];
        if (index >= m_menu.size()) {
            set_caption(b, QString());
            b->setEnabled(false);
            continue;
        }
        const RequestMenuItem &item = m_menu[index];
        // A stop-listed item is only labelled; it can still be clicked and added.
        set_caption(b, item.name + u'\n' + number_text(item.price) + (item.stopped ? u"\nВ СТОП ЛИСТЕ"_s : QString()));
        b->setEnabled(!m_read_only);
    }
    // E.g. the second of three pages shows "2 из 3" on both page buttons.
    const QString of = QString::number(m_page + 1) + u" из "_s + QString::number(pages);
    set_caption(m_down, u"Вниз ↓ "_s + of);
    set_caption(m_up, u"Вверх ↑ "_s + of);
    m_down->setEnabled(!m_read_only && m_page + 1 < pages);
    m_up->setEnabled(!m_read_only && m_page > 0);
}

void TFM_REQUEST::item_click(int index)
{
    // Ignores clicks in a read-only form and indexes past the menu's end.
    if (m_read_only || index < 0 || index >= int(m_menu.size()))
        return;
    const RequestMenuItem &item = m_menu[size_t(index)];
    const std::optional<QString> typed =
        m_context.prompts().ask_value(u"1"_s, false, u"Введите количество"_s, item.weighed);
    if (!typed)
        return;
    bool number = false;
    const double quantity = parse_decimal(*typed, &number);
    // Rejects text that is not a number, zero, negatives, NaN and, for items that are not weighed,
    // fractions: "1.5" adds nothing and shows no message.
    if (!number || !(quantity > 0) || (!item.weighed && quantity != std::floor(quantity)))
        return;
    if (quantity > max_line_quantity) {
        m_context.prompts().show_message(u"Слишком большое количество!"_s);
        return;
    }
    RequestLine line;
    // Lines are numbered from 1 in order; the sum is price times quantity, e.g. 120 × 2.5 = 300. A
    // new line has old 0, so it will be sent.
    line.num = static_cast<int>(m_lines.size()) + 1;
    line.itemid = item.item_id;
    line.name = item.name;
    line.quantity = quantity;
    line.price = item.price;
    line.sum = item.price * quantity;
    m_lines.push_back(line);
    show_lines();
}

void TFM_REQUEST::btn_deleteClick()
{
    const int row = m_grid->currentRow();
    if (row < 0 || row >= int(m_lines.size()))
        return;
    // Lines already saved in the back office cannot be removed here.
    if (m_lines[size_t(row)].old == 1) {
        m_context.prompts().show_message(u"Нельзя удалить сохраненный элемент!"_s);
        return;
    }
    m_lines.erase(m_lines.begin() + row);
    for (size_t i = 0; i < m_lines.size(); ++i)
        m_lines[i].num = static_cast<int>(i) + 1;
    show_lines();
}

void TFM_REQUEST::choose_client()
{
    db::Connection *c = m_context.base().dbConnect();
    if (!c)
        return;
    // Choosing a client also replaces the phone and address with the client's own, overwriting
    // anything typed.
    const db::Result r = c->query(u"SELECT id, name, phone, address FROM s_clients "
                                  "WHERE isgroup=0 AND (mark_deleted IS NULL OR mark_deleted=0) ORDER BY name"_s);
    if (!r.ok || r.empty())
        return;
    Prompts::RowChoice choice;
    choice.caption = u"Клиент:"_s;
    choice.headers = {u"Наименование"_s, u"Телефон"_s, u"Адрес"_s};
    for (const QVariantList &row : r.rows)
        choice.rows.push_back({row.value(1).toString(), row.value(2).toString(), row.value(3).toString()});
    const std::optional<int> chosen = m_context.prompts().choose_row(choice);
    // The rows were offered in query order, so the chosen index points straight back into r.rows.
    if (!chosen || *chosen < 0 || *chosen >= int(r.rows.size()))
        return;
    const QVariantList &row = r.rows[size_t(*chosen)];
    m_header.client_id = db::to_int(row.value(0));
    m_header.client_name = row.value(1).toString();
    m_header.tel = row.value(2).toString();
    m_header.adress = row.value(3).toString();
    show_header();
}

void TFM_REQUEST::choose_point()
{
    db::Connection *c = m_context.base().dbConnect();
    if (!c)
        return;
    const db::Result r = c->query(u"SELECT id, name, menuid FROM s_automated_point ORDER BY id"_s);
    if (!r.ok || r.empty())
        return;
    Prompts::RowChoice choice;
    choice.caption = u"Куда отправить заказ (Торговая точка):"_s;
    choice.headers = {u"№"_s, u"Наименоване"_s};
    for (const QVariantList &row : r.rows)
        choice.rows.push_back({row.value(0).toString(), row.value(1).toString()});
    const std::optional<int> chosen = m_context.prompts().choose_row(choice);
    if (!chosen || *chosen < 0 || *chosen >= int(r.rows.size()))
        return;
    const QVariantList &row = r.rows[size_t(*chosen)];
    m_header.ap_id = db::to_int(row.value(0));
    m_header.ap_name = row.value(1).toString();
    m_header.menu_id = db::to_int(row.value(2));
    // A new point brings its own menu and restarts at page 0; lines already added are kept.
    load_menu();
    show_header();
    show_menu_page();
}

void TFM_REQUEST::choose_status()
{
    db::Connection *c = m_context.base().dbConnect();
    if (!c)
        return;
    const db::Result r = c->query(u"SELECT id, name FROM s_request_status ORDER BY id"_s);
    if (!r.ok || r.empty())
        return;
    Prompts::RowChoice choice;
    choice.caption = u"Статус:"_s;
    choice.headers = {u"№"_s, u"Наименование"_s};
    for (const QVariantList &row : r.rows)
        choice.rows.push_back({row.value(0).toString(), row.value(1).toString()});
    const std::optional<int> chosen = m_context.prompts().choose_row(choice);
    if (!chosen || *chosen < 0 || *chosen >= int(r.rows.size()))
        return;
    // Only the user status changes here; the system status in m_header.status stays as read.
    m_header.status_id = db::to_int(r.rows[size_t(*chosen)].value(0));
    m_header.status_name = r.rows[size_t(*chosen)].value(1).toString();
    show_header();
}

void TFM_REQUEST::ask_phone()
{
    // Cancelling gives no value and keeps the old phone.
    if (const auto phone = m_context.prompts().ask_value(m_header.tel, false, u"Введите телефон"_s)) {
        m_header.tel = *phone;
        show_header();
    }
}

void TFM_REQUEST::ask_note()
{
    if (const auto note = m_context.prompts().ask_text(u"Примечание:"_s, m_header.note)) {
        m_header.note = *note;
        show_header();
    }
}

bool TFM_REQUEST::send_and_close(bool create)
{
    // The address and date are read from the fields first so the check and the send see what is on
    // screen.
    m_header.adress = m_address->text();
    m_header.dt = m_dt->dateTime();
    DeliveryRequests &requests = m_context.delivery();
    // The check returns an empty text when the request may be sent, otherwise the message to show;
    // nothing is sent in that case.
    const QString problem = create ? requests.check_new(m_header, m_lines) : requests.check_update(m_header, m_lines);
    if (!problem.isEmpty()) {
        m_context.prompts().show_message(problem);
        return false;
    }
    QPushButton *b = button(create ? u"Создать"_s : u"Изменить"_s);
    // The button is off only while add or update runs and is enabled again whatever the answer.
    b->setEnabled(false);
    const SaveAnswer answer = create ? requests.add(m_header, m_lines) : requests.update(m_header, m_lines);
    b->setEnabled(true);
    if (!answer.ok) {
        if (!already_shown(answer.error))
            m_context.prompts().show_message(answer.error);
        return false;
    }
    // Success closes the form; the list that opened it then refetches.
    accept();
    return true;
}

void TFM_REQUEST::btn_createClick()
{
    send_and_close(true);
}

void TFM_REQUEST::btn_changeClick()
{
    send_and_close(false);
}

// Only a new request at this point can become an order. An error that still left an order id opens
// the sales screen without closing the form; only an "ok" result closes it afterwards.
void TFM_REQUEST::btn_orderClick()
{
    if (m_read_only || m_header.status != status_new)
        return;
    const OrderFromRequest made =
        create_order_from_request(m_context.base(), m_context.work_base(), m_context.delivery(), m_header, m_lines);
    if (made.result != u"ok") {
        if (!already_shown(made.result))
            m_context.prompts().show_message(made.result);
        if (made.order_id <= 0)
            return;
    }
    // The waiter's order, to print and take payment for; the list's interface comes back afterwards.
    const InterfaceType before = m_context.work_base().interface_type();
    open_sales_screen(m_context, InterfaceType::waiter, 3, 0, made.order_id, this);
    m_context.work_base().set_interface_type(before);
    if (made.result == u"ok")
        accept();
}

// -- the reminder

TFM_REQUEST_LIST_THREAD::TFM_REQUEST_LIST_THREAD(int count, QWidget *parent)
    : QDialog(parent), m_text(big_label(this, u"lbl_count"_s, u"Новых заявок: "_s + QString::number(count)))
{
    // Shows "Новых заявок: N" in large centred text; Close accepts the window.
    setObjectName(u"TFM_REQUEST_LIST_THREAD"_s);
    setWindowTitle(u"Доставка: Новые заявки"_s);
    QFont f = m_text->font();
    f.setPointSize(20);
    m_text->setFont(f);
    m_text->setAlignment(Qt::AlignCenter);
    QPushButton *close = touch_button(u"Закрыть"_s, u"btn_close"_s, this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addWidget(close);
    resize(480, 240);
    ui::name_controls_by_text(this);
}

void open_request_list(AppContext &context, QWidget *parent)
{
    Tfm_request_list screen(context, parent);
    // Whether the list is modal follows the point's showModal setting.
    show_and_wait(&screen, true, context.point_config().showModal, context.settings());
}

// Asks for the count of new requests and opens the reminder only when it is above 0; exec blocks
// until the window is closed.
void remind_new_requests(AppContext &context, QWidget *parent)
{
    const int count = context.delivery().new_request_count();
    if (count <= 0)
        return;
    TFM_REQUEST_LIST_THREAD window(count, parent);
    window.exec();
}

} // namespace velmora::delivery
