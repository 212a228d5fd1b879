#pragma once

// Every control a person can touch carries its visible text as its accessible name, so assistive technology and
// automated checks find it by what it says.

class QWidget;

namespace velmora::ui {

// Names buttons, check boxes and group boxes by their text, and inputs by the text of their label (buddy) or
// their placeholder. Names set explicitly are kept.
void name_controls_by_text(QWidget *root);

} // namespace velmora::ui
