/*
 * Lays out nothing itself; it turns an already prepared report into pixels or files. paint_page
 * draws one page's placed texts, rules and barcodes in dot coordinates onto whatever painter it is
 * given. page_image and report_image run it into white images at the head resolution, and
 * write_pdf runs it into a PDF whose resolution makes one painter unit equal one dot. write_png
 * and write_text save the stacked image or the report's plain-text form, and every writer returns
 * an empty string on success or a message otherwise.
 */
#include "print/render.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <algorithm>

namespace velmora::print {

void paint_page(const PreparedPage &page, QPainter &painter)
{
    // The outer save/restore keeps the pen and font changes below from leaking into the caller's
    // painter.
    painter.save();
    painter.setPen(Qt::black);
    for (const auto &text : page.texts) {
        painter.setFont(text.font);
        // Layout sets clip for objects with a fixed height, so lines beyond the box are cut off
        // instead of spilling onto what lies below. The inner save/restore confines the clip to
        // this one text.
        if (text.clip) {
            painter.save();
            painter.setClipRect(text.rect);
            painter.drawText(text.rect, text.flags, text.text);
            painter.restore();
        } else {
            painter.drawText(text.rect, text.flags, text.text);
        }
    }
    for (const auto &rule : page.rules) {
        if (!rule.dashed) {
            painter.fillRect(rule.rect, Qt::black);
            continue;
        }
        // A dash is 1.5 mm long and a new one starts every 3 mm; the min() cuts the last dash at
        // the rule's right edge. For a 5 mm rule, dashes are drawn at 0–1.5 mm and 3–4.5 mm, and
        // the loop stops because the next start at 6 mm is past the right edge.
        const double dash = dots_per_mm * 1.5;
        for (double x = rule.rect.left(); x < rule.rect.right(); x += dash * 2)
            painter.fillRect(QRectF(x, rule.rect.top(), std::min(dash, rule.rect.right() - x), rule.rect.height()),
                             Qt::black);
    }
    for (const auto &barcode : page.barcodes) {
        for (const auto &bar : barcode.bars)
            painter.fillRect(bar, Qt::black);
        // The digits stay empty when the object has human_text off, so only the bars are drawn.
        if (!barcode.digits.text.isEmpty()) {
            painter.setFont(barcode.digits.font);
            painter.drawText(barcode.digits.rect, barcode.digits.flags, barcode.digits.text);
        }
    }
    painter.restore();
}

QImage page_image(const PreparedPage &page)
{
    // page.size is in dots, so each image pixel is one dot; the dots-per-metre values let saved
    // images carry the print head's resolution.
    QImage image(page.size.toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setDotsPerMeterX(int(dots_per_mm * 1000));
    image.setDotsPerMeterY(int(dots_per_mm * 1000));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    paint_page(page, painter);
    return image;
}

QImage report_image(const PreparedReport &report)
{
    // A roll comes out as one continuous strip, while separate pages are divided by a 3 mm
    // light-gray gap; the same gray also fills the space beside pages narrower than the widest
    // one.
    const int gap = report.roll ? 0 : int(dots_per_mm * 3);
    int width = 0;
    int height = 0;
    for (const auto &page : report.pages) {
        width = std::max(width, page.size.toSize().width());
        // The gap is added after every page, the last one included.
        height += page.size.toSize().height() + gap;
    }
    // The max(1, …) calls keep a report without pages from producing a null image, which could not
    // be painted or saved.
    QImage image(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
    image.fill(report.roll ? Qt::white : Qt::lightGray);
    image.setDotsPerMeterX(int(dots_per_mm * 1000));
    image.setDotsPerMeterY(int(dots_per_mm * 1000));
    QPainter painter(&image);
    int y = 0;
    for (const auto &page : report.pages) {
        painter.drawImage(0, y, page_image(page));
        y += page.size.toSize().height() + gap;
    }
    return image;
}

QString write_pdf(const PreparedReport &report, const QString &path)
{
    // This check also guards the pages.front() call below.
    if (report.pages.empty())
        return QStringLiteral("нет страниц для печати");
    QPdfWriter writer(path);
    // Setting the resolution to the head's dots per inch makes painter coordinates equal dots,
    // which is the unit paint_page draws in.
    writer.setResolution(int(dots_per_inch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setCreator(QStringLiteral("Velmora FrontOffice"));
    writer.setTitle(report.name);
    auto size_of = [](const PreparedPage &page) {
        // Converts the page size from dots to millimetres; ExactMatch keeps the custom size
        // instead of letting it snap to a nearby standard paper size.
        return QPageSize(QSizeF(page.size.width() / dots_per_mm, page.size.height() / dots_per_mm),
                         QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    };
    // The first page's size has to be set before painting begins; each later page gets its size
    // before newPage(), because newPage() opens the new page at the writer's current size.
    writer.setPageSize(size_of(report.pages.front()));
    QPainter painter;
    if (!painter.begin(&writer))
        return QStringLiteral("не удалось создать файл ") + path;
    for (size_t i = 0; i < report.pages.size(); ++i) {
        if (i > 0) {
            writer.setPageSize(size_of(report.pages[i]));
            writer.newPage();
        }
        paint_page(report.pages[i], painter);
    }
    // end() finishes the PDF file, so write errors only show up here.
    if (!painter.end())
        return QStringLiteral("не удалось записать файл ") + path;
    return {};
}

QString write_png(const PreparedReport &report, const QString &path)
{
    if (!report_image(report).save(path, "PNG"))
        return QStringLiteral("не удалось записать файл ") + path;
    return {};
}

QString write_text(const PreparedReport &report, const QString &path)
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // write leaves any existing file untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(report.plain_text().toUtf8()) < 0 || !file.commit())
        return QStringLiteral("не удалось записать файл ") + path;
    return {};
}

} // namespace velmora::print
