#pragma once

// A prompt recorder: keeps every message and notice, and answers questions from a script.

#include "base/prompts.h"

#include <QStringList>
#include <deque>
#include <functional>

namespace velmora::testing {

class ScriptedPrompts final : public Prompts
{
public:
    struct Message
    {
        QString text;
        QString kind;
        bool auto_close = false;
        int sound = 0;
    };

    bool show_message(const QString &text, const QString &kind, bool auto_close, int sound, int auto_close_ms) override;
    void show_wait_notice(const QString &text) override { waits.append(text); }
    void close_wait_notice() override { ++closed_waits; }
    void show_toast(const QString &text, int, unsigned int) override { toasts.append(text); }
    std::optional<QString> ask_text(const QString &caption, const QString &initial, bool masked) override;

protected:
    std::optional<QString> pad_value(const QString &initial, bool password, const QString &caption,
                                     bool weighed) override;
    std::optional<int> pick_row(const RowChoice &choice) override;

public:
    // Answers for "dlg" questions, in order; an unscripted question answers "Нет".
    std::deque<bool> yes_no_answers;
    // Answers for ask_text, in order; nothing means the person cancelled. Unscripted: cancelled.
    std::deque<std::optional<QString>> text_answers;
    // Called as each text is asked, to look at the screen behind the question.
    std::function<void()> on_ask_text;

    std::vector<Message> messages;
    QStringList asked_texts;
    QStringList waits;
    QStringList toasts;
    int closed_waits = 0;

    // Answers of the number pad, in order (raw typed text); nothing means cancelled. Unscripted: cancelled.
    std::deque<std::optional<QString>> value_answers;
    // Answers of the row chooser (row index); nothing means cancelled. Unscripted: cancelled.
    std::deque<std::optional<int>> row_answers;
    struct PadRequest
    {
        QString initial;
        bool password = false;
        QString caption;
        bool weighed = false;
    };
    std::vector<PadRequest> pad_requests;
    std::vector<RowChoice> row_choices;

    QStringList message_texts() const;
    bool saw(const QString &fragment) const;
};

} // namespace velmora::testing
