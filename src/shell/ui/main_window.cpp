/*
 * Builds the sign-in screen and drives the program from it: the start sequence, the employee code,
 * the interface choice, the periodic synchronisation and the exit. prepare fills the StartValues
 * that run_start_sequence passes to StartSequence, and showEvent runs the sequence itself unless
 * the caller already did. A code goes through calc_click and checkPassword to check_password,
 * whose outcome opens an interface, shows the numbered choice or shows a message. open_Interface
 * wraps the chosen screen in an employee session and always returns to the keypad. m_sync_timer
 * starts the sync runs, and their signals update the footer and reload the configuration.
 */
#include "shell/ui/main_window.h"

#include "base/build_info.h"
#include "base/diagnostic_log.h"
#include "base/url_text.h"
#include "cloud/sync_thread.h"
#include "cloud/tdm_sync.h"
#include "cloud/ui/login_screen.h"
#include "db/ui/connect_screen.h"
#include "platform/settings_store.h"
#include "shell/app_context.h"
#include "shell/config_reload.h"
#include "shell/settings_password.h"
#include "shell/sign_in.h"
#include "shell/start_sequence.h"
#include "shell/start_values.h"
#include "shell/ui/splash.h"
#include "ui/accessible_names.h"
#include "ui/labels.h"
#include "ui/touch.h"
#include "ui/window_mode.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {

TFM_MAIN::TFM_MAIN(AppContext &context, QWidget *parent)
    : QWidget(parent), m_context(context), m_sign_in_guard(context.clock())
{
    setObjectName(QStringLiteral("TFM_MAIN"));
    setWindowTitle(QStringLiteral("Velmora FrontOffice"));

    // The layout order is header, centred keypad, choice panel, memo, stretch and footer.
    auto *layout = new QVBoxLayout(this);
    build_header(layout);
    build_keypad(layout);

    // The interface choice: numbered buttons, in value order.
    m_choice = new QWidget(this);
    m_choice->setObjectName(QStringLiteral("pnl_interfaces"));
    m_choice_layout = new QGridLayout(m_choice);
    // The choice panel stays hidden until a code allows more than one interface.
    m_choice->setVisible(false);
    layout->addWidget(m_choice);

    m_log = new QPlainTextEdit(this);
    m_log->setObjectName(QStringLiteral("memo_log"));
    m_log->setReadOnly(true);
    m_log->setAccessibleName(QStringLiteral("Журнал"));
    m_log->setVisible(false); // the technician's memo, shown by its code
    layout->addWidget(m_log, 1);
    layout->addStretch();

    build_footer(layout);
    connect_services();

    // Both the memo and its viewport are filtered, because a double-click lands on the viewport.
    m_log->installEventFilter(this);
    m_log->viewport()->installEventFilter(this);
    ui::name_controls_by_text(this);
}

// The version, point and workplace line, the title, and the disk and information notices.
void TFM_MAIN::build_header(QVBoxLayout *layout)
{
    auto *top = new QHBoxLayout;
    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("lbl_version"));
    m_https = new QLabel(QStringLiteral("HTTPS"), this);
    m_https->setObjectName(QStringLiteral("lbl_https"));
    // The HTTPS label stays hidden until prepare shows it for use_https.
    m_https->setVisible(false);
    m_point = new QLabel(this);
    m_point->setObjectName(QStringLiteral("lbl_point"));
    m_workplace = new QLabel(this);
    m_workplace->setObjectName(QStringLiteral("lbl_workplace"));
    top->addWidget(m_version);
    top->addStretch();
    top->addWidget(m_point);
    top->addWidget(m_workplace);
    top->addStretch();
    top->addWidget(m_https);
    layout->addLayout(top);

    m_logo = ui::make_caption(QStringLiteral("Velmora FrontOffice"), QStringLiteral("lbl_title"), 26, true, this);
    // Double-clicking the title toggles the sign-in block through eventFilter.
    m_logo->installEventFilter(this);
    layout->addWidget(m_logo);

    m_disk = new QLabel(this);
    m_disk->setObjectName(QStringLiteral("lbl_disk"));
    m_disk->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    m_disk->setWordWrap(true);
    // prepare shows this label only when check_disk_space returns a warning.
    m_disk->setVisible(false);
    layout->addWidget(m_disk);

    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("lbl_info"));
    m_info->setWordWrap(true);
    QFont info_font = m_info->font();
    info_font.setPointSize(12);
    m_info->setFont(info_font);
    layout->addWidget(m_info);
}

