/*
 * Implements Prompts with Qt dialogs and notice widgets, or writes messages to the standard error
 * stream when headless. Questions go to dialog helpers in the ui namespace. The only state kept is
 * the open wait notice and the scales reader handed to the number pad.
 */
#include "shell/ui/gui_prompts.h"

#include "shell/ui/message_box.h"
#include "shell/ui/notices.h"
#include "ui/accessible_names.h"
#include "ui/key_board.h"
#include "ui/row_chooser.h"
#include "ui/virtual_board.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

namespace velmora {

bool GuiPrompts::show_message(const QString &text, const QString &kind, bool auto_close, int sound, int auto_close_ms)
{
    // In headless mode a message is printed and false is returned, with no window and no waiting.
    if (m_headless) {
        std::fprintf(stderr, "MESSAGE: %s\n", text.toUtf8().constData());
        return false;
    }
    return run_message_box(text, kind, auto_close, sound, auto_close_ms, QApplication::activeWindow());
}

void GuiPrompts::show_wait_notice(const QString &text)
{
    // Only one wait notice shows at a time: an earlier one is closed first.
    close_wait_notice();
    m_wait = new WaitNotice(text.isEmpty() ? default_wait_text : text);
    m_wait->show();
    m_wait->raise();
    // Pending paint events run now so the notice appears before the caller's long work, while user
    // input stays queued.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void GuiPrompts::close_wait_notice()
{
    if (m_wait)
        m_wait->close();
    // m_wait is a QPointer, so a notice already deleted elsewhere reads as null here.
    m_wait = nullptr;
}

void GuiPrompts::show_toast(const QString &text, int font_size, unsigned int colour)
{
    auto *toast = new Toast(text, font_size, colour);
    // The toast is centred on the active window when there is one; otherwise it stays where Qt
    // places it.
    if (QWidget *window = QApplication::activeWindow())
        toast->move(window->geometry().center() - toast->rect().center());
    toast->show();
}

std::optional<QString> GuiPrompts::ask_text(const QString &caption, const QString &initial, bool masked)
{
    return ui::ask_text_dialog(caption, initial, masked);
}

std::optional<QString> GuiPrompts::pad_value(const QString &initial, bool password, const QString &caption,
                                             bool weighed)
{
    return ui::ask_value_dialog(caption, initial, password, weighed, m_scales);
}

std::optional<int> GuiPrompts::pick_row(const RowChoice &choice)
{
    return ui::choose_row_dialog(choice);
}

void show_system_error(const QString &text, bool headless)
{
    if (headless) {
        std::fprintf(stderr, "Ошибка: %s\n", text.toUtf8().constData());
        return;
    }
    QMessageBox::critical(nullptr, QStringLiteral("Ошибка"), text);
}

} // namespace velmora
