#pragma once

// One formatter for numbers as text: SQL values, receipts, device fields and JSON all use it.
// "." separator, no trailing zeros ("150", "1234.5"), up to 15 significant digits, no dependence on the locale.

#include <QString>

namespace velmora {

QString number_text(double value);
QString number_text(long long value);
inline QString number_text(int value)
{
    return number_text(static_cast<long long>(value));
}

// Fixed decimals ("150.00"), for screens and receipts that show kopecks.
QString number_text_fixed(double value, int decimals);

// Thousands grouped with spaces, no decimals ("3 000 000 000"), as the disk check logs free bytes.
QString grouped_integer_text(long long value);

// Replaces every "," by "." and converts with "." as the decimal separator; ok is false for non-numbers.
double parse_decimal(const QString &text, bool *ok = nullptr);

} // namespace velmora
