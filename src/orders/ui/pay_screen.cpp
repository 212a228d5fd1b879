/*
 * Provides two payment dialogs that draw their models and pass every decision to them.
 * TFM_PAY_FORM shows the amount due, the money typed on its pad or keyboard, and the pay types.
 * Each of its actions hands the order header to PayFormModel and accepts the dialog only when the
 * model returns true. The split action reaches TFM_DIVIDE_PAY through the divide callback, which
 * builds a fresh DividePayModel for the sum due. Both dialogs end every touch with refresh(),
 * which redraws labels, highlights and enabled states from the model. show_pay_form loads the
 * model and, for bots, pays exactly without showing anything. Otherwise it runs the form with the
 * workplace's key bindings.
 */
#include "orders/ui/pay_screen.h"

#include "base/number_text.h"
#include "base/prompts.h"
#include "db/connection.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "shell/sign_in.h"
#include "ui/accessible_names.h"
#include "ui/touch.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Marks the pay type that the model reports as selected, in both dialogs.
const QString selected_style = QStringLiteral("background: rgb(28,152,204); color: white;");

} // namespace

// -- TFM_DIVIDE_PAY

TFM_DIVIDE_PAY::TFM_DIVIDE_PAY(DividePayModel &model, Prompts &prompts, QWidget *parent)
    : QDialog(parent), m_model(model), m_prompts(prompts)
{
    setObjectName(QStringLiteral("TFM_DIVIDE_PAY"));
    setWindowTitle(QStringLiteral("Разные виды оплаты"));
    resize(760, 560);
    auto *root = new QVBoxLayout(this);
    auto *labels = new QGridLayout;
    m_total = new QLabel(this);
    m_remaining = new QLabel(this);
    m_change = new QLabel(this);
    m_change->setObjectName(QStringLiteral("lbl_change"));
    m_from_client = new QLabel(this);
    m_selected = new QLabel(this);
    int n = 0;
    // Two to a row: total and remaining on top, then from-client and change.
    for (QLabel *l : {m_total, m_remaining, m_from_client, m_change}) {
        l->setFont(ui::sized(l->font(), 16, true));
        labels->addWidget(l, n / 2, n % 2);
        ++n;
    }
    root->addLayout(labels);
    auto *types = new QGridLayout;
    for (std::size_t i = 0; i < model.types().size(); ++i) {
        QPushButton *b = ui::big_button(model.types()[i].name, this, 14, 60);
        // Each type button carries its index, which goes to the model's select.
        connect(b, &QPushButton::clicked, this, [this, i] { select(static_cast<int>(i)); });
        types->addWidget(b, static_cast<int>(i) / 2, static_cast<int>(i) % 2);
        m_types.append(b);
    }
    root->addLayout(types);
    m_selected->setFont(ui::sized(m_selected->font(), 14));
    root->addWidget(m_selected);
    auto *entry = new QHBoxLayout;
    m_amount = ui::big_button(QString(), this, 18, 60);
    m_amount->setObjectName(QStringLiteral("btn_amount"));
    connect(m_amount, &QPushButton::clicked, this, [this] {
        // While the model locks the amount, touching it does nothing.
        if (m_model.amount_locked)
            return;
        // If the prompt is cancelled, the amount stays as it was.
        if (const auto typed = m_prompts.ask_value(m_model.amount, false, QStringLiteral("Введите сумму"))) {
            m_model.amount = *typed;
            refresh();
        }
    });
    QPushButton *add = ui::big_button(QStringLiteral("Внести"), this, 14, 60);
    connect(add, &QPushButton::clicked, this, &TFM_DIVIDE_PAY::btn_addClick);
    QPushButton *reset = ui::big_button(QStringLiteral("Обнулить тип оплаты"), this, 14, 60);
    connect(reset, &QPushButton::clicked, this, &TFM_DIVIDE_PAY::btn_resetClick);
    entry->addWidget(m_amount, 2);
    entry->addWidget(add, 1);
    entry->addWidget(reset, 1);
    root->addLayout(entry);
    auto *actions = new QHBoxLayout;
    QPushButton *pay = ui::big_button(QStringLiteral("Оплата"), this, 14, 60);
    pay->setStyleSheet(QStringLiteral("background: rgb(76,160,80); color: white;"));
    connect(pay, &QPushButton::clicked, this, &TFM_DIVIDE_PAY::btn_payClick);
    QPushButton *cancel = ui::big_button(QStringLiteral("Отмена"), this, 14, 60);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(pay);
    actions->addWidget(cancel);
    root->addLayout(actions);
    // Selects the first type before the dialog is first shown, which also fills every label.
    select(0);
    ui::name_controls_by_text(this);
}

