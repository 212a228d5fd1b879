/*
 * Reads the XML template into a ReportTemplate with a recursive-descent Parser over
 * QXmlStreamReader: report, then pages or loose bands, then bands, their parts, rows and objects.
 * Every check goes through fail, which keeps the first message and raises a reader error. Every
 * loop tests hasError before it reads on, so one failure stops the whole descent. parse then
 * reports that message with the reader's line number. load_template_file adds file reading and
 * puts the path in front of the error.
 */
#include "print/report_template.h"

#include <QFile>
#include <QXmlStreamReader>

namespace velmora::print {

namespace {

using namespace Qt::StringLiterals;

class Parser
{
public:
    explicit Parser(const QString &xml) : m_xml(xml) {}

    bool parse(ReportTemplate &out, QString *error)
    {
        // readNextStartElement skips the prolog and comments, so the first element found must be
        // <report>.
        if (!m_xml.readNextStartElement() || m_xml.name() != u"report") {
            fail(u"the file does not start with <report>"_s);
        } else {
            read_report(out);
        }
        // The reader's own errors, such as malformed XML, are reported only when no check has
        // failed first.
        if (m_xml.hasError() && m_error.isEmpty())
            m_error = m_xml.errorString();
        if (!m_error.isEmpty()) {
            if (error)
                *error = u"line %1: %2"_s.arg(m_xml.lineNumber()).arg(m_error);
            return false;
        }
        return true;
    }

private:
    // The first message wins; raiseError makes hasError true, so every enclosing loop stops.
    void fail(const QString &text)
    {
        if (m_error.isEmpty())
            m_error = text;
        m_xml.raiseError(text);
    }

    // An absent or empty attribute gives def. Text that is not a number, or a negative number,
    // fails the parse.
    double number(QStringView attr, double def)
    {
        const auto text = m_xml.attributes().value(attr.toString());
        if (text.isEmpty())
            return def;
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (!ok || value < 0)
            fail(u"\"%1\" is not a size: %2"_s.arg(attr, text));
        return ok ? value : def;
    }
    // Only the exact lowercase words are accepted, so "True" fails.
    bool flag(QStringView attr, bool def)
    {
        const auto text = m_xml.attributes().value(attr.toString());
        if (text.isEmpty())
            return def;
        if (text == u"1" || text == u"true" || text == u"yes")
            return true;
        if (text == u"0" || text == u"false" || text == u"no")
            return false;
        fail(u"\"%1\" must be 1 or 0: %2"_s.arg(attr, text));
        return def;
    }
    // Unlike number and flag, a present but empty attribute is returned as empty rather than def,
    // so align="" fails the align check.
    QString text(QStringView attr, const QString &def = {})
    {
        const auto value = m_xml.attributes().value(attr.toString());
        return value.isNull() ? def : value.toString();
    }

    void read_report(ReportTemplate &out)
    {
        out.name = text(u"name");
        const QString paper = text(u"paper", u"roll"_s);
        if (paper != u"roll" && paper != u"label")
            fail(u"paper must be \"roll\" or \"label\": "_s + paper);
        out.roll = paper == u"roll";
        out.width = number(u"width", out.width);
        // Roll paper may leave the height at 0; a label page must give a positive one.
        out.height = number(u"height", 0);
        if (!out.roll && out.height <= 0)
            fail(u"a label page needs its height"_s);
        // -1 marks an absent margin. margin sets both sides, and margin-left or margin-right then
        // override it: margin="3" margin-left="5" gives left 5, right 3.
        const double margin = number(u"margin", -1);
        if (margin >= 0)
            out.margin_left = out.margin_right = margin;
        out.margin_left = number(u"margin-left", out.margin_left);
        out.margin_right = number(u"margin-right", out.margin_right);
        // Label pages default to 1 mm top and bottom instead of the roll defaults of 2 and 4.
        out.margin_top = number(u"margin-top", out.roll ? out.margin_top : 1);
        out.margin_bottom = number(u"margin-bottom", out.roll ? out.margin_bottom : 1);
        out.font_family = text(u"font", out.font_family);
        out.mono_family = text(u"mono-font", out.mono_family);
        out.font_size = number(u"size", out.font_size);
        // The plain-text width follows the paper: width 80 gives 48 columns, width 58 gives 32.
        out.text_columns = static_cast<int>(number(u"columns", out.width >= 70 ? 48 : 32));
        // Width 58 with the default margins of 2 leaves 54 mm. Margins summing to the width or
        // more fail.
        if (out.width - out.margin_left - out.margin_right <= 0)
            fail(u"the margins leave no room"_s);

        // Bands written straight under <report> belong to one page named "Page1".
        TemplatePage loose;
        // <page> elements and loose bands may be mixed in any order; every non-page element is
        // read as a band of the loose page.
        while (!m_xml.hasError() && m_xml.readNextStartElement()) {
            if (m_xml.name() == u"page") {
                TemplatePage page;
                page.name = text(u"name", page.name);
                // A fractional count is truncated by the cast: 2.7 gives 2.
                page.copies = static_cast<int>(number(u"copies", 1));
                // Every child of <page> is read as a band, and read_band rejects unknown names.
                while (!m_xml.hasError() && m_xml.readNextStartElement())
                    read_band(page);
                out.pages.push_back(std::move(page));
            } else {
                read_band(loose);
            }
        }
        // The loose page goes first, wherever its bands stood among the pages.
        if (!loose.bands.empty())
            out.pages.insert(out.pages.begin(), std::move(loose));
        // A <page> without bands still counts, so this fails only when there are neither page
        // elements nor loose bands.
        if (out.pages.empty() && m_error.isEmpty())
            fail(u"the report has no bands"_s);
    }

