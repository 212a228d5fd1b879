/*
 * Runs a two-page return dialog on top of a ReturnOrder model. Page one collects the order's date,
 * number, hours and minutes. "Далее" passes them to ReturnOrder::find and, when it succeeds,
 * switches to page two and draws it. On page two the left grid lists the found order's lines and
 * the right grid lists the lines taken for return; every ">" or "<" that changes the model redraws
 * both grids and all eight caption labels. "Принять" calls the model's accept, keeps the returned
 * id, prints the payment receipt in cashier mode and closes the dialog with accept.
 */
#include "cash/ui/return_screen.h"

#include "base/clock.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "cash/return_order.h"
#include "orders/interface_type.h"
#include "orders/sales_model.h"
#include "print/tdm_print.h"
#include "shell/app_context.h"
#include "ui/accessible_names.h"
#include "ui/order_grids.h"
#include "ui/touch.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Names longer than ten characters are broken after the tenth, so the narrow column shows them whole.
QString broken_name(const QString &name)
{
    // For example, a 14-character name becomes its first 10 characters, a line break, then the
    // remaining 4; a name of 10 characters or fewer is returned unchanged.
    return name.size() > 10 ? name.left(10) + u'\n' + name.mid(10) : name;
}

// Both grids get the same five columns. Rows resize to their contents so that the two-line names
// from broken_name are shown at full height.
QTableWidget *make_return_grid(QWidget *parent, const QString &name)
{
    QTableWidget *grid =
        ui::make_order_grid({QStringLiteral("№"), QStringLiteral("Наименование"), QStringLiteral("Кол-во"),
                             QStringLiteral("Цена"), QStringLiteral("Сумма")},
                            parent, name);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return grid;
}

// Touch-sized button: at least 56 px tall and 64 px wide, with a 13-point bold font. NoFocus means
// a tap never takes keyboard focus away from the line edits.
QPushButton *big_button(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setMinimumHeight(56);
    b->setMinimumWidth(64);
    b->setFont(ui::sized(b->font(), 13, true));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// 13-point bold caption used for the eight order and return labels on page two, which draw()
// fills.
QLabel *bold_label(QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setFont(ui::sized(l->font(), 13, true));
    return l;
}

} // namespace

