#include "shell/ui/main_window.h"

#include "base/diagnostic_log.h"
#include "db/ui/connect_screen.h"
#include "platform/settings_store.h"
#include "shell/app_context.h"
#include "base/build_info.h"
#include "shell/start_values.h"
#include "shell/ui/splash.h"
#include "shell/ui/window_mode.h"
#include "ui/accessible_names.h"
#include "ui/labels.h"

#include <QApplication>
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
    top->addWidget(m_version);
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

    ui::name_controls_by_text(this);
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

    if (m_cloud_login_step) {
        set_splash_text(QStringLiteral("Авторизация в облаке..."));
        if (!m_cloud_login_step())
            return false;
    }

    if (!check_clock(base.get_option(QStringLiteral("program_date"), {}),
                     base.get_option(QStringLiteral("last_order_save_date"), {}), m_context.clock().now(),
                     m_context.prompts()))
        return false;
    if (m_splash)
        m_splash->hide();

    base.get_IDAP_WPID();
    base.create_workplace_session();
    const QString config_error = load_point_config(base, m_context.drivers(), m_context.point_config());
    // A failed load waits for the first synchronisation (the sync timer comes with the sync thread); a good one
    // starts the connection watchdog with one round now.
    if (config_error.isEmpty())
        base.tmr_check_connTimer();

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
