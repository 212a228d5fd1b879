// The report preview: one paper per page, the chosen printer first, "Печать" sends the same pages there, a failure
// stays on screen with its reason.

#include "print/printer_output.h"
#include "print/report.h"
#include "print/ui/report_preview.h"
#include "support/accessibility.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace velmora;
using namespace Qt::StringLiterals;

namespace {

// A fake printer system lists "Office" (the default) and "Final". Printing to "Final" fails with a
// reason, while any other name records "name:page count". The test opens the preview of a two-page
// report with a spool name as the chosen printer, then checks the pages and the printer box, a
// failed print and a successful one.
class ListPrinters final : public print::PrinterSystem
{
public:
    QStringList printers() const override { return {u"Office"_s, u"Final"_s}; }
    QString default_printer() const override { return u"Office"_s; }
    QString print(const print::PreparedReport &report, const QString &name) override
    {
        if (name == u"Final")
            return u"Принтер \"Final\" не в сети"_s;
        printed << name + u':' + QString::number(report.pages.size());
        return {};
    }
    QStringList printed;
};

print::PreparedReport two_pages()
{
    print::Report report;
    EXPECT_TRUE(report.load_xml(uR"(<report paper="label" width="58" height="30"><page name="Page1">
        <title><row><text>Кофе</text></row></title></page></report>)"_s));
    // One page with two copies prepares into two pages, which the preview shows as two labels
    // named "page".
    report.set_page_copies(u"Page1"_s, 2);
    return report.prepare();
}

TEST(ReportPreview, ShowsThePagesAndPrintsWhereChosen)
{
    ListPrinters printers;
    ReportPreview preview(two_pages(), printers, u"spool:/tmp/x"_s);
    EXPECT_TRUE(velmora::testing::unnamed_controls(&preview).isEmpty())
        << velmora::testing::unnamed_controls(&preview).join(u'\n').toStdString();
    EXPECT_EQ(preview.page_count(), 2);
    EXPECT_EQ(preview.findChildren<QLabel *>(u"page"_s).size(), 2);
    // The name given to the constructor comes first, so the box holds it plus the two listed
    // printers, three entries.
    EXPECT_EQ(preview.printer_box()->currentText(), u"spool:/tmp/x"_s);
    EXPECT_EQ(preview.printer_box()->count(), 3);

    preview.printer_box()->setCurrentText(u"Final"_s);
    preview.print_button()->click();
    // The failure leaves the reason on screen and records nothing. The following print to "Office"
    // records "Office:2" and accepts the dialog.
    EXPECT_EQ(preview.status()->text(), u"Принтер \"Final\" не в сети"_s);
    EXPECT_TRUE(printers.printed.isEmpty());

    preview.printer_box()->setCurrentText(u"Office"_s);
    preview.print_button()->click();
    EXPECT_EQ(printers.printed, QStringList{u"Office:2"_s});
    EXPECT_EQ(preview.result(), QDialog::Accepted);
}

} // namespace