// The keypad: a personal code typed, or swiped on a card reader that types and ends with Enter.
void TFM_MAIN::build_keypad(QVBoxLayout *layout)
{
    m_keypad = new QWidget(this);
    m_keypad->setObjectName(QStringLiteral("pnl_keypad"));
    auto *pad = new QVBoxLayout(m_keypad);
    auto *hint_row = new QHBoxLayout;
    m_hint = ui::make_caption(QStringLiteral("Для входа проведите картой или введите пароль"),
                              QStringLiteral("lbl_hint"), 16, false, m_keypad);
    // A press on the hint brings the keypad back in place of the interface choice.
    m_hint->installEventFilter(this);
    hint_row->addWidget(m_hint, 1);
    // The code-help picture: what the personal code is.
    auto *code_help = new QPushButton(QStringLiteral("?"), m_keypad);
    code_help->setObjectName(QStringLiteral("btn_code_help"));
    code_help->setToolTip(QStringLiteral("Код сотрудника для входа в рабочий интерфейс"));
    code_help->setFixedSize(48, 48);
    code_help->setFocusPolicy(Qt::NoFocus);
    code_help->setStyleSheet(QStringLiteral("border-radius: 24px; background: rgb(28,152,204); color: white; "
                                            "font-size: 20pt; font-weight: bold;"));
    connect(code_help, &QPushButton::clicked, this, [this] {
        m_context.prompts().show_message(
            QStringLiteral("Код сотрудника для входа в рабочий интерфейс"),
            QStringLiteral("HELP: Каждый сотрудник входит в программу по своему личному коду (или проводит своей "
                           "картой). Код задается в личном кабинете: справочник \"Сотрудники\", карточка "
                           "сотрудника. Никому не сообщайте свой код."));
    });
    hint_row->addWidget(code_help);
    pad->addLayout(hint_row);
    m_code = new QLineEdit(m_keypad);
    m_code->setObjectName(QStringLiteral("edt_code"));
    m_code->setEchoMode(QLineEdit::Password);
    m_code->setAlignment(Qt::AlignCenter);
    m_code->setAccessibleName(QStringLiteral("Код сотрудника"));
    QFont code_font = m_code->font();
    code_font.setPointSize(24);
    m_code->setFont(code_font);
    m_code->setMinimumHeight(60);
    pad->addWidget(m_code);
    // On Enter in the field, a typed buffer of "exit" leaves the program and anything else signs
    // in with the field's text. The buffer is emptied in both cases.
    connect(m_code, &QLineEdit::returnPressed, this, [this] {
        const QString buffer = m_typed;
        m_typed.clear();
        if (buffer == u"exit") {
            m_code->clear();
            btn_exitClick();
            return;
        }
        calc_click(13);
    });
    // textEdited fires only for typing, not for setText from the keypad buttons, so m_typed holds
    // only what came from a keyboard or a reader.
    connect(m_code, &QLineEdit::textEdited, this, [this](const QString &text) { m_typed = text; });
    auto *keys = new QGridLayout;
    // The tags feed calc_click: 0 to 9 are digits, 12 is the point, -1 is backspace, -2 is clear
    // and 13 signs in.
    const struct
    {
        const char16_t *text;
        int tag;
        int row, column;
    } key_table[] = {
        {u"1", 1, 0, 0}, {u"2", 2, 0, 1},  {u"3", 3, 0, 2},         {u"4", 4, 1, 0},     {u"5", 5, 1, 1},
        {u"6", 6, 1, 2}, {u"7", 7, 2, 0},  {u"8", 8, 2, 1},         {u"9", 9, 2, 2},     {u".", 12, 3, 0},
        {u"0", 0, 3, 1}, {u"←", -1, 3, 2}, {u"Очистить", -2, 4, 0}, {u"Вход", 13, 4, 1},
    };
    QFont key_font = font();
    key_font.setPointSize(22);
    for (const auto &k : key_table) {
        auto *button = new QPushButton(QString::fromUtf16(k.text), m_keypad);
        // A minus sign becomes "m" in the object name, so tag -2 gives btn_key_m2.
        button->setObjectName(QStringLiteral("btn_key_") + QString::number(k.tag).replace(u'-', u'm'));
        button->setFont(key_font);
        button->setMinimumSize(110, 56);
        // Because the buttons take no focus, the focus and Enter stay on the code field.
        button->setFocusPolicy(Qt::NoFocus);
        // The sign-in key spans two columns of the last row, beside the clear key.
        keys->addWidget(button, k.row, k.column, 1, k.tag == 13 ? 2 : 1);
        connect(button, &QPushButton::clicked, this, [this, tag = k.tag] { calc_click(tag); });
    }
    pad->addLayout(keys);
    auto *centre = new QHBoxLayout;
    centre->addStretch();
    centre->addWidget(m_keypad);
    centre->addStretch();
    layout->addLayout(centre);
}

