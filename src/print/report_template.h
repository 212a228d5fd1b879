#pragma once

// The paper documents' own template format (docs/templates.md): an XML file of pages, bands, rows and objects,
// read into this model once and filled by Report for every print. Sizes are in millimetres.

#include <QString>
#include <QStringList>
#include <vector>

namespace velmora::print {

enum class Align { left, center, right };
enum class ObjectKind { text, rule, barcode };
enum class BarcodeType { ean13, code128 };

struct TemplateObject
{
    ObjectKind kind = ObjectKind::text;
    QString name;        // compared without case; may be empty
    bool visible = true; // the default; the program shows or hides named objects
    double x = 0;        // from the left margin
    double width = -1;   // -1: up to the right margin
    double height = -1;  // text: fixed height when set; barcode: bar height; rule: thickness
    QString content;     // text with [fields]; barcode: the code with [fields]
    Align align = Align::left;
    double font_size = 0; // points; 0: the report's
    bool bold = false;
    bool italic = false;
    bool mono = false;       // the fixed-pitch face, for columns that must line up on 58 mm
    bool wrap = true;        // break long text at words
    bool grow = true;        // the row grows to show every line; otherwise one line (or the fixed height)
    bool hide_empty = false; // hidden when every field it shows is empty
    QString condition;       // printed only when this text, its fields filled in, is not empty ("[client]")
    bool dashed = false;     // rule
    bool human_text = true;  // barcode: the digits under the bars
    BarcodeType barcode = BarcodeType::code128;
};

struct TemplateRow
{
    double min_height = 0; // an empty row is a spacer of this height
    double gap = 0;        // space above the row when it prints
    std::vector<TemplateObject> objects;
};

enum class BandKind { title, data, summary };

struct TemplateBand
{
    BandKind kind = BandKind::title;
    QString dataset;                 // data bands
    QString group_field;             // data bands: a group header/footer pair around rows sharing this field's value
    std::vector<TemplateRow> header; // once before the rows, when there are rows
    std::vector<TemplateRow> group_header; // at the start of every group
    std::vector<TemplateRow> rows;         // title and summary: the band; data: once per dataset row
    std::vector<TemplateRow> group_footer; // at the end of every group
    std::vector<TemplateRow> footer;       // once after the rows, when there are rows
};

struct TemplatePage
{
    QString name = QStringLiteral("Page1");
    int copies = 1;
    std::vector<TemplateBand> bands;
};

struct ReportTemplate
{
    QString name;
    bool roll = true; // roll paper: the page is as long as its content; otherwise a fixed label page
    double width = 80;
    double height = 0; // fixed pages only
    double margin_left = 2;
    double margin_right = 2;
    double margin_top = 2;
    double margin_bottom = 4;
    QString font_family = QStringLiteral("DejaVu Sans");
    QString mono_family = QStringLiteral("DejaVu Sans Mono");
    double font_size = 9;
    int text_columns = 48; // characters per line of the plain-text form
    std::vector<TemplatePage> pages;
};

// Reads a template; on failure returns false and says where in error.
bool parse_template(const QString &xml, ReportTemplate &out, QString *error);
bool load_template_file(const QString &path, ReportTemplate &out, QString *error);

} // namespace velmora::print
