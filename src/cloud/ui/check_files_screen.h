#pragma once

// TFM_CHECK_FILES ("Проверка файлов для работы программы Velmora"): the updater's window. It starts the check
// 100 ms after it is shown, shows each file and the transfer's progress, and after a failure offers "Выход" and
// "Повторить" while the repeat timer tries the next method every second.

#include "cloud/program_files.h"

#include <QDialog>
#include <QTimer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace velmora {

class TFM_CHECK_FILES : public QDialog
{
    Q_OBJECT
public:
    static constexpr int result_exit = 13;

    TFM_CHECK_FILES(const QString &program_dir, ProgramFileHost host, ProgramFileList files, QString file_name,
                    QWidget *parent = nullptr);

    ProgramFileCheck &check() { return m_check; }
    QLabel *status_label() const { return m_status; }
    QProgressBar *progress_bar() const { return m_progress; }
    QPushButton *btn_exit() const { return m_exit; }
    QPushButton *btn_repeat() const { return m_repeat; }
    QTimer &tmr_repeat() { return m_repeat_timer; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void start();
    void repeat();

    ProgramFileCheck m_check;
    QString file_name;
    QLabel *m_status = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_exit = nullptr;
    QPushButton *m_repeat = nullptr;
    QTimer m_start_timer;
    QTimer m_repeat_timer;
};

// The updater entry: empty file_name checks every file the program needs, else fetches that one file of the
// program folder. True when the window closed with every file there; false after "Выход".
bool check_program_files_screen(const QString &program_dir, const ProgramFileHost &host, const QString &file_name,
                                QWidget *parent);

} // namespace velmora