void TFM_DIVIDE_PAY::select(int index)
{
    m_model.select(index);
    refresh();
}

void TFM_DIVIDE_PAY::btn_addClick()
{
    bool ok = false;
    const double value = parse_decimal(m_model.amount, &ok);
    // Text that is not a number, or is zero or less, only shows a message, and nothing is added.
    if (!ok || value <= 0) {
        m_prompts.show_message(QStringLiteral("Проверьте введенную сумму!"));
        return;
    }
    m_model.add(value);
    // After a successful add, the entry is emptied and unlocked for the next part.
    m_model.amount.clear();
    m_model.amount_locked = false;
    refresh();
}

void TFM_DIVIDE_PAY::btn_resetClick()
{
    m_model.reset_selected();
    refresh();
}

void TFM_DIVIDE_PAY::btn_payClick()
{
    // The model may ask or warn through the prompts. The dialog closes only when it returns true.
    if (m_model.accept(m_prompts))
        accept();
}

void TFM_DIVIDE_PAY::refresh()
{
    m_total->setText(m_model.caption_total());
    m_remaining->setText(m_model.caption_remaining());
    m_change->setText(m_model.caption_change());
    m_from_client->setText(m_model.caption_from_client());
    m_selected->setText(m_model.caption_selected());
    for (int i = 0; i < m_types.size(); ++i)
        m_types[i]->setStyleSheet(i == m_model.selected() ? selected_style : QString());
    m_amount->setText(m_model.amount.isEmpty() ? QStringLiteral("Сумма") : m_model.amount);
    m_amount->setAccessibleName(m_amount->text());
}

// -- TFM_PAY_FORM

