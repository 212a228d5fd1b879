#include "shell/ui/main_window.h"

#include "base/diagnostic_log.h"
#include "cloud/sync_thread.h"
#include "cloud/ui/login_screen.h"
#include "db/ui/connect_screen.h"
#include "platform/settings_store.h"
#include "shell/app_context.h"
#include "base/build_info.h"
#include "shell/sign_in.h"
#include "shell/start_values.h"
#include "shell/ui/splash.h"
#include "shell/ui/window_mode.h"
#include "ui/accessible_names.h"
#include "ui/labels.h"

#include <QApplication>
#include <QScopeGuard>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {

TFM_MAIN::TFM_MAIN(AppContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("TFM_MAIN"));
    setWindowTitle(QStringLiteral("Velmora FrontOffice"));

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("lbl_version"));
    m_https = new QLabel(QStringLiteral("HTTPS"), this);
    m_https->setObjectName(QStringLiteral("lbl_https"));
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

    layout->addWidget(ui::make_caption(QStringLiteral("Velmora FrontOffice"), QStringLiteral("lbl_title"), 26, true, this));

    m_disk = new QLabel(this);
    m_disk->setObjectName(QStringLiteral("lbl_disk"));
    m_disk->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    m_disk->setWordWrap(true);
    m_disk->setVisible(false);
    layout->addWidget(m_disk);

    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("lbl_info"));
    m_info->setWordWrap(true);
    QFont info_font = m_info->font();
    info_font.setPointSize(12);
    m_info->setFont(info_font);
    layout->addWidget(m_info);

    m_log = new QPlainTextEdit(this);
    m_log->setObjectName(QStringLiteral("memo_log"));
    m_log->setReadOnly(true);
    m_log->setAccessibleName(QStringLiteral("Журнал"));
    layout->addWidget(m_log, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    m_exit = new QPushButton(QStringLiteral("Выход"), this);
    m_exit->setObjectName(QStringLiteral("btn_exit"));
    m_exit->setMinimumSize(180, 70);
    bottom->addWidget(m_exit);
    layout->addLayout(bottom);
    connect(m_exit, &QPushButton::clicked, this, &QWidget::close);

    DiagnosticLog &log = m_context.log();
    for (const QString &line : log.lines())
        m_log->appendPlainText(line);
    connect(&log, &DiagnosticLog::line_added, m_log, &QPlainTextEdit::appendPlainText, Qt::QueuedConnection);
    connect(&log, &DiagnosticLog::cleared, m_log, &QPlainTextEdit::clear, Qt::QueuedConnection);

    // The connection check may run on the sync thread: what it says reaches the labels queued.
    connect(&m_context.http(), &TDM_HTTP::status_changed, this, &TFM_MAIN::show_status, Qt::QueuedConnection);
    connect(&m_context.http(), &TDM_HTTP::clock_fatal, this, [this](const QString &text) {
        m_context.prompts().show_message(text);
        emit start_failed(1);
    }, Qt::QueuedConnection);
    connect(&m_context.base(), &TDM_BASE::offline_login_used, this, [this] {
        show_status(QStringLiteral("ОШИБКА АВТОРИЗАЦИИ!"), QStringLiteral("ПРОВЕРЬТЕ ИНТЕРНЕТ!"), false);
    });
    m_sync_timer.setInterval(sync_interval_ms);
    connect(&m_sync_timer, &QTimer::timeout, this, &TFM_MAIN::start_sync);

    ui::name_controls_by_text(this);
}

TFM_MAIN::~TFM_MAIN()
{
    m_sync_timer.stop();
    if (m_sync_thread)
        m_sync_thread->wait(); // the run holds references to the data modules
}

void TFM_MAIN::show_status(const QString &point_text, const QString &workplace_text, bool ok)
{
    m_point->setText(point_text.trimmed());
    m_workplace->setText(workplace_text);
    const QString style = ok ? QString() : QStringLiteral("color: #b00000; font-weight: bold;");
    m_point->setStyleSheet(style);
    m_workplace->setStyleSheet(style);
}

bool TFM_MAIN::sync_running() const
{
    return m_sync_thread && m_sync_thread->isRunning();
}

bool TFM_MAIN::start_sync()
{
    if (sync_running() || m_context.start().off_sync != 0 || !m_context.base().is_connected())
        return false;
    // Never from inside a box or a working screen's modal step: the run would change data under the operator.
    if (QApplication::activeModalWidget() || m_handling_sync)
        return false;
    if (!m_sync_thread) {
        m_sync_thread = std::make_unique<TSyncThread>(m_context.base(), m_context.http(), m_context.sync(), m_context.log());
        connect(m_sync_thread.get(), &TSyncThread::run_finished, this, &TFM_MAIN::sync_done, Qt::QueuedConnection);
    }
    const PointConfig &config = m_context.point_config();
    m_sync_thread->set_remains_warehouse(config.warn_about_remains ? config.warehouseid : 0);
    m_sync_thread->start();
    return true;
}

void TFM_MAIN::sync_done(bool ok)
{
    // Loading the configuration may show a box; its event loop must not start or finish another run meanwhile.
    m_handling_sync = true;
    const auto done = qScopeGuard([this] { m_handling_sync = false; });
    // A point configuration that was missing at start usually arrives with the first download.
    if (m_config_missing) {
        const QString error = load_point_config(m_context.base(), m_context.drivers(), m_context.point_config());
        m_config_missing = !error.isEmpty();
        if (!m_config_missing)
            m_sync_timer.setInterval(sync_interval_ms);
    }
    emit sync_finished(ok);
}

