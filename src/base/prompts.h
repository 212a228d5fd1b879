#pragma once

// How the system talks to the person at the screen. The screens implement this with the system's own boxes;
// tests install a recorder with scripted answers, so every flow runs headless.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace velmora {

// Sounds of show_message: 0 error, 1 and 4 information, 2 warning, 5 question, 6 default beep, others silent.
enum MessageSound : int {
    sound_error = 0,
    sound_info = 1,
    sound_warning = 2,
    sound_info_alt = 4,
    sound_question = 5,
    sound_beep = 6,
    sound_none = -1
};

inline const QString message_kind_dialog = QStringLiteral("dlg");
inline const QString default_wait_text = QStringLiteral("ПОЖАЛУЙСТА ПОДОЖДИТЕ...");

class Prompts
{
public:
    virtual ~Prompts() = default;

    // A modal box captioned "ВНИМАНИЕ!". Kind "dlg" asks "Да"/"Нет" and returns true only for "Да"; a kind that
    // contains "HELP" adds a memo with the kind text; anything else shows "Прочитано". Auto-close returns false.
    virtual bool show_message(const QString &text, const QString &kind = {}, bool auto_close = false,
                              int sound = sound_info, int auto_close_ms = 0) = 0;

    virtual void show_wait_notice(const QString &text = default_wait_text) = 0;
    virtual void close_wait_notice() = 0;

    // A self-closing notice, shown 1.5 to 2 seconds. colour is 0xRRGGBB.
    virtual void show_toast(const QString &text, int font_size, unsigned int colour) = 0;

    // Free text from the keyboard; nothing when the person cancelled. masked hides what is typed.
    virtual std::optional<QString> ask_text(const QString &caption, const QString &initial = {},
                                            bool masked = false) = 0;

    bool ask_yes_no(const QString &text) { return show_message(text, message_kind_dialog); }

    // What a feature of another build says: subject, then the verb in the subject's agreement, then " в следующей
    // версии программы." (for example "\"Чат\" будет доступно в следующей версии программы.").
    enum class Agreement { neuter, masculine, feminine, plural };
    void show_later_version(const QString &subject, Agreement agreement = Agreement::neuter, int sound = sound_info);

    // The number pad. Nothing when the person cancelled; a confirmed empty text gives the initial value, and every
    // "," becomes ".". password masks the text; weighed accepts one decimal separator and reads the scales on "*".
    std::optional<QString> ask_value(const QString &initial, bool password, const QString &caption,
                                     bool weighed = false);

    // The row chooser: the index of the chosen row, nothing when cancelled. A single row of a discount or note list
    // is taken without asking.
    struct RowChoice
    {
        QString caption;
        QStringList headers; // one to three columns
        std::vector<QStringList> rows;
        QString first_field; // what the first column holds ("discount_name", "price_type_name", ...)
        int current = 0;

        bool accepts_single_row() const;
        // A price-type list shows only its first column.
        int visible_columns() const;
    };
    std::optional<int> choose_row(const RowChoice &choice);

protected:
    // The pad's raw text as confirmed, or nothing when cancelled.
    virtual std::optional<QString> pad_value(const QString &initial, bool password, const QString &caption,
                                             bool weighed) = 0;
    virtual std::optional<int> pick_row(const RowChoice &choice) = 0;
};

} // namespace velmora
