#pragma once

// What the documents of TDM_PRINT share: database values as the text a template shows, and the fixed lines.

#include "base/number_text.h"
#include "db/connection.h"

#include <QString>
#include <QVariant>

namespace velmora::print_fields {

using namespace Qt::StringLiterals;

inline QString text_of(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return number_text(value.toDouble());
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

inline QString field(const db::Result &result, const QString &column, qsizetype row = 0)
{
    return text_of(result.value(row, column));
}

inline double number(const db::Result &result, const QString &column, qsizetype row = 0)
{
    return parse_decimal(field(result, column, row));
}

inline const QString separator_line = u"--------------"_s;
inline const QString attribution_line = u"Velmora FrontOffice"_s;

// The lines as "name" X count, one a line, with the division when asked.
inline QString lines_text(const db::Result &lines, bool with_division)
{
    QString out;
    for (qsizetype row = 0; row < qsizetype(lines.rows.size()); ++row) {
        out += u"\""_s + field(lines, u"item_name"_s, row) + u"\" X "_s + field(lines, u"count"_s, row);
        if (with_division)
            out += u"; "_s + field(lines, u"dvs_name"_s, row);
        out += u"\r\n"_s;
    }
    return out;
}

} // namespace velmora::print_fields
