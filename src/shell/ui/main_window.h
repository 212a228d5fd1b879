#pragma once

// TFM_MAIN: the screen every shift starts from. It shows the version, database and disk labels and the
// diagnostic log; sign-in and interface dispatch plug in here.

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace velmora {

class AppContext;

class TFM_MAIN : public QWidget
{
    Q_OBJECT
public:
    explicit TFM_MAIN(AppContext &context, QWidget *parent = nullptr);

    // Creation steps that only need the settings store: URL, HTTPS label, window mode, versions, disk check.
    void prepare();
    // The start sequence, run once when the screen is first shown; false when the program must stop.
    bool run_start_sequence();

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
    AppContext &m_context;
    bool m_started = false;
    QLabel *m_version = nullptr;
    QLabel *m_info = nullptr;
    QLabel *m_disk = nullptr;
    QLabel *m_https = nullptr;
    QPlainTextEdit *m_log = nullptr;
    QPushButton *m_exit = nullptr;
};

} // namespace velmora