// The bottom row: the features, the sync indicator and its button, and "Закрыть".
void TFM_MAIN::build_footer(QVBoxLayout *layout)
{
    auto *bottom = new QHBoxLayout;
    // Each feature button joins the bottom row in the order it is created.
    const auto feature = [this, bottom](const QString &text, const char *name) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(QLatin1String(name));
        button->setMinimumSize(80, 60);
        bottom->addWidget(button);
        return button;
    };
    m_shift_button = feature(QStringLiteral("Смена"), "btn_changes");
    m_ready_button = feature(QStringLiteral("Готовые блюда"), "btn_cook_ready");
    m_chat_button = feature(QStringLiteral("Чат"), "btn_chat");
    m_support_button = feature(QStringLiteral("Поддержка"), "btn_support");
    m_settings_button = feature(QStringLiteral("Настройки"), "btn_settings");
    connect(m_settings_button, &QPushButton::clicked, this, &TFM_MAIN::btn_settingsClick);
    // These three stay hidden until apply_features shows them according to the settings or the
    // configuration.
    m_shift_button->setVisible(false);
    m_ready_button->setVisible(false);
    m_chat_button->setVisible(false);
    connect(m_shift_button, &QPushButton::clicked, this,
            [this] { open_feature(feature_shift, QStringLiteral("Смена")); });
    connect(m_ready_button, &QPushButton::clicked, this,
            [this] { open_feature(feature_ready_dishes, QStringLiteral("Готовые блюда")); });
    connect(m_chat_button, &QPushButton::clicked, this, [this] {
        // Opening the chat drops the unread badge, and the read_chat_count call afterwards takes
        // the current count as the new baseline.
        m_chat_badge = 0;
        m_chat_button->setText(QStringLiteral("Чат"));
        m_chat_button->setAccessibleName(m_chat_button->text());
        open_feature(feature_chat, QStringLiteral("Чат"));
        read_chat_count();
    });
    connect(m_support_button, &QPushButton::clicked, this, [this] {
        m_context.prompts().show_message(
            QStringLiteral("Обращение в техническую поддержку"),
            QStringLiteral(
                "HELP: Откройте обращение в техническую поддержку в своем личном кабинете: раздел \"Поддержка\", "
                "кнопка \"Новое обращение\". Опишите, что произошло, и приложите снимок экрана."));
    });
    m_sync_label = new QLabel(QStringLiteral("Синхронизация"), this);
    m_sync_label->setObjectName(QStringLiteral("lbl_sync"));
    m_sync_label->setVisible(false);
    // A running sync: its label over its progress, in one column of the row.
    auto *sync_state = new QVBoxLayout;
    sync_state->addWidget(m_sync_label);
    // The column is added to the row now; the progress bar created below joins it under the label.
    bottom->addLayout(sync_state);
    m_no_internet = new QPushButton(QStringLiteral("НЕТ ИНТЕРНЕТА!"), this);
    m_no_internet->setObjectName(QStringLiteral("pnl_no_internet"));
    m_no_internet->setFlat(true);
    m_no_internet->setFocusPolicy(Qt::NoFocus);
    m_no_internet->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold; border: none;"));
    // Stays hidden until a sync run reports offline or a failed login, and the online status hides
    // it again.
    m_no_internet->setVisible(false);
    connect(m_no_internet, &QPushButton::clicked, this, [this] {
        m_context.prompts().show_message(
            QStringLiteral("Нет соединения с личным кабинетом"),
            QStringLiteral("ВНИМАНИЕ! При отсутсвии интернета пропадает связь с личным кабинетом. В связи с этим "
                           "программа не может выгрузить данные в личный кабинет, а также получить изменения данных "
                           "с сервера!"));
    });
    bottom->addWidget(m_no_internet);
    m_last_sync = new QLabel(this);
    m_last_sync->setObjectName(QStringLiteral("lbl_last_sync"));
    // The row keeps every button on a 1024 px screen: the dates wrap rather than widen it.
    m_last_sync->setWordWrap(true);
    m_last_sync->setFixedWidth(170);
    m_last_sync->setFont(ui::sized(m_last_sync->font(), 8));
    bottom->addWidget(m_last_sync);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("pb_sync"));
    m_progress->setAccessibleName(QStringLiteral("Синхронизация"));
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(120);
    m_progress->setVisible(false);
    sync_state->addWidget(m_progress);
    m_sync_button = new QPushButton(QStringLiteral("Синхронизация"), this);
    m_sync_button->setObjectName(QStringLiteral("btn_sync"));
    m_sync_button->setMinimumSize(100, 60);
    bottom->addWidget(m_sync_button);
    connect(m_sync_button, &QPushButton::clicked, this, &TFM_MAIN::btn_syncClick);
    bottom->addStretch();
    m_exit = new QPushButton(QStringLiteral("Закрыть"), this);
    m_exit->setObjectName(QStringLiteral("btn_exit"));
    m_exit->setMinimumSize(100, 60);
    bottom->addWidget(m_exit);
    layout->addLayout(bottom);
    connect(m_exit, &QPushButton::clicked, this, &TFM_MAIN::btn_exitClick);
}

