// The template engine: plain-text variables, names without case, hidden objects freeing their space, data bands
// with groups and totals over several datasets, number and date formats, roll and label pages, copies, barcodes
// and the format's errors.

#include "print/barcode.h"
#include "print/report.h"

#include <gtest/gtest.h>

using namespace velmora::print;
using namespace Qt::StringLiterals;

namespace {

// A failed load is reported with its error message, and the report is still returned so the test
// can go on.
Report loaded(const QString &xml)
{
    Report report;
    QString error;
    EXPECT_TRUE(report.load_xml(xml, &error)) << error.toStdString();
    return report;
}

// Prepares the report once and joins the text lines of all pages in page order.
QStringList lines_of(const Report &report)
{
    const PreparedReport prepared = report.prepare();
    QStringList out;
    for (const auto &page : prepared.pages)
        out += page.text_lines;
    return out;
}

// 80 mm wide minus two 4 mm margins leaves 72 mm for 48 columns. Object names mix case, and memo36
// starts hidden.
const QString bill = uR"(<report width="80" margin="4" columns="48">
  <title>
    <row><text name="Memo1">Примечание: [note]</text></row>
    <row>
      <text name="memo27" w="20">Стол:</text>
      <text name="MEMO19" x="20">[Table]</text>
    </row>
    <row><text name="memo2">Итого: [totalsum]</text></row>
    <row><text name="memo36" visible="0">Гостей: [guest_count]</text></row>
  </title>
</report>)"_s;

struct PlainCase
{
    const char *what;
    QString value;
    QStringList expected;
};

// The label is 20 mm of the 72 mm between the margins: at 48 characters a line the value starts in column 13.
TEST(ReportVariables, ValuesPrintAsTypedAndAreNeverReadAgain)
{
    // Brackets, quotes and aggregate syntax inside a value print literally, and a newline in the
    // value splits it over two lines.
    const PlainCase cases[] = {
        {"apostrophe", u"O'Brien's 'party'"_s, {u"Примечание: O'Brien's 'party'"_s}},
        {"double quotes", u"\"VIP\" стол"_s, {u"Примечание: \"VIP\" стол"_s}},
        {"a field of the template", u"[table] и [totalsum|money]"_s, {u"Примечание: [table] и [totalsum|money]"_s}},
        {"an aggregate", u"[sum(f_data_set.summa)]"_s, {u"Примечание: [sum(f_data_set.summa)]"_s}},
        {"newline", u"без лука\nсоус отдельно"_s, {u"Примечание: без лука"_s, u"соус отдельно"_s}},
        {"brackets left open", u"[[ ]] [ ["_s, {u"Примечание: [[ ]] [ ["_s}},
    };
    for (const auto &c : cases) {
        Report report = loaded(bill);
        report.set_variable(u"note"_s, c.value);
        report.set_variable(u"table"_s, u"7"_s);
        report.set_variable(u"totalsum"_s, u"1200"_s);
        const QStringList lines = lines_of(report);
        ASSERT_GE(lines.size(), c.expected.size()) << c.what;
        EXPECT_EQ(lines.mid(0, c.expected.size()), c.expected) << c.what;
        // The table row follows the note's last line: "Стол:" plus 8 spaces puts the value at
        // index 13.
        EXPECT_EQ(lines.at(c.expected.size()), u"Стол:        7"_s) << c.what;
    }
}

TEST(ReportVariables, NamesWithoutCaseAndUnsetPrintsEmpty)
{
    Report report = loaded(bill);
    report.set_variable(u"TABLE"_s, u"Зал 2"_s);
    // hide and show find objects whatever the case, and return false for an unknown name.
    EXPECT_TRUE(report.hide(u"memo1"_s)) << "the template names it Memo1";
    EXPECT_TRUE(report.show(u"MEMO36"_s));
    EXPECT_FALSE(report.hide(u"memo99"_s)) << "no such object";
    // Unset variables print as empty, and trailing spaces are dropped, so "Итого: " becomes
    // "Итого:".
    EXPECT_EQ(lines_of(report), (QStringList{u"Стол:        Зал 2"_s, u"Итого:"_s, u"Гостей:"_s}));
}

