#pragma once

// EAN-13 and the barcodes label scales print: two characters of prefix ("22" weighed goods, "21" counted goods by
// default), five of the item's code (or PLU number), five of the quantity (grams, or pieces) and the check digit.
// The till decodes them and the packing station encodes them, through the same two functions.

#include <QString>
#include <optional>

namespace velmora {

// The EAN-13 check digit of twelve digits; -1 when the text is not twelve digits.
int ean13_check_digit(const QString &twelve_digits);
// Whether the text is thirteen digits whose last is their check digit.
bool ean13_valid(const QString &code);

struct ScaleBarcode
{
    enum class Kind { weight, count };
    Kind kind = Kind::weight;
    int item_code = 0;   // the item's code, or its PLU number
    double quantity = 0; // kilograms (three decimals) for a weighed item, pieces for a counted one
};

// A barcode of the scales: nothing when the code does not start with either prefix or is not thirteen characters
// long (it is then an ordinary barcode). A code that is a scale barcode but cannot be read (letters, a wrong check
// digit) gives its reason in error, in the operator's words.
std::optional<ScaleBarcode> decode_scale_barcode(const QString &code, const QString &weight_prefix,
                                                 const QString &count_prefix, QString *error);
// The thirteen characters for an item and a quantity; empty when the prefix is not two digits or the code or the
// quantity do not fit five digits (a weight above 99.999 kg, a count above 99999).
QString encode_scale_barcode(const ScaleBarcode &barcode, const QString &prefix);

} // namespace velmora
