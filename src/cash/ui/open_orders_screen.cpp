/*
 * Shows the open-orders board TFM_OF: a header with the employee, a full-mode check box and a
 * clock ticking each second, a grid of open orders, and buttons that open the sales screen for a
 * new order or the selected one. The grid is refilled when the board is shown, on each window
 * activation outside a sales session, when the check box toggles and when the sales screen
 * returns. The same order stays selected by id across refills. The last column holds rich text
 * drawn by HtmlDelegate after of_cell_html rewrites its colour names. m_in_sales blocks reopening
 * the sales screen while one is already open.
 */
#include "cash/ui/open_orders_screen.h"

#include "base/number_text.h"
#include "orders/tdm_work_base.h"
#include "orders/ui/sales_screen.h"
#include "shell/app_context.h"
#include "shell/sign_in.h"
#include "ui/accessible_names.h"
#include "ui/window_mode.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

// Index of the "Товары" column, the only one drawn by HtmlDelegate.
constexpr int items_column = 5;

// The item list is rich text: one line an item, the readiness marks in colour.
class HtmlDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The style draws the cell background and selection with the text cleared, then the HTML is
    // drawn on top. Selected rows use the highlighted-text colour so the items stay readable on
    // the blue selection.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString html = of_cell_html(opt.text);
        opt.text.clear();
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        QTextDocument doc;
        doc.setDefaultFont(opt.font);
        doc.setHtml(html);
        doc.setTextWidth(opt.rect.width());
        painter->save();
        // Centred in the row's height, as the plain cells beside it are.
        const qreal top = std::max<qreal>(0, (opt.rect.height() - doc.size().height()) / 2);
        painter->translate(opt.rect.left(), opt.rect.top() + top);
        QAbstractTextDocumentLayout::PaintContext context;
        if (opt.state & QStyle::State_Selected)
            context.palette.setColor(QPalette::Text, opt.palette.color(QPalette::HighlightedText));
        doc.documentLayout()->draw(painter, context);
        painter->restore();
    }

    // The layout width is the column's width when the view is a QTableView, so the height reflects
    // wrapping. resizeRowsToContents in resizeGrid relies on this height.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        QTextDocument doc;
        doc.setDefaultFont(opt.font);
        doc.setHtml(of_cell_html(opt.text));
        const auto *view = qobject_cast<const QTableView *>(opt.widget);
        doc.setTextWidth(view ? view->columnWidth(index.column()) : opt.rect.width());
        return {static_cast<int>(doc.idealWidth()), static_cast<int>(doc.size().height())};
    }
};

} // namespace

// Only the exact quoted forms are replaced, so color="clGreen" becomes color="green" and any other
// colour name passes through unchanged.
QString of_cell_html(const QString &item_name)
{
    QString html = item_name;
    html.replace(u"\"clGreen\""_s, u"\"green\""_s).replace(u"\"clRed\""_s, u"\"red\""_s);
    return html;
}

