/*
 * Runs a dialog that edits one line of text through on-screen keys. It has a digit row with
 * backspace, three rows of twelve letter buttons, shift, space, a language switch, and accept and
 * close buttons. Every key routes through press, which edits m_edit and hands the focus back to
 * it. Shift and the language button flip m_upper or m_russian and call relabel, which rewrites the
 * letter buttons' texts and visibility in place, so their connections never change. confirm copies
 * the text to m_result before accepting. Close and Escape reject with m_result empty, and
 * ask_text_dialog returns that optional.
 */
#include "ui/virtual_board.h"

#include "ui/accessible_names.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora::ui {

namespace {

// The language button always shows the layout it switches to, not the current one.
const QString russian_target = QStringLiteral("Сменить язык: РУССКИЙ");
const QString english_target = QStringLiteral("Сменить язык: АНГЛИСКИЙ");

// A key: NoFocus so a tap never takes the focus from the line edit, at least 60 px high, text at
// 16 points.
QPushButton *make_key(QWidget *parent, const QString &text, int min_width = 64)
{
    auto *button = new QPushButton(text, parent);
    button->setMinimumSize(min_width, 60);
    button->setFocusPolicy(Qt::NoFocus);
    QFont f = button->font();
    f.setPointSize(16);
    button->setFont(f);
    return button;
}

} // namespace

// The Russian rows hold 12, 11 and 11 characters, the English rows 10, 9 and 10. The twelve
// buttons per row built below fit the longest.
QStringList keyboard_rows(bool russian)
{
    if (russian)
        return {QStringLiteral("йцукенгшщзхъ"), QStringLiteral("фывапролджэ"), QStringLiteral("ячсмитьбю.,")};
    return {QStringLiteral("qwertyuiop"), QStringLiteral("asdfghjkl"), QStringLiteral("zxcvbnm.,-")};
}