TFM_PAY_FORM::TFM_PAY_FORM(PayFormModel &model, order_header_struct &header, Prompts &prompts,
                           std::vector<PayType> split_types, int cash_pay_type, QWidget *parent)
    : QDialog(parent), m_model(model), m_header(header), m_prompts(prompts)
{
    setObjectName(QStringLiteral("TFM_PAY_FORM"));
    setWindowTitle(QStringLiteral("Оплата"));
    resize(900, 620);
    // Copies the split types and cash type, so the callback does not depend on the caller's
    // vector. Parts come back only when the split dialog is accepted, and nullopt otherwise.
    divide = [this, split_types, cash_pay_type](double due) -> std::optional<arr_pay_type> {
        DividePayModel split(due, split_types, cash_pay_type);
        TFM_DIVIDE_PAY form(split, m_prompts, this);
        if (form.exec() != QDialog::Accepted)
            return std::nullopt;
        return split.used_parts();
    };
    auto *root = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    m_due = new QLabel(this);
    m_due->setObjectName(QStringLiteral("lbl_due"));
    m_due->setFont(ui::sized(font(), 22, true));
    left->addWidget(m_due);
    auto *money_label = new QLabel(QStringLiteral("Внесено:"), this);
    money_label->setFont(ui::sized(font(), 14));
    m_money = new QLineEdit(this);
    m_money->setObjectName(QStringLiteral("edt_money"));
    m_money->setReadOnly(true);
    m_money->setFocusPolicy(Qt::NoFocus);
    m_money->setAlignment(Qt::AlignRight);
    m_money->setFont(ui::sized(font(), 24, true));
    m_money->setMinimumHeight(56);
    money_label->setBuddy(m_money);
    left->addWidget(money_label);
    left->addWidget(m_money);
    m_change = new QLabel(this);
    m_change->setObjectName(QStringLiteral("lbl_change"));
    m_change->setFont(ui::sized(font(), 18, true));
    left->addWidget(m_change);
    auto *types = new QGridLayout;
    for (std::size_t i = 0; i < model.pay_types.size(); ++i) {
        QPushButton *b = ui::big_button(model.pay_types[i].name, this, 13, 60);
        connect(b, &QPushButton::clicked, this, [this, i] { select(static_cast<int>(i)); });
        types->addWidget(b, static_cast<int>(i) / 2, static_cast<int>(i) % 2);
        m_types.append(b);
    }
    left->addLayout(types);
    left->addStretch(1);
    auto *actions = new QGridLayout;
    // Kept in m_actions in this order, so m_actions[0] is "Оплата" and gets the green style below.
    const std::pair<QString, void (TFM_PAY_FORM::*)()> buttons[] = {
        {QStringLiteral("Оплата"), &TFM_PAY_FORM::btn_payClick},
        {QStringLiteral("Без сдачи"), &TFM_PAY_FORM::btn_exactClick},
        {QStringLiteral("Разн. виды опл."), &TFM_PAY_FORM::btn_splitClick},
        {QStringLiteral("Предоплата"), &TFM_PAY_FORM::btn_prepayClick},
    };
    // Matched by position with buttons. Only pay and exact get a key-action name, and split and
    // prepay get none.
    const char *const key_actions[] = {"btn_payClick", "btn_pay_without_cashClick", nullptr, nullptr};
    int n = 0;
    for (const auto &[text, slot] : buttons) {
        QPushButton *b = ui::big_button(text, this, 14, 60);
        connect(b, &QPushButton::clicked, this, slot);
        if (key_actions[n])
            b->setProperty(key_action_property, QString::fromLatin1(key_actions[n]));
        actions->addWidget(b, n / 2, n % 2);
        m_actions.append(b);
        ++n;
    }
    m_actions[0]->setStyleSheet(QStringLiteral("background: rgb(76,160,80); color: white;"));
    QPushButton *cancel = ui::big_button(QStringLiteral("Отмена"), this, 14, 60);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    cancel->setProperty(key_action_property, QStringLiteral("btn_cancelClick"));
    actions->addWidget(cancel, 2, 0, 1, 2);
    left->addLayout(actions);
    root->addLayout(left, 3);

    auto *pad = new QGridLayout;
    // The pad is laid out three to a row: 7–9, 4–6, 1–3, then ".", "0" and "←". "C" takes the
    // whole fifth row.
    const QStringList keys = {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("4"),
                              QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("1"), QStringLiteral("2"),
                              QStringLiteral("3"), QStringLiteral("."), QStringLiteral("0"), QStringLiteral("←")};
    for (int i = 0; i < keys.size(); ++i) {
        QPushButton *b = ui::big_button(keys[i], this, 20, 60);
        b->setMinimumSize(90, 72);
        const QString key = keys[i];
        connect(b, &QPushButton::clicked, this, [this, key] { press(key); });
        pad->addWidget(b, i / 3, i % 3);
        m_keys.append(b);
    }
    QPushButton *clear = ui::big_button(QStringLiteral("C"), this, 20, 60);
    connect(clear, &QPushButton::clicked, this, [this] { press(QStringLiteral("C")); });
    pad->addWidget(clear, 4, 0, 1, 3);
    m_keys.append(clear);
    root->addLayout(pad, 2);
    refresh();
    ui::name_controls_by_text(this);
}

// refresh looks up these buttons by these exact captions. A caption changed in the constructor
// must also be changed there.
QPushButton *TFM_PAY_FORM::button(const QString &text) const
{
    for (QPushButton *b : m_actions)
        if (b->text() == text)
            return b;
    return nullptr;
}