bool TFM_MAIN::cloud_login_step()
{
    if (m_cloud_login_step)
        return m_cloud_login_step();
    TDM_BASE &base = m_context.base();
    return cloud_login(m_context.http(), *base.dbConnect(), m_context.settings(), m_context.start(), m_context.prompts(),
                       true, [this] {
                           if (m_splash)
                               m_splash->hide();
                       });
}

void TFM_MAIN::start_launcher()
{
    // The launcher sits beside the program; a 32-bit layout keeps the program one folder deeper, in "bin32".
    QString folder = m_context.start().program_dir;
    folder.replace(folder.indexOf(QStringLiteral("bin32")), folder.contains(QStringLiteral("bin32")) ? 5 : 0, QString());
    const QString name = m_context.settings().get_setting(QStringLiteral("launcher_name"), QStringLiteral("velmora_start"));
    const QString path = QDir(folder).absoluteFilePath(name);
    if (!QFileInfo(path).isExecutable() || !QProcess::startDetached(path, {}))
        m_context.prompts().show_message(QStringLiteral("Не удалось запустить ") + path);
}

bool TFM_MAIN::check_account_matches()
{
    TDM_BASE &base = m_context.base();
    if (base.base_kind() != db::Kind::mysql)
        return true;
    const qint64 stored = base.get_option(QStringLiteral("account_id"), QStringLiteral("0")).toLongLong();
    const qint64 announced = m_context.http().identity().account_id;
    if (stored == 0 || announced == 0 || stored == announced)
        return true;
    if (m_context.prompts().ask_yes_no(QStringLiteral(
            "Обнаружено не соответсвие данных текущего \"Аккаунта\" с данными в \"Локальной Базе\". Продолжить?")))
        return true;
    // The shared database belongs to another account: this workplace gets a database of its own account's name.
    m_context.settings().set_setting(QStringLiteral("base_name"), QStringLiteral("velmora_") + QString::number(announced));
    start_launcher();
    base.disconnectDB();
    TFM_CONNECT screen(base, m_context.services(), this);
    return screen.connectForm();
}

void TFM_MAIN::prepare()
{
    StartValues &start = m_context.start();
    SettingsStore &settings = m_context.settings();
    apply_url_settings(settings, start);
    m_https->setVisible(start.use_https);
    apply_window_mode(this, settings);
    write_start_settings(settings);
    start.off_sync = read_off_sync(settings);
    start.disk_warning = check_disk_space(m_context.services(), start.program_dir, m_context.log());
    m_disk->setText(start.disk_warning);
    m_disk->setVisible(!start.disk_warning.isEmpty());
    start.db_file_name = resolve_db_file_name(start.program_dir, settings.get_setting(QStringLiteral("sqlite_base_name")),
                                              &m_context.log());
}

void TFM_MAIN::set_splash_text(const QString &text)
{
    if (m_splash)
        m_splash->set_text(text);
}

bool TFM_MAIN::run_start_sequence()
{
    const StartValues &start = m_context.start();
    m_version->setText(QStringLiteral(" Velmora.FrontOffice.") + build_info::file_version());

    TDM_BASE &base = m_context.base();
    set_splash_text(QStringLiteral("Подключение к базе..."));
    base.set_location(start.program_dir, start.db_file_name);
    const bool connected = m_connect_step ? m_connect_step() : [this, &base] {
        TFM_CONNECT screen(base, m_context.services(), this);
        return screen.connectForm();
    }();
    if (!connected)
        return false;

    set_splash_text(QStringLiteral("Авторизация в облаке..."));
    if (!cloud_login_step())
        return false;
    if (!check_account_matches())
        return false;

    if (!check_clock(base.get_option(QStringLiteral("program_date"), {}),
                     base.get_option(QStringLiteral("last_order_save_date"), {}), m_context.clock().now(),
                     m_context.prompts()))
        return false;
    if (m_splash)
        m_splash->hide();

    base.get_IDAP_WPID();
    base.create_workplace_session();
    const QString config_error = load_point_config(base, m_context.drivers(), m_context.point_config());
    // A failed load synchronises almost at once; a good one runs the connection watchdog one round now.
    m_config_missing = !config_error.isEmpty();
    // A database without hot keys gets the defaults; an error is only logged.
    fill_default_key_bindings(*base.dbConnect(), base);
    if (m_config_missing)
        m_sync_timer.setInterval(sync_soon_ms);
    else
        base.tmr_check_connTimer();
    m_sync_timer.start();

    m_info->setText(u' ' + build_info::version_text() + QStringLiteral("\r\n Тип базы:") + base.base_type()
                    + QStringLiteral("\r\n\r\n")
                    + QStringLiteral(" Облако: ") + start.base_url() + QStringLiteral("\r\n Файл базы: ")
                    + start.db_file_name + QStringLiteral("\r\n\r\n Техническая поддержка: support@velmora.kz"));
    return true;
}

void TFM_MAIN::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // After the first paint, as the start sequence may show boxes of its own.
    QTimer::singleShot(0, this, [this] {
        if (!run_start_sequence())
            emit start_failed(1);
    });
}

} // namespace velmora
