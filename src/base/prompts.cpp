#include "base/prompts.h"

namespace velmora {

std::optional<QString> Prompts::ask_value(const QString &initial, bool password, const QString &caption, bool weighed)
{
    const std::optional<QString> typed = pad_value(initial, password, caption, weighed);
    if (!typed)
        return std::nullopt;
    if (typed->isEmpty())
        return initial;
    QString text = *typed;
    return text.replace(u',', u'.');
}

bool Prompts::RowChoice::accepts_single_row() const
{
    return rows.size() == 1 &&
           (first_field == u"discount_name" || (!headers.isEmpty() && headers.front() == u"Примечание"));
}

int Prompts::RowChoice::visible_columns() const
{
    if (first_field == u"price_type_name")
        return 1;
    return static_cast<int>(std::min<qsizetype>(headers.size(), 3));
}

std::optional<int> Prompts::choose_row(const RowChoice &choice)
{
    if (choice.rows.empty())
        return std::nullopt;
    if (choice.accepts_single_row())
        return 0;
    const std::optional<int> picked = pick_row(choice);
    if (!picked || *picked < 0 || *picked >= static_cast<int>(choice.rows.size()))
        return std::nullopt;
    return picked;
}

} // namespace velmora