// The diagnostic log, the connection check, the sync and the main screen's timers.
void TFM_MAIN::connect_services()
{
    DiagnosticLog &log = m_context.log();
    // Lines logged before this screen existed are replayed first. Later lines arrive queued, so a
    // line logged on another thread reaches the memo on the GUI thread.
    for (const QString &line : log.lines())
        m_log->appendPlainText(line);
    connect(&log, &DiagnosticLog::line_added, m_log, &QPlainTextEdit::appendPlainText, Qt::QueuedConnection);
    connect(&log, &DiagnosticLog::cleared, m_log, &QPlainTextEdit::clear, Qt::QueuedConnection);

    // The connection check may run on the sync thread: what it says reaches the labels queued.
    connect(&m_context.http(), &TDM_HTTP::status_changed, this, &TFM_MAIN::show_status, Qt::QueuedConnection);
    connect(
        &m_context.http(), &TDM_HTTP::clock_fatal, this,
        [this](const QString &text) {
            m_context.prompts().show_message(text);
            // A fatal clock message is shown and then reported through start_failed with code 1.
            emit start_failed(1);
        },
        Qt::QueuedConnection);
    connect(&m_context.base(), &TDM_BASE::offline_login_used, this, [this] {
        show_status(QStringLiteral("ОШИБКА АВТОРИЗАЦИИ!"), QStringLiteral("ПРОВЕРЬТЕ ИНТЕРНЕТ!"), false);
    });
    m_sync_timer.setInterval(sync_interval_ms);
    connect(&m_sync_timer, &QTimer::timeout, this, &TFM_MAIN::start_sync);
    connect(&m_context.sync(), &TDM_SYNC::updateStatus, this, &TFM_MAIN::show_sync_indicator);
    connect(&m_context.sync(), &TDM_SYNC::run_status, this, &TFM_MAIN::sync_status);
    connect(&m_context.sync(), &TDM_SYNC::run_ended, this, &TFM_MAIN::sync_done);
    // ConfigReload is parented to this window, and sync_done tells it about each finished run once
    // the configuration has loaded.
    m_config_reload = new ConfigReload(m_context.base(), m_context.drivers(), m_context.point_config(), this);
    m_progress_timer.setInterval(progress_interval_ms);
    connect(&m_progress_timer, &QTimer::timeout, this, [this] {
        // The bar cycles: at its maximum of 100 it wraps to 0, otherwise it steps up by one per
        // tick.
        m_progress->setValue(m_progress->value() >= m_progress->maximum() ? 0 : m_progress->value() + 1);
    });
    m_chat_timer.setInterval(chat_interval_ms);
    connect(&m_chat_timer, &QTimer::timeout, this, &TFM_MAIN::read_chat_count);
    m_lights_timer.setInterval(table_lights_interval_ms);
    // Both timer features run only if they are registered, since run_feature ignores unknown
    // names.
    connect(&m_lights_timer, &QTimer::timeout, this, [this] { run_feature(feature_table_lights); });
    m_requests_timer.setInterval(request_list_interval_ms);
    m_requests_timer.setSingleShot(true); // it stops itself and hands over to the request watcher
    connect(&m_requests_timer, &QTimer::timeout, this, [this] { run_feature(feature_request_watcher); });
}

void TFM_MAIN::btn_settingsClick()
{
    // The keypad and the choice are hidden while settings are open, and the keypad always comes
    // back at the end, whatever the answer.
    m_choice->setVisible(false);
    m_keypad->setVisible(false);
    const auto answer = m_context.prompts().ask_text(QStringLiteral("Введите пароль настроек"), {}, true);
    if (answer && check_settings_password(m_context.settings(), *answer)) {
        if (m_settings_screen) {
            // A registered settings screen replaces the tool list entirely.
            m_settings_screen(this);
        } else if (m_settings_tools.empty()) {
            m_context.prompts().show_later_version(QStringLiteral("Экран настроек"), Prompts::Agreement::masculine);
        } else {
            Prompts::RowChoice choice;
            choice.caption = QStringLiteral("Настройки");
            choice.headers = {QStringLiteral("Действие")};
            for (const auto &tool : m_settings_tools)
                choice.rows.push_back({tool.first});
            if (const auto picked = m_context.prompts().choose_row(choice))
                m_settings_tools[static_cast<std::size_t>(*picked)].second(this);
        }
    }
    show_keypad();
}

void TFM_MAIN::add_settings_tool(const QString &caption, std::function<void(QWidget *main)> open)
{
    m_settings_tools.emplace_back(caption, std::move(open));
}

void TFM_MAIN::mousePressEvent(QMouseEvent *event)
{
    // A touch anywhere on the screen leaves the interface choice for the keypad.
    show_keypad();
    QWidget::mousePressEvent(event);
}

