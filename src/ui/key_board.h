#pragma once

// TFM_KEY_BOARD: the number pad every order prompt uses. Big keys for a finger, the typed text above them.

#include <QDialog>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace velmora::ui {

// Reads the weight from the scales: the pad's new text (empty empties it); nothing leaves the text as it was.
using ScalesReader = std::function<std::optional<QString>()>;

// Whether the pad takes a typed character: digits always; in the plain mode also ! # % & ; = ? @ ^ (scanner and
// card prefixes); for a weighed item one decimal separator.
bool key_board_accepts(QChar c, bool weighed, const QString &current);

class TFM_KEY_BOARD : public QDialog
{
    Q_OBJECT
public:
    TFM_KEY_BOARD(const QString &caption, const QString &initial, bool password, bool weighed, ScalesReader scales,
                  QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    // A key of the pad: a digit, ".", "*" (the scales), "back" or "clear".
    void press(const QString &key);
    // The confirmed text; nothing after a cancel.
    std::optional<QString> result() const { return m_result; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void confirm();

    QLineEdit *m_edit = nullptr;
    bool m_weighed = false;
    ScalesReader m_scales;
    std::optional<QString> m_result;
};

// Shows the pad and waits: the confirmed text, or nothing.
std::optional<QString> ask_value_dialog(const QString &caption, const QString &initial, bool password, bool weighed,
                                        const ScalesReader &scales);

} // namespace velmora::ui
