/*
 * Turns a client row into a client ready for an order. by_card and by_id look the row up through
 * the directory and pass it to take, which greets a birthday, puts the point balance before the
 * name, asks for a price type and a discount when there is a choice, and runs check_certificate
 * for a certificate discount. A cancelled dialog yields nothing, and a database refusal also shows
 * its error.
 */
#include "clients/client_selection.h"

#include "base/clock.h"
#include "base/number_text.h"
#include "base/prompts.h"

namespace velmora {

ClientSelection::ClientSelection(ClientDirectory &directory, Prompts &prompts, const Clock &clock)
    : m_directory(directory), m_prompts(prompts), m_clock(clock)
{
}

// Appends the database's error text to the fixed message, so callers can return this result
// directly.
std::optional<ChosenClient> ClientSelection::failed(const QString &error)
{
    m_prompts.show_message(QStringLiteral("Произошла ошибка при выборе клиента... ") + error);
    return std::nullopt;
}

std::optional<ChosenClient> ClientSelection::take(const ClientRow &row)
{
    // Folders and rows without a positive id are never taken, and no message is shown for them.
    if (row.isgroup == 1 || row.client_id <= 0)
        return std::nullopt;
    // Read once, so the birthday check and the discount time rules below see the same moment.
    const QDateTime now = m_clock.now();
    if (birthday_today(row.birthday, now.date()))
        m_prompts.show_message(QStringLiteral("У клиента сегодня день рожденье! Поздравьте его =)"));
    ChosenClient chosen;
    client_struct &c = chosen.client;
    c.client_id = row.client_id;
    c.client_name = row.client_name;
    c.isgroup = row.isgroup;
    c.parent_id = row.parent_id;
    c.adress = row.address;
    c.phone = row.phone;
    const double points = m_directory.client_points(row.client_id);
    // Only a positive balance is shown: 12 points put "(" plus number_text(12) plus ") " before
    // the name.
    if (points > 0)
        c.client_name = u'(' + number_text(points) + QStringLiteral(") ") + c.client_name;

    const auto types = m_directory.price_types(row.client_id);
    // A single price type is used without asking, and price_type_id then keeps the value
    // client_struct starts with.
    if (types.size() > 1) {
        Prompts::RowChoice choice;
        choice.caption = QStringLiteral("Тип цены");
        choice.headers = {QStringLiteral("Тип цены")};
        choice.first_field = QStringLiteral("price_type_name");
        for (const auto &[id, name] : types)
            choice.rows.push_back({name, QString::number(id)});
        const auto picked = m_prompts.choose_row(choice);
        if (!picked)
            return std::nullopt;
        // The rows were added in the order of types, so the picked row index also indexes types.
        c.price_type_id = types[std::size_t(*picked)].first;
    }

    QString error;
    const auto discounts = m_directory.applicable_discounts(row.client_id, row.parent_id, now, &error);
    if (!discounts)
        return failed(error);
    if (!discounts->empty()) {
        Prompts::RowChoice choice;
        choice.caption = QStringLiteral("Скидка");
        choice.headers = {QStringLiteral("Скидка"), QStringLiteral("%")};
        choice.first_field = QStringLiteral("discount_name");
        for (const discount_struct &d : *discounts)
            choice.rows.push_back({d.name, QString::number(d.percentvalue)});
        const auto picked = m_prompts.choose_row(choice);
        if (!picked)
            return std::nullopt;
        chosen.discount = (*discounts)[std::size_t(*picked)];
    }
    discount_struct &d = chosen.discount;
    if (d.usecertificates == 1) {
        // certificateid carries the certificate kind in and the verified record id out; an unset
        // callback counts as not confirmed.
        const std::optional<int> certificate = check_certificate ? check_certificate(d.certificateid) : std::nullopt;
        if (!certificate)
            return std::nullopt;
        d.certificateid = *certificate;
        // Drops the fraction toward zero: 150.75 becomes 150.
        d.certificate_sum = static_cast<double>(static_cast<long long>(d.certificate_sum));
    } else {
        d.certificateid = 0;
        d.certificate_sum = 0;
    }
    return chosen;
}

std::optional<ChosenClient> ClientSelection::by_card(const QString &code)
{
    QString error;
    const auto rows = m_directory.clients_by_card(code.trimmed(), &error);
    if (!rows)
        return failed(error);
    if (rows->empty()) {
        m_prompts.show_message(QStringLiteral("Клиент с кодом карты \"") + code.trimmed() +
                               QStringLiteral("\" не найден!"));
        return std::nullopt;
    }
    // One match is taken as it is; several are listed with their ids so that equal names can be
    // told apart.
    std::size_t index = 0;
    if (rows->size() > 1) {
        Prompts::RowChoice choice;
        choice.caption = QStringLiteral("Клиент");
        choice.headers = {QStringLiteral("Клиент"), QStringLiteral("№")};
        for (const ClientRow &row : *rows)
            choice.rows.push_back({row.client_name, QString::number(row.client_id)});
        const auto picked = m_prompts.choose_row(choice);
        if (!picked)
            return std::nullopt;
        index = std::size_t(*picked);
    }
    return take((*rows)[index]);
}

std::optional<ChosenClient> ClientSelection::by_id(int client_id)
{
    const std::optional<ClientRow> row = m_directory.client_row(client_id);
    if (!row)
        return std::nullopt;
    return take(*row);
}

} // namespace velmora