TFM_OF::TFM_OF(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), m_employee(new QLabel(this)), m_time(new QLabel(this)),
      m_full(new QCheckBox(u"Расширенный режим"_s, this)), m_grid(new QTableWidget(this)), m_clock(new QTimer(this))
{
    setObjectName(u"TFM_OF"_s);
    setWindowTitle(u"Открытые счета"_s);
    m_employee->setObjectName(u"lbl_employee"_s);
    m_time->setObjectName(u"lbl_time"_s);
    for (QLabel *l : {m_employee, m_time}) {
        QFont f = l->font();
        f.setPointSize(14);
        f.setBold(true);
        l->setFont(f);
    }
    m_employee->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_full->setObjectName(u"chk_full_mode"_s);
    QFont check = m_full->font();
    check.setPointSize(14);
    m_full->setFont(check);
    // The starting state is read from the base; the toggled handler below writes every change
    // back.
    m_full->setChecked(of_full_mode(context.base()));
    auto *top = new QHBoxLayout;
    top->addWidget(m_employee, 1);
    top->addWidget(m_full);
    top->addWidget(m_time);

    m_grid->setObjectName(u"grid_of"_s);
    m_grid->setAccessibleName(u"Открытые счета"_s);
    m_grid->setColumnCount(6);
    m_grid->setHorizontalHeaderLabels({u"Статус"_s, u"#"_s, u"Стол"_s, u"Итого"_s, u"Клиент"_s, u"Товары"_s});
    m_grid->verticalHeader()->hide();
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setItemDelegateForColumn(items_column, new HtmlDelegate(m_grid));
    m_grid->setStyleSheet(u"QTableWidget { selection-background-color: #1c98cc; selection-color: white; }"_s);
    QFont gf = m_grid->font();
    gf.setPointSize(13);
    m_grid->setFont(gf);

    auto *buttons = new QHBoxLayout;
    const std::vector<std::tuple<QString, QString, void (TFM_OF::*)()>> actions = {
        {u"Новый счет"_s, u"btn_new_order_of"_s, &TFM_OF::btn_new_order_ofClick},
        {u"Просмотр"_s, u"btn_show_order_of"_s, &TFM_OF::btn_show_order_ofClick},
        {u"Выход"_s, u"btn_close_of"_s, &TFM_OF::btn_close_ofClick},
    };
    for (const auto &[text, name, handler] : actions) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setMinimumHeight(64);
        QFont f = b->font();
        f.setPointSize(14);
        f.setBold(true);
        b->setFont(f);
        b->setFocusPolicy(Qt::NoFocus);
        b->setStyleSheet(u"QPushButton { background-color: #1c98cc; color: white; }"_s);
        connect(b, &QPushButton::clicked, this, handler);
        buttons->addWidget(b);
        m_buttons.append(b);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);

    // Saves the new mode first, then refills, so the query and the stored setting agree.
    connect(m_full, &QCheckBox::toggled, this, [this](bool on) {
        set_of_full_mode(m_context.base(), on);
        fill_of_grid();
    });
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, &TFM_OF::btn_show_order_ofClick);
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &TFM_OF::tick_clock);
    m_clock->start();
    resize(1280, 800);
    ui::name_controls_by_text(this);
}

QPushButton *TFM_OF::button(const QString &text) const
{
    for (QPushButton *b : m_buttons)
        if (b->text() == text)
            return b;
    return nullptr;
}

void TFM_OF::init_of_interface()
{
    m_employee->setText(u"Сотрудник: "_s + m_context.shift().employee_name());
    fill_of_grid();
    tick_clock();
}

void TFM_OF::fill_of_grid()
{
    // more_data_in_of counts as on only when its value is exactly "1".
    const bool more_data = m_context.settings().get_setting(u"more_data_in_of"_s) == u"1";
    QString error;
    const auto rows = velmora::fill_of_grid(m_context.base(), m_full->isChecked(), more_data, &error);
    // When the query fails the failure is logged and the grid and m_rows keep their previous
    // contents.
    if (!rows) {
        m_context.log().log_line(u"Ошибка выполнения запроса при открытии списка счетов! "_s + error);
        return;
    }
    // The selected order's id is taken before m_rows is replaced. For example, if id 57 was on row
    // 3 and is on row 1 after the refresh, row 1 is selected. Otherwise the first row is selected,
    // or none when the list is empty.
    const int selected = m_grid->currentRow();
    const qint64 selected_id =
        selected >= 0 && selected < static_cast<int>(m_rows.size()) ? m_rows[static_cast<std::size_t>(selected)].id : 0;
    m_rows = *rows;
    m_grid->clearContents();
    m_grid->setRowCount(static_cast<int>(m_rows.size()));
    int select = m_rows.empty() ? -1 : 0;
    for (int i = 0; i < static_cast<int>(m_rows.size()); ++i) {
        const OpenOrderRow &row = m_rows[static_cast<std::size_t>(i)];
        const QStringList cells = {row.status,      row.visible_id, row.table_name, number_text_fixed(row.total_sum, 2),
                                   row.client_name, row.item_name};
        for (int col = 0; col < cells.size(); ++col)
            m_grid->setItem(i, col, new QTableWidgetItem(cells[col]));
        QFont number = m_grid->font();
        number.setPointSize(20);
        // Makes the "#" column 20 pt and the "Итого" column 16 pt, larger than the grid's 13 pt.
        m_grid->item(i, 1)->setFont(number);
        QFont total = m_grid->font();
        total.setPointSize(16);
        m_grid->item(i, 3)->setFont(total);
        if (row.id == selected_id)
            select = i;
    }
    if (select >= 0)
        m_grid->setCurrentCell(select, 0);
    resizeGrid();
}

