/*
 * Splits an order into two: the left grid holds the source order's lines, the right one a new
 * order built from them. Tapping a source line asks for confirmation and a count, and
 * DivOrder::take moves it; "Удалить" hands the new grid's selected line back through give_back.
 * "Стол" picks the new order's table from the map or a list, and "Принять" stores the split
 * through DivOrder::accept. After each accepted change both grids and every label are redrawn from
 * the model. open_div_order returns false without showing anything when the order fails to load.
 */
#include "cash/ui/div_order_screen.h"

#include "base/number_text.h"
#include "base/prompts.h"
#include "cash/div_order.h"
#include "db/point_config.h"
#include "orders/object_links.h"
#include "orders/ui/objects_screen.h"
#include "shell/app_context.h"
#include "ui/accessible_names.h"
#include "ui/order_grids.h"
#include "ui/touch.h"
#include "ui/window_mode.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Numbered from 1, columns in the headers' order: number, name, price, count, sum.
std::vector<QStringList> rows_of(const order_table_type &lines)
{
    std::vector<QStringList> rows;
    int number = 0;
    for (const order_table_struct &line : lines)
        rows.push_back({QString::number(++number), line.item_name, number_text(line.price), number_text(line.count),
                        number_text(line.sale_sum)});
    return rows;
}

// A bold 13 pt label appended to the layout; draw sets its text.
QLabel *label(QWidget *parent, QLayout *layout)
{
    auto *l = new QLabel(parent);
    l->setFont(ui::sized(l->font(), 13, true));
    layout->addWidget(l);
    return l;
}

} // namespace

TFM_DIV_ORDER::TFM_DIV_ORDER(AppContext &context, int order_id, QWidget *parent)
    : QDialog(parent), m_context(context),
      m_model(std::make_unique<DivOrder>(context.base(), context.work_base(), context.prompts()))
{
    setObjectName(QStringLiteral("TFM_DIV_ORDER"));
    setWindowTitle(QStringLiteral("Разбиение счета"));
    // When loading fails nothing is drawn; open_div_order checks loaded() and never shows the
    // dialog.
    m_loaded = m_model->open(order_id);

    const QStringList headers{QStringLiteral("#"), QStringLiteral("Наименование"), QStringLiteral("Цена"),
                              QStringLiteral("Кол-во"), QStringLiteral("Сумма")};
    auto *root = new QVBoxLayout(this);
    auto *sides = new QHBoxLayout;

    auto *left = new QVBoxLayout;
    m_source_order = label(this, left);
    m_source_object = label(this, left);
    m_source_service = label(this, left);
    m_source_discount = label(this, left);
    m_source = ui::make_order_grid(headers, this, QStringLiteral("Счет"));
    connect(m_source, &QTableWidget::cellClicked, this, [this](int row, int) { source_row_clicked(row); });
    left->addWidget(m_source, 1);
    m_source_total = label(this, left);

    auto *right = new QVBoxLayout;
    auto *object_row = new QHBoxLayout;
    auto *object = new QPushButton(QStringLiteral("Стол"), this);
    object->setMinimumSize(96, 56);
    connect(object, &QPushButton::clicked, this, &TFM_DIV_ORDER::btn_objectClick);
    m_new_object = new QLineEdit(this);
    // Read-only: btn_objectClick alone fills it, with the picked table's name.
    m_new_object->setReadOnly(true);
    m_new_object->setAccessibleName(QStringLiteral("Стол нового счета"));
    m_new_object->setMinimumHeight(56);
    object_row->addWidget(object);
    object_row->addWidget(m_new_object, 1);
    right->addLayout(object_row);
    m_new_service = label(this, right);
    m_new_discount = label(this, right);
    m_new = ui::make_order_grid(headers, this, QStringLiteral("Новый счет"));
    right->addWidget(m_new, 1);
    auto *totals = new QHBoxLayout;
    m_new_total = label(this, totals);
    auto *remove = new QPushButton(QStringLiteral("Удалить"), this);
    remove->setMinimumSize(120, 56);
    connect(remove, &QPushButton::clicked, this, &TFM_DIV_ORDER::btn_deleteClick);
    totals->addWidget(remove);
    right->addLayout(totals);

    sides->addLayout(left, 1);
    sides->addLayout(right, 1);
    root->addLayout(sides, 1);

    auto *buttons = new QHBoxLayout;
    auto *accept = new QPushButton(QStringLiteral("Принять"), this);
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    for (QPushButton *b : {accept, cancel}) {
        b->setMinimumHeight(64);
        buttons->addWidget(b);
    }
    connect(accept, &QPushButton::clicked, this, &TFM_DIV_ORDER::btn_acceptClick);
    connect(cancel, &QPushButton::clicked, this, &TFM_DIV_ORDER::btn_cancelClick);
    root->addLayout(buttons);
    // Runs after every button exists, so each one gets the font and NoFocus.
    for (QPushButton *b : findChildren<QPushButton *>()) {
        b->setFont(ui::sized(b->font(), 13, true));
        b->setFocusPolicy(Qt::NoFocus);
    }
    resize(1000, 680);
    if (m_loaded)
        draw();
    ui::name_controls_by_text(this);
}

