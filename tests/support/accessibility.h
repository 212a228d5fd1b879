#pragma once

// Checks that every control a person can touch is named by what it says.

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QWidget>

namespace velmora::testing {

// Lists the controls that break the rule, as "objectName: why"; empty when all is well.
inline QStringList unnamed_controls(QWidget *root)
{
    QStringList problems;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        const QString id =
            w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            QString text = button->text();
            text.remove(u'&');
            if (button->accessibleName() != text.simplified())
                problems.append(id + QStringLiteral(": named \"") + button->accessibleName() +
                                QStringLiteral("\" but says \"") + text + u'"');
        } else if (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QPlainTextEdit *>(w)) {
            if (w->accessibleName().isEmpty() && !qobject_cast<QLineEdit *>(w->parentWidget()) &&
                !qobject_cast<QComboBox *>(w->parentWidget()))
                problems.append(id + QStringLiteral(": input without a name"));
        }
    }
    return problems;
}

} // namespace velmora::testing
