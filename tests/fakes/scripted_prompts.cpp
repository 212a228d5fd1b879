/*
 * Answers prompts from per-kind queues that the test fills, popping one answer per question in
 * order, after first recording the question. An empty queue reads as a cancel, or as a no for a
 * yes/no dialog. `message_texts` and `saw` look back over every message shown so far.
 */
#include "fakes/scripted_prompts.h"

namespace velmora::testing {

bool ScriptedPrompts::show_message(const QString &text, const QString &kind, bool auto_close, int sound, int)
{
    messages.push_back(Message{text, kind, auto_close, sound});
    // Only dialog-kind messages consume a scripted answer; every other kind is recorded and
    // answers false without touching `yes_no_answers`.
    if (kind != message_kind_dialog)
        return false;
    if (yes_no_answers.empty())
        return false;
    const bool answer = yes_no_answers.front();
    yes_no_answers.pop_front();
    return answer;
}

std::optional<QString> ScriptedPrompts::ask_text(const QString &caption, const QString &, bool)
{
    asked_texts.append(caption);
    // The hook runs even when no answer is scripted.
    if (on_ask_text)
        on_ask_text();
    if (text_answers.empty())
        return std::nullopt;
    // An empty optional in the queue is a scripted cancel; it is popped like any other answer, so
    // the next question gets the next entry.
    const bool cancelled = !text_answers.front().has_value();
    const QString text = cancelled ? QString() : *text_answers.front();
    text_answers.pop_front();
    if (cancelled)
        return std::nullopt;
    return text;
}

std::optional<QString> ScriptedPrompts::pad_value(const QString &initial, bool password, const QString &caption,
                                                  bool weighed)
{
    pad_requests.push_back(PadRequest{initial, password, caption, weighed});
    if (value_answers.empty())
        return std::nullopt;
    const std::optional<QString> answer = value_answers.front();
    value_answers.pop_front();
    return answer;
}

std::optional<int> ScriptedPrompts::pick_row(const RowChoice &choice)
{
    row_choices.push_back(choice);
    if (row_answers.empty())
        return std::nullopt;
    const std::optional<int> answer = row_answers.front();
    row_answers.pop_front();
    return answer;
}

QStringList ScriptedPrompts::message_texts() const
{
    QStringList texts;
    for (const Message &m : messages)
        texts.append(m.text);
    return texts;
}

bool ScriptedPrompts::saw(const QString &fragment) const
{
    // This matches a substring against all messages of any kind, not only dialogs.
    for (const Message &m : messages)
        if (m.text.contains(fragment))
            return true;
    return false;
}

} // namespace velmora::testing
