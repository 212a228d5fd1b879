#pragma once

// A filled and laid-out report: what every output draws. Coordinates are printer dots of a 203 dpi thermal head
// (8 dots per millimetre), so the roll printer gets its raster without scaling and other outputs scale once.

#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

namespace velmora::print {

inline constexpr double dots_per_mm = 8.0;
inline constexpr double dots_per_inch = dots_per_mm * 25.4;

struct PlacedText
{
    QRectF rect;
    QString text;
    QFont font;        // pixel-sized in dots
    int flags = 0;     // Qt::AlignmentFlag | Qt::TextWordWrap
    bool clip = false; // a fixed-height box shows only the lines that fit
};

struct PlacedRule
{
    QRectF rect; // the line's box; its height is the thickness
    bool dashed = false;
};

struct PlacedBarcode
{
    QRectF rect;
    std::vector<QRectF> bars;
    QString code;
    PlacedText digits; // empty text when the digits are not shown
};

struct PreparedPage
{
    QString name;
    QSizeF size; // dots
    std::vector<PlacedText> texts;
    std::vector<PlacedRule> rules;
    std::vector<PlacedBarcode> barcodes;
    QStringList text_lines; // the same page as plain text, one entry per printed line
};

struct PreparedReport
{
    QString name;
    double width_mm = 80;
    double printable_left_mm = 0; // the part of the width a thermal head covers; the raster is cut to it
    double printable_width_mm = 80;
    bool roll = true;
    std::vector<PreparedPage> pages; // copies already repeated
    QString plain_text() const;      // every page's lines; pages end with a form feed line
};

} // namespace velmora::print
