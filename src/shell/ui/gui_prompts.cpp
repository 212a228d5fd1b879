#include "shell/ui/gui_prompts.h"

#include "shell/ui/message_box.h"
#include "shell/ui/notices.h"
#include "ui/accessible_names.h"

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

namespace {

bool headless_messages()
{
    return qEnvironmentVariableIsSet("VELMORA_HEADLESS_MESSAGES");
}

} // namespace

bool GuiPrompts::show_message(const QString &text, const QString &kind, bool auto_close, int sound, int auto_close_ms)
{
    if (headless_messages()) {
        std::fprintf(stderr, "MESSAGE: %s\n", text.toUtf8().constData());
        return false;
    }
    return run_message_box(text, kind, auto_close, sound, auto_close_ms, QApplication::activeWindow());
}

void GuiPrompts::show_wait_notice(const QString &text)
{
    close_wait_notice();
    m_wait = new WaitNotice(text.isEmpty() ? default_wait_text : text);
    m_wait->show();
    m_wait->raise();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void GuiPrompts::close_wait_notice()
{
    if (m_wait)
        m_wait->close();
    m_wait = nullptr;
}

void GuiPrompts::show_toast(const QString &text, int font_size, unsigned int colour)
{
    auto *toast = new Toast(text, font_size, colour);
    if (QWidget *window = QApplication::activeWindow())
        toast->move(window->geometry().center() - toast->rect().center());
    toast->show();
}

std::optional<QString> GuiPrompts::ask_text(const QString &caption, const QString &initial, bool masked)
{
    QDialog dialog(QApplication::activeWindow(), Qt::Dialog | Qt::WindowStaysOnTopHint);
    dialog.setWindowTitle(caption);
    auto *layout = new QVBoxLayout(&dialog);
    auto *label = new QLabel(caption, &dialog);
    auto *edit = new QLineEdit(initial, &dialog);
    edit->setObjectName(QStringLiteral("edt_text"));
    if (masked)
        edit->setEchoMode(QLineEdit::Password);
    QFont font = edit->font();
    font.setPointSize(16);
    edit->setFont(font);
    label->setBuddy(edit);
    auto *buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("Ввод"), QDialogButtonBox::AcceptRole)->setMinimumHeight(50);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)->setMinimumHeight(50);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    ui::name_controls_by_text(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return edit->text();
}

void show_system_error(const QString &text)
{
    if (headless_messages()) {
        std::fprintf(stderr, "Ошибка: %s\n", text.toUtf8().constData());
        return;
    }
    QMessageBox::critical(nullptr, QStringLiteral("Ошибка"), text);
}

} // namespace velmora
