/*
 * A frameless, fixed-size dialog that runs a ProgramFileCheck and mirrors its signals. Status text
 * goes straight to the label, progress goes to a per-mille bar, and finished either accepts the
 * dialog or shows the error with the exit and repeat buttons. Showing the window arms a 100 ms
 * single-shot timer that calls start. After a failure, a 1 s single-shot timer or the repeat
 * button calls repeat, and the exit button ends the dialog with result_exit.
 */
#include "cloud/ui/check_files_screen.h"

#include "ui/accessible_names.h"
#include "ui/touch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

using namespace Qt::StringLiterals;

TFM_CHECK_FILES::TFM_CHECK_FILES(const QString &program_dir, ProgramFileHost host, ProgramFileList files,
                                 QString file_name_, QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint), m_check(program_dir, std::move(host), std::move(files)),
      file_name(std::move(file_name_))
{
    setObjectName(u"TFM_CHECK_FILES"_s);
    setWindowTitle(u"Проверка файлов для работы программы Velmora"_s);
    setFixedSize(806, 622);
    setStyleSheet(u"QDialog#TFM_CHECK_FILES { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                  "stop:0 #20364f, stop:1 #3d6b8f); } QLabel { color: white; }"_s);
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(windowTitle(), this);
    title->setFont(ui::sized(title->font(), 18, true));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addStretch(1);
    m_status = new QLabel(u"Привет =)"_s, this);
    m_status->setFont(ui::sized(m_status->font(), 14));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    m_status->setAccessibleName(u"Состояние"_s);
    layout->addWidget(m_status);
    m_progress = new QProgressBar(this);
    // Hidden until a progress signal carries a positive maximum.
    m_progress->setVisible(false);
    m_progress->setAccessibleName(u"Загрузка"_s);
    layout->addWidget(m_progress);
    layout->addStretch(1);
    auto *buttons = new QHBoxLayout;
    m_exit = ui::big_button(u"Выход"_s, this);
    m_repeat = ui::big_button(u"Повторить"_s, this);
    // Both buttons appear only after a failed check; start and repeat hide them again.
    m_exit->setVisible(false);
    m_repeat->setVisible(false);
    buttons->addWidget(m_exit);
    buttons->addWidget(m_repeat);
    layout->addLayout(buttons);
    ui::name_controls_by_text(this);

    m_start_timer.setSingleShot(true);
    m_start_timer.setInterval(100);
    connect(&m_start_timer, &QTimer::timeout, this, &TFM_CHECK_FILES::start);
    m_repeat_timer.setSingleShot(true);
    m_repeat_timer.setInterval(1000);
    connect(&m_repeat_timer, &QTimer::timeout, this, &TFM_CHECK_FILES::repeat);
    connect(m_repeat, &QPushButton::clicked, this, &TFM_CHECK_FILES::repeat);
    // Stopping the repeat timer first keeps a pending retry from firing once the dialog has
    // decided to close.
    connect(m_exit, &QPushButton::clicked, this, [this] {
        m_repeat_timer.stop();
        done(result_exit);
    });
    connect(&m_check, &ProgramFileCheck::status, m_status, &QLabel::setText);
    connect(&m_check, &ProgramFileCheck::progress, this, [this](qint64 value, qint64 maximum) {
        m_progress->setVisible(maximum > 0);
        // Byte counts can pass an int's range: the bar shows per mille.
        m_progress->setRange(0, 1000);
        // Example: 3 of 8 bytes gives 3 * 1000 / 8 = 375. A zero maximum hides the bar and sets 0
        // instead of dividing by zero.
        m_progress->setValue(maximum > 0 ? int(value * 1000 / maximum) : 0);
    });
    connect(&m_check, &ProgramFileCheck::finished, this, [this](bool ok, const QString &error) {
        if (ok) {
            accept();
            return;
        }
        m_status->setText(error + u"\r\nПовтор через 1 секунду!"_s);
        m_exit->setVisible(true);
        m_repeat->setVisible(true);
        // Only a failure reaches this line; when the second is up, repeat runs just as if the
        // button had been pressed.
        m_repeat_timer.start();
    });
}

void TFM_CHECK_FILES::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_status->setText(u"Проверка файлов для работы..."_s);
    // start runs from the event loop 100 ms after the show event returns, not inside it; each show
    // restarts this single-shot timer.
    m_start_timer.start();
}

void TFM_CHECK_FILES::start()
{
    m_exit->setVisible(false);
    m_repeat->setVisible(false);
    // An empty file_name checks the whole list given to the constructor; otherwise only the named
    // file is checked.
    if (file_name.isEmpty())
        m_check.check_program_files();
    else
        m_check.checkProgramFile(file_name);
}

void TFM_CHECK_FILES::repeat()
{
    m_repeat_timer.stop();
    // If the button and the timer both fire, the second call finds the check running and does
    // nothing.
    if (m_check.running())
        return;
    m_exit->setVisible(false);
    m_repeat->setVisible(false);
    m_check.repeat();
}

bool check_program_files_screen(const QString &program_dir, const ProgramFileHost &host, const QString &file_name,
                                QWidget *parent)
{
    TFM_CHECK_FILES screen(program_dir, host, required_program_files(), file_name, parent);
    // result_exit (13) and a rejected dialog both differ from Accepted, so leaving by the exit
    // button yields false.
    return screen.exec() == QDialog::Accepted;
}

} // namespace velmora
