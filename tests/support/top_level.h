#pragma once

// The visible top-level window of a type, as the screen scripts of the tests look for the screen a button opened.

#include <QApplication>
#include <QWidget>

namespace velmora::testing {

template <typename T> T *top_level()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<T *>(w); found && found->isVisible())
            return found;
    return nullptr;
}

} // namespace velmora::testing
