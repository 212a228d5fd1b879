#include "base/number_text.h"

#include <QLocale>
#include <cmath>

namespace velmora {

QString number_text(double value)
{
    if (std::isnan(value) || std::isinf(value))
        return QStringLiteral("0");
    if (value == 0.0)
        return QStringLiteral("0"); // also folds -0
    // %.15g gives the shortest form with up to 15 significant digits; it uses the C locale of QString::number.
    QString text = QString::number(value, 'g', 15);
    if (text.contains(u'e')) {
        // Switch to plain notation for very large or very small values, then trim.
        text = QString::number(value, 'f', 15);
        if (text.contains(u'.')) {
            while (text.endsWith(u'0'))
                text.chop(1);
            if (text.endsWith(u'.'))
                text.chop(1);
        }
    }
    if (text == u"-0")
        return QStringLiteral("0");
    return text;
}

QString number_text(long long value)
{
    return QString::number(value);
}

QString number_text_fixed(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    if (text.startsWith(u'-')) {
        bool all_zero = true;
        for (QChar c : text.mid(1))
            if (c != u'0' && c != u'.')
                all_zero = false;
        if (all_zero)
            text.remove(0, 1);
    }
    return text;
}

QString grouped_integer_text(long long value)
{
    const bool negative = value < 0;
    QString digits = QString::number(negative ? -value : value);
    for (int i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u' ');
    return negative ? u'-' + digits : digits;
}

double parse_decimal(const QString &text, bool *ok)
{
    QString normal = text.trimmed();
    normal.replace(u',', u'.');
    return QLocale::c().toDouble(normal, ok);
}

} // namespace velmora
