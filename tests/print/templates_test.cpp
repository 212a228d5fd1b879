// Every template of reports/templates: it reads, it carries the objects the documents show and hide (hidden by
// default where the documents show them), and filled with its sample data every word fits its box on the paper.

#include "print/render.h"
#include "print/report.h"
#include "print/report_data.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <gtest/gtest.h>

using namespace velmora::print;
using namespace Qt::StringLiterals;

namespace {

// Checks the report templates in two tests, with both directories fixed at build time by macros.
// The first walks the table below, loads each base template plus its "_58" variant when that file
// exists, and checks that each listed object exists with the expected starting visibility. It then
// requires a "_58" variant for four bases. The second loads every XML file in the directory and
// fills it with the JSON sample of the same base name, sharing one sample between a base and its
// "_58" variant. It then prepares it and checks that each text, word and barcode stays within the
// printable width and page height.
const QString templates_dir = QStringLiteral(VELMORA_TEMPLATES_DIR);
const QString samples_dir = QStringLiteral(VELMORA_SAMPLES_DIR);

// Expectations for one template, where base is the file name without ".xml". When both lists are
// empty, only loading is checked.
struct Names
{
    const char *base;
    QStringList shown;  // present and visible until the document hides them
    QStringList hidden; // present and hidden until the document shows them
};

const Names names[] = {
    {"schet",
     {u"memo19"_s, u"memo27"_s, u"memo1"_s, u"memo7"_s, u"memo8"_s, u"memo9"_s, u"memo10"_s, u"memo11"_s},
     {u"memo36"_s, u"memo37"_s, u"memo20"_s}},
    {"fiscschet",
     {u"memo19"_s, u"memo27"_s, u"memo28"_s, u"memo7"_s, u"memo8"_s, u"memo9"_s, u"memo10"_s, u"memo11"_s,
      u"barcode1"_s},
     {u"memo36"_s, u"memo37"_s, u"memo20"_s, u"memo22"_s, u"memo29"_s, u"memo42"_s, u"memo43"_s, u"memoOFD"_s}},
    {"prePay", {u"memo19"_s, u"memo27"_s}, {u"memo36"_s, u"memo37"_s}},
    {"subschet", {u"memo16"_s, u"memo19"_s}, {u"memo36"_s, u"memo37"_s}},
    {"unsubschet", {u"memo16"_s, u"memo19"_s}, {u"memo36"_s, u"memo37"_s}},
    {"cash_in_out", {}, {}},
    {"doc_request", {}, {}},
    {"tarif_barcode", {u"BarCode"_s}, {}},
    {"sticker", {u"barcode"_s}, {}},
    {"sticker_desc_price", {u"barcode"_s}, {}},
    {"sticker_small", {u"barcode"_s}, {}},
    {"sticker_weight", {u"barcode1"_s}, {}},
};

TEST(Templates, EveryDocumentHasItsTemplatesAndObjects)
{
    for (const auto &n : names) {
        const QString base = QString::fromLatin1(n.base);
        QStringList files{base};
        // The "_58" variant is optional in this loop, but when present it must carry the same
        // objects with the same visibility as its base.
        if (QFileInfo::exists(templates_dir + u'/' + base + u"_58.xml"_s))
            files << base + u"_58"_s;
        for (const auto &file : files) {
            Report report;
            QString error;
            // ASSERT ends the whole test at the first template that fails to load, so later
            // entries go unchecked until it loads.
            ASSERT_TRUE(report.load(templates_dir + u'/' + file + u".xml"_s, &error)) << error.toStdString();
            for (const auto &object : n.shown) {
                EXPECT_TRUE(report.has_object(object)) << file.toStdString() << ": " << object.toStdString();
                EXPECT_TRUE(report.is_visible(object)) << file.toStdString() << ": " << object.toStdString();
            }
            for (const auto &object : n.hidden) {
                EXPECT_TRUE(report.has_object(object)) << file.toStdString() << ": " << object.toStdString();
                EXPECT_FALSE(report.is_visible(object)) << file.toStdString() << ": " << object.toStdString();
            }
        }
    }
    // The loop above silently skips absent variants, so these four bases are required explicitly.
    for (const char *with_58 : {"schet", "fiscschet", "subschet", "unsubschet"})
        EXPECT_TRUE(QFileInfo::exists(templates_dir + u'/' + QString::fromLatin1(with_58) + u"_58.xml"_s)) << with_58;
}

TEST(Templates, SampleDataFitsThePaper)
{
    // Sorted by name so failures appear in a stable order. The emptiness check keeps a wrong
    // directory from passing with nothing tested.
    const QStringList files = QDir(templates_dir).entryList({u"*.xml"_s}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    for (const auto &file : files) {
        SCOPED_TRACE(file.toStdString());
        Report report;
        ASSERT_TRUE(report.load(templates_dir + u'/' + file));
        // For example, "schet_58.xml" gives "schet_58", and chopping three characters gives
        // "schet", so both files read "schet.json".
        QString base = QFileInfo(file).completeBaseName();
        if (base.endsWith(u"_58"_s))
            base.chop(3);
        QFile sample(samples_dir + u'/' + base + u".json"_s);
        ASSERT_TRUE(sample.open(QIODevice::ReadOnly)) << "sample data for " << base.toStdString();
        QString error;
        ASSERT_TRUE(apply_json_data(report, sample.readAll(), &error)) << error.toStdString();

        const PreparedReport prepared = report.prepare();
        ASSERT_FALSE(prepared.pages.empty());
        // The right edge in dots: for a printable left of 2 mm and a width of 54 mm it is 56 ×
        // dots_per_mm. The 0.5 allows for rounding.
        const double right = (prepared.printable_left_mm + prepared.printable_width_mm) * dots_per_mm;
        for (const auto &page : prepared.pages) {
            for (const auto &text : page.texts) {
                EXPECT_LE(text.rect.right(), right + 0.5) << text.text.toStdString();
                EXPECT_LE(text.rect.bottom(), page.size.height()) << text.text.toStdString();
                const QFontMetricsF metrics(text.font);
                // The text is copied because it is const and replace works in place. Newlines
                // become spaces so words on every line are measured, and SkipEmptyParts ignores
                // runs of spaces. Each word is checked on its own because a break can only fall
                // between words.
                for (const auto &word : QString(text.text).replace(u'\n', u' ').split(u' ', Qt::SkipEmptyParts))
                    EXPECT_LE(metrics.horizontalAdvance(word), text.rect.width() + 0.5)
                        << "a word wider than its box: " << word.toStdString();
            }
            // Barcodes are checked only for having bars and for their right edge, not their
            // bottom.
            for (const auto &barcode : page.barcodes) {
                EXPECT_FALSE(barcode.bars.empty()) << barcode.code.toStdString();
                EXPECT_LE(barcode.rect.right(), right + 0.5);
            }
            // Each page must also render to a non-null image.
            EXPECT_FALSE(page_image(page).isNull());
        }
    }
}

} // namespace
