#pragma once

// The system's own boxes behind the prompt interface.

#include "base/prompts.h"

#include <QPointer>
#include <functional>

class QWidget;

namespace velmora {

class WaitNotice;

class GuiPrompts final : public Prompts
{
public:
    // headless: messages go to the standard error stream instead of a window (scripted runs).
    explicit GuiPrompts(bool headless = false) : m_headless(headless) {}
    bool show_message(const QString &text, const QString &kind, bool auto_close, int sound, int auto_close_ms) override;
    void show_wait_notice(const QString &text) override;
    void close_wait_notice() override;
    void show_toast(const QString &text, int font_size, unsigned int colour) override;
    std::optional<QString> ask_text(const QString &caption, const QString &initial, bool masked) override;

    // The scales the number pad reads on "*" for a weighed item.
    void set_scales_reader(std::function<std::optional<QString>()> reader) { m_scales = std::move(reader); }

protected:
    std::optional<QString> pad_value(const QString &initial, bool password, const QString &caption,
                                     bool weighed) override;
    std::optional<int> pick_row(const RowChoice &choice) override;

private:
    std::function<std::optional<QString>()> m_scales;
    QPointer<WaitNotice> m_wait;
    bool m_headless = false;
};

// Before the context exists (the single-instance check) messages go straight to a system box, or to stderr when
// headless (child-process tests).
void show_system_error(const QString &text, bool headless);

} // namespace velmora