TFM_RETURN::TFM_RETURN(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context),
      m_sales(std::make_unique<SalesModel>(context.base(), context.work_base(), context.point_config(),
                                           context.prompts(), context.clock()))
{
    setObjectName(QStringLiteral("TFM_RETURN"));
    setWindowTitle(QStringLiteral("Возврат"));
    // The sales model gets its fiscal and loyalty parts before ReturnOrder is built over it.
    // ReturnOrder receives it by reference, and because m_sales is declared before m_model,
    // m_model is destroyed first.
    m_sales->set_payment_parts(&context.fiscal(), &context.loyalty());
    m_model = std::make_unique<ReturnOrder>(context.base(), context.work_base(), context.http(), *m_sales,
                                            context.prompts(), context.clock());
    auto *root = new QVBoxLayout(this);
    m_pages = new QStackedWidget(this);
    root->addWidget(m_pages, 1);

    // Page one: which order.
    auto *one = new QWidget(m_pages);
    auto *form = new QGridLayout(one);
    auto *date_caption = new QLabel(QStringLiteral("Выберите дату когда был создан счет:"), one);
    // The day as the receipt shows it; typed or set from the pad.
    m_date = new QLineEdit(context.clock().now().date().toString(QStringLiteral("dd.MM.yyyy")), one);
    // The mask only requires a digit in each dd.MM.yyyy position. An impossible day, such as a
    // 31st of February, still gets through, which is why btn_nextClick parses the date again.
    m_date->setInputMask(QStringLiteral("99.99.9999"));
    m_date->setMinimumHeight(56);
    m_date->setAccessibleName(QStringLiteral("Дата счета"));
    auto *date_pad = big_button(QStringLiteral("Набрать дату"), one);
    // If the prompt is cancelled, the optional is empty and the field keeps its text; otherwise
    // the trimmed answer is written, still subject to the input mask.
    connect(date_pad, &QPushButton::clicked, this, [this] {
        if (const auto typed = m_context.prompts().ask_value(m_date->text(), false, QStringLiteral("Введите дату")))
            m_date->setText(typed->trimmed());
    });
    form->addWidget(date_caption, 0, 0, 1, 3);
    form->addWidget(m_date, 1, 0, 1, 2);
    form->addWidget(date_pad, 1, 2);
    auto *number_caption = new QLabel(QStringLiteral("Введите номер счета:"), one);
    m_number = new QLineEdit(one);
    m_number->setMinimumHeight(56);
    m_number->setAccessibleName(QStringLiteral("Номер счета"));
    auto *number_pad = big_button(QStringLiteral("Набрать номер"), one);
    // The number goes through ask_into without the two-digit rule, so an answer of any length is
    // accepted.
    connect(number_pad, &QPushButton::clicked, this,
            [this] { ask_into(m_number, QStringLiteral("Введите номер счета"), false); });
    form->addWidget(number_caption, 2, 0, 1, 3);
    form->addWidget(m_number, 3, 0, 1, 2);
    form->addWidget(number_pad, 3, 2);
    auto *time_caption = new QLabel(QStringLiteral("Время создания счета (Пример: 09:35)"), one);
    auto *time_row = new QHBoxLayout;
    m_hours = new QLineEdit(one);
    m_minutes = new QLineEdit(one);
    for (QLineEdit *field : {m_hours, m_minutes}) {
        field->setMaxLength(2);
        field->setMinimumHeight(56);
        field->setMaximumWidth(80);
    }
    m_hours->setAccessibleName(QStringLiteral("Часы"));
    m_minutes->setAccessibleName(QStringLiteral("Минуты"));
    auto *hours_pad = big_button(QStringLiteral("Набрать часы"), one);
    auto *minutes_pad = big_button(QStringLiteral("Набрать минуты"), one);
    connect(hours_pad, &QPushButton::clicked, this,
            [this] { ask_into(m_hours, QStringLiteral("Введите часы"), true); });
    connect(minutes_pad, &QPushButton::clicked, this,
            [this] { ask_into(m_minutes, QStringLiteral("Введите минуты"), true); });
    time_row->addWidget(m_hours);
    time_row->addWidget(new QLabel(QStringLiteral(":"), one));
    time_row->addWidget(m_minutes);
    time_row->addWidget(hours_pad);
    time_row->addWidget(minutes_pad);
    time_row->addStretch(1);
    form->addWidget(time_caption, 4, 0, 1, 3);
    form->addLayout(time_row, 5, 0, 1, 3);
    // The empty stretch row pushes the "Далее"/"Отмена" row down to the bottom of the page.
    form->setRowStretch(6, 1);
    auto *one_buttons = new QHBoxLayout;
    auto *next = big_button(QStringLiteral("Далее"), one);
    auto *cancel_one = big_button(QStringLiteral("Отмена"), one);
    connect(next, &QPushButton::clicked, this, &TFM_RETURN::btn_nextClick);
    connect(cancel_one, &QPushButton::clicked, this, &QDialog::reject);
    one_buttons->addWidget(next);
    one_buttons->addWidget(cancel_one);
    form->addLayout(one_buttons, 7, 0, 1, 3);
    m_pages->addWidget(one);

    // Page two: the order and its return.
    auto *two = new QWidget(m_pages);
    auto *page = new QVBoxLayout(two);
    auto *captions = new QHBoxLayout;
    auto *left_caption = new QVBoxLayout;
    m_order = bold_label(two);
    m_note = bold_label(two);
    m_service = bold_label(two);
    m_discount = bold_label(two);
    m_total = bold_label(two);
    for (QLabel *l : {m_order, m_note, m_service, m_discount, m_total})
        left_caption->addWidget(l);
    auto *right_caption = new QVBoxLayout;
    m_return_service = bold_label(two);
    m_return_discount = bold_label(two);
    m_return_total = bold_label(two);
    right_caption->addStretch(1);
    for (QLabel *l : {m_return_service, m_return_discount, m_return_total})
        right_caption->addWidget(l);
    captions->addLayout(left_caption, 1);
    captions->addLayout(right_caption, 1);
    page->addLayout(captions);
    auto *sides = new QHBoxLayout;
    m_source = make_return_grid(two, QStringLiteral("Счет"));
    m_return = make_return_grid(two, QStringLiteral("Возврат"));
    auto *arrows = new QVBoxLayout;
    auto *move = big_button(QStringLiteral(">"), two);
    auto *back = big_button(QStringLiteral("<"), two);
    connect(move, &QPushButton::clicked, this, &TFM_RETURN::btn_moveClick);
    connect(back, &QPushButton::clicked, this, &TFM_RETURN::btn_backClick);
    arrows->addStretch(1);
    arrows->addWidget(move);
    arrows->addWidget(back);
    arrows->addStretch(1);
    sides->addWidget(m_source, 1);
    sides->addLayout(arrows);
    sides->addWidget(m_return, 1);
    page->addLayout(sides, 1);
    auto *two_buttons = new QHBoxLayout;
    auto *prev = big_button(QStringLiteral("Назад"), two);
    auto *cancel_two = big_button(QStringLiteral("Отмена"), two);
    auto *accept = big_button(QStringLiteral("Принять"), two);
    // Kept as a member so that btn_acceptClick can hide the button while the model's accept runs.
    m_accept = accept;
    connect(prev, &QPushButton::clicked, this, &TFM_RETURN::btn_prevClick);
    connect(cancel_two, &QPushButton::clicked, this, &QDialog::reject);
    connect(accept, &QPushButton::clicked, this, &TFM_RETURN::btn_acceptClick);
    two_buttons->addWidget(prev);
    two_buttons->addWidget(cancel_two);
    two_buttons->addWidget(accept);
    page->addLayout(two_buttons);
    m_pages->addWidget(two);

    // Any label smaller than 12 points is raised to 12. The bold captions, already at 13, are not
    // changed.
    for (QLabel *l : findChildren<QLabel *>())
        if (l->font().pointSize() < 12)
            l->setFont(ui::sized(l->font(), 12));
    resize(1000, 680);
    // Runs after every control above has been created, so it sees all of them.
    ui::name_controls_by_text(this);
}