    void read_band(TemplatePage &page)
    {
        TemplateBand band;
        const auto name = m_xml.name();
        if (name == u"title" || name == u"summary") {
            band.kind = name == u"title" ? BandKind::title : BandKind::summary;
            read_rows(band.rows);
        } else if (name == u"data") {
            band.kind = BandKind::data;
            band.dataset = text(u"dataset");
            band.group_field = text(u"group");
            if (band.dataset.isEmpty())
                fail(u"a data band needs its dataset"_s);
            // Group parts are remembered so that, once the parts are read, a band using them
            // without a group attribute fails.
            bool group_parts = false;
            while (!m_xml.hasError() && m_xml.readNextStartElement()) {
                const auto part = m_xml.name();
                group_parts = group_parts || part == u"group-header" || part == u"group-footer";
                if (part == u"header")
                    read_rows(band.header);
                else if (part == u"group-header")
                    read_rows(band.group_header);
                else if (part == u"group-footer")
                    read_rows(band.group_footer);
                else if (part == u"footer")
                    read_rows(band.footer);
                else if (part == u"row")
                    read_row(band.rows);
                else
                    fail(u"unknown part of a data band: "_s + part.toString());
            }
            if (band.group_field.isEmpty() && group_parts)
                fail(u"a group header or footer needs the band's group field"_s);
        } else {
            fail(u"unknown band: "_s + name.toString());
            // The unknown band is not added; the raised error ends the reading.
            return;
        }
        page.bands.push_back(std::move(band));
    }

    void read_rows(std::vector<TemplateRow> &rows)
    {
        while (!m_xml.hasError() && m_xml.readNextStartElement()) {
            if (m_xml.name() == u"row")
                read_row(rows);
            else
                fail(u"only rows belong here, not "_s + m_xml.name().toString());
        }
    }

    void read_row(std::vector<TemplateRow> &rows)
    {
        TemplateRow row;
        // An empty row keeps this height as a spacer; gap is added above the row when it prints.
        row.min_height = number(u"height", 0);
        row.gap = number(u"gap", 0);
        while (!m_xml.hasError() && m_xml.readNextStartElement()) {
            TemplateObject object;
            const auto kind = m_xml.name();
            if (kind == u"text")
                object.kind = ObjectKind::text;
            else if (kind == u"line")
                object.kind = ObjectKind::rule;
            else if (kind == u"barcode")
                object.kind = ObjectKind::barcode;
            else {
                fail(u"unknown object: "_s + kind.toString());
                // The row is dropped, and the raised error ends the reading.
                return;
            }
            object.name = text(u"name");
            object.visible = flag(u"visible", true);
            object.x = number(u"x", 0);
            // -1 is kept as "not set": the width runs to the right margin, and the height falls to
            // the object kind's default.
            object.width = number(u"w", -1);
            object.height = number(u"h", -1);
            const QString align = text(u"align", u"left"_s);
            if (align == u"center")
                object.align = Align::center;
            else if (align == u"right")
                object.align = Align::right;
            else if (align != u"left")
                fail(u"align must be left, center or right: "_s + align);
            object.font_size = number(u"size", 0);
            object.bold = flag(u"bold", false);
            object.italic = flag(u"italic", false);
            object.mono = flag(u"mono", false);
            object.wrap = flag(u"wrap", true);
            object.grow = flag(u"grow", true);
            object.hide_empty = flag(u"hide-empty", false);
            object.condition = text(u"if");
            // Only "dashed" is recognised; any other style draws a solid rule.
            object.dashed = text(u"style") == u"dashed";
            object.human_text = flag(u"digits", true);
            if (object.kind == ObjectKind::barcode) {
                // Only barcodes read the type, which defaults to code128; ean13 is the other value
                // accepted.
                const QString type = text(u"type", u"code128"_s);
                if (type == u"ean13")
                    object.barcode = BarcodeType::ean13;
                else if (type != u"code128")
                    fail(u"barcode type must be ean13 or code128: "_s + type);
            }
            // The content must be plain text: a nested element raises a reader error. The read
            // also leaves the reader at the end tag, so the loop goes on with the next sibling
            // object.
            object.content = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            row.objects.push_back(std::move(object));
        }
        rows.push_back(std::move(row));
    }

    QXmlStreamReader m_xml;
    QString m_error;
};

} // namespace

bool parse_template(const QString &xml, ReportTemplate &out, QString *error)
{
    // out is cleared first, so after a failed parse it holds only what this parse read, never the
    // previous template.
    out = ReportTemplate{};
    return Parser(xml).parse(out, error);
}

bool load_template_file(const QString &path, ReportTemplate &out, QString *error)
{
    QFile file(path);
    // The message names the path that could not be opened.
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Не найден шаблон: ") + path;
        return false;
    }
    QString parse_error;
    // The whole file is decoded as UTF-8 before parsing.
    if (!parse_template(QString::fromUtf8(file.readAll()), out, &parse_error)) {
        if (error)
            *error = path + QStringLiteral(": ") + parse_error;
        return false;
    }
    return true;
}

} // namespace velmora::print