// Shares the viewport width as 2,1,2,2,2,3 twelfths. At 1200 pixels that gives
// 200,100,200,200,200,300, and integer division can leave a few pixels spare. Rows are then sized
// to contents, which uses HtmlDelegate's height for the items column.
void TFM_OF::resizeGrid()
{
    const int width = m_grid->viewport()->width();
    const int widths[] = {width / 6, width / 12, width / 6, width / 6, width / 6, width / 4};
    for (int i = 0; i < 6; ++i)
        m_grid->setColumnWidth(i, widths[i]);
    m_grid->resizeRowsToContents();
}

void TFM_OF::tick_clock()
{
    m_time->setText(m_context.clock().now().toString(u"dd.MM.yyyy hh:mm:ss"_s));
}

// m_in_sales is true while the sales screen blocks, so activation events and the buttons do not
// reload or reopen meanwhile. If that screen sets close_board the board is accepted; otherwise it
// is refilled.
void TFM_OF::open_sales(int mode, int order_id)
{
    m_in_sales = true;
    bool close_board = false;
    open_sales_screen(m_context, InterfaceType::waiter, mode, 0, order_id, this, &close_board);
    m_in_sales = false;
    if (close_board) {
        accept();
        return;
    }
    fill_of_grid();
}

void TFM_OF::btn_new_order_ofClick()
{
    if (!m_in_sales)
        open_sales(0, 0);
}

void TFM_OF::btn_show_order_ofClick()
{
    const int row = m_grid->currentRow();
    if (m_in_sales || row < 0 || row >= static_cast<int>(m_rows.size()))
        return;
    // The selected row's id from m_rows, not the grid text, identifies the order.
    open_sales(3, static_cast<int>(m_rows[static_cast<std::size_t>(row)].id));
}

void TFM_OF::btn_close_ofClick()
{
    reject();
}

// The "waiter_form" key binding runs only when a database connection exists. The key then reaches
// QDialog only if the board is still visible, since a binding may have closed it.
void TFM_OF::keyPressEvent(QKeyEvent *event)
{
    if (db::Connection *c = m_context.base().dbConnect())
        run_key_binding(*c, m_context.log(), u"waiter_form"_s, key_binding_code(event->key()), this);
    if (isVisible())
        QDialog::keyPressEvent(event);
}

void TFM_OF::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    resizeGrid();
}

void TFM_OF::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    init_of_interface();
}

// The base class handles the event first; each activation then refreshes the employee, grid and
// clock unless a sales screen is open.
bool TFM_OF::event(QEvent *event)
{
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::WindowActivate && !m_in_sales)
        init_of_interface();
    return handled;
}

// Modality follows point_config.showModal. The result is true only when the board was accepted,
// which open_sales does when the sales screen asks to close it.
bool open_of_screen(AppContext &context, QWidget *parent)
{
    TFM_OF board(context, parent);
    return show_and_wait(&board, true, context.point_config().showModal, context.settings()) == QDialog::Accepted;
}

} // namespace velmora
