#pragma once

// TFM_MAIN: the screen every shift starts from. It shows the version, database and disk labels and the
// diagnostic log; sign-in and interface dispatch plug in here.

#include "cloud/sync_thread.h"
#include "orders/interface_type.h"
#include "shell/sign_in.h"

#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

class QGridLayout;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace velmora {

class AppContext;
class ConfigReload;
class TFM_LOGO;

// Opens the working screen of an interface value and returns when it closes. Subsystems register theirs.
using InterfaceScreen = std::function<void(QWidget *main_screen)>;

class TFM_MAIN : public QWidget
{
    Q_OBJECT
public:
    explicit TFM_MAIN(AppContext &context, QWidget *parent = nullptr);
    ~TFM_MAIN() override;

    // Creation steps that only need the settings store: URL, HTTPS label, window mode, versions, disk check.
    void prepare();
    // The start sequence, run once when the screen is first shown; false when the program must stop.
    bool run_start_sequence();

    // The splash that shows the start steps; none in tests.
    void set_splash(TFM_LOGO *splash) { m_splash = splash; }
    // Connects the database at start; the connection screen unless replaced (tests).
    void set_connect_step(std::function<bool()> step) { m_connect_step = std::move(step); }
    // Checks the program files at start (the program entry gives the updater; none in tests).
    void set_files_step(std::function<bool()> step) { m_files_step = std::move(step); }
    // Signs in to the cloud account at start; the login screen when the stored login does not do (replaced in tests).
    void set_cloud_login_step(std::function<bool()> step) { m_cloud_login_step = std::move(step); }

    // Starts a synchronisation run unless one runs, synchronisation is off or the database is not connected.
    bool start_sync();
    bool sync_running() const;
    QTimer &tmr_sync() { return m_sync_timer; }
    static constexpr int sync_interval_ms = 120000;
    static constexpr int sync_soon_ms = 1000; // the point's configuration is missing: synchronise almost at once

    // Sign-in: the keypad's keys (0..9 digits, 12 ".", 13 Enter, -1 delete the last, -2 clear) and the code itself.
    void calc_click(int tag);
    bool checkPassword(const QString &code);
    void open_Interface(int value);
    // Plugs in the working screen of an interface value; values without one say so.
    void register_interface(InterfaceType value, InterfaceScreen screen);
    void btn_exitClick();
    // "Настройки" (and the settings code): the settings password on the keyboard, then the technician's tools.
    void btn_settingsClick();
    // A tool the technician opens after the settings password (the screen that opens it is given as its parent).
    void add_settings_tool(const QString &caption, std::function<void(QWidget *main)> open);
    // The settings screen opened after the settings password, instead of the list of tools.
    void set_settings_screen(std::function<void(QWidget *main)> open) { m_settings_screen = std::move(open); }
    void btn_syncClick();
    // Logo double click: while on, every interface refuses with "Критическая ошибка в программе...".
    void toggle_sign_in_block();
    bool sign_in_blocked() const { return m_sign_in_blocked; }
    // A command typed on a physical keyboard and ended with Enter ("exit", the memo's code); true when handled.
    bool typed_command(const QString &buffer);
    QPushButton *btn_sync() const { return m_sync_button; }
    QPushButton *btn_chat() const { return m_chat_button; }
    QPushButton *btn_shift() const { return m_shift_button; }
    QPushButton *btn_support() const { return m_support_button; }
    QTimer &tmr_chat() { return m_chat_timer; }
    QTimer &tmr_pb() { return m_progress_timer; }
    QTimer &tmr_lights() { return m_lights_timer; }
    QTimer &tmr_requests() { return m_requests_timer; }
    void read_chat_count();

    // Screens and watchers of later subsystems behind the main screen's buttons and timers.
    inline static const QString feature_shift = QStringLiteral("shift");
    inline static const QString feature_ready_dishes = QStringLiteral("ready_dishes");
    inline static const QString feature_chat = QStringLiteral("chat");
    inline static const QString feature_table_lights = QStringLiteral("table_lights");
    inline static const QString feature_request_watcher = QStringLiteral("request_watcher");
    void register_feature(const QString &feature, std::function<void()> action);
    static constexpr int progress_interval_ms = 1000;
    static constexpr int chat_interval_ms = 10000;
    static constexpr int table_lights_interval_ms = 15000;
    static constexpr int request_list_interval_ms = 120000;
    QLineEdit *edt_code() const { return m_code; }
    QWidget *pnl_keypad() const { return m_keypad; }
    QWidget *pnl_interfaces() const { return m_choice; }
    QList<QPushButton *> interface_buttons() const { return m_choice_buttons; }
    QPushButton *btn_exit() const { return m_exit; }
    QPlainTextEdit *memo_log_widget() const { return m_log; }

