/*
 * Checks EAN-13 codes by their check digit and turns label-scale barcodes into a kind, an item
 * code and a quantity and back. decode_scale_barcode reads a code with the prefixes it is given,
 * and encode_scale_barcode builds one from a prefix. Both rely on ean13_check_digit, so a code
 * encoded here always passes ean13_valid when decoded.
 */
#include "base/barcode.h"

#include <cmath>

namespace velmora {

namespace {

bool all_digits(QStringView text)
{
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    // An empty view counts as not digits, so an empty prefix or field is refused.
    return !text.isEmpty();
}

} // namespace

int ean13_check_digit(const QString &twelve_digits)
{
    if (twelve_digits.size() != 12 || !all_digits(twelve_digits))
        return -1;
    int total = 0;
    for (int i = 0; i < 12; ++i) {
        const int digit = twelve_digits.at(i).digitValue();
        // For "220001200500" the even indexes sum to 4 and the odd ones to 8, so the total is 4 +
        // 24 = 28.
        total += (i % 2 == 0) ? digit : digit * 3; // position i + 1: odd positions weigh 1
    }
    // 28 gives (10 - 8) % 10 = 2; the outer % 10 turns a total that is a multiple of ten into 0
    // rather than 10.
    return (10 - total % 10) % 10;
}

bool ean13_valid(const QString &code)
{
    return code.size() == 13 && all_digits(code) && ean13_check_digit(code.left(12)) == code.at(12).digitValue();
}

std::optional<ScaleBarcode> decode_scale_barcode(const QString &code, const QString &weight_prefix,
                                                 const QString &count_prefix, QString *error)
{
    if (code.size() != 13)
        return std::nullopt;
    const QString prefix = code.left(2);
    ScaleBarcode out;
    // The count prefix is tested first, so it wins when both prefixes are the same; an empty
    // prefix never matches.
    if (!count_prefix.isEmpty() && prefix == count_prefix)
        out.kind = ScaleBarcode::Kind::count;
    else if (!weight_prefix.isEmpty() && prefix == weight_prefix)
        out.kind = ScaleBarcode::Kind::weight;
    else
        return std::nullopt;
    const auto refuse = [error](const QString &why) -> std::optional<ScaleBarcode> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // Item code at indexes 2 to 6, quantity at 7 to 11, check digit at 12.
    const QStringView item = QStringView(code).mid(2, 5);
    const QStringView quantity = QStringView(code).mid(7, 5);
    if (!all_digits(item) || !all_digits(quantity) || !code.at(12).isDigit())
        return refuse(QStringLiteral("в коде товара или количестве не цифры"));
    if (!ean13_valid(code))
        return refuse(QStringLiteral("неверная контрольная цифра"));
    out.item_code = item.toInt();
    const int amount = quantity.toInt();
    // Grams read as kilograms: 01234 is 1.234.
    out.quantity = out.kind == ScaleBarcode::Kind::weight ? amount / 1000.0 : amount;
    return out;
}

QString encode_scale_barcode(const ScaleBarcode &barcode, const QString &prefix)
{
    if (prefix.size() != 2 || !all_digits(prefix) || barcode.item_code < 0 || barcode.item_code > 99999 ||
        barcode.quantity < 0)
        return {};
    // 0.5 kg becomes 500 and then "00500"; llround rounds fractions of a gram to the nearest unit.
    const double units = barcode.kind == ScaleBarcode::Kind::weight ? barcode.quantity * 1000.0 : barcode.quantity;
    const long long amount = std::llround(units);
    if (amount > 99999)
        return {};
    const QString twelve = prefix + QStringLiteral("%1").arg(barcode.item_code, 5, 10, QChar(u'0')) +
                           QStringLiteral("%1").arg(amount, 5, 10, QChar(u'0'));
    // The check digit is added last, so decoding this text succeeds.
    return twelve + QString::number(ean13_check_digit(twelve));
}

} // namespace velmora
