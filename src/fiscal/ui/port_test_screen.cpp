/*
 * A manual test bench for a register reached through PortLibrary: editable port and position
 * fields, and one button for each library command. add registers every button, keeping it in
 * m_buttons by caption and in m_order for the grid, and runs its call through run. After each
 * call, run shows the library's result code and description, or the driver error's text, and
 * appends any text the call returned to the info box. Connecting saves the COM number and baud
 * rate to the settings store only when the connection succeeds. Every password sent is read from
 * the store, with "0030" when unset.
 */
#include "fiscal/ui/port_test_screen.h"

#include "base/number_text.h"
#include "platform/port_library.h"
#include "platform/settings_store.h"
#include "ui/accessible_names.h"
#include "ui/touch.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>

namespace velmora {

namespace {

// The minimum height of the edits and the height of every button; columns is the number of buttons
// in each grid row.
constexpr int button_height = 48;
constexpr int columns = 3;

} // namespace

TFM_FR_PORT_TEST::TFM_FR_PORT_TEST(PortLibrary &library, SettingsStore &settings, QWidget *parent)
    : QDialog(parent), m_library(library), m_settings(settings)
{
    setWindowTitle(QStringLiteral("Тест ФР ПОРТ"));
    // Defaults to "6" and "115200" when the store holds no value.
    m_com = new QLineEdit(settings.get_setting(QStringLiteral("FR_PORT_COM"), QStringLiteral("6")), this);
    m_baud_rate =
        new QLineEdit(settings.get_setting(QStringLiteral("FR_PORT_BaudRate"), QStringLiteral("115200")), this);
    m_text = new QLineEdit(QStringLiteral("Тестовая строка"), this);
    m_price = new QLineEdit(QStringLiteral("100"), this);
    m_quantity = new QLineEdit(QStringLiteral("1"), this);
    m_sum = new QLineEdit(QStringLiteral("100"), this);
    for (QLineEdit *edit : {m_com, m_baud_rate, m_text, m_price, m_quantity, m_sum})
        edit->setMinimumHeight(button_height);
    m_code = new QLabel(QStringLiteral("Код-ошибки:"), this);
    m_description = new QLabel(QStringLiteral("Описание-ошибки:"), this);
    m_description->setWordWrap(true);
    m_info = new QPlainTextEdit(this);
    m_info->setReadOnly(true);
    m_info->setAccessibleName(QStringLiteral("Информация"));
    m_info->setMinimumHeight(72);
    m_info->setMaximumHeight(120);

    // The fields in three pairs a row, so the buttons keep the room.
    auto *form = new QGridLayout;
    // Entry i goes to row i / 3, label column (i % 3) * 2, field one column right; for example,
    // Количество (i = 4) takes row 1, columns 2 and 3.
    const std::pair<QString, QLineEdit *> fields[] = {
        {QStringLiteral("Номер COM "), m_com},      {QStringLiteral("Скорость"), m_baud_rate},
        {QStringLiteral("Текст"), m_text},          {QStringLiteral("Цена"), m_price},
        {QStringLiteral("Количество"), m_quantity}, {QStringLiteral("Сумма оплаты"), m_sum}};
    for (int i = 0; i < 6; ++i) {
        auto *label = new QLabel(fields[i].first, this);
        label->setBuddy(fields[i].second);
        form->addWidget(label, i / 3, (i % 3) * 2);
        form->addWidget(fields[i].second, i / 3, (i % 3) * 2 + 1);
    }

    PortLibrary &p = m_library;
    // Returns empty text, so run appends nothing; only the sums, tax and state buttons add to the
    // info box.
    const auto done = [] { return QString(); };
    add(QStringLiteral("Установить связь"), [this]() -> QString {
        btn_connectClick();
        return QString();
    });
    add(QStringLiteral("Разорвать связь"), [&p, done]() -> QString {
        p.port_disconnect();
        return done();
    });
    add(QStringLiteral("Снять отчёт без гашения"), [&p, done]() -> QString {
        p.port_report_without_clearing();
        return done();
    });
    add(QStringLiteral("Снять отчёт с гашением"), [&p, done]() -> QString {
        p.port_report_with_clearing();
        return done();
    });
    add(QStringLiteral("Снять отчёт по отделам"), [&p, done]() -> QString {
        p.port_report_by_departments();
        return done();
    });
    add(QStringLiteral("Печать операционных регистров"), [&p, done]() -> QString {
        p.port_print_operational_registers();
        return done();
    });
    add(QStringLiteral("Сумма накоплений"), [&p]() -> QString {
        p.port_accumulated_sums();
        return p.accumulated_sums();
    });
    add(QStringLiteral("Получить налоговые ставки"), [&p]() -> QString {
        p.port_tax_rates();
        const auto taxes = p.tax_values();
        QStringList lines;
        // Produces the lines Tax1= to Tax4=, each followed by its value and joined by newlines.
        for (int i = 0; i < 4; ++i)
            lines << QStringLiteral("Tax%1=").arg(i + 1) + taxes[static_cast<std::size_t>(i)];
        return lines.join(u'\n');
    });
    add(QStringLiteral("Отрезать чек"), [&p, done]() -> QString {
        p.port_cut();
        return done();
    });
    add(QStringLiteral("Открыть денежный ящик"), [&p, done]() -> QString {
        p.port_open_drawer();
        return done();
    });
    add(QStringLiteral("Подвинуть документ"), [&p, done]() -> QString {
        p.port_set_line_count(1);
        p.port_feed();
        return done();
    });
    add(QStringLiteral("Гудок"), [&p, done]() -> QString {
        p.port_beep();
        return done();
    });
    add(QStringLiteral("Очистить дисплей"), [&p, done]() -> QString {
        p.port_display_clear();
        return done();
    });
    add(QStringLiteral("Верхняя строка дисплея"), [this, &p, done]() -> QString {
        p.port_set_text(m_text->text());
        p.port_display_upper();
        return done();
    });
    add(QStringLiteral("Нижняя строка дисплея"), [this, &p, done]() -> QString {
        p.port_set_text(m_text->text());
        p.port_display_lower();
        return done();
    });
    add(QStringLiteral("Бегущая строка дисплея"), [this, &p, done]() -> QString {
        p.port_set_text(m_text->text());
        p.port_display_running();
        return done();
    });
    add(QStringLiteral("Получить состояние ККМ"), [&p]() -> QString {
        p.port_get_state();
        QString date;
        QString time;
        p.port_read_date(date);
        p.port_read_time(time);
        // Example: "Дата: …\nВремя: …\nРежим: 2", with the mode as a number.
        return QStringLiteral("Дата: ") + date + QStringLiteral("\nВремя: ") + time + QStringLiteral("\nРежим: ") +
               QString::number(p.state_mode());
    });
    add(QStringLiteral("Тестовый прогом"), [&p, done]() -> QString {
        p.port_test_run();
        return done();
    });
    add(QStringLiteral("Открыть служебный чек"), [&p, done]() -> QString {
        p.port_open_service_receipt();
        return done();
    });
    add(QStringLiteral("Закрыть служебный чек"), [&p, done]() -> QString {
        p.port_close_service_receipt();
        return done();
    });
    add(QStringLiteral("Открыть чек"), [this, &p, done]() -> QString {
        p.port_receipt_setting_a(1);
        // The password is read from the store again on each press, so a value saved elsewhere is
        // used without reopening the dialog.
        p.port_set_password(m_settings.get_setting(QStringLiteral("FR_PORT_password"), QStringLiteral("0030")));
        p.port_receipt_setting_b(1);
        p.port_open_receipt();
        return done();
    });
    add(QStringLiteral("Открыть чек возврата"), [this, &p, done]() -> QString {
        p.port_receipt_setting_a(1);
        p.port_set_password(m_settings.get_setting(QStringLiteral("FR_PORT_password"), QStringLiteral("0030")));
        p.port_receipt_setting_b(1);
        p.port_open_return_receipt();
        return done();
    });
    add(QStringLiteral("ПодИтог чека"), [&p, done]() -> QString {
        p.port_subtotal();
        return done();
    });
    add(QStringLiteral("Печать заголовка документа"), [&p, done]() -> QString {
        p.port_print_document_header();
        return done();
    });
    add(QStringLiteral("Повтор документа"), [&p, done]() -> QString {
        p.port_repeat_document();
        return done();
    });
    add(QStringLiteral("Аннулировать чек"), [&p, done]() -> QString {
        p.port_cancel_receipt();
        return done();
    });
    add(QStringLiteral("Печать строки"), [this, &p, done]() -> QString {
        p.port_set_text(m_text->text());
        p.port_print_text();
        return done();
    });
    add(QStringLiteral("\"с\" Печать строки"), [this, &p, done]() -> QString {
        p.port_set_text(m_text->text());
        p.port_print_text_c();
        return done();
    });
    add(QStringLiteral("Печать штрих кода"), [this, &p, done]() -> QString {
        p.port_set_text(m_text->text());
        p.port_print_barcode();
        return done();
    });
    add(QStringLiteral("Покупка"), [this, &p, done]() -> QString {
        // Text, price and quantity come from the fields on each press; Продажа sets payment kind
        // "P", and Продажа картой sets "D".
        set_position();
        p.port_register_purchase();
        return done();
    });
    add(QStringLiteral("Продажа"), [this, &p, done]() -> QString {
        set_position();
        p.port_set_payment_kind(QStringLiteral("P"));
        p.port_register_sale();
        return done();
    });
    add(QStringLiteral("Продажа картой"), [this, &p, done]() -> QString {
        set_position();
        p.port_set_payment_kind(QStringLiteral("D"));
        p.port_register_sale();
        return done();
    });
    add(QStringLiteral("Закрыть чек"), [this, &p, done]() -> QString {
        p.port_set_text(QString());
        // The close sum is parsed from the Сумма оплаты field on each press.
        p.port_close_receipt(0, parse_decimal(m_sum->text()));
        return done();
    });

    auto *grid_host = new QWidget(this);
    auto *grid = new QGridLayout(grid_host);
    // With three columns, button 7 goes to row 2, column 1.
    for (int i = 0; i < m_order.size(); ++i)
        grid->addWidget(m_order[i], i / columns, i % columns);
    // Ignored horizontal sizing lets buttons shrink to the column width; with the horizontal bar
    // off, the grid scrolls only vertically.
    for (QPushButton *button : m_order)
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(grid_host);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(scroll, 1);
    layout->addWidget(m_code);
    layout->addWidget(m_description);
    layout->addWidget(m_info);
    auto *close = ui::big_button(QStringLiteral("Закрыть"), this, 0, button_height);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close);
    ui::name_controls_by_text(this);
}

