/*
 * Adds fixed rules on top of the screens' virtual pad_value and pick_row: cancel handling, "," to
 * "." and automatic or range-checked row choices.
 */
#include "base/prompts.h"

namespace velmora {

std::optional<QString> Prompts::ask_value(const QString &initial, bool password, const QString &caption, bool weighed)
{
    const std::optional<QString> typed = pad_value(initial, password, caption, weighed);
    if (!typed)
        return std::nullopt;
    // The initial value is returned as given, without the "," replacement.
    if (typed->isEmpty())
        return initial;
    QString text = *typed;
    return text.replace(u',', u'.');
}

void Prompts::show_later_version(const QString &subject, Agreement agreement, int sound)
{
    // Any agreement other than the three named ones takes the neuter form.
    const QString verb = agreement == Agreement::masculine  ? QStringLiteral("будет доступен")
                         : agreement == Agreement::feminine ? QStringLiteral("будет доступна")
                         : agreement == Agreement::plural   ? QStringLiteral("будут доступны")
                                                            : QStringLiteral("будет доступно");
    show_message(subject + u' ' + verb + QStringLiteral(" в следующей версии программы."), {}, false, sound);
}

bool Prompts::RowChoice::accepts_single_row() const
{
    // Only a discount list, or a list whose first header is "Примечание", is taken without asking.
    // Other single-row lists still go to the chooser.
    return rows.size() == 1 &&
           (first_field == u"discount_name" || (!headers.isEmpty() && headers.front() == u"Примечание"));
}

int Prompts::RowChoice::visible_columns() const
{
    if (first_field == u"price_type_name")
        return 1;
    // Other lists show at most three columns, fewer when there are fewer headers.
    return static_cast<int>(std::min<qsizetype>(headers.size(), 3));
}

std::optional<int> Prompts::choose_row(const RowChoice &choice)
{
    // An empty list gives nothing without asking.
    if (choice.rows.empty())
        return std::nullopt;
    if (choice.accepts_single_row())
        return 0;
    const std::optional<int> picked = pick_row(choice);
    // An index outside the rows is treated as a cancel, so callers can index rows directly.
    if (!picked || *picked < 0 || *picked >= static_cast<int>(choice.rows.size()))
        return std::nullopt;
    return picked;
}

} // namespace velmora