TFM_RETURN::~TFM_RETURN() = default;

int TFM_RETURN::page() const
{
    // Returns 1 for the order-search page and 2 for the order-and-return page.
    return m_pages->currentIndex() + 1;
}

// For example, with two_digits set, typing "7" stores "07", while "123" is dropped and the field
// keeps its old text. A cancelled prompt also leaves the field unchanged. Without two_digits, the
// trimmed text is stored as typed.
void TFM_RETURN::ask_into(QLineEdit *field, const QString &caption, bool two_digits)
{
    const auto typed = m_context.prompts().ask_value(field->text(), false, caption);
    if (!typed)
        return;
    QString text = typed->trimmed();
    // Hours and minutes take two digits; one gets its leading zero, more is not taken.
    if (two_digits) {
        if (text.size() > 2)
            return;
        if (text.size() == 1)
            text.prepend(u'0');
    }
    field->setText(text);
}

void TFM_RETURN::btn_nextClick()
{
    // Parsed with the same dd.MM.yyyy format the field was built with. An invalid date shows a
    // message and the dialog stays on page one.
    const QDate date = QDate::fromString(m_date->text(), QStringLiteral("dd.MM.yyyy"));
    if (!date.isValid()) {
        m_context.prompts().show_message(QStringLiteral("Неверная дата счета!"));
        return;
    }
    // Hours and minutes are trimmed and may be empty; the number is passed untrimmed. If find
    // returns false, the page does not change and nothing is drawn.
    if (!m_model->find(date, m_hours->text().trimmed(), m_minutes->text().trimmed(), m_number->text()))
        return;
    m_pages->setCurrentIndex(1);
    draw();
}

