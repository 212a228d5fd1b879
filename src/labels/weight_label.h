#pragma once

// The packing station's weight label: the quantity as typed ("0,532", ".5", "7") read into whole grams or whole
// pieces, and the label's EAN-13 built from them through the codec the till reads labels with, so what the label
// says and what the till sells always agree. What the five digits cannot carry is refused with the reason.

#include <QString>
#include <optional>

namespace velmora::labels {

// Grams for a weighed item, pieces for a counted one; nothing (and the reason in error) for a text that is not a
// number, a weight finer than a gram, a fractional count, zero, 100 kg or 100000 pieces and more.
std::optional<long long> label_quantity_units(const QString &typed, bool weighed, QString *error);

// The label's thirteen digits: the weight prefix for a weighed item, else the count prefix; the item's code (idout)
// in five digits; the quantity in five. Empty, with the reason in error, when the quantity is refused or the code is
// not a number of at most five digits.
QString weight_label_barcode(const QString &idout, bool weighed, const QString &typed, const QString &prefix_w,
                             const QString &prefix_c, QString *error);

// The label's sum: the quantity read as the barcode carries it times the price, rounded to kopecks.
double weight_label_sum(long long units, bool weighed, double price);

} // namespace velmora::labels
