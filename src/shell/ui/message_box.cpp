/*
 * Builds a modal, always-on-top notice dialog that either asks a yes/no question or shows text to
 * be marked as read, with an optional help memo and an auto-close timer. run_message_box creates
 * one, beeps for known sound codes and runs it modally. It returns true only when a question was
 * answered yes. Enter fires the affirmative or read button, and Escape means no.
 */
#include "shell/ui/message_box.h"

#include "base/prompts.h"
#include "ui/accessible_names.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {

MessageBox::MessageBox(const QString &text, const QString &kind, bool auto_close, int auto_close_ms, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("TFM_MESSAGE"));
    setWindowTitle(QStringLiteral("ВНИМАНИЕ!"));
    setModal(true);
    // Only the exact dialog kind is a question. Help needs "HELP" in the kind and not a question,
    // so a question never shows the memo.
    m_question = kind == message_kind_dialog;
    m_help = !m_question && kind.contains(QStringLiteral("HELP"));

    auto *layout = new QVBoxLayout(this);
    m_text = new QLabel(text, this);
    m_text->setObjectName(QStringLiteral("lbl_text"));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setTextInteractionFlags(Qt::NoTextInteraction);
    QFont font = m_text->font();
    font.setPointSize(14);
    m_text->setFont(font);
    layout->addWidget(m_text, 1);

    if (m_help) {
        m_memo = new QPlainTextEdit(this);
        m_memo->setObjectName(QStringLiteral("memo_help"));
        m_memo->setReadOnly(true);
        // The memo shows the whole kind string, then a blank line, the help site line and the
        // support line.
        m_memo->setPlainText(kind + QStringLiteral("\n\n") + help_site_line + u'\n' + help_support_line);
        m_memo->setAccessibleName(QStringLiteral("Справка"));
        layout->addWidget(m_memo, 2);
    }

    auto *buttons = new QHBoxLayout;
    auto make_button = [this, buttons](const QString &caption, const char *name) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QLatin1String(name));
        button->setMinimumSize(160, 60);
        // Auto-default is off so a focused button does not take Enter; keyPressEvent decides which
        // button fires.
        button->setAutoDefault(false);
        buttons->addWidget(button);
        return button;
    };
    buttons->addStretch();
    if (m_question) {
        m_yes = make_button(QStringLiteral("Да"), "btn_yes");
        m_no = make_button(QStringLiteral("Нет"), "btn_no");
        connect(m_yes, &QPushButton::clicked, this, &QDialog::accept);
        connect(m_no, &QPushButton::clicked, this, &QDialog::reject);
    } else {
        m_read = make_button(QStringLiteral("Прочитано"), "btn_read");
        // "Прочитано" rejects, so a plain notice is never reported as accepted.
        connect(m_read, &QPushButton::clicked, this, &QDialog::reject);
    }
    buttons->addStretch();
    layout->addLayout(buttons);

    resize(520, m_help ? 530 : 260);
    ui::name_controls_by_text(this);

    // A negative delay disables auto-close. The timeout rejects, so a question that times out
    // counts as "no".
    if (auto_close && auto_close_ms >= 0)
        QTimer::singleShot(auto_close_ms, this, &QDialog::reject);
}

void MessageBox::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_yes)
            m_yes->click();
        else if (m_read)
            m_read->click();
        return;
    case Qt::Key_Escape:
        if (m_no)
            m_no->click();
        else
            reject();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void play_message_sound(int sound)
{
    switch (sound) {
    case sound_error:
    case sound_info:
    case sound_warning:
    case sound_info_alt:
    case sound_question:
    case sound_beep:
        QApplication::beep();
        break;
    default:
        break;
    }
}

bool run_message_box(const QString &text, const QString &kind, bool auto_close, int sound, int auto_close_ms,
                     QWidget *parent)
{
    MessageBox box(text, kind, auto_close, auto_close_ms, parent);
    play_message_sound(sound);
    // For example, a question closed by "Да" or Enter gives true. Any notice gives false, even
    // when read.
    return box.exec() == QDialog::Accepted && box.is_question();
}

} // namespace velmora