bool TFM_MAIN::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && watched == m_hint) {
        show_keypad();
        // Returning false lets the hint still receive the press.
        return false;
    }
    // Double-clicks on the title and on the memo are consumed. The title toggles the sign-in
    // block; the memo clears the log, and the queued cleared signal then empties the memo.
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == m_logo) {
            toggle_sign_in_block();
            return true;
        }
        if (watched == m_log || watched == m_log->viewport()) {
            m_context.log().clear();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFM_MAIN::toggle_sign_in_block()
{
    // The block starts off at every start; the setting only records the last toggle.
    m_sign_in_blocked = !m_sign_in_blocked;
    // A blank title is the only sign on screen that the block is on. open_Interface passes
    // m_sign_in_blocked to interface_gate.
    m_logo->setText(m_sign_in_blocked ? QStringLiteral(" ") : QStringLiteral("Velmora FrontOffice"));
    m_context.settings().set_setting(QStringLiteral("no_acc"),
                                     m_sign_in_blocked ? QStringLiteral("1") : QStringLiteral("0"));
}

void TFM_MAIN::btn_syncClick()
{
    // A click during a run is ignored without a message.
    if (sync_running())
        return;
    if (m_context.prompts().ask_yes_no(QStringLiteral("Хотите выполнить синхронизацию?")))
        start_sync();
}

bool TFM_MAIN::typed_command(const QString &buffer)
{
    // Commands typed on a physical keyboard; the buffer is emptied at every Enter, matched or not.
    if (buffer == u"exit") {
        btn_exitClick();
        return true;
    }
    // The memo code toggles the memo only when get_pwd_emp_result gives 0 or less for it, so it is
    // not also an employee's password.
    if (buffer == m_context.settings().get_setting(setting_memo_code, default_memo_code) &&
        m_context.work_base().get_pwd_emp_result(buffer).toLongLong() <= 0) {
        m_log->setVisible(m_log->isHidden());
        return true;
    }
    return false;
}

TFM_MAIN::~TFM_MAIN()
{
    // The timer stops first, so no new run starts while the current one is awaited.
    m_sync_timer.stop();
    if (TSyncThread *run = m_context.sync().run())
        run->wait(); // the run holds references to the data modules
}

void TFM_MAIN::show_status(const QString &point_text, const QString &workplace_text, bool ok)
{
    // The text is trimmed because the logged_in status passes the point name with a trailing line
    // break.
    m_point->setText(point_text.trimmed());
    m_workplace->setText(workplace_text);
    const QString style = ok ? QString() : QStringLiteral("color: #b00000; font-weight: bold;");
    m_point->setStyleSheet(style);
    m_workplace->setStyleSheet(style);
}

void TFM_MAIN::calc_click(int tag)
{
    // Example: "12" with tag 3 gives "123", and tag -1 then gives "12"; on an empty field -1
    // removes nothing.
    if (tag >= 0 && tag <= 9) {
        m_code->setText(m_code->text() + QString::number(tag));
    } else if (tag == 12) {
        m_code->setText(m_code->text() + u'.');
    } else if (tag == -1) {
        m_code->setText(m_code->text().chopped(m_code->text().isEmpty() ? 0 : 1));
    } else if (tag == -2) {
        m_code->clear();
    } else if (tag == 13) {
        // The field is cleared before the check, so a refused code never stays on screen; the
        // return skips the cursor move.
        const QString code = m_code->text();
        m_code->clear();
        checkPassword(code);
        return;
    }
    // Every other tag leaves the cursor at the end of the text.
    m_code->setCursorPosition(int(m_code->text().size()));
}

bool TFM_MAIN::checkPassword(const QString &code)
{
    m_code->clear();
    // check_password decides from the code, the guard, the settings, a missing configuration, a
    // running sync and any structure refusal. Only the two interface outcomes return true.
    const SignInOutcome outcome =
        check_password(code, m_sign_in_guard, m_context.base(), m_context.work_base(), m_context.settings(),
                       m_config_missing, sync_running(), m_context.sync().structure_refusal());
    switch (outcome.kind) {
    case SignInOutcome::nothing:
        return false;
    case SignInOutcome::toggle_memo:
        m_log->setVisible(m_log->isHidden());
        return false;
    case SignInOutcome::settings_prompt:
        btn_settingsClick();
        return false;
    case SignInOutcome::refused:
        m_context.prompts().show_message(outcome.message, outcome.help);
        return false;
    case SignInOutcome::paused:
        m_context.prompts().show_message(outcome.message, {}, false, sound_warning);
        return false;
    case SignInOutcome::open_interface:
        // The employee is kept for open_Interface, which clears it again.
        m_employee_id = outcome.employee_id;
        m_employee_name = outcome.employee_name;
        // A single permitted interface opens at once, taken from the front of the list.
        open_Interface(outcome.interfaces.front().value);
        return true;
    case SignInOutcome::choose_interface:
        m_employee_id = outcome.employee_id;
        m_employee_name = outcome.employee_name;
        construct_interface(outcome);
        return true;
    }
    return false;
}

void TFM_MAIN::construct_interface(const SignInOutcome &outcome)
{
    // Buttons left from an earlier sign-in are deleted before the new list is built.
    for (QPushButton *button : m_choice_buttons)
        delete button;
    m_choice_buttons.clear();
    QFont font(QStringLiteral("Trebuchet MS"));
    font.setPointSize(20);
    int number = 0;
    for (const InterfaceChoice &choice : outcome.interfaces) {
        auto *button = new QPushButton(QString::number(++number) + QStringLiteral(") ") + choice.name, m_choice);
        // Numbers start at 1, so button 3 goes to row 1, column 0 of the grid below.
        button->setObjectName(QStringLiteral("btn_interface_") + QString::number(number));
        button->setFont(font);
        button->setMinimumSize(380, 64);
        button->setStyleSheet(QStringLiteral("background: silver;"));
        button->setAccessibleName(button->text());
        connect(button, &QPushButton::clicked, this, [this, value = choice.value] { open_Interface(value); });
        // Two columns: ten interfaces still fit a 768-pixel screen.
        m_choice_layout->addWidget(button, (number - 1) / 2, (number - 1) % 2);
        m_choice_buttons.append(button);
    }
    m_keypad->setVisible(false);
    m_choice->setVisible(true);
    // Focus moves to the window so keyPressEvent receives the digits and Escape for the choice.
    setFocus();
}

void TFM_MAIN::show_keypad()
{
    m_choice->setVisible(false);
    m_keypad->setVisible(true);
    // Every return to the keypad applies the features again, so changed settings show without a
    // restart and the timers start over.
    apply_features();
    m_code->setFocus();
}

void TFM_MAIN::register_interface(InterfaceType value, InterfaceScreen screen)
{
    // A later registration for the same type replaces the earlier one.
    m_screens[value] = std::move(screen);
}

void TFM_MAIN::open_Interface(int value)
{
    TDM_BASE &base = m_context.base();
    // A non-empty refusal is shown and nothing opens; an empty name also opens nothing. Both cases
    // still reach the reset at the end.
    const QString refusal = interface_gate(value, m_employee_id, m_sign_in_blocked, base);
    const QString name = interface_name(value);
    if (!refusal.isEmpty()) {
        m_context.prompts().show_message(refusal);
    } else if (!name.isEmpty()) {
        // The employee, the session and the open flag are set before the screen runs and undone
        // after it returns, in reverse order.
        base.set_employee(m_employee_id);
        base.create_employee_session();
        base.set_interface_open(true);
        log_interface_use(value, base);
        base.journal(name + QStringLiteral(" : Вход - ") + m_employee_name, 15);
        m_choice->setVisible(false);
        const auto type = interface_type_from_value(value);
        // The screen runs synchronously. A value with no type, or with no registered screen, gets
        // the later-version notice, still between the entry and exit journal lines.
        if (const auto screen = type ? m_screens.find(*type) : m_screens.end(); screen != m_screens.end())
            screen->second(this);
        else
            m_context.prompts().show_later_version(QStringLiteral("Интерфейс \"") + name + u'"',
                                                   Prompts::Agreement::masculine);
        // The salon interface writes its exit line under a fixed caption instead of its own name.
        const QString left = type == InterfaceType::salon
                                 ? QString(QStringLiteral("Салон : Выход- ") + m_employee_name)
                                 : QString(name + QStringLiteral(" : Выход - ") + m_employee_name);
        base.journal(left, 16);
        base.kill_employee_session();
        base.set_interface_open(false);
    }
    // Whatever happened, the employee is forgotten and the keypad returns.
    m_employee_id = 0;
    m_employee_name.clear();
    base.set_employee(0);
    show_keypad();
}

void TFM_MAIN::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter takes the buffer and empties it. A matched command ends here; anything else goes
        // on to the choice handling.
        const QString buffer = m_typed;
        m_typed.clear();
        if (typed_command(buffer))
            return;
    } else if (!event->text().isEmpty()) {
        // Only keys that produce text are buffered, so arrows and modifiers leave the buffer
        // unchanged.
        m_typed += event->text();
    }
    if (!m_choice->isHidden()) {
        if (event->key() == Qt::Key_Escape) {
            show_keypad();
            return;
        }
        const int digit = event->key() - Qt::Key_0;
        // Example: with three choices, keys 1 to 3 click their buttons and 4 falls through to
        // QWidget.
        if (digit >= 1 && digit <= 9 && digit <= m_choice_buttons.size()) {
            m_choice_buttons.at(digit - 1)->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void TFM_MAIN::btn_exitClick()
{
    if (sync_running()) {
        // This only shows the wait message; nothing is hidden or stopped.
        ExitSequence(m_context).run(true);
        return;
    }
    // The keypad is hidden while the exit password may be asked, and it comes back when the exit
    // does not go ahead.
    m_keypad->setVisible(false);
    switch (ExitSequence(m_context).run(false)) {
    case ExitSequence::Outcome::done:
        m_sync_timer.stop();
        // The timer stops before exit_requested, so no run starts while the program closes.
        emit exit_requested(0);
        return;
    case ExitSequence::Outcome::refused:
    case ExitSequence::Outcome::wait_for_sync:
        show_keypad();
        return;
    }
}

void TFM_MAIN::register_feature(const QString &feature, std::function<void()> action)
{
    // Registering a name again replaces its action.
    m_features[feature] = std::move(action);
}

void TFM_MAIN::run_feature(const QString &feature)
{
    if (const auto it = m_features.find(feature); it != m_features.end())
        it->second();
}

void TFM_MAIN::open_feature(const QString &feature, const QString &caption)
{
    // Unlike run_feature, this reports an unregistered feature as coming in a later version.
    if (m_features.count(feature))
        run_feature(feature);
    else
        m_context.prompts().show_later_version(u'"' + caption + u'"');
}

void TFM_MAIN::read_chat_count()
{
    db::Connection *c = m_context.base().dbConnect();
    // With no connection, or when the query fails, the count and the badge stay unchanged.
    if (!c)
        return;
    // Only the total row count of chat is read; which messages are new is not tracked.
    const db::Result r = c->query(QStringLiteral("SELECT count(id) as c FROM chat"));
    if (!r.ok)
        return;
    const qint64 count = r.first_text(QStringLiteral("0")).toLongLong();
    // While m_chat_count is negative the first reading only records the count. After that the
    // badge is the size of the change: 10 then 13 shows Чат (3), and a drop from 13 to 11 shows 2.
    if (m_chat_count >= 0 && count != m_chat_count) {
        m_chat_badge = std::llabs(count - m_chat_count);
        m_chat_button->setText(QStringLiteral("Чат (") + QString::number(m_chat_badge) + u')');
        m_chat_button->setAccessibleName(m_chat_button->text());
    }
    m_chat_count = count;
}

void TFM_MAIN::apply_features()
{
    const SettingsStore &settings = m_context.settings();
    const PointConfig &config = m_context.point_config();
    m_shift_button->setVisible(settings.get_setting(QStringLiteral("changes")) == u"1");
    m_ready_button->setVisible(settings.get_setting(QStringLiteral("cook_ready")) == u"1");
    m_chat_button->setVisible(config.chat);
    // Without the point configuration the chat is not polled; sync_done clears m_config_missing
    // once the configuration loads.
    if (!m_config_missing) {
        m_chat_timer.start();
        read_chat_count();
    }
    // Because show_keypad calls this every time, the timers started here restart on each call.
    if (settings.get_setting(QStringLiteral("use_posua")) == u"1")
        m_lights_timer.start();
    if (settings.get_setting(QStringLiteral("RequestListMessage")) == u"1")
        m_requests_timer.start();
}

bool TFM_MAIN::sync_running() const
{
    // The state comes from the sync module, so any run it holds counts, whoever started it.
    return m_context.sync().running();
}

bool TFM_MAIN::start_sync()
{
    // A run is refused while another one is active or while the base is offline; the caller gets
    // false and no message.
    if (sync_running() || !m_context.base().is_connected())
        return false;
    // Whatever screen is open, modal or not, since a working screen stays open all shift; the run works on its own
    // thread and connection. Never inside a payment, nor while the end of the last run is being handled.
    if (m_handling_sync || m_context.base().payment_running())
        return false;
    const PointConfig &config = m_context.point_config();
    // The warehouse is passed only when warn_about_remains is set, otherwise 0, and old orders are
    // deleted only when delete_orders is exactly 1.
    return m_context.sync().start(m_context.start().off_sync != 0, config.is_sync_workplace,
                                  config.warn_about_remains ? config.warehouseid : 0, config.delete_orders == 1);
}

void TFM_MAIN::show_sync_indicator(bool shown)
{
    m_sync_label->setText(QStringLiteral("Синхронизация"));
    m_sync_label->setVisible(shown);
    m_progress->setVisible(shown);
    if (shown) {
        // Each shown run starts the bar from 0, and the progress timer then animates it.
        m_progress->setValue(0);
        m_progress_timer.start();
    } else {
        m_progress_timer.stop();
    }
}

void TFM_MAIN::sync_status(TSyncThread::Status status)
{
    switch (status) {
    case TSyncThread::Status::receiving:
        m_sync_label->setText(QStringLiteral("Получение данных"));
        break;
    case TSyncThread::Status::sending:
        m_sync_label->setText(QStringLiteral("Отправка данных"));
        break;
    case TSyncThread::Status::remains:
        m_sync_label->setText(QStringLiteral("Загрузка остатков"));
        break;
    case TSyncThread::Status::deleting:
        m_sync_label->setText(QStringLiteral("Удаление чеков из прошлых смен"));
        break;
    case TSyncThread::Status::finished: {
        TDM_BASE &base = m_context.base();
        // The dates come from the stored options dt_recieved and dt_send, with fallback texts when
        // those options are absent.
        m_last_sync->setText(QStringLiteral("  Данные получены:    ") +
                             base.get_option(QStringLiteral("dt_recieved"), QStringLiteral("НЕ ПОЛУЧЕНО")) +
                             QStringLiteral("\r\n  Данные отправлены: ") +
                             base.get_option(QStringLiteral("dt_send"), QStringLiteral("НЕТ ДАННЫХ")) +
                             QStringLiteral("\r\n"));
        break;
    }
    case TSyncThread::Status::login_failed:
    case TSyncThread::Status::offline:
        show_status(QStringLiteral("ОШИБКА АВТОРИЗАЦИИ!"), QStringLiteral("ПРОВЕРЬТЕ ИНТЕРНЕТ!"), false);
        // Both failures turn the status red and show the no-internet button.
        m_no_internet->setVisible(true);
        break;
    case TSyncThread::Status::online:
        m_no_internet->setVisible(false);
        break;
    case TSyncThread::Status::logged_in: {
        // The identity is read from the HTTP module when the status arrives.
        const CloudIdentity identity = m_context.http().identity();
        show_status(identity.point_name + QStringLiteral("\r\n"), identity.workplace_name, true);
        break;
    }
    case TSyncThread::Status::started:
        break;
    }
}

void TFM_MAIN::sync_done(bool ok)
{
    // Loading the configuration may show a box; its event loop must not start or finish another run meanwhile.
    m_handling_sync = true;
    const auto done = qScopeGuard([this] { m_handling_sync = false; });
    // The interval is reset to normal first, and the branches below shorten it only where the next
    // run should follow soon.
    m_sync_timer.setInterval(sync_interval_ms);
    // A point configuration that was missing at start usually arrives with the first download.
    if (m_config_missing) {
        const QString error = load_point_config(m_context.base(), m_context.drivers(), m_context.point_config());
        // Success here clears m_config_missing, which checkPassword and apply_features read.
        m_config_missing = !error.isEmpty();
        // A fresh database got its tables from this run: the hot keys are written now, not at the next start.
        if (m_context.base().is_connected())
            fill_default_key_bindings(*m_context.base().dbConnect(), m_context.base());
        if (m_config_missing) {
            // A structure refused over an unsecured link is refused again until the technician changes the link:
            // the next try waits the usual interval instead of asking the back office every second.
            m_sync_timer.setInterval(m_context.sync().structure_refusal().isEmpty() ? sync_soon_ms : sync_interval_ms);
        } else {
            // The stock of the point's warehouse is read by the run after the one that brought the configuration:
            // that run follows at once, so the first sales do not warn about stock nobody has read yet.
            const PointConfig &config = m_context.point_config();
            // Example: warn_about_remains 1 and warehouseid 5 set m_remains_pending, so the next
            // run comes after sync_soon_ms. When that run ends, the else branch clears the flag
            // and restores the normal interval.
            m_remains_pending = config.warn_about_remains == 1 && config.warehouseid > 0;
            m_sync_timer.setInterval(m_remains_pending ? sync_soon_ms : sync_interval_ms);
        }
    } else {
        if (m_remains_pending) {
            m_remains_pending = false;
            m_sync_timer.setInterval(sync_interval_ms);
        }
        // A change made in the back office takes effect now; the devices stay open.
        m_config_reload->sync_ended();
    }
    // Whether the stock just read is current: the sales screens warn until it is.
    if (!m_config_missing && m_context.base().is_connected())
        m_context.point_config().is_remains_actual =
            m_context.base().get_option(QStringLiteral("is_remains_actual"), QStringLiteral("0")).toInt();
    // The signal is emitted after the configuration work, so listeners see the reloaded state.
    emit sync_finished(ok);
}

bool TFM_MAIN::cloud_login_step()
{
    // An injected step replaces the cloud login entirely.
    if (m_cloud_login_step)
        return m_cloud_login_step();
    TDM_BASE &base = m_context.base();
    // The callback hides the splash when the login asks for it.
    return cloud_login(m_context.http(), *base.dbConnect(), m_context.settings(), m_context.start(),
                       m_context.prompts(), true, [this] {
                           if (m_splash)
                               m_splash->hide();
                       });
}

void TFM_MAIN::prepare()
{
    StartValues &start = m_context.start();
    SettingsStore &settings = m_context.settings();
    // The URL settings come first so the HTTPS label below follows use_https.
    apply_url_settings(settings, start);
    m_https->setVisible(start.use_https);
    apply_window_mode(this, settings);
    write_start_settings(settings);
    // off_sync and db_file_name, set here and below, are read later by StartSequence::run.
    start.off_sync = read_off_sync(settings);
    start.disk_warning = check_disk_space(m_context.services(), start.program_dir, m_context.log());
    m_disk->setText(start.disk_warning);
    // The disk label shows only when a warning text came back.
    m_disk->setVisible(!start.disk_warning.isEmpty());
    start.db_file_name = resolve_db_file_name(
        start.program_dir, settings.get_setting(QStringLiteral("sqlite_base_name")), &m_context.log());
}

void TFM_MAIN::set_splash_text(const QString &text)
{
    if (m_splash)
        m_splash->set_text(text);
}

bool TFM_MAIN::run_start_sequence()
{
    // Set first so the deferred call in showEvent does not run the sequence a second time.
    m_sequence_started = true;
    m_version->setText(QStringLiteral(" Velmora.FrontOffice.") + build_info::file_version());
    TDM_BASE &base = m_context.base();
    StartSequence::Steps steps;
    steps.splash_text = [this](const QString &text) { set_splash_text(text); };
    steps.hide_splash = [this] {
        if (m_splash)
            m_splash->hide();
    };
    // An empty m_files_step leaves check_files empty, and the start then skips the file check.
    steps.check_files = m_files_step;
    // Without an injected step, the connection screen asks for the database.
    steps.connect = m_connect_step ? m_connect_step : [this, &base] {
        TFM_CONNECT screen(base, m_context.services(), this);
        return screen.connectForm();
    };
    steps.cloud_login = [this] { return cloud_login_step(); };
    // The reconnect always uses the connection screen, even when the connect step was injected.
    steps.reconnect_own_database = [this, &base] {
        TFM_CONNECT screen(base, m_context.services(), this);
        return screen.connectForm();
    };
    const StartSequence::Result started = StartSequence(m_context).run(steps);
    if (!started.ok)
        return false;
    m_config_missing = started.config_missing;
    // A failed load synchronises almost at once.
    m_sync_timer.setInterval(m_config_missing ? sync_soon_ms : sync_interval_ms);
    m_sync_timer.start();
    // The button shows only when started.sync_button is set for this workplace.
    m_sync_button->setVisible(started.sync_button);
    apply_features();
    m_code->setFocus();
    m_info->setText(started.info);
    return true;
}

void TFM_MAIN::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show schedules the start; later shows do nothing here.
    if (m_started)
        return;
    m_started = true;
    // After the first paint, as the start sequence may show boxes of its own.
    QTimer::singleShot(0, this, [this] {
        if (m_sequence_started)
            return; // started by the caller already; a second run would connect again under the first
        // A failed start is reported through start_failed with code 1.
        if (!run_start_sequence())
            emit start_failed(1);
    });
}

} // namespace velmora
