/*
 * Builds the dialogs that sit over TDM_SHIFT: the shift menu opened by typing a personal code, the
 * cash operations menu, the deposit/withdrawal form and the working-time check-in screen. The
 * screens only gather input and hand it to TDM_SHIFT through AppContext, which supplies the shared
 * services. Each shift menu button runs its action and then refresh() re-reads the shift status.
 * open_shift_menu signs in the employee of the typed code for the menu's lifetime and signs the
 * previous one back in afterwards, so every right check inside applies to that employee.
 */
#include "shift/ui/shift_screens.h"

#include "base/prompts.h"
#include "db/tdm_base.h"
#include "orders/tdm_work_base.h"
#include "reports/ui/report_screens.h"
#include "shell/app_context.h"
#include "ui/accessible_names.h"
#include "ui/touch.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

void grey(QPushButton *button)
{
    // Greyed buttons stay visible but cannot be pressed.
    button->setEnabled(false);
    button->setStyleSheet(u"background-color: silver; color: gray;"_s);
}

} // namespace

// -- cash operations menu

TFM_CASH_OPERATIONS::TFM_CASH_OPERATIONS(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), m_add(ui::big_button(u"Поступление денег в кассу"_s, this)),
      m_take(ui::big_button(u"Расход денег из кассы"_s, this)), m_report(ui::big_button(u"Отчет по кассе"_s, this))
{
    setWindowTitle(u"Кассовые операции"_s);
    auto *deposit = ui::big_button(u"Пополнение депозита клиента"_s, this);
    auto *close = ui::big_button(u"Закрыть"_s, this);
    auto *layout = new QVBoxLayout(this);
    for (QPushButton *b : {m_add, m_take, m_report, deposit, close})
        layout->addWidget(b);
    // Each money button opens the form only when check_right passes for its own right.
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (check_right(m_context.base(), m_context.work_base(), u"can_add_money"_s))
            cash_operation(m_context, u"add"_s, this);
    });
    connect(m_take, &QPushButton::clicked, this, [this] {
        if (check_right(m_context.base(), m_context.work_base(), u"can_take_money"_s))
            cash_operation(m_context, u"take"_s, this);
    });
    connect(m_report, &QPushButton::clicked, this, [this] {
        if (!check_right(m_context.base(), m_context.work_base(), u"view_report_cash"_s))
            return;
        TFM_CASH_REPORT screen(m_context, this);
        screen.exec();
    });
    // Without a registered handler the button only says the feature comes in a later version.
    connect(deposit, &QPushButton::clicked, this, [this] {
        if (m_context.open_deposit_top_up)
            m_context.open_deposit_top_up(this);
        else
            m_context.prompts().show_later_version(u"\"Пополнение депозита клиента\""_s);
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(420, 380);
    ui::name_controls_by_text(this);
    // With no desk from the cloud login the money buttons are greyed; the message waits on a zero
    // timer so it appears once the menu is running, not while it is built.
    if (context.shift().cash_desk() == 0) {
        for (QPushButton *b : {m_add, m_take, m_report})
            grey(b);
        QTimer::singleShot(0, this, [this] { m_context.prompts().show_message(shift_texts::no_cash_desk); });
    }
}

// Refused preconditions show their message inside cash_dialog_may_open; true only when the form
// was accepted, that is when the operation completed.
bool cash_operation(AppContext &context, const QString &type_, QWidget *parent)
{
    if (!context.shift().cash_dialog_may_open())
        return false;
    TFM_CASH_IN_OUT dialog(context, type_, parent);
    return dialog.exec() == QDialog::Accepted;
}

// -- the cash operation dialog

TFM_CASH_IN_OUT::TFM_CASH_IN_OUT(AppContext &context, const QString &type_, QWidget *parent)
    : QDialog(parent), m_context(context), m_type(type_), m_reason(new QComboBox(this)), m_sum(new QLineEdit(this)),
      m_comment(new QLineEdit(this)), m_client(new QLabel(this)), m_accept(ui::big_button(u"Принять"_s, this))
{
    const bool add = type_ == u"add";
    setWindowTitle(add ? u"Поступление денег в кассу"_s : u"Изъятие денег из кассы"_s);
    auto *caption = new QLabel(windowTitle(), this);
    QFont big = caption->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    caption->setFont(big);
    // Each reason's id is kept as item data and read back by form() through currentData; with no
    // reasons, reason_id comes out 0.
    for (const auto &[id, name] : context.shift().cash_reasons())
        m_reason->addItem(name, id);
    m_reason->setAccessibleName(add ? u"Статья доходов:"_s : u"Статья расходов:"_s);
    m_sum->setAccessibleName(u"Сумма"_s);
    m_comment->setAccessibleName(u"Комментарий"_s);
    m_client->setText(u"Контрагент не выбран"_s);
    m_client->setAccessibleName(u"Контрагент"_s);
    auto *pad = ui::big_button(u"Введите сумму"_s, this);
    auto *keyboard = ui::big_button(u"Клавиатура"_s, this);
    auto *client = ui::big_button(u"Выбрать контрагента"_s, this);
    auto *cancel = ui::big_button(u"Отмена"_s, this);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(add ? u"Статья доходов:"_s : u"Статья расходов:"_s, this), 0, 0);
    grid->addWidget(m_reason, 0, 1, 1, 2);
    grid->addWidget(new QLabel(u"Сумма:"_s, this), 1, 0);
    grid->addWidget(m_sum, 1, 1);
    grid->addWidget(pad, 1, 2);
    grid->addWidget(new QLabel(u"Комментарий:"_s, this), 2, 0);
    grid->addWidget(m_comment, 2, 1);
    grid->addWidget(keyboard, 2, 2);
    grid->addWidget(new QLabel(u"Контрагент:"_s, this), 3, 0);
    grid->addWidget(m_client, 3, 1);
    grid->addWidget(client, 3, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_accept);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // The value prompt starts from the current text; cancelling leaves the field unchanged.
    connect(pad, &QPushButton::clicked, this, [this] {
        if (const auto value = m_context.prompts().ask_value(m_sum->text(), false, u"Введите сумму"_s))
            m_sum->setText(*value);
    });
    connect(keyboard, &QPushButton::clicked, this, [this] {
        if (const auto text = m_context.prompts().ask_text(u"Комментарий"_s, m_comment->text()))
            m_comment->setText(*text);
    });
    connect(client, &QPushButton::clicked, this, &TFM_CASH_IN_OUT::choose_client);
    connect(m_accept, &QPushButton::clicked, this, &TFM_CASH_IN_OUT::btn_acceptClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(560, 320);
    ui::name_controls_by_text(this);
}

void TFM_CASH_IN_OUT::set_client(qint64 id, const QString &name)
{
    m_client_id = id;
    m_client_name = name;
    m_client->setText(name);
}

void TFM_CASH_IN_OUT::choose_client()
{
    // The row chooser lists the clients (the client search screen is another build's).
    db::Connection *c = m_context.base().dbConnect();
    if (!c)
        return;
    // Groups and deleted clients are left out; a null flag counts as not set.
    const auto r = c->query(u"SELECT id, name FROM s_clients WHERE (isgroup IS NULL OR isgroup=0) AND "
                            u"(mark_deleted IS NULL OR mark_deleted=0) ORDER BY name"_s);
    // No connection, a failed query or no clients leaves the choice as it was, without a message.
    if (!r.ok || r.empty())
        return;
    Prompts::RowChoice choice;
    choice.caption = u"Выберите контрагента"_s;
    choice.headers = {u"Контрагент"_s};
    for (qsizetype i = 0; i < qsizetype(r.rows.size()); ++i)
        choice.rows.push_back({r.value(i, u"name").toString()});
    // The chosen index maps straight back to the query row, since the list was built in the same
    // order.
    if (const auto row = m_context.prompts().choose_row(choice))
        set_client(r.value(*row, u"id").toLongLong(), r.value(*row, u"name").toString());
}

CashForm TFM_CASH_IN_OUT::form() const
{
    return CashForm{
        m_type,      m_sum->text(), m_comment->text(), m_reason->currentData().toLongLong(), m_reason->currentText(),
        m_client_id, m_client_name};
}

void TFM_CASH_IN_OUT::btn_acceptClick()
{
    // The button is hidden and disabled for the whole call so it cannot start a second operation
    // meanwhile; it comes back whatever the outcome.
    m_accept->setEnabled(false);
    m_accept->setVisible(false);
    const bool done = m_context.shift().accept_cash_operation(form());
    m_accept->setEnabled(true);
    m_accept->setVisible(true);
    // On false the dialog stays open with the entered values for another try.
    if (done)
        accept();
}

// -- working time

TFM_CHANGES::TFM_CHANGES(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), m_code(new QLineEdit(this)), m_name(new QLabel(this))
{
    setWindowTitle(u"Учет рабочего времени"_s);
    auto *prompt = new QLabel(u"Введите  пароль"_s, this);
    m_code->setEchoMode(QLineEdit::Password);
    m_code->setAccessibleName(u"Введите  пароль"_s);
    m_name->setAccessibleName(u"Сотрудник"_s);
    QFont big = m_name->font();
    big.setPointSize(big.pointSize() + 6);
    m_name->setFont(big);
    auto *clear = ui::big_button(u"Х"_s, this);
    auto *submit_button = ui::big_button(u"Закрыть"_s, this);
    auto *row = new QHBoxLayout;
    row->addWidget(m_code, 1);
    row->addWidget(clear);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addLayout(row);
    layout->addWidget(m_name);
    layout->addWidget(submit_button);
    connect(clear, &QPushButton::clicked, m_code, &QLineEdit::clear);
    // Enter in the code field and the button both submit.
    connect(m_code, &QLineEdit::returnPressed, this, &TFM_CHANGES::submit);
    connect(submit_button, &QPushButton::clicked, this, &TFM_CHANGES::submit);
    resize(420, 240);
    ui::name_controls_by_text(this);
}

void TFM_CHANGES::submit()
{
    // The code is cleared whatever happens; an unknown code or refused check-in closes the screen
    // as rejected, with no message.
    const auto name = m_context.shift().check_in(m_code->text());
    m_code->clear();
    if (!name) {
        reject();
        return;
    }
    m_name->setText(*name);
    // The name stays on the screen for a second.
    QTimer::singleShot(1000, this, &QDialog::accept);
}

// -- the shift menu

TFM_SHIFT_MENU::TFM_SHIFT_MENU(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), m_period(new QLabel(this))
{
    setWindowTitle(u"Смена"_s);
    m_period->setAccessibleName(u"Период смены"_s);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_period);
    TDM_SHIFT &shift = context.shift();
    TDM_REPORTS &reports = context.reports();
    // Each entry pairs a caption with its action; the captions are also the keys button()
    // searches, so refresh() depends on "Открыть смену", "Закрыть смену" and "X-Report" staying
    // spelled as here.
    const std::vector<std::pair<QString, std::function<void()>>> entries = {
        {u"Открыть смену"_s, [&shift] { shift.ask_open_change(); }},
        {u"Кассовые операции"_s,
         [this] {
             TFM_CASH_OPERATIONS menu(m_context, this);
             menu.exec();
         }},
        {u"X-Report"_s,
         [this, &reports] {
             if (!check_right(m_context.base(), m_context.work_base(), u"view_x_report"_s))
                 return;
             const QString result = reports.report_by_kind(u"x_rep"_s);
             // Any result other than "ok" is the error text and is shown.
             if (result != u"ok")
                 m_context.prompts().show_message(result);
         }},
        {u"Итоговый отчет"_s,
         [this, &reports] {
             if (!report_allowed(m_context, u"view_total_report"_s, u"pwdReportItogoviyReport"_s,
                                 u"\"Итоговый отчет\""_s))
                 return;
             const QString result = reports.report_by_kind(u"total"_s);
             if (result != u"ok")
                 m_context.prompts().show_message(result);
         }},
        {u"Другие отчеты"_s,
         [this] {
             TFM_REPORTS chooser(m_context, this);
             chooser.exec();
         }},
        {u"Примечание"_s,
         [this, &shift] {
             const auto note = shift.read_note();
             if (!note)
                 return;
             // Cancelling the editor writes nothing; a write error is shown by write_note.
             if (const auto edited = m_context.prompts().ask_text(u"Примечание к смене"_s, *note))
                 shift.write_note(*edited);
         }},
        {u"Учет рабочего времени"_s,
         [this] {
             TFM_CHANGES screen(m_context, this);
             screen.exec();
         }},
        {u"Закрыть смену"_s, [&shift] { shift.ask_close_change(); }},
    };
    auto *grid = new QGridLayout;
    int n = 0;
    for (const auto &[text, action] : entries) {
        QPushButton *button = ui::big_button(text, this);
        // After every action the status and buttons are re-read, since the action may have opened
        // or closed the shift.
        connect(button, &QPushButton::clicked, this, [this, action] {
            action();
            refresh();
        });
        // Two columns: entry n goes to row n/2, column n%2, so the eighth entry (n = 7) lands at
        // row 3, column 1.
        grid->addWidget(button, n / 2, n % 2);
        m_buttons << button;
        ++n;
    }
    layout->addLayout(grid);
    auto *close = ui::big_button(u"Выход"_s, this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(close);
    m_buttons << close;
    resize(560, 420);
    refresh();
    ui::name_controls_by_text(this);
}

QPushButton *TFM_SHIFT_MENU::button(const QString &text) const
{
    // nullptr when no button has the text; refresh() uses its results directly, so the captions
    // must match.
    for (QPushButton *b : m_buttons)
        if (b->text() == text)
            return b;
    return nullptr;
}

void TFM_SHIFT_MENU::refresh()
{
    // Status 0 means an open shift: then only the close button is enabled and red; otherwise only
    // the open button, green.
    const bool open = m_context.base().get_change_status() == 0;
    m_period->setText(u"Смена: "_s + m_context.reports().shift_period_text());
    QPushButton *open_button = button(u"Открыть смену"_s);
    QPushButton *close_button = button(u"Закрыть смену"_s);
    open_button->setEnabled(!open);
    close_button->setEnabled(open);
    open_button->setStyleSheet(open ? u"background-color: silver;"_s
                                    : u"background-color: rgb(62,136,60); color: white;"_s);
    close_button->setStyleSheet(open ? u"background-color: rgb(183,10,0); color: white;"_s
                                     : u"background-color: silver;"_s);
    // X-Report is shown only with a fiscal register, use_FR equal to 1.
    button(u"X-Report"_s)->setVisible(m_context.point_config().use_FR == 1);
}

void open_shift_menu(AppContext &context, QWidget *parent)
{
    // The menu works for the employee whose code is typed; whoever was signed in before is signed in again after.
    const auto code = context.prompts().ask_value({}, true, u"Введите  пароль"_s);
    // Cancelling the masked code prompt ends quietly; a code that matches no employee gets a
    // message.
    if (!code)
        return;
    const QString employee = context.work_base().get_pwd_emp_result(*code);
    if (employee == u"0" || employee.isEmpty()) {
        context.prompts().show_message(u"Неверный пароль!"_s);
        return;
    }
    const qint64 before = context.base().employee();
    context.base().set_employee(employee.toLongLong());
    install_report_preview(context, parent);
    {
        TFM_SHIFT_MENU menu(context, parent);
        menu.exec();
    }
    context.base().set_employee(before);
}

} // namespace velmora
