#pragma once

// The program's own message box: captioned "ВНИМАНИЕ!", centred word-wrapped text, "Да"/"Нет" for a question,
// "Прочитано" otherwise, a help memo for kinds that contain "HELP", and an optional self-close.

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace velmora {

inline const QString help_site_line = QStringLiteral("Инструкции: https://help.velmora.kz");
inline const QString help_support_line =
    QStringLiteral("По всем вопросам можете писать в техническую поддержку из своего личного кабинета.");

class MessageBox : public QDialog
{
    Q_OBJECT
public:
    MessageBox(const QString &text, const QString &kind, bool auto_close, int auto_close_ms, QWidget *parent = nullptr);

    bool is_question() const { return m_question; }
    bool is_help() const { return m_help; }
    QPushButton *yes_button() const { return m_yes; }
    QPushButton *no_button() const { return m_no; }
    QPushButton *read_button() const { return m_read; }
    QPlainTextEdit *help_memo() const { return m_memo; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_question = false;
    bool m_help = false;
    QLabel *m_text = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    QPushButton *m_yes = nullptr;
    QPushButton *m_no = nullptr;
    QPushButton *m_read = nullptr;
};

// Shows the box modally with its sound; true only when "Да" was chosen.
bool run_message_box(const QString &text, const QString &kind, bool auto_close, int sound, int auto_close_ms,
                     QWidget *parent = nullptr);

void play_message_sound(int sound);

} // namespace velmora
