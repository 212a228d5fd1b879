// The scale barcode codec: what the till reads from a label, what the packing station prints, and the two agreeing.

#include "base/barcode.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

const QString weight_prefix = QStringLiteral("22");
const QString count_prefix = QStringLiteral("21");

TEST(BarcodeTest, CheckDigitOfKnownCodes)
{
    EXPECT_EQ(ean13_check_digit(QStringLiteral("400638133393")), 1);
    EXPECT_EQ(ean13_check_digit(QStringLiteral("590123412345")), 7);
    EXPECT_EQ(ean13_check_digit(QStringLiteral("40063813339")), -1);
    EXPECT_EQ(ean13_check_digit(QStringLiteral("40063813339x")), -1);
    EXPECT_TRUE(ean13_valid(QStringLiteral("4006381333931")));
    EXPECT_FALSE(ean13_valid(QStringLiteral("4006381333932")));
}

TEST(BarcodeTest, DecodesTheScalesLabels)
{
    struct Case
    {
        const char *code;
        bool scale;    // a scale barcode at all
        bool readable; // read without an error
        ScaleBarcode::Kind kind;
        int item;
        double quantity;
    };
    const Case cases[] = {
        {"2200012123454", true, true, ScaleBarcode::Kind::weight, 12, 12.345},
        {"2100012123457", true, true, ScaleBarcode::Kind::count, 12, 12345},
        {"2200012012345", true, true, ScaleBarcode::Kind::weight, 12, 1.234},
        {"2200012123455", true, false, ScaleBarcode::Kind::weight, 0, 0},   // wrong check digit
        {"22000A2123454", true, false, ScaleBarcode::Kind::weight, 0, 0},   // a letter in the item code
        {"2200012123A54", true, false, ScaleBarcode::Kind::weight, 0, 0},   // a letter in the weight
        {"4006381333931", false, false, ScaleBarcode::Kind::weight, 0, 0},  // an ordinary EAN-13
        {"220001212345", false, false, ScaleBarcode::Kind::weight, 0, 0},   // twelve characters
        {"22000121234540", false, false, ScaleBarcode::Kind::weight, 0, 0}, // fourteen
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        QString error;
        const auto decoded = decode_scale_barcode(QString::fromLatin1(c.code), weight_prefix, count_prefix, &error);
        ASSERT_EQ(decoded.has_value(), c.scale && c.readable);
        EXPECT_EQ(!error.isEmpty(), c.scale && !c.readable);
        if (!decoded)
            continue;
        EXPECT_EQ(decoded->kind, c.kind);
        EXPECT_EQ(decoded->item_code, c.item);
        EXPECT_DOUBLE_EQ(decoded->quantity, c.quantity);
    }
}

TEST(BarcodeTest, PrefixesComeFromTheSettings)
{
    QString error;
    const auto decoded =
        decode_scale_barcode(QStringLiteral("2200012123454"), QStringLiteral("27"), QStringLiteral("22"), &error);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->kind, ScaleBarcode::Kind::count);
    EXPECT_FALSE(
        decode_scale_barcode(QStringLiteral("2200012123454"), QStringLiteral("27"), QStringLiteral("28"), &error));
}

TEST(BarcodeTest, EncodedLabelsReadBack)
{
    const ScaleBarcode samples[] = {
        {ScaleBarcode::Kind::weight, 12, 12.345},   {ScaleBarcode::Kind::weight, 99999, 0.005},
        {ScaleBarcode::Kind::weight, 7, 0.1 + 0.2}, // 0.30000000000000004 kg is 300 g
        {ScaleBarcode::Kind::count, 42, 3},         {ScaleBarcode::Kind::count, 1, 99999},
    };
    for (const ScaleBarcode &sample : samples) {
        const QString prefix = sample.kind == ScaleBarcode::Kind::weight ? weight_prefix : count_prefix;
        const QString code = encode_scale_barcode(sample, prefix);
        SCOPED_TRACE(code.toStdString());
        ASSERT_EQ(code.size(), 13);
        EXPECT_TRUE(ean13_valid(code));
        QString error;
        const auto back = decode_scale_barcode(code, weight_prefix, count_prefix, &error);
        ASSERT_TRUE(back) << error.toStdString();
        EXPECT_EQ(back->kind, sample.kind);
        EXPECT_EQ(back->item_code, sample.item_code);
        EXPECT_NEAR(back->quantity, sample.quantity, 1e-9);
    }
    EXPECT_EQ(encode_scale_barcode({ScaleBarcode::Kind::weight, 12, 0.3}, weight_prefix),
              QStringLiteral("2200012003008"));
    // What does not fit five digits is not printed.
    EXPECT_TRUE(encode_scale_barcode({ScaleBarcode::Kind::weight, 12, 100.0}, weight_prefix).isEmpty());
    EXPECT_TRUE(encode_scale_barcode({ScaleBarcode::Kind::count, 100000, 1}, count_prefix).isEmpty());
    EXPECT_TRUE(encode_scale_barcode({ScaleBarcode::Kind::count, 1, 1}, QStringLiteral("2")).isEmpty());
}

} // namespace
} // namespace velmora
