/*
 * Holds three of the hall's modal dialogs. The first is the table settings dialog: it keeps an
 * ObjectSize, lets each field be typed through Prompts, and redraws its buttons and a half-size
 * preview after each change. ask_object_size returns that size, or nothing when cancelled. The
 * second lets the operator start a new order or attach the table to an open, unprinted order of
 * the current shift; select_game_event returns its choice, with 0 meaning a new order. The third
 * is the reminder shown when a game's time is up; it ends with a code saying whether to open the
 * order, mark it read, or just close.
 */
#include "hall/ui/game_dialogs.h"

#include "base/prompts.h"
#include "db/connection.h"
#include "db/tdm_base.h"
#include "shell/app_context.h"
#include "ui/accessible_names.h"
#include "ui/touch.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

// clang-format off
const QString read_question = QStringLiteral("Вы точно уверены, что хотите закрыть уведомление об окончании сесии при нераспечатанном счете?");
// clang-format on

// The table as it will look, at half its size.
class SizePreview : public QWidget
{
public:
    explicit SizePreview(const ObjectSize &size, QWidget *parent) : QWidget(parent), m_size(size)
    {
        setMinimumSize(160, 160);
    }
    void set_size(const ObjectSize &size)
    {
        m_size = size;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The table is drawn at half scale, at least 4 pixels and at most the widget minus 4. The
        // 160 minimum size keeps that upper bound above the lower one, which std::clamp requires.
        const int w = std::clamp(m_size.width / 2, 4, width() - 4);
        const int h = std::clamp(m_size.height / 2, 4, height() - 4);
        const QRect r((width() - w) / 2, (height() - h) / 2, w, h);
        p.setPen(QPen(Qt::black, 2));
        p.setBrush(QColor(255, 251, 240));
        // The rounding is halved along with the sides. A round 100 × 100 table has
        // preview_rounding 50 and is drawn as a 50 × 50 square with corners of 25, which is a
        // circle.
        const int rounding = m_size.preview_rounding() / 2;
        p.drawRoundedRect(r, rounding, rounding);
    }

private:
    ObjectSize m_size;
};

} // namespace

TFM_OBJECT_SIZE::TFM_OBJECT_SIZE(Prompts &prompts, const ObjectSize &initial, QWidget *parent)
    : QDialog(parent), m_prompts(prompts), m_size(initial)
{
    setObjectName(QStringLiteral("TFM_OBJECT_SIZE"));
    setWindowTitle(QStringLiteral("Настройки стола"));
    auto *root = new QHBoxLayout(this);
    auto *fields = new QGridLayout;
    root->addLayout(fields);
    // Each number field is a big button that opens the value prompt. The label is made its buddy
    // so the caption belongs to the button.
    const auto field = [&](int row, const QString &caption, QPushButton *&button) {
        auto *label = new QLabel(caption, this);
        label->setFont(ui::sized(label->font(), 13, true));
        fields->addWidget(label, row, 0);
        button = ui::big_button(QString(), this, 14);
        label->setBuddy(button);
        fields->addWidget(button, row, 1);
    };
    field(0, QStringLiteral("Высота стола:"), m_height);
    field(1, QStringLiteral("Ширина стола:"), m_width);
    auto *shape_label = new QLabel(QStringLiteral("Форма стола"), this);
    shape_label->setFont(ui::sized(shape_label->font(), 13, true));
    fields->addWidget(shape_label, 2, 0);
    m_shape = new QComboBox(this);
    m_shape->addItems({QStringLiteral("Прямоугольник"), QStringLiteral("Круг")});
    m_shape->setCurrentIndex(initial.round ? 1 : 0);
    m_shape->setMinimumHeight(48);
    m_shape->setAccessibleName(QStringLiteral("Форма стола"));
    shape_label->setBuddy(m_shape);
    fields->addWidget(m_shape, 2, 1);
    field(3, QStringLiteral("Порт питания:"), m_port);
    auto *buttons = new QHBoxLayout;
    auto *add = ui::big_button(QStringLiteral("Добавить"), this, 14);
    auto *cancel = ui::big_button(QStringLiteral("Отмена"), this, 14);
    buttons->addWidget(add);
    buttons->addWidget(cancel);
    fields->addLayout(buttons, 4, 0, 1, 2);
    m_preview = new SizePreview(m_size, this);
    root->addWidget(m_preview);

    connect(m_height, &QPushButton::clicked, this,
            [this] { ask(m_height, QStringLiteral("Введите высоту стола"), m_size.height); });
    connect(m_width, &QPushButton::clicked, this,
            [this] { ask(m_width, QStringLiteral("Введите ширину стола"), m_size.width); });
    connect(m_port, &QPushButton::clicked, this,
            [this] { ask(m_port, QStringLiteral("Введите порт подключения"), m_size.port); });
    // Index 1 is "Круг" (circle). Switching it changes the preview's rounding and the stored
    // shape.
    connect(m_shape, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_size.round = index == 1;
        refresh();
    });
    connect(add, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    refresh();
    ui::name_controls_by_text(this);
}