void TFM_RETURN::draw()
{
    // Everything is rebuilt from the model. The left labels come from the found order, the right
    // labels from the return header.
    const ReturnedOrder &order = m_model->returned();
    const order_header_struct &header = m_model->return_header();
    // The first letter of "Cчет", "Cервис" and "Cкидка" is a Latin C, as these labels have always read.
    m_order->setText(QStringLiteral("Cчет №: ") + order.visible_id);
    m_note->setText(QStringLiteral("Примечание: ") + order.note);
    m_service->setText(QStringLiteral("Cервис: ") + QString::number(order.service_percent) + u'%');
    m_discount->setText(QStringLiteral("Cкидка: ") + QString::number(order.discount_percent) + u'%');
    m_total->setText(QStringLiteral("Итоговая сумма: ") + number_text(m_model->returned_total()));
    m_return_service->setText(QStringLiteral("Cервис: ") + QString::number(header.service_percent) + u'%');
    m_return_discount->setText(QStringLiteral("Cкидка: ") + QString::number(header.discount_percent) + u'%');
    m_return_total->setText(QStringLiteral("Итоговая сумма: ") + number_text(header.total_sum));
    for (QLabel *l :
         {m_order, m_note, m_service, m_discount, m_total, m_return_service, m_return_discount, m_return_total})
        l->setAccessibleName(l->text());
    std::vector<QStringList> source;
    // Left grid rows follow order.lines one to one, and btn_moveClick relies on this to map the
    // selected row back to a line. The first column shows each line's pos_id.
    for (const SoldLine &sold : order.lines)
        source.push_back({QString::number(sold.line.pos_id), broken_name(sold.line.item_name),
                          number_text(sold.line.count), number_text(sold.line.price), number_text(sold.line.sale_sum)});
    ui::fill_order_grid(m_source, source);
    std::vector<QStringList> back;
    int number = 0;
    // Right grid rows are numbered 1, 2, 3 in the order of return_lines, so that column is a
    // counter, not a position id.
    for (const order_table_struct &line : m_model->return_lines())
        back.push_back({QString::number(++number), broken_name(line.item_name), number_text(line.count),
                        number_text(line.price), number_text(line.sale_sum)});
    ui::fill_order_grid(m_return, back);
}

QString TFM_RETURN::labels_text() const
{
    // The eight captions, left block first and then the return block, one per line.
    return QStringList{m_order->text(), m_note->text(),           m_service->text(),         m_discount->text(),
                       m_total->text(), m_return_service->text(), m_return_discount->text(), m_return_total->text()}
        .join(u'\n');
}

void TFM_RETURN::btn_moveClick()
{
    const int row = ui::selected_row(m_source);
    const auto &lines = m_model->returned().lines;
    // A row outside order.lines, which includes the case where nothing is selected, does nothing.
    if (row < 0 || row >= static_cast<int>(lines.size()))
        return;
    const order_table_struct &line = lines[static_cast<std::size_t>(row)].line;
    Prompts &prompts = m_context.prompts();
    // A line whose count is zero or negative cannot be returned, and this is reported without
    // asking for a quantity.
    if (line.count <= 0) {
        prompts.show_message(QStringLiteral("Нельзя сделать возврат по данной позиции!"));
        return;
    }
    const auto typed =
        prompts.ask_value(QStringLiteral("0"), false, QStringLiteral("Введите количество"), line.weight == 1);
    if (!typed)
        return;
    bool ok = false;
    const double count = parse_decimal(*typed, &ok);
    // Input that does not parse is passed as 0; for example, "abc" becomes take(row, 0), and take
    // decides what that means. Both grids are redrawn only when take returns true.
    if (m_model->take(row, ok ? count : 0))
        draw();
}

void TFM_RETURN::btn_backClick()
{
    // The return grid's selected row is passed on unchecked; the screen is redrawn only when
    // give_back returns true.
    if (m_model->give_back(ui::selected_row(m_return)))
        draw();
}

void TFM_RETURN::btn_prevClick()
{
    // The order number is cleared before going back, so a new search needs it typed again. The
    // date, hours and minutes keep their values.
    m_number->clear();
    m_pages->setCurrentIndex(0);
}

void TFM_RETURN::btn_acceptClick()
{
    // The button is hidden for as long as accept runs and is shown again whatever the outcome.
    m_accept->hide();
    const int id = m_model->accept();
    m_accept->show();
    // An id of zero or less means the return was not registered, and the dialog stays open on page
    // two.
    if (id <= 0)
        return;
    m_return_id = id;
    // The print interface is set to cashier before the receipt is printed.
    m_context.print().set_interface_type(InterfaceType::cashier);
    const QString error = m_context.print().print_ord_pay(id);
    if (!error.isEmpty())
        m_context.prompts().show_message(QStringLiteral("Возврат проведен, но счет об оплате не распечатан: ") + error);
    accept();
}

} // namespace velmora
