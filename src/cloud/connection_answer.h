#pragma once

// The connection check's answer: ";"-separated fields that name this workstation's point and workplace, the
// back office's date and a few more values.

#include <QDateTime>
#include <QString>
#include <optional>

namespace velmora {

struct ConnectionAnswer
{
    qint64 point_id = 0;
    qint64 workplace_id = 0;
    QString date_text; // field 3 as sent ("dd.MM.yyyy hh:mm:ss")
    QDateTime date;    // the same, read
    QString point_name;
    QString workplace_name;
    qint64 cash_id = 0; // 0 when not a number
    qint64 bank_id = 0;
    qint64 type_inout_id = 0;
    qint64 account_id = 0;
    QString server_version;
    QString account_name;
    QString extra; // field 13, kept
};

// Nothing when field 0 is not "ConnectionSuccessfull", or when the point, workplace or account id is not an
// integer above 0 (an answer that cannot name this workstation must not become its identity). error says why.
std::optional<ConnectionAnswer> parse_connection_answer(const QString &answer, QString *error);

} // namespace velmora
