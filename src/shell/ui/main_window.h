#pragma once

// TFM_MAIN: the screen every shift starts from. It shows the version, database and disk labels and the
// diagnostic log; sign-in and interface dispatch plug in here.

#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace velmora {

class AppContext;
class TFM_LOGO;

class TFM_MAIN : public QWidget
{
    Q_OBJECT
public:
    explicit TFM_MAIN(AppContext &context, QWidget *parent = nullptr);

    // Creation steps that only need the settings store: URL, HTTPS label, window mode, versions, disk check.
    void prepare();
    // The start sequence, run once when the screen is first shown; false when the program must stop.
    bool run_start_sequence();

    // The splash that shows the start steps; none in tests.
    void set_splash(TFM_LOGO *splash) { m_splash = splash; }
    // Connects the database at start; the connection screen unless replaced (tests).
    void set_connect_step(std::function<bool()> step) { m_connect_step = std::move(step); }
    // Signs in to the cloud account at start; the step is plugged in with the cloud sign-in and passes until then.
    void set_cloud_login_step(std::function<bool()> step) { m_cloud_login_step = std::move(step); }

    QLabel *lbl_version() const { return m_version; }
    QLabel *lbl_info() const { return m_info; }
    QLabel *lbl_disk() const { return m_disk; }
    QLabel *lbl_https() const { return m_https; }
    QPlainTextEdit *memo_log() const { return m_log; }

signals:
    void start_failed(int exit_code);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void set_splash_text(const QString &text);

    AppContext &m_context;
    bool m_started = false;
    TFM_LOGO *m_splash = nullptr;
    std::function<bool()> m_connect_step;
    std::function<bool()> m_cloud_login_step;
    QLabel *m_version = nullptr;
    QLabel *m_info = nullptr;
    QLabel *m_disk = nullptr;
    QLabel *m_https = nullptr;
    QPlainTextEdit *m_log = nullptr;
    QPushButton *m_exit = nullptr;
};

} // namespace velmora
