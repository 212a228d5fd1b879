/*
 * Edits the emulated register's control values. The constructor puts the model's serial, shift
 * number, mode, drawer cash and tape path into a read-only state label, and loads each control
 * into a field. save writes the fields back through set_control. Only one injected failure is
 * edited: the first control whose key starts with fail_prefix, whose remainder is the method and
 * whose value is the code. install_properties_dialog gives the factory a callback that builds this
 * dialog on the model and runs it modally.
 */
#include "fiscal/ui/emulator_properties.h"

#include "base/number_text.h"
#include "fiscal/emulated/emulated_driver_factory.h"
#include "fiscal/emulated/register_model.h"
#include "ui/accessible_names.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

using namespace emulated;

EmulatorPropertiesDialog::EmulatorPropertiesDialog(RegisterModel &model, QWidget *parent)
    : QDialog(parent), m_model(model)
{
    setWindowTitle(QStringLiteral("Эмулятор ФР: свойства"));
    const int mode = model.mode();
    // Mode 4 reads as closed, 3 as open over 24 hours, and any other mode as open; for example,
    // mode 2 shows "открыта" and "Режим 2".
    m_state = new QLabel(QStringLiteral("ЗН ККТ %1. Смена %2: %3. Режим %4. Наличных в кассе: %5.\nЛента: %6")
                             .arg(model.serial())
                             .arg(model.shift_number())
                             .arg(mode == 4   ? QStringLiteral("закрыта")
                                  : mode == 3 ? QStringLiteral("открыта более 24 часов")
                                              : QStringLiteral("открыта"))
                             .arg(mode)
                             .arg(RegisterModel::money_text(model.cash_in_drawer()))
                             .arg(model.tape_path()),
                         this);
    m_state->setWordWrap(true);
    m_header = new QLineEdit(model.control_value(control::header), this);
    m_no_link = new QCheckBox(QStringLiteral("Нет связи с ФР"), this);
    // Each box is checked only when its control holds exactly "off", "out" or "expired".
    m_no_link->setChecked(model.control_value(control::link) == u"off");
    m_paper_out = new QCheckBox(QStringLiteral("Нет бумаги"), this);
    m_paper_out->setChecked(model.control_value(control::paper) == u"out");
    m_shift_expired = new QCheckBox(QStringLiteral("Смена старше 24 часов"), this);
    m_shift_expired->setChecked(model.control_value(control::shift) == u"expired");
    m_fail_method = new QLineEdit(this);
    m_fail_code = new QLineEdit(this);
    const QMap<QString, QString> values = model.control_values();
    // QMap iterates in key order, so the failure shown is the lowest key; m_old_fail_key remembers
    // it so that save can clear it.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.key().startsWith(control::fail_prefix)) {
            m_old_fail_key = it.key();
            m_fail_method->setText(it.key().mid(control::fail_prefix.size()));
            m_fail_code->setText(it.value());
            break;
        }
    }
    m_exception = new QLineEdit(model.control_value(control::exception), this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Шапка чека"), m_header);
    form->addRow(m_no_link);
    form->addRow(m_paper_out);
    form->addRow(m_shift_expired);
    form->addRow(QStringLiteral("Ошибка на вызове"), m_fail_method);
    form->addRow(QStringLiteral("Код ошибки"), m_fail_code);
    form->addRow(QStringLiteral("Исключение драйвера"), m_exception);

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Сохранить"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    // The values are saved before the dialog is accepted; Отмена closes it without writing
    // anything.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        save();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_state);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Run after every widget exists, so each control gets its accessible name from its text.
    ui::name_controls_by_text(this);
}

void EmulatorPropertiesDialog::save()
{
    m_model.set_control(control::header, m_header->text().trimmed());
    // An unchecked box writes an empty value; the header and exception texts are trimmed.
    m_model.set_control(control::link, m_no_link->isChecked() ? QStringLiteral("off") : QString());
    m_model.set_control(control::paper, m_paper_out->isChecked() ? QStringLiteral("out") : QString());
    m_model.set_control(control::shift, m_shift_expired->isChecked() ? QStringLiteral("expired") : QString());
    m_model.set_control(control::exception, m_exception->text().trimmed());
    // The old failure key is cleared first, so renaming the method drops it. A new key is written
    // only for a non-empty method and a code that parses as an int: method "CloseCheck" with code
    // "abc" removes the old key, writes nothing, and leaves m_old_fail_key at the old key.
    if (!m_old_fail_key.isEmpty())
        m_model.set_control(m_old_fail_key, {});
    bool ok = false;
    const int code = m_fail_code->text().trimmed().toInt(&ok);
    const QString method = m_fail_method->text().trimmed();
    if (!method.isEmpty() && ok) {
        m_old_fail_key = control::fail_prefix + method;
        m_model.set_control(m_old_fail_key, QString::number(code));
    }
}

void install_properties_dialog(EmulatedDriverFactory &factory)
{
    factory.set_properties_dialog([](RegisterModel &model) {
        // A fresh parentless dialog is built on the stack for each call.
        EmulatorPropertiesDialog dialog(model);
        dialog.exec();
    });
}

} // namespace velmora
