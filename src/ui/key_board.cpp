/*
 * A modal touch number pad: a large read-only line edit above a 3-by-4 key grid, a decimal-point
 * key and a scales key in weighed mode, and Enter and Cancel buttons. Every input, whether an
 * on-screen key or a physical key, goes through press, which checks key_board_accepts against the
 * text, so both paths share one filter. confirm stores the text in m_result before accepting, so
 * result stays empty after a cancel or Escape. ask_value_dialog builds the pad over the active
 * window, runs it modally and returns that result.
 */
#include "ui/key_board.h"

#include "base/number_text.h"
#include "ui/accessible_names.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora::ui {

namespace {

// The characters the plain, non-weighed mode accepts besides digits.
const QString plain_extras = QStringLiteral("!#%&;=?@^");

bool has_separator(const QString &text)
{
    return text.contains(u'.') || text.contains(u',');
}

} // namespace

bool key_board_accepts(QChar c, bool weighed, const QString &current)
{
    // Only ASCII digits pass; isDigit alone would also let through digits from other scripts.
    if (c.isDigit() && c.unicode() < 128)
        return true;
    // A weighed item takes at most one separator, '.' or ','. With current text "1.5" a ',' is
    // refused, and the plain extras are never taken in this mode.
    if (weighed)
        return (c == u'.' || c == u',') && !has_separator(current);
    return plain_extras.contains(c);
}

TFM_KEY_BOARD::TFM_KEY_BOARD(const QString &caption, const QString &initial, bool password, bool weighed,
                             ScalesReader scales, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), m_weighed(weighed), m_scales(std::move(scales))
{
    setObjectName(QStringLiteral("TFM_KEY_BOARD"));
    setWindowTitle(caption);
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(caption, this);
    title->setObjectName(QStringLiteral("lbl_caption"));
    title->setWordWrap(true);
    QFont title_font = title->font();
    title_font.setPointSize(16);
    title_font.setBold(true);
    title->setFont(title_font);
    title->setAlignment(Qt::AlignCenter);
    m_edit = new QLineEdit(initial, this);
    m_edit->setObjectName(QStringLiteral("edt_value"));
    m_edit->setAlignment(Qt::AlignRight);
    QFont edit_font = m_edit->font();
    edit_font.setPointSize(24);
    m_edit->setFont(edit_font);
    m_edit->setMinimumHeight(56);
    if (password)
        m_edit->setEchoMode(QLineEdit::Password);
    // Keys reach the pad itself, which filters them; the first key replaces the initial value.
    m_edit->setReadOnly(true);
    m_edit->setFocusPolicy(Qt::NoFocus);
    // The initial text starts selected, which press treats as "replace", so the first accepted key
    // starts from an empty text.
    m_edit->selectAll();
    title->setBuddy(m_edit);
    layout->addWidget(title);
    layout->addWidget(m_edit);

    auto *grid = new QGridLayout;
    grid->setSpacing(6);
    const QStringList keys = {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"),
                              QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                              QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
    auto make_key = [this](const QString &text, const QString &key, const QString &name) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(name);
        button->setMinimumSize(90, 70);
        button->setFocusPolicy(Qt::NoFocus);
        QFont f = button->font();
        f.setPointSize(20);
        button->setFont(f);
        connect(button, &QPushButton::clicked, this, [this, key] { press(key); });
        return button;
    };
    for (int i = 0; i < keys.size(); ++i)
        grid->addWidget(make_key(keys[i], keys[i], QStringLiteral("btn_") + keys[i]), i / 3, i % 3);
    grid->addWidget(make_key(QStringLiteral("C"), QStringLiteral("clear"), QStringLiteral("btn_clear")), 3, 0);
    grid->addWidget(make_key(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("btn_0")), 3, 1);
    grid->addWidget(make_key(QStringLiteral("←"), QStringLiteral("back"), QStringLiteral("btn_back")), 3, 2);
    if (weighed) {
        grid->addWidget(make_key(QStringLiteral("."), QStringLiteral("."), QStringLiteral("btn_point")), 4, 0);
        // The scales key sends "*", which press acts on only in weighed mode.
        auto *scale_key = make_key(QStringLiteral("Весы"), QStringLiteral("*"), QStringLiteral("btn_scales"));
        grid->addWidget(scale_key, 4, 1, 1, 2);
    }
    layout->addLayout(grid);

    auto *row = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("Ввод"), this);
    ok->setObjectName(QStringLiteral("btn_enter"));
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("btn_cancel"));
    for (QPushButton *b : {ok, cancel}) {
        b->setMinimumHeight(70);
        b->setFocusPolicy(Qt::NoFocus);
        QFont f = b->font();
        f.setPointSize(16);
        f.setBold(true);
        b->setFont(f);
        row->addWidget(b);
    }
    ok->setStyleSheet(QStringLiteral("background-color: rgb(28,152,204); color: white;"));
    connect(ok, &QPushButton::clicked, this, &TFM_KEY_BOARD::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(row);
    // Called once all controls exist, so the caption label names the edit (its buddy) and each key
    // is named by its text.
    name_controls_by_text(this);
    setFocusPolicy(Qt::StrongFocus);
    setFocus();
}

void TFM_KEY_BOARD::press(const QString &key)
{
    // While the initial value is still selected the base text is empty, so a digit replaces it
    // instead of appending.
    QString text = m_edit->hasSelectedText() ? QString() : m_edit->text();
    if (key == u"back") {
        // Backspace always works on the full text, even when it is selected: "12.5" becomes "12."
        // rather than being cleared.
        text = m_edit->text();
        text.chop(1);
    } else if (key == u"clear") {
        text.clear();
    } else if (key == u"*") {
        if (!m_weighed)
            return;
        if (m_scales) {
            // A returned value, even an empty string, becomes the new text.
            if (const auto weight = m_scales())
                text = *weight;
        }
    } else if (key.size() == 1 && key_board_accepts(key.front(), m_weighed, text)) {
        text += key;
    } else {
        return;
    }
    m_edit->setText(text);
    // Deselecting ends the replace-on-first-key state, so later keys append.
    m_edit->deselect();
}

void TFM_KEY_BOARD::confirm()
{
    // m_result is set only here, so any reject path leaves it empty.
    m_result = m_edit->text();
    accept();
}

void TFM_KEY_BOARD::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        confirm();
        return;
    case Qt::Key_Escape:
        reject();
        return;
    case Qt::Key_Backspace:
        press(QStringLiteral("back"));
        return;
    default:
        break;
    }
    // Typed characters go through the same filter as the keys; everything else is dropped.
    if (event->text().size() == 1) {
        press(event->text());
        return;
    }
    QDialog::keyPressEvent(event);
}

std::optional<QString> ask_value_dialog(const QString &caption, const QString &initial, bool password, bool weighed,
                                        const ScalesReader &scales)
{
    // Parented to the active window so it stays over the screen that asked; exec blocks until
    // Enter, Cancel or Escape.
    TFM_KEY_BOARD pad(caption, initial, password, weighed, scales, QApplication::activeWindow());
    pad.exec();
    return pad.result();
}

} // namespace velmora::ui
