#pragma once

// Barcode bars from libzint: EAN-13 and Code 128, in whole printer dots so a thermal head prints them crisply.

#include "print/report_template.h"

#include <QRectF>
#include <QString>
#include <vector>

namespace velmora::print {

struct BarcodeBars
{
    QString error;            // empty when the code could be encoded
    QString digits;           // the human-readable text (EAN-13 with its check digit)
    double width = 0;         // dots
    std::vector<QRectF> bars; // from (0, 0); bars are height tall
};

// Encodes code as bars no wider than max_width dots, each module a whole number of dots.
BarcodeBars encode_barcode(BarcodeType type, const QString &code, double max_width, double height);

} // namespace velmora::print
