#pragma once

// How full-screen forms are shown: the window mode of the settings store, and the modal wait.

class QDialog;
class QWidget;

namespace velmora {

class SettingsStore;

inline constexpr int modal_result_close = -1; // the form became invisible without a result

// windowed = "1": a sizeable, maximised window with its system menu; otherwise borderless and maximised.
void apply_window_mode(QWidget *form, const SettingsStore &settings);

// Shows the form and waits for its result. With show_modal the form runs modally; otherwise it is shown normally
// (in the window mode when apply_mode), kept in front, and the wait ends on its result or when it is hidden.
int show_and_wait(QDialog *form, bool apply_mode, bool show_modal, const SettingsStore &settings);

} // namespace velmora
