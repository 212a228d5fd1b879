#pragma once

// TFM_VIRTUAL_BOARD ("Виртуальная клавиатура"): one line of text typed on Russian or English on-screen keys.

#include <QDialog>
#include <optional>

class QLineEdit;
class QPushButton;

namespace velmora::ui {

// The letter rows of a layout (without digits, which both share).
QStringList keyboard_rows(bool russian);

class TFM_VIRTUAL_BOARD : public QDialog
{
    Q_OBJECT
public:
    TFM_VIRTUAL_BOARD(const QString &caption, const QString &initial, bool masked, QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    bool russian() const { return m_russian; }
    void switch_language();
    // A key: a character, "space", "back", "shift".
    void press(const QString &key);
    std::optional<QString> result() const { return m_result; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void relabel();
    void confirm();

    QLineEdit *m_edit = nullptr;
    QPushButton *m_language = nullptr;
    QList<QList<QPushButton *>> m_letter_keys;
    bool m_russian = true;
    bool m_upper = false;
    std::optional<QString> m_result;
};

std::optional<QString> ask_text_dialog(const QString &caption, const QString &initial, bool masked);

} // namespace velmora::ui
