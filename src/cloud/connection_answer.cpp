/*
 * Reads the connection check's ";"-separated answer into a ConnectionAnswer by fixed field
 * positions. A missing field gives 0 or an empty text.
 */
#include "cloud/connection_answer.h"

#include "base/dates.h"

#include <QStringList>

namespace velmora {

namespace {

// Returns 0 for a field past the end or one that is not an integer after trimming, so a short
// answer still parses.
qint64 number_or_zero(const QStringList &fields, int index)
{
    if (index >= fields.size())
        return 0;
    bool ok = false;
    const qint64 value = fields.at(index).trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

QString field(const QStringList &fields, int index)
{
    return index < fields.size() ? fields.at(index) : QString();
}

} // namespace

std::optional<ConnectionAnswer> parse_connection_answer(const QString &answer, QString *error)
{
    // Example: "ConnectionSuccessfull;5;7;..." splits into the marker as field 0, point 5 as field
    // 1 and workplace 7 as field 2. Field 9 is never read.
    const QStringList fields = answer.trimmed().split(u';');
    if (fields.isEmpty() || fields.first() != u"ConnectionSuccessfull") {
        *error = QStringLiteral("нет признака успешного соединения");
        return std::nullopt;
    }
    ConnectionAnswer result;
    result.point_id = number_or_zero(fields, 1);
    result.workplace_id = number_or_zero(fields, 2);
    result.account_id = number_or_zero(fields, 10);
    if (result.point_id <= 0 || result.workplace_id <= 0 || result.account_id <= 0) {
        *error = QStringLiteral("идентификаторы точки, рабочего места и аккаунта должны быть числами больше 0");
        return std::nullopt;
    }
    // A date that parse_datetime cannot read leaves date invalid, and both set_clock_from and the
    // strict clock check skip an invalid date.
    result.date_text = field(fields, 3).trimmed();
    if (auto date = parse_datetime(result.date_text))
        result.date = *date;
    result.point_name = field(fields, 4);
    result.workplace_name = field(fields, 5);
    result.cash_id = number_or_zero(fields, 6);
    result.bank_id = number_or_zero(fields, 7);
    result.type_inout_id = number_or_zero(fields, 8);
    result.server_version = field(fields, 11).trimmed();
    result.account_name = field(fields, 12);
    result.extra = field(fields, 13);
    return result;
}

} // namespace velmora