    QLabel *lbl_version() const { return m_version; }
    QLabel *lbl_info() const { return m_info; }
    QLabel *lbl_disk() const { return m_disk; }
    QLabel *lbl_https() const { return m_https; }
    QLabel *lbl_point() const { return m_point; }
    QLabel *lbl_workplace() const { return m_workplace; }
    QLabel *lbl_sync() const { return m_sync_label; }
    QLabel *lbl_last_sync() const { return m_last_sync; }
    QPushButton *pnl_no_internet() const { return m_no_internet; }
    QPlainTextEdit *memo_log() const { return m_log; }

signals:
    void start_failed(int exit_code);
    // The exit was granted: the program ends with this code.
    void exit_requested(int exit_code);
    // A synchronisation run ended (ok: it logged in and ran).
    void sync_finished(bool ok);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void set_splash_text(const QString &text);
    bool cloud_login_step();
    void sync_done(bool ok);
    void sync_status(TSyncThread::Status status);
    void show_sync_indicator(bool shown);
    void show_status(const QString &point_text, const QString &workplace_text, bool ok);
    void construct_interface(const SignInOutcome &outcome);
    void build_header(QVBoxLayout *layout);
    void build_keypad(QVBoxLayout *layout);
    void build_footer(QVBoxLayout *layout);
    void connect_services();
    void show_keypad();
    void run_feature(const QString &feature);
    void open_feature(const QString &feature, const QString &caption);
    void apply_features();

    AppContext &m_context;
    bool m_started = false;
    bool m_sequence_started = false;
    bool m_remains_pending = false;
    TFM_LOGO *m_splash = nullptr;
    std::function<bool()> m_connect_step;
    std::function<bool()> m_cloud_login_step;
    QLabel *m_version = nullptr;
    QLabel *m_info = nullptr;
    QLabel *m_disk = nullptr;
    QLabel *m_https = nullptr;
    QLabel *m_point = nullptr;
    QLabel *m_workplace = nullptr;
    QTimer m_sync_timer;
    QLabel *m_sync_label = nullptr;
    QLabel *m_last_sync = nullptr;
    QPushButton *m_no_internet = nullptr;
    QPushButton *m_settings_button = nullptr;
    QLabel *m_hint = nullptr;
    bool m_config_missing = false;
    bool m_handling_sync = false;
    ConfigReload *m_config_reload = nullptr;
    QPlainTextEdit *m_log = nullptr;
    QPushButton *m_exit = nullptr;
    QWidget *m_keypad = nullptr;
    QLineEdit *m_code = nullptr;
    QWidget *m_choice = nullptr;
    QGridLayout *m_choice_layout = nullptr;
    QList<QPushButton *> m_choice_buttons;
    std::map<InterfaceType, InterfaceScreen> m_screens;
    std::vector<std::pair<QString, std::function<void(QWidget *)>>> m_settings_tools;
    std::function<void(QWidget *main)> m_settings_screen;
    std::function<bool()> m_files_step;
    qint64 m_employee_id = 0;
    QString m_employee_name;
    bool m_sign_in_blocked = false;
    SignInGuard m_sign_in_guard;
    QLabel *m_logo = nullptr;
    QPushButton *m_sync_button = nullptr;
    QString m_typed;
    QPushButton *m_shift_button = nullptr;
    QPushButton *m_ready_button = nullptr;
    QPushButton *m_chat_button = nullptr;
    QPushButton *m_support_button = nullptr;
    QProgressBar *m_progress = nullptr;
    QTimer m_progress_timer;
    QTimer m_chat_timer;
    QTimer m_lights_timer;
    QTimer m_requests_timer;
    std::map<QString, std::function<void()>> m_features;
    qint64 m_chat_count = -1;
    qint64 m_chat_badge = 0;
};

} // namespace velmora