void TFM_OBJECT_SIZE::ask(QPushButton *field, const QString &caption, int &value)
{
    const std::optional<QString> typed = m_prompts.ask_value(QString::number(value), false, caption);
    if (!typed)
        return;
    bool ok = false;
    const int number = typed->toInt(&ok);
    // Sizes are whole pixels from 1; a port from 0 (no outlet). Anything else leaves the field as it was.
    if (!ok || number < (field == m_port ? 0 : 1) || number > 2000)
        return;
    value = number;
    refresh();
}

void TFM_OBJECT_SIZE::refresh()
{
    m_height->setText(QString::number(m_size.height));
    m_width->setText(QString::number(m_size.width));
    m_port->setText(QString::number(m_size.port));
    // The accessible names follow the shown numbers, so they must be refreshed after every change.
    for (QPushButton *b : {m_height, m_width, m_port})
        b->setAccessibleName(b->text());
    // m_preview is always the SizePreview created in the constructor, so the cast holds.
    static_cast<SizePreview *>(m_preview)->set_size(m_size);
}

std::optional<ObjectSize> ask_object_size(Prompts &prompts, const ObjectSize &initial, QWidget *parent)
{
    TFM_OBJECT_SIZE dialog(prompts, initial, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.result_size();
}

TFM_SELECT_GAME_EVENT::TFM_SELECT_GAME_EVENT(AppContext &context, QWidget *parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("TFM_SELECT_GAME_EVENT"));
    setWindowTitle(QStringLiteral("Выберите действие"));
    auto *root = new QVBoxLayout(this);
    auto *fresh = ui::big_button(QStringLiteral("Новый счет"), this, 16, 70);
    auto *add = ui::big_button(QStringLiteral("Добавить к счету"), this, 16, 70);
    auto *close = ui::big_button(QStringLiteral("Закрыть"), this, 16, 70);
    for (QPushButton *b : {fresh, add, close})
        root->addWidget(b);
    connect(fresh, &QPushButton::clicked, this, [this] {
        m_choice = 0;
        accept();
    });
    connect(add, &QPushButton::clicked, this, &TFM_SELECT_GAME_EVENT::add_to_order);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    ui::name_controls_by_text(this);
    resize(420, 300);
}