TFM_VIRTUAL_BOARD::TFM_VIRTUAL_BOARD(const QString &caption, const QString &initial, bool masked, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TFM_VIRTUAL_BOARD"));
    setWindowTitle(QStringLiteral("Виртуальная клавиатура"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(caption, this);
    title->setWordWrap(true);
    QFont tf = title->font();
    tf.setPointSize(16);
    tf.setBold(true);
    title->setFont(tf);
    m_edit = new QLineEdit(initial, this);
    m_edit->setObjectName(QStringLiteral("edt_text"));
    QFont ef = m_edit->font();
    ef.setPointSize(20);
    m_edit->setFont(ef);
    m_edit->setMinimumHeight(52);
    // A masked board echoes the text as a password field does; the text typed is unchanged.
    if (masked)
        m_edit->setEchoMode(QLineEdit::Password);
    // The caption is the edit's buddy, so the label describes the field to assistive technology.
    title->setBuddy(m_edit);
    layout->addWidget(title);
    layout->addWidget(m_edit);

    auto *digits = new QHBoxLayout;
    for (const QChar c : QStringLiteral("1234567890")) {
        QPushButton *key = make_key(this, QString(c));
        // c is captured by value, so each digit key keeps its own character.
        connect(key, &QPushButton::clicked, this, [this, c] { press(QString(c)); });
        digits->addWidget(key);
    }
    QPushButton *back = make_key(this, QStringLiteral("←"), 96);
    back->setObjectName(QStringLiteral("btn_back"));
    // "back", "space" and "shift" are command words; a letter key never sends them, because its
    // text is one character.
    connect(back, &QPushButton::clicked, this, [this] { press(QStringLiteral("back")); });
    digits->addWidget(back);
    layout->addLayout(digits);

    // Twelve keys cover the longest row of both layouts; the unused ones hide.
    for (int row = 0; row < 3; ++row) {
        auto *line = new QHBoxLayout;
        QList<QPushButton *> keys;
        for (int i = 0; i < 12; ++i) {
            QPushButton *key = make_key(this, QString());
            // The lambda reads key->text() at click time, so after relabel the same connection
            // types the new letter or case. A hidden key has empty text, which press ignores.
            connect(key, &QPushButton::clicked, this, [this, key] { press(key->text()); });
            keys.append(key);
            line->addWidget(key);
        }
        m_letter_keys.append(keys);
        layout->addLayout(line);
    }
    auto *bottom = new QHBoxLayout;
    QPushButton *shift = make_key(this, QStringLiteral("Shift"), 110);
    shift->setObjectName(QStringLiteral("btn_shift"));
    connect(shift, &QPushButton::clicked, this, [this] { press(QStringLiteral("shift")); });
    QPushButton *space = make_key(this, QStringLiteral("Пробел"), 300);
    space->setObjectName(QStringLiteral("btn_space"));
    connect(space, &QPushButton::clicked, this, [this] { press(QStringLiteral("space")); });
    // Built with a provisional label; relabel below sets the label from m_russian.
    m_language = make_key(this, english_target, 260);
    m_language->setObjectName(QStringLiteral("btn_language"));
    connect(m_language, &QPushButton::clicked, this, &TFM_VIRTUAL_BOARD::switch_language);
    bottom->addWidget(shift);
    bottom->addWidget(space, 1);
    bottom->addWidget(m_language);
    layout->addLayout(bottom);

    auto *actions = new QHBoxLayout;
    QPushButton *ok = make_key(this, QStringLiteral("Принять"), 200);
    ok->setObjectName(QStringLiteral("btn_accept"));
    ok->setStyleSheet(QStringLiteral("background-color: rgb(28,152,204); color: white;"));
    QPushButton *close = make_key(this, QStringLiteral("Закрыть"), 200);
    close->setObjectName(QStringLiteral("btn_close"));
    connect(ok, &QPushButton::clicked, this, &TFM_VIRTUAL_BOARD::confirm);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(ok);
    actions->addWidget(close);
    layout->addLayout(actions);
    // Must run after the letter keys and m_language exist: the letter buttons are created blank
    // and get their characters only here.
    relabel();
    name_controls_by_text(this);
    // The caret starts in the edit, ready for typing.
    m_edit->setFocus();
}

void TFM_VIRTUAL_BOARD::relabel()
{
    const QStringList rows = keyboard_rows(m_russian);
    for (int r = 0; r < m_letter_keys.size(); ++r) {
        // value() yields an empty string past the end of the list, which hides every key of that
        // row.
        const QString row = rows.value(r);
        for (int i = 0; i < m_letter_keys[r].size(); ++i) {
            QPushButton *key = m_letter_keys[r][i];
            // Example: the English middle row has 9 letters, so keys 0–8 show and keys 9–11 hide.
            const bool used = i < row.size();
            key->setVisible(used);
            const QString letter = used ? QString(row[i]) : QString();
            // With shift on, each letter shows in upper case; '.', ',' and '-' are unchanged by
            // toUpper.
            key->setText(m_upper ? letter.toUpper() : letter);
            // The accessible name follows the visible text, so a screen reader announces the
            // current letter.
            key->setAccessibleName(key->text());
        }
    }
    // The button names the language it switches to.
    m_language->setText(m_russian ? english_target : russian_target);
    m_language->setAccessibleName(m_language->text());
}

void TFM_VIRTUAL_BOARD::switch_language()
{
    m_russian = !m_russian;
    relabel();
}

void TFM_VIRTUAL_BOARD::press(const QString &key)
{
    // Shift only flips the case of the labels; it inserts nothing and returns before the focus
    // call.
    if (key == u"shift") {
        m_upper = !m_upper;
        relabel();
        return;
    }
    if (key == u"back") {
        m_edit->backspace();
    } else if (key == u"space") {
        m_edit->insert(QStringLiteral(" "));
    } else if (!key.isEmpty()) {
        m_edit->insert(key);
    }
    // Returns the focus to the edit after every key, so the caret stays where the next character
    // goes.
    m_edit->setFocus();
}

void TFM_VIRTUAL_BOARD::confirm()
{
    // m_result is set before accept(), so it is already filled when exec() returns.
    m_result = m_edit->text();
    accept();
}

void TFM_VIRTUAL_BOARD::keyPressEvent(QKeyEvent *event)
{
    // Both the main Return key and the keypad Enter confirm; other keys, Escape included, get
    // QDialog's handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        confirm();
        return;
    }
    QDialog::keyPressEvent(event);
}

std::optional<QString> ask_text_dialog(const QString &caption, const QString &initial, bool masked)
{
    // The board lives on the stack for the length of exec(); the parent is the active window,
    // which may be none.
    TFM_VIRTUAL_BOARD board(caption, initial, masked, QApplication::activeWindow());
    board.exec();
    return board.result();
}

} // namespace velmora::ui
