/*
 * Turns a typed weight or count into whole units: grams for weighed goods, pieces otherwise. It
 * checks that the units and the item code fit the five-digit fields of a scale barcode, then
 * encodes them with the weight or count prefix. label_quantity_units does every check on the typed
 * input. weight_label_barcode relies on it and adds the item-code check, while weight_label_sum
 * prices units that were already checked.
 */
#include "labels/weight_label.h"

#include "base/barcode.h"
#include "base/money.h"

#include <QRegularExpression>

namespace velmora::labels {

namespace {

// For weighed goods the units are grams, so the largest weight is 99.999 kg. Otherwise the limit
// is 99999 pieces.
constexpr long long max_units = 99999; // five digits

// Writes the message only when the caller gave a place for it, and always returns no value.
std::optional<long long> refuse(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return std::nullopt;
}

// Digits without their leading zeros fit a long long when there are at most 15 of them.
std::optional<long long> whole(QStringView digits)
{
    // Leading zeros are stripped, keeping one digit, so "000" becomes "0" and a long zero-padded
    // entry can still parse.
    while (digits.size() > 1 && digits.front() == u'0')
        digits = digits.mid(1);
    // An empty integer part, as in ",5", counts as 0.
    if (digits.isEmpty())
        return 0;
    // Returns no value for more than 15 digits, which the caller reports as too large.
    if (digits.size() > 15)
        return std::nullopt;
    bool ok = false;
    const long long value = digits.toLongLong(&ok);
    return ok ? std::optional<long long>(value) : std::nullopt;
}

} // namespace

std::optional<long long> label_quantity_units(const QString &typed, bool weighed, QString *error)
{
    QString text = typed.trimmed();
    // A dot and a comma are both accepted as the decimal mark.
    text.replace(u'.', u',');
    static const QRegularExpression number(QStringLiteral("^([0-9]*)(?:,([0-9]*))?$"));
    const QRegularExpressionMatch m = number.match(text);
    // At least one side of the mark must have digits, so "" and "," are refused while "5," and
    // ",5" pass.
    if (!m.hasMatch() || (m.capturedView(1).isEmpty() && m.capturedView(2).isEmpty()))
        return refuse(error, QStringLiteral("Вес или количество введены неверно: ") + typed);
    const QStringView integer = m.capturedView(1);
    QStringView fraction = m.capturedView(2);
    // Trailing zeros are dropped, so "1,500" counts as precise to the gram and "3,0" passes as a
    // whole piece count.
    while (!fraction.isEmpty() && fraction.back() == u'0')
        fraction.chop(1);
    const std::optional<long long> whole_part = whole(integer);
    // The integer part is bounded before it is multiplied by 1000, which keeps that product well
    // inside a long long.
    if (!whole_part || *whole_part > max_units)
        return refuse(error, weighed ? QStringLiteral("Вес 100 кг и больше не помещается в штрих-код этикетки!")
                                     : QStringLiteral("Количество больше 99999 не помещается в штрих-код этикетки!"));
    long long units = *whole_part;
    if (weighed) {
        if (fraction.size() > 3)
            return refuse(error, QStringLiteral("Вес указывается с точностью до грамма: ") + typed);
        // Worked example for "1,25" on a weighed item: whole part 1, fraction "25" padded to
        // "250", giving 1*1000 + 250 = 1250 grams.
        units = units * 1000 + (fraction.isEmpty() ? 0 : fraction.toString().leftJustified(3, u'0').toLongLong());
    } else if (!fraction.isEmpty()) {
        return refuse(error, QStringLiteral("Количество штучного товара должно быть целым: ") + typed);
    }
    // Zero comes from entries such as "0", "0,000" or ",0".
    if (units == 0)
        return refuse(error, QStringLiteral("Вес или количество должны быть больше нуля!"));
    // This second bound catches weights. "99,999" gives 99999 and passes, while "100" clears the
    // first check but becomes 100000 grams and is refused here.
    if (units > max_units)
        return refuse(error, weighed ? QStringLiteral("Вес 100 кг и больше не помещается в штрих-код этикетки!")
                                     : QStringLiteral("Количество больше 99999 не помещается в штрих-код этикетки!"));
    return units;
}

QString weight_label_barcode(const QString &idout, bool weighed, const QString &typed, const QString &prefix_w,
                             const QString &prefix_c, QString *error)
{
    // Quantity errors reach the caller through error unchanged.
    const std::optional<long long> units = label_quantity_units(typed, weighed, error);
    if (!units)
        return {};
    QString code = idout.trimmed();
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    // Leading zeros are stripped, keeping one digit, so "000123" becomes "123". The remaining code
    // must be 1 to 5 digits.
    while (code.size() > 1 && code.startsWith(u'0'))
        code.remove(0, 1);
    if (!digits.match(code).hasMatch()) {
        if (error)
            *error = QStringLiteral("Код товара \"") + code +
                     QStringLiteral("\" не помещается в штрих-код этикетки (не больше пяти цифр)!");
        return {};
    }
    ScaleBarcode barcode;
    barcode.kind = weighed ? ScaleBarcode::Kind::weight : ScaleBarcode::Kind::count;
    barcode.item_code = code.toInt();
    // Whole grams divided and multiplied back by the codec come out exact.
    barcode.quantity = weighed ? static_cast<double>(*units) / 1000.0 : static_cast<double>(*units);
    const QString prefix = weighed ? prefix_w : prefix_c;
    const QString out = encode_scale_barcode(barcode, prefix);
    // An empty result from the encoder is reported as a bad prefix for the kind in use.
    if (out.isEmpty() && error)
        *error = QStringLiteral("Префикс штрих-кода весового товара должен быть из двух цифр: ") + prefix;
    return out;
}

double weight_label_sum(long long units, bool weighed, double price)
{
    // The price is per kilogram for weighed goods and per piece otherwise. The product is formed
    // in long double and rounded once, so 1250 grams at 200.0 gives 1.25 × 200 = 250.
    const long double quantity = weighed ? static_cast<long double>(units) / 1000.0L : static_cast<long double>(units);
    return round_money(quantity * static_cast<long double>(price));
}

} // namespace velmora::labels