void TFM_FR_PORT_TEST::add(const QString &caption, const std::function<QString()> &call)
{
    auto *button = ui::big_button(caption, this, 0, button_height);
    // A repeated caption would replace the map entry while m_order kept both buttons; the captions
    // here are distinct.
    m_buttons.insert(caption, button);
    m_order << button;
    // call is captured by value, so the button keeps its own copy after add returns.
    connect(button, &QPushButton::clicked, this, [this, call] { run(call); });
}

void TFM_FR_PORT_TEST::set_position()
{
    m_library.port_set_text(m_text->text());
    m_library.port_set_price(parse_decimal(m_price->text()));
    m_library.port_set_quantity(parse_decimal(m_quantity->text()));
}

void TFM_FR_PORT_TEST::run(const std::function<QString()> &call)
{
    QString read;
    try {
        // Code and description are read after the call, so they describe the last library command
        // that button made.
        read = call();
        m_code->setText(QStringLiteral("Код-ошибки: ") + QString::number(m_library.result_code()));
        m_description->setText(QStringLiteral("Описание-ошибки: ") + m_library.result_description());
    } catch (const DriverError &e) {
        m_code->setText(QStringLiteral("Код-ошибки:"));
        m_description->setText(QStringLiteral("Описание-ошибки: ") + e.text());
    }
    if (!read.isEmpty())
        m_info->appendPlainText(read);
}

void TFM_FR_PORT_TEST::btn_connectClick()
{
    // The old link is dropped first, so the new COM number, rate and password take effect on
    // connect.
    m_library.port_disconnect();
    m_library.port_set_com_number(m_com->text().trimmed());
    m_library.port_set_baud_rate(m_baud_rate->text().trimmed());
    m_library.port_set_password(m_settings.get_setting(QStringLiteral("FR_PORT_password"), QStringLiteral("0030")));
    m_library.port_connect();
    // The fields are saved only when the connect leaves result code 0, so a failed attempt keeps
    // the previous settings.
    if (m_library.result_code() == 0) {
        m_settings.set_setting(QStringLiteral("FR_PORT_COM"), m_com->text().trimmed());
        m_settings.set_setting(QStringLiteral("FR_PORT_BaudRate"), m_baud_rate->text().trimmed());
    }
}

} // namespace velmora
