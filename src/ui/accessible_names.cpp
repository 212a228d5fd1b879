/*
 * Gives widgets under a root, and the root itself, an accessible name taken from text they show.
 * The first pass names buttons and group boxes, and names label buddies. The second pass gives
 * still-unnamed line and plain-text edits their placeholder. A name already present is never
 * overwritten, so a label's text wins over an edit's placeholder.
 */
#include "ui/accessible_names.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace velmora::ui {

namespace {

// Drops every '&' mnemonic marker and collapses runs of whitespace, so "&Save   file" becomes
// "Save file".
QString plain(QString text)
{
    text.remove(u'&');
    return text.simplified();
}

} // namespace

void name_controls_by_text(QWidget *root)
{
    if (!root)
        return;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);

    for (QWidget *w : widgets) {
        if (!w->accessibleName().isEmpty())
            continue;
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            button->setAccessibleName(plain(button->text()));
        else if (auto *group = qobject_cast<QGroupBox *>(w))
            group->setAccessibleName(plain(group->title()));
        else if (auto *label = qobject_cast<QLabel *>(w);
                 label && label->buddy() && label->buddy()->accessibleName().isEmpty())
            label->buddy()->setAccessibleName(plain(label->text()));
    }
    // Runs only after every label has named its buddy, so placeholders fill just the gaps that are
    // left.
    for (QWidget *w : widgets) {
        if (!w->accessibleName().isEmpty())
            continue;
        if (auto *edit = qobject_cast<QLineEdit *>(w); edit && !edit->placeholderText().isEmpty())
            edit->setAccessibleName(plain(edit->placeholderText()));
        else if (auto *memo = qobject_cast<QPlainTextEdit *>(w); memo && !memo->placeholderText().isEmpty())
            memo->setAccessibleName(plain(memo->placeholderText()));
    }
}

} // namespace velmora::ui