void TFM_PAY_FORM::press(const QString &key)
{
    // "C" empties the money only while the pad is unlocked. Every other single character goes to
    // the model's type_char to accept or ignore.
    if (key == u"←")
        m_model.backspace();
    else if (key == u"C") {
        if (!m_model.pad_locked)
            m_model.money.clear();
    } else if (key.size() == 1)
        m_model.type_char(key.front());
    refresh();
}

void TFM_PAY_FORM::select(int index)
{
    m_model.select(index);
    refresh();
}

void TFM_PAY_FORM::refresh()
{
    m_due->setText(QStringLiteral("К оплате: ") + number_text_fixed(m_model.amount_due, 2));
    m_money->setText(m_model.money);
    m_change->setText(QStringLiteral("Сдача: ") + change_text(m_model.money, m_model.amount_due));
    for (int i = 0; i < m_types.size(); ++i)
        m_types[i]->setStyleSheet(i == m_model.selected ? selected_style : QString());
    // In prepay-only mode, "Предоплата" is the only action shown. Otherwise each action shows as
    // the model's flags allow.
    const bool prepay = m_model.prepay_only;
    button(QStringLiteral("Оплата"))->setVisible(!prepay && m_model.pay_shown);
    button(QStringLiteral("Без сдачи"))->setVisible(!prepay && m_model.exact_shown);
    button(QStringLiteral("Разн. виды опл."))->setVisible(!prepay && m_model.split_offered);
    button(QStringLiteral("Предоплата"))->setVisible(prepay);
    // A locked pad disables every key, "C" included.
    for (QPushButton *k : m_keys)
        k->setEnabled(!m_model.pad_locked);
}

void TFM_PAY_FORM::btn_payClick()
{
    if (m_model.pay(m_header))
        accept();
}

void TFM_PAY_FORM::btn_exactClick()
{
    if (m_model.exact(m_header))
        accept();
}

void TFM_PAY_FORM::btn_splitClick()
{
    if (m_model.split(m_header, divide))
        accept();
}

void TFM_PAY_FORM::btn_prepayClick()
{
    if (m_model.prepay(m_header))
        accept();
}

void TFM_PAY_FORM::keyPressEvent(QKeyEvent *event)
{
    // A key bound for this form is handled there and goes no further.
    if (run_key && run_key(key_binding_code(event->key())))
        return;
    // Backspace does the same as the pad's "←".
    if (event->key() == Qt::Key_Backspace) {
        press(QStringLiteral("←"));
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Not bound: the form still closes the usual way.
        reject();
        return;
    }
    // A typed "C" clears the money like the pad's "C", since it arrives as the same text. A
    // lowercase "c" goes to type_char instead.
    if (event->text().size() == 1 && event->text().front().isPrint()) {
        press(event->text());
        return;
    }
    // Other keys get the dialog's usual handling.
    QDialog::keyPressEvent(event);
}

bool show_pay_form(TDM_BASE &base, const PointConfig &point, Prompts &prompts, LoyaltyCalls *loyalty,
                   InterfaceType interface_type, order_header_struct &header, const QString &mode, QWidget *parent,
                   bool is_bot)
{
    PayFormModel model(base, point, prompts, loyalty, interface_type);
    // When no pay type is found, the user is told and nothing is paid.
    if (!model.load(header, mode)) {
        prompts.show_message(QStringLiteral("Не найдено ни одного вида оплаты!"));
        return false;
    }
    model.isBot = is_bot;
    // A bot never sees the form. The result is simply the model's exact payment.
    if (model.isBot)
        return model.exact(header);
    TFM_PAY_FORM form(model, header, prompts, model.pay_types, static_cast<int>(point.cash_id),
                      parent ? parent : QApplication::activeWindow());
    // base and form are captured by reference, which holds because form lives until exec returns.
    // Without a connection the key is treated as unbound.
    form.run_key = [&base, &form](int key_code) {
        db::Connection *c = base.dbConnect();
        return c && !run_key_binding(*c, base.log(), QStringLiteral("pay_form"), key_code, &form).isEmpty();
    };
    return form.exec() == QDialog::Accepted;
}

} // namespace velmora