TEST(ReportVisibility, HiddenObjectsFreeTheirSpace)
{
    Report report = loaded(bill);
    report.set_variable(u"note"_s, u"x"_s);
    const PreparedReport all = report.prepare();

    report.hide(u"memo1"_s);
    const PreparedReport without_note = report.prepare();
    EXPECT_LT(without_note.pages[0].size.height(), all.pages[0].size.height());
    // Hiding the note removes exactly one text line and shortens the roll.
    EXPECT_EQ(without_note.pages[0].text_lines.size(), all.pages[0].text_lines.size() - 1);

    // One of two objects of a row hidden: the row stays, as tall as before.
    report.hide(u"memo19"_s);
    const PreparedReport label_only = report.prepare();
    EXPECT_EQ(label_only.pages[0].size.height(), without_note.pages[0].size.height());
    EXPECT_EQ(label_only.pages[0].text_lines.at(0), u"Стол:"_s);

    // Both hidden: the row goes, and the rows below move up by its height.
    report.hide(u"memo27"_s);
    const PreparedReport no_row = report.prepare();
    ASSERT_EQ(no_row.pages[0].texts.size(), 1u);
    // The move is measured on the last remaining text, which sits below the removed row.
    const double moved = without_note.pages[0].texts.back().rect.top() - no_row.pages[0].texts.back().rect.top();
    EXPECT_GT(moved, 0);
    EXPECT_NEAR(no_row.pages[0].size.height() + moved, without_note.pages[0].size.height(), 1.0)
        << "a roll ends on a whole dot";
}

TEST(ReportVisibility, HideEmptyAndConditions)
{
    Report report = loaded(uR"(<report width="58" columns="32"><title>
        <row><text hide-empty="1">Примечание: [note]</text></row>
        <row><text w="20" if="[client]">Клиент:</text><text x="20" if="[client]">[client]</text></row>
        <row><text>конец</text></row></title></report>)"_s);
    // hide-empty drops the note when its variable is unset, and if="[client]" drops both objects
    // of the client row.
    EXPECT_EQ(lines_of(report), QStringList{u"конец"_s});
    report.set_variable(u"note"_s, u"тихо"_s);
    report.set_variable(u"client"_s, u"Пётр"_s);
    EXPECT_EQ(lines_of(report), (QStringList{u"Примечание: тихо"_s, u"Клиент:     Пётр"_s, u"конец"_s}));
}

Dataset sales()
{
    Dataset d;
    d.columns = QStringList{u"group_field"_s, u"name"_s, u"summa"_s};
    // Three rows in two groups in order, with decimal points in summa.
    d.rows = {{u"Бар"_s, u"Чай"_s, u"100"_s}, {u"Бар"_s, u"Кофе"_s, u"250.5"_s}, {u"Кухня"_s, u"Суп"_s, u"400"_s}};
    return d;
}

