/*
 * Builds the reload dialog: a date-time field, an order number field with a pad button beside it,
 * and the "Перезагрузить счет" and "Отмена" buttons. Open makes the dialog on the stack and waits
 * in show_and_wait. The reload button passes the date part and the typed number to reload_order
 * and does not close the dialog, so several orders can be marked in one visit.
 */
#include "orders/ui/reload_order_screen.h"

#include "base/prompts.h"
#include "orders/order_reload.h"
#include "shell/app_context.h"
#include "ui/accessible_names.h"
#include "ui/touch.h"
#include "ui/window_mode.h"

#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

TFM_RELOAD_ORDER::TFM_RELOAD_ORDER(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), m_date(new QDateTimeEdit(this)), m_number(new QLineEdit(this))
{
    setObjectName(QStringLiteral("TFM_RELOAD_ORDER"));
    setWindowTitle(QStringLiteral("Перезагрузка счета"));
    // The enlarged font is set on the dialog, and the child fields and buttons inherit it unless
    // they set their own.
    QFont big = font();
    big.setPointSize(big.pointSize() + 4);
    setFont(big);

    // Today, from one at night: the day is what counts.
    m_date->setDateTime(QDateTime(context.clock().now().date(), QTime(1, 0, 0)));
    m_date->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    m_date->setCalendarPopup(true);
    m_date->setAccessibleName(QStringLiteral("Дата"));
    m_date->setMinimumHeight(44);
    m_number->setAccessibleName(QStringLiteral("Номер счета"));
    m_number->setMinimumHeight(44);
    auto *pad = new QPushButton(QStringLiteral("…"), this);
    pad->setAccessibleName(QStringLiteral("Ввести номер"));
    pad->setMinimumSize(56, 44);
    // Touch buttons take no focus, so typing stays in the field that had it.
    pad->setFocusPolicy(Qt::NoFocus);
    auto *number_row = new QHBoxLayout;
    number_row->addWidget(m_number, 1);
    number_row->addWidget(pad);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Дата закрытия"), m_date);
    form->addRow(QStringLiteral("Номер счета"), number_row);

    auto *reload = new QPushButton(QStringLiteral("Перезагрузить счет"), this);
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    for (QPushButton *b : {reload, cancel}) {
        b->setMinimumHeight(56);
        b->setFocusPolicy(Qt::NoFocus);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(reload);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    // The window may have no frame to carry its title.
    auto *heading = new QLabel(windowTitle(), this);
    heading->setFont(ui::sized(font(), 18, true));
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(reload, &QPushButton::clicked, this, &TFM_RELOAD_ORDER::btn_reloadClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(pad, &QPushButton::clicked, this, &TFM_RELOAD_ORDER::img_numberClick);
    resize(560, 320);
    ui::name_controls_by_text(this);
}

bool TFM_RELOAD_ORDER::Open(AppContext &context, QWidget *parent)
{
    TFM_RELOAD_ORDER form(context, parent);
    // Only QDialog::Accepted gives true; any other result code gives false.
    return show_and_wait(&form, true, true, context.settings()) == QDialog::Accepted;
}

void TFM_RELOAD_ORDER::img_numberClick()
{
    // The pad starts from the field's current text. A cancelled prompt returns an empty optional
    // and leaves the field as it was.
    if (const auto typed =
            m_context.prompts().ask_value(m_number->text(), false, QStringLiteral("Введите номер счета")))
        m_number->setText(*typed);
}

void TFM_RELOAD_ORDER::btn_reloadClick()
{
    // A blank or whitespace-only number does nothing. The check uses the trimmed text, but the
    // field's text is passed on as it stands.
    if (m_number->text().trimmed().isEmpty())
        return;
    // Only the date part of the field is used, so the hour chosen in the field has no effect.
    reload_order(m_context.base(), m_context.prompts(), m_date->date(), m_number->text());
}

} // namespace velmora
