#pragma once

// Drawing a prepared report: onto any QPainter, into images, a PDF file, or the plain-text form.

#include "print/prepared_report.h"

#include <QImage>
#include <QString>

class QPainter;

namespace velmora::print {

// Draws one page in dots; the painter's transform scales it to its device.
void paint_page(const PreparedPage &page, QPainter &painter);
// A page at the thermal head's resolution, black on white.
QImage page_image(const PreparedPage &page);
// Every page below the previous one in one image (a roll as it leaves the printer; labels with a gap).
QImage report_image(const PreparedReport &report);

// Empty on success, the reason otherwise.
QString write_pdf(const PreparedReport &report, const QString &path);
QString write_png(const PreparedReport &report, const QString &path);
QString write_text(const PreparedReport &report, const QString &path);

} // namespace velmora::print