TEST(ReportBands, GroupsTotalsAndSeveralDatasets)
{
    Report report = loaded(uR"(<report width="80" columns="40">
      <title><row><text>Отчёт [period]</text></row></title>
      <data dataset="f_data_set_act" group="group_field">
        <header><row><text>Товар</text></row></header>
        <group-header><row><text>== [group_field] ==</text></row></group-header>
        <row><text w="30">[line#]. [f_data_set_act.name]</text><text x="30" align="right">[summa|money]</text></row>
        <group-footer><row><text>итого [sum(f_data_set_act.summa)] ([count(f_data_set_act)])</text></row></group-footer>
        <footer><row><text>всего [sum(f_data_set_act.summa)|money]</text></row></footer>
      </data>
      <data dataset="f_data_set_cash">
        <header><row><text>Касса</text></row></header>
        <row><text>[cashname]: [sum_end]</text></row>
      </data>
      <data dataset="f_data_set_clients">
        <header><row><text>Клиенты</text></row></header>
        <row><text>[clientname]</text></row>
      </data>
      <summary><row><text>первая касса [f_data_set_cash.cashname]</text></row></summary>
    </report>)"_s);
    report.set_variable(u"period"_s, u"ОТ: 14.12"_s);
    // Dataset names are matched whatever the case.
    report.bind_dataset(u"F_DATA_SET_ACT"_s, sales());
    Dataset cash;
    cash.columns = QStringList{u"cashname"_s, u"sum_end"_s};
    cash.rows = {{u"Основная"_s, u"5000"_s}, {u"Сейф"_s, u"0"_s}};
    report.bind_dataset(u"f_data_set_cash"_s, cash);
    report.bind_dataset(u"f_data_set_clients"_s, Dataset{{u"clientname"_s}, {}});

    // line# keeps counting across groups (Суп is 3). The group footer prints its sum unformatted
    // (100 + 250.5 = 350.5), the footer money-formatted (750.50), and the summary takes the first
    // cash row.
    EXPECT_EQ(lines_of(report), (QStringList{
                                    u"Отчёт ОТ: 14.12"_s,
                                    u"Товар"_s,
                                    u"== Бар =="_s,
                                    u"1. Чай                            100.00"_s,
                                    u"2. Кофе                           250.50"_s,
                                    u"итого 350.5 (2)"_s,
                                    u"== Кухня =="_s,
                                    u"3. Суп                            400.00"_s,
                                    u"итого 400 (1)"_s,
                                    u"всего 750.50"_s,
                                    u"Касса"_s,
                                    u"Основная: 5000"_s,
                                    u"Сейф: 0"_s,
                                    u"первая касса Основная"_s,
                                }))
        << "an empty dataset prints nothing, not even its header";
}

TEST(ReportFormats, NumbersAndDates)
{
    const struct
    {
        const char *value;
        const char *format;
        const char *expected;
    } cases[] = {
        {"1234.5", "money", "1234.50"},
        {"1,5", "money", "1.50"},
        {"2", "n3", "2.000"},
        {"150.0", "num", "150"},
        {"-0.125", "n2", "-0.12"},
        {"abc", "money", "abc"},
        {"", "money", ""},
        {"7", "unknown", "7"},
        {"2026-12-14 18:05:09", "datetime", "14.12.2026 18:05"},
        {"2026-12-14 18:05:09", "date", "14.12.2026"},
        {"2026-12-14 18:05:09", "time", "18:05"},
        {"2026-12-14", "date:dd.MM.yy", "14.12.26"},
        {"не дата", "date", "не дата"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(format_value(QString::fromUtf8(c.value), QString::fromUtf8(c.format)), QString::fromUtf8(c.expected))
            << c.value << " | " << c.format;
}

// %1 picks roll or label paper; the page is 58 by 30 mm with 32 columns, and its page is named
// Page1.
const QString lines_template = uR"(<report paper="%1" width="58" height="30" margin="2" columns="32">
  <page name="Page1">
    <data dataset="d"><row><text>[n]</text></row></data>
  </page>
</report>)"_s;

// Rows "1" to count in a single column n.
Dataset numbers(int count)
{
    Dataset d{{u"n"_s}, {}};
    for (int i = 1; i <= count; ++i)
        d.rows.push_back({QString::number(i)});
    return d;
}

TEST(ReportPages, RollFollowsTheContentLabelsKeepTheirSize)
{
    Report roll = loaded(lines_template.arg(u"roll"_s));
    roll.bind_dataset(u"d"_s, numbers(3));
    const double three = roll.prepare().pages[0].size.height();
    roll.bind_dataset(u"d"_s, numbers(30));
    const PreparedReport thirty = roll.prepare();
    // Ten times the rows; the check asks only for more than five times the height.
    EXPECT_GT(thirty.pages[0].size.height(), three * 5);
    EXPECT_EQ(thirty.pages[0].text_lines.size(), 30);

    Report label = loaded(lines_template.arg(u"label"_s));
    label.bind_dataset(u"d"_s, numbers(30));
    const PreparedReport page = label.prepare();
    // A label keeps its template size in dots, whatever the content.
    EXPECT_EQ(page.pages[0].size, QSizeF(58 * dots_per_mm, 30 * dots_per_mm));
    EXPECT_LT(page.pages[0].text_lines.size(), 30) << "what does not fit the label is left off";
    for (const auto &text : page.pages[0].texts)
        EXPECT_LE(text.rect.bottom(), 30 * dots_per_mm);
}

TEST(ReportPages, CopiesOfAPage)
{
    Report label = loaded(lines_template.arg(u"label"_s));
    label.bind_dataset(u"d"_s, numbers(1));
    EXPECT_EQ(label.prepare().pages.size(), 1u);
    // Page names match whatever the case; an unknown page returns false.
    EXPECT_TRUE(label.set_page_copies(u"page1"_s, 3));
    EXPECT_EQ(label.prepare().pages.size(), 3u);
    EXPECT_FALSE(label.set_page_copies(u"Page2"_s, 2));
    label.set_page_copies(u"Page1"_s, 0);
    // Zero copies leaves the page out entirely.
    EXPECT_TRUE(label.prepare().pages.empty());
}

TEST(ReportPages, LoadingAnotherTemplateForgetsThePrevious)
{
    Report report = loaded(bill);
    report.set_variable(u"totalsum"_s, u"5"_s);
    report.hide(u"memo2"_s);
    ASSERT_TRUE(report.load_xml(bill));
    // Loading again drops the old hidden objects and variables.
    EXPECT_TRUE(report.is_visible(u"memo2"_s));
    EXPECT_EQ(report.variable(u"totalsum"_s), QString());
}

TEST(ReportBarcodes, Ean13AndCode128)
{
    const BarcodeBars ean = encode_barcode(BarcodeType::ean13, u"460123456789"_s, 400, 80);
    ASSERT_TRUE(ean.error.isEmpty()) << ean.error.toStdString();
    // Twelve digits get the thirteenth digit appended as the check digit.
    EXPECT_EQ(ean.digits, u"4601234567893"_s) << "the check digit is added";
    // 95 modules in at most 400 dots gives 4 whole dots a module, 380 in all.
    EXPECT_EQ(int(ean.width) % 95, 0) << "95 modules, each a whole number of dots";
    EXPECT_LE(ean.width, 400);
    for (const auto &bar : ean.bars) {
        EXPECT_EQ(bar.left(), std::floor(bar.left()));
        EXPECT_EQ(bar.width(), std::floor(bar.width()));
        EXPECT_LE(bar.right(), ean.width);
    }

    // Thirteen digits with the wrong check digit, and too few digits, both give an error.
    EXPECT_FALSE(encode_barcode(BarcodeType::ean13, u"4601234567890"_s, 400, 80).error.isEmpty())
        << "a wrong check digit";
    EXPECT_FALSE(encode_barcode(BarcodeType::ean13, u"12345"_s, 400, 80).error.isEmpty());

    const BarcodeBars code = encode_barcode(BarcodeType::code128, u"ORD-000104"_s, 500, 80);
    ASSERT_TRUE(code.error.isEmpty());
    EXPECT_FALSE(code.bars.empty());
    EXPECT_LE(code.width, 500);

    Report report = loaded(uR"(<report width="80"><title><row>
        <barcode name="BarCode" type="code128" align="center"></barcode></row></title></report>)"_s);
    // The barcode is found whatever the case, and its value is kept literally, quotes and brackets
    // included.
    ASSERT_TRUE(report.set_barcode(u"barcode"_s, u"A'1[2]"_s));
    const PreparedReport prepared = report.prepare();
    ASSERT_EQ(prepared.pages[0].barcodes.size(), 1u);
    EXPECT_EQ(prepared.pages[0].barcodes[0].code, u"A'1[2]"_s);
    // The text form of a barcode is its type and value in brackets.
    EXPECT_EQ(prepared.pages[0].text_lines.at(0).trimmed(), u"[CODE128 A'1[2]]"_s);
}

TEST(ReportFormat, ErrorsSayWhatIsWrong)
{
    const struct
    {
        const char *what;
        QString xml;
        const char *fragment;
    } cases[] = {
        {"not a report", u"<page/>"_s, "<report>"},
        {"unknown band", u"<report><footer/></report>"_s, "unknown band"},
        {"label without height", u"<report paper=\"label\"><title/></report>"_s, "height"},
        {"bad alignment", u"<report><title><row><text align=\"middle\">x</text></row></title></report>"_s, "align"},
        {"group parts without the field", u"<report><data dataset=\"d\"><group-header/></data></report>"_s,
         "group field"},
        {"data band without dataset", u"<report><data/></report>"_s, "dataset"},
        {"unknown object", u"<report><title><row><image/></row></title></report>"_s, "unknown object"},
        {"bad size", u"<report width=\"wide\"><title/></report>"_s, "not a size"},
        {"broken XML", u"<report><title>"_s, ""},
    };
    for (const auto &c : cases) {
        Report report;
        QString error;
        EXPECT_FALSE(report.load_xml(c.xml, &error)) << c.what;
        // Every bad template fails to load, and its error contains the fragment; the empty
        // fragment for broken XML only requires the failure.
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.fragment))) << c.what << ": " << error.toStdString();
    }
}

} // namespace