void TFM_SELECT_GAME_EVENT::add_to_order()
{
    db::Connection *c = m_context.base().dbConnect();
    if (!c)
        return;
    // Only orders that are neither printed nor closed and that belong to the shift the base
    // reports as current can take the table.
    const auto r =
        c->query(QStringLiteral("SELECT d.barcode, d.id as inner_id, d.idout as id, d.totalsum as total_sum, "
                                "cl.name as client_name FROM d_order d LEFT JOIN s_clients cl ON cl.id = "
                                "d.clientid WHERE d.printed = 0 and d.closed = 0 and d.changeid = ? "
                                "ORDER BY d.id"),
                 {m_context.base().get_change_id()});
    // If the statement fails or finds no order, the dialog stays open with no choice made.
    if (!r.ok || r.empty())
        return;
    Prompts::RowChoice choice;
    choice.caption = QStringLiteral("Выберите счет");
    choice.headers = {QStringLiteral("Счет №"), QStringLiteral("Клиент"), QStringLiteral("ШтрихКод")};
    for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i)
        choice.rows.push_back(
            {r.value(i, u"id").toString(), r.value(i, u"client_name").toString(), r.value(i, u"barcode").toString()});
    const std::optional<int> row = m_context.prompts().choose_row(choice);
    if (!row)
        return;
    // The row index from choose_row points straight into r, because the rows were pushed in the
    // result's order.
    const QString number = r.value(*row, u"id").toString();
    if (!m_context.prompts().ask_yes_no(QStringLiteral("Вы уверены что хотите добавить стол к счету №") + number))
        return;
    // The operator sees the outward number (idout), but the choice keeps the order's inner id
    // (d.id).
    m_choice = db::to_int(r.value(*row, u"inner_id"));
    accept();
}

int select_game_event(AppContext &context, QWidget *parent)
{
    TFM_SELECT_GAME_EVENT dialog(context, parent);
    dialog.exec();
    return dialog.choice();
}

QString TFM_TARIF_WAS_END::reminder_text(const FinishedGame &game)
{
    // The lines are joined with "\r\n". An empty object name shows as "Нет" and an empty client as
    // "НЕ ВЫБРАНО".
    return QStringLiteral("Время вышло!\r\nСчет № ") + game.id_out + QStringLiteral("\r\n") +
           QStringLiteral(" Прим: ") + game.note + QStringLiteral("\r\n") + QStringLiteral(" Объект: ") +
           (game.object_name.isEmpty() ? QStringLiteral("Нет") : game.object_name) + QStringLiteral("\r\n") +
           QStringLiteral(" Клиент: ") + (game.client_name.isEmpty() ? QStringLiteral("НЕ ВЫБРАНО") : game.client_name);
}

TFM_TARIF_WAS_END::TFM_TARIF_WAS_END(Prompts &prompts, Games &games, const FinishedGame &game, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TFM_TARIF_WAS_END"));
    setWindowTitle(QStringLiteral("Тарификатор"));
    auto *root = new QVBoxLayout(this);
    m_text = new QLabel(reminder_text(game), this);
    m_text->setFont(ui::sized(m_text->font(), 15, true));
    m_text->setAccessibleName(m_text->text());
    root->addWidget(m_text);
    auto *buttons = new QHBoxLayout;
    auto *open = ui::big_button(QStringLiteral("Открыть чек"), this, 14);
    auto *read_button = ui::big_button(QStringLiteral("Прочитано"), this, 14);
    auto *close = ui::big_button(QStringLiteral("Закрыть"), this, 14);
    for (QPushButton *b : {open, read_button, close})
        buttons->addWidget(b);
    root->addLayout(buttons);
    connect(open, &QPushButton::clicked, this, [this] { done(open_order); });
    // prompts and games are captured by reference, so the caller's objects must outlive the
    // dialog. The order id is copied, so game itself need not outlive it.
    connect(read_button, &QPushButton::clicked, this, [this, &prompts, &games, order = game.order_id] {
        if (!prompts.ask_yes_no(read_question))
            return;
        // If acknowledging fails, the dialog stays open and the operator can try again or close
        // it.
        if (games.acknowledge_finished(order))
            done(read);
    });
    connect(close, &QPushButton::clicked, this, [this] { done(closed); });
    ui::name_controls_by_text(this);
}

} // namespace velmora
