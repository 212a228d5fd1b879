/*
 * Turns a code into bars through zint, placed on whole printer dots. zint encodes the code and
 * lays out a vector symbol, and the span of its rectangles gives the size of one module in vector
 * units. Each bar is then re-placed on a grid of whole-dot modules sized to fit max_width. On
 * failure the error field is set and no bars are returned; the human-readable digits are filled in
 * last.
 */
#include "print/barcode.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <zint.h>

namespace velmora::print {

BarcodeBars encode_barcode(BarcodeType type, const QString &code, double max_width, double height)
{
    BarcodeBars out;
    const QByteArray data = code.trimmed().toUtf8();
    if (data.isEmpty()) {
        out.error = QStringLiteral("пустой штрихкод");
        return out;
    }
    std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)> symbol(ZBarcode_Create(), &ZBarcode_Delete);
    symbol->symbology = type == BarcodeType::ean13 ? BARCODE_EANX : BARCODE_CODE128;
    symbol->show_hrt = 0;
    symbol->output_options |= BARCODE_NO_QUIET_ZONES;
    // Only the length is checked here, so the message can name the code; any other rejection comes
    // back as zint's errtxt below.
    if (type == BarcodeType::ean13 && (data.size() != 12 && data.size() != 13)) {
        out.error = QStringLiteral("EAN-13 должен содержать 12 или 13 цифр: ") + code;
        return out;
    }
    int rc = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char *>(data.constData()),
                             static_cast<int>(data.size()));
    if (rc >= ZINT_ERROR) {
        out.error = QString::fromUtf8(symbol->errtxt);
        return out;
    }
    rc = ZBarcode_Buffer_Vector(symbol.get(), 0);
    if (rc >= ZINT_ERROR || !symbol->vector || symbol->width <= 0) {
        out.error = QString::fromUtf8(symbol->errtxt);
        return out;
    }
    float min_x = 1e9F;
    float max_x = -1e9F;
    for (auto *rect = symbol->vector->rectangles; rect; rect = rect->next) {
        min_x = std::min(min_x, rect->x);
        max_x = std::max(max_x, rect->x + rect->width);
    }
    const double unit = double(max_x - min_x) / symbol->width; // vector units per module
    // Whole dots per module, never fewer than one. EAN-13 is 95 modules wide, so a max_width of
    // 380 gives 4 dots (380 wide) and 300 gives floor(3.16) = 3 (285 wide).
    const int module = std::max(1, int(std::floor(max_width / symbol->width)));
    out.width = double(symbol->width) * module;
    for (auto *rect = symbol->vector->rectangles; rect; rect = rect->next) {
        const double left = std::round((rect->x - min_x) / unit) * module;
        // Rounding to whole modules keeps every bar edge on the dot grid, and no bar is narrower
        // than one module.
        const double width = std::max(1.0, std::round(rect->width / unit)) * module;
        out.bars.emplace_back(left, 0.0, width, height);
    }
    // EAN-13 digits: the code with its check digit, as zint computed it.
    if (type == BarcodeType::ean13) {
        const QString digits = data.size() == 12 ? QString::fromLatin1(data) : QString::fromLatin1(data.left(12));
        int sum = 0;
        // Weights run 1, 3, 1, 3 from the left. For example, 123456789012 sums to 92, so the check
        // digit is (10 - 2) % 10 = 8 and the text reads 1234567890128.
        for (int i = 0; i < 12; ++i)
            sum += (digits.at(i).unicode() - u'0') * (i % 2 ? 3 : 1);
        out.digits = digits + QChar(u'0' + (10 - sum % 10) % 10);
    } else {
        out.digits = code.trimmed();
    }
    return out;
}

} // namespace velmora::print
