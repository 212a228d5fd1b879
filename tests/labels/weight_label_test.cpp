// The packing station's weight label: the quantity as the packer types it read into grams or pieces, what the
// label's five digits cannot carry refused, and every label read back by the till's decoder as the same item and
// quantity.

#include "base/barcode.h"
#include "labels/weight_label.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

namespace velmora::labels {
namespace {

// The weighed prefix begins every weighed label and the counted prefix every piece label, as the
// first two examples show.
const QString prefix_w = QStringLiteral("22");
const QString prefix_c = QStringLiteral("21");

TEST(WeightLabel, the_examples_give_their_barcodes)
{
    QString error;
    // 123 becomes item 00123 and 0,532 kg becomes 00532 grams after the prefix 22; the thirteenth
    // digit, 8, is the EAN-13 check digit of the first twelve.
    EXPECT_EQ(weight_label_barcode(QStringLiteral("123"), true, QStringLiteral("0,532"), prefix_w, prefix_c, &error),
              QStringLiteral("2200123005328"));
    // Three pieces are written as 00003 behind the counted prefix 21.
    EXPECT_EQ(weight_label_barcode(QStringLiteral("45"), false, QStringLiteral("3"), prefix_w, prefix_c, &error),
              QStringLiteral("2100045000039"));
    // The prefixes are the point's.
    EXPECT_EQ(weight_label_barcode(QStringLiteral("45"), false, QStringLiteral("3"), QStringLiteral("27"),
                                   QStringLiteral("28"), &error)
                  .left(2),
              QStringLiteral("28"));
}

TEST(WeightLabel, quantity_digits_and_refusals)
{
    struct Case
    {
        const char *typed;
        bool weighed;
        long long units; // 0: refused
    };
    // A weighed quantity is kilograms with a comma or a point, turned into grams: at most three
    // decimals unless the rest are zeros (0,5320 passes, 0,5325 does not), and 100 kg is refused
    // because 100000 does not fit five digits. A counted quantity must be whole, so 3,0 passes and
    // 1,5 does not; zero, signs, text and overflowing numbers fail both kinds.
    const Case cases[] = {
        {"0,532", true, 532},
        {"0.532", true, 532},
        {".5", true, 500},
        {"00,5", true, 500},
        {"12", true, 12000},
        {"1,5", true, 1500},
        {" 1,5 ", true, 1500},
        {"99,999", true, 99999},
        {"9.999", true, 9999},
        {"0,5320", true, 532},
        {"1,", true, 1000},
        {"0,001", true, 1},
        {"100", true, 0},
        {"100,0", true, 0},
        {"99,9995", true, 0},
        {"0,5325", true, 0},
        {"1,5 шт", true, 0},
        {"", true, 0},
        {",", true, 0},
        {"0", true, 0},
        {"0,0004", true, 0},
        {"-1", true, 0},
        {"1,2,3", true, 0},
        {"abc", true, 0},
        {"123456789012345678", true, 0},
        {"3", false, 3},
        {"7", false, 7},
        {"3,0", false, 3},
        {"99999", false, 99999},
        {"1,5", false, 0},
        {"0,5", false, 0},
        {"100000", false, 0},
        {"0", false, 0},
        {"1,5 шт", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.weighed ? " weighed" : " counted"));
        QString error;
        const std::optional<long long> units = label_quantity_units(QString::fromUtf8(c.typed), c.weighed, &error);
        EXPECT_EQ(units.value_or(0), c.units);
        // The error text is set exactly when the quantity is refused, never alongside a value.
        EXPECT_EQ(error.isEmpty(), c.units != 0) << error.toStdString();
        const QString code = weight_label_barcode(QStringLiteral("123"), c.weighed, QString::fromUtf8(c.typed),
                                                  prefix_w, prefix_c, &error);
        // A refused quantity yields an empty barcode.
        if (c.units == 0) {
            EXPECT_TRUE(code.isEmpty());
            continue;
        }
        ASSERT_EQ(code.size(), 13);
        // Characters 7 to 11 carry the quantity, zero-padded, so 532 shows as 00532.
        EXPECT_EQ(code.mid(7, 5), QStringLiteral("%1").arg(c.units, 5, 10, QChar(u'0')));
        // The till reads the same item and quantity back.
        QString decode_error;
        const auto read = decode_scale_barcode(code, prefix_w, prefix_c, &decode_error);
        ASSERT_TRUE(read.has_value()) << decode_error.toStdString();
        EXPECT_EQ(read->kind, c.weighed ? ScaleBarcode::Kind::weight : ScaleBarcode::Kind::count);
        EXPECT_EQ(read->item_code, 123);
        // The decoder divides weighed units by 1000, so 532 reads back as 0.532.
        EXPECT_DOUBLE_EQ(read->quantity, c.weighed ? c.units / 1000.0 : static_cast<double>(c.units));
    }
}

TEST(WeightLabel, item_codes_that_fit_five_digits_only)
{
    // Leading zeros are dropped before the five-digit check, so 000123 passes while 123456 is
    // refused; empty, signed, spaced or non-digit codes fail with the error set.
    const struct
    {
        const char *idout;
        int item; // -1: refused
    } cases[] = {{"123", 123}, {"00123", 123}, {"99999", 99999}, {"0", 0},    {"123456", -1},
                 {"", -1},     {"12a", -1},    {"-5", -1},       {"1 2", -1}, {"000123", 123}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.idout);
        QString error;
        const QString code =
            weight_label_barcode(QString::fromUtf8(c.idout), true, QStringLiteral("1"), prefix_w, prefix_c, &error);
        if (c.item < 0) {
            EXPECT_TRUE(code.isEmpty());
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        QString decode_error;
        const auto read = decode_scale_barcode(code, prefix_w, prefix_c, &decode_error);
        ASSERT_TRUE(read.has_value()) << decode_error.toStdString();
        EXPECT_EQ(read->item_code, c.item);
    }
}

TEST(WeightLabel, sum_of_what_the_barcode_carries)
{
    // A weighed sum is grams times the price per kilogram over 1000, e.g. 1500 × 450.5 / 1000 =
    // 675.75; a counted one is pieces times price, 3 × 99.9 = 299.7.
    EXPECT_DOUBLE_EQ(weight_label_sum(532, true, 1000), 532);
    EXPECT_DOUBLE_EQ(weight_label_sum(1500, true, 450.5), 675.75);
    EXPECT_DOUBLE_EQ(weight_label_sum(333, true, 10), 3.33);
    EXPECT_DOUBLE_EQ(weight_label_sum(3, false, 99.9), 299.7);
}

} // namespace
} // namespace velmora::labels