TFM_DIV_ORDER::~TFM_DIV_ORDER() = default;

void TFM_DIV_ORDER::draw()
{
    const order_header_struct &source = m_model->source_header();
    const order_header_struct &created = m_model->new_header();
    m_source_order->setText(QStringLiteral("Счет № ") + QString::number(source.id));
    m_source_object->setText(m_model->source_object_caption());
    m_source_service->setText(QStringLiteral("Сервис: ") + QString::number(source.service_percent) + u'%');
    m_source_discount->setText(QStringLiteral("Скидка: ") + QString::number(source.discount_percent) + u'%');
    m_source_total->setText(QStringLiteral("Всего: ") + number_text(source.total_sum));
    m_new_service->setText(QStringLiteral("Сервис: ") + QString::number(created.service_percent) + u'%');
    m_new_discount->setText(QStringLiteral("Скидка: ") + QString::number(created.discount_percent) + u'%');
    m_new_total->setText(QStringLiteral("Всего: ") + number_text(created.total_sum));
    // Accessible names follow the current text, reset on every draw.
    for (QLabel *l : {m_source_order, m_source_object, m_source_service, m_source_discount, m_source_total,
                      m_new_service, m_new_discount, m_new_total})
        l->setAccessibleName(l->text());
    ui::fill_order_grid(m_source, rows_of(m_model->source_lines()));
    ui::fill_order_grid(m_new, rows_of(m_model->new_lines()));
}

// The eight labels in fixed order, one per line.
QString TFM_DIV_ORDER::labels_text() const
{
    return QStringList{m_source_order->text(),    m_source_object->text(), m_source_service->text(),
                       m_source_discount->text(), m_source_total->text(),  m_new_service->text(),
                       m_new_discount->text(),    m_new_total->text()}
        .join(u'\n');
}

void TFM_DIV_ORDER::source_row_clicked(int row)
{
    const order_table_type &lines = m_model->source_lines();
    // Clicks outside the source lines are ignored.
    if (row < 0 || row >= static_cast<int>(lines.size()))
        return;
    Prompts &prompts = m_context.prompts();
    if (!prompts.ask_yes_no(QStringLiteral("Хотите разбить позицию?")))
        return;
    const order_table_struct &line = lines[static_cast<std::size_t>(row)];
    // A complex line is refused before any count is asked.
    if (line.complex == 1) {
        prompts.show_message(QStringLiteral("Нельзя перенести в правую часть комбо товар..."));
        return;
    }
    const auto typed =
        prompts.ask_value(QStringLiteral("0"), false, QStringLiteral("Переносимое кол-во"), line.weight == 1);
    // Cancelling the input leaves both orders as they were.
    if (!typed)
        return;
    bool ok = false;
    const double count = parse_decimal(*typed, &ok);
    // Unparsable input is passed as 0; take decides what it refuses, and only a move it accepts
    // redraws.
    if (m_model->take(row, ok ? count : 0))
        draw();
}

void TFM_DIV_ORDER::btn_deleteClick()
{
    // With no row selected in the new grid the question is never asked.
    const int row = ui::selected_row(m_new);
    if (row < 0 || !m_context.prompts().ask_yes_no(QStringLiteral("Хотите удалить позицию?")))
        return;
    if (m_model->give_back(row))
        draw();
}

void TFM_DIV_ORDER::btn_objectClick()
{
    const PointConfig &point = m_context.point_config();
    // The map is used when table design is on and a map picker is set; otherwise the list, with
    // locations when use_location is 1.
    const PickedObject picked =
        point.useTableDesign == 1 && m_context.pick_table_on_map
            ? m_context.pick_table_on_map(this, m_model->source_header().id, m_model->new_header().object_id)
            : pick_object_from_list(m_context.base(), point.use_location == 1, this);
    // An id of 0 or less means nothing was picked; the new order keeps its table.
    if (picked.id <= 0)
        return;
    m_new_object->setText(picked.name);
    // The service percent comes with the table; the redraw shows it in the new order's service
    // label.
    m_model->set_object(picked.id, picked.service_percent);
    draw();
}

void TFM_DIV_ORDER::btn_acceptClick()
{
    // Accepting with no lines moved only shows the message.
    if (m_model->new_lines().empty()) {
        m_context.prompts().show_message(QStringLiteral("Разбейте счет..."));
        return;
    }
    if (!m_context.prompts().ask_yes_no(QStringLiteral("Хотите сохранить изменения?")))
        return;
    // On failure the dialog stays open and redraws the model's current state.
    if (m_model->accept(m_context.point_config().useTableDesign == 1))
        accept();
    else
        draw();
}

void TFM_DIV_ORDER::btn_cancelClick()
{
    if (m_context.prompts().ask_yes_no(QStringLiteral("Хотите закрыть форму разбиения счета?")))
        reject();
}

// Returns true only when the split was accepted and stored.
bool open_div_order(AppContext &context, int order_id, QWidget *parent)
{
    TFM_DIV_ORDER form(context, order_id, parent);
    if (!form.loaded())
        return false;
    return show_and_wait(&form, true, true, context.settings()) == QDialog::Accepted;
}

} // namespace velmora
