/*
 * Fills a report template with run-time values and lays it out into pages of placed drawing items,
 * together with a fixed-width text form. Report keeps the template plus per-run state: variables,
 * visibility overrides, text overrides, bound datasets and page copy counts. set_template clears
 * all of that state, so values must be set after loading. prepare() hands that state to a Layout,
 * which walks each page's bands from top to bottom, fills [field] placeholders, measures and
 * places rows, and stops at the bottom margin on fixed pages. Names are looked up through key(),
 * so matching ignores case and surrounding spaces.
 */
#include "print/report.h"

#include "base/money.h"
#include "base/number_text.h"
#include "print/barcode.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <optional>

namespace velmora::print {

using namespace Qt::StringLiterals;

// Matches names ignoring case and returns the first matching column, or -1 when there is none.
int Dataset::column(const QString &name) const
{
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// An unknown column, a row out of range or a row shorter than the column index all give an empty
// string, so missing data prints as nothing.
QString Dataset::value(qsizetype row, const QString &name) const
{
    const int col = column(name);
    if (col < 0 || row < 0 || row >= qsizetype(rows.size()) || col >= rows[size_t(row)].size())
        return {};
    return rows[size_t(row)].at(col);
}

// Each page's lines are followed by a form-feed line, the last page included.
QString PreparedReport::plain_text() const
{
    QString out;
    for (const auto &page : pages) {
        for (const auto &line : page.text_lines)
            out += line + u'\n';
        out += u"\f\n"_s;
    }
    return out;
}

namespace {

// Every hash in Report is keyed through this function, so "Total " and "total" name the same
// entry.
QString key(const QString &name)
{
    return name.trimmed().toLower();
}

// The patterns are tried in order and the first one that parses wins; the date-only form comes
// last. Returns nullopt when none of them fits.
std::optional<QDateTime> as_datetime(const QString &value)
{
    for (const auto *pattern : {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-ddThh:mm:ss", "yyyy-MM-dd hh:mm", "yyyy-MM-dd"}) {
        const auto dt = QDateTime::fromString(value.trimmed(), QString::fromLatin1(pattern));
        if (dt.isValid())
            return dt;
    }
    return std::nullopt;
}

} // namespace

// A blank value or an empty format returns the value unchanged, as does any number or date that
// fails to parse and any unknown format. "money" rounds to 2 places and "nD" to D places; "num"
// uses number_text without rounding. "date:" takes the Qt date pattern written after the colon.
QString format_value(const QString &value, const QString &format)
{
    const QString f = format.trimmed();
    if (f.isEmpty() || value.trimmed().isEmpty())
        return value;
    // Only a single digit is accepted after "n", so n0 to n9 work, and "n10" falls through and is
    // returned unchanged.
    if (f == u"money" || (f.size() == 2 && f.at(0) == u'n' && f.at(1).isDigit()) || f == u"num") {
        bool ok = false;
        const double number = parse_decimal(value.trimmed(), &ok);
        if (!ok)
            return value;
        if (f == u"num")
            return number_text(number);
        const int places = f == u"money" ? 2 : f.at(1).digitValue();
        return number_text_fixed(round_to(number, places), places);
    }
    QString pattern;
    if (f == u"date")
        pattern = u"dd.MM.yyyy"_s;
    else if (f == u"time")
        pattern = u"hh:mm"_s;
    else if (f == u"datetime")
        pattern = u"dd.MM.yyyy hh:mm"_s;
    else if (f.startsWith(u"date:"))
        pattern = f.mid(5);
    else
        return value;
    const auto dt = as_datetime(value);
    return dt ? dt->toString(pattern) : value;
}

// The template is parsed into a local copy, so a failed load leaves the current template and all
// its state as they were.
bool Report::load(const QString &path, QString *error)
{
    ReportTemplate loaded;
    if (!load_template_file(path, loaded, error))
        return false;
    set_template(std::move(loaded));
    return true;
}

bool Report::load_xml(const QString &xml, QString *error)
{
    ReportTemplate loaded;
    if (!parse_template(xml, loaded, error))
        return false;
    set_template(std::move(loaded));
    return true;
}

// Clearing here drops every variable, visibility and text override, dataset and copy count tied to
// the old template. The loop then records each object name that appears in any band of any page.
void Report::set_template(ReportTemplate report)
{
    m_template = std::move(report);
    m_variables.clear();
    m_visible.clear();
    m_texts.clear();
    m_datasets.clear();
    m_copies.clear();
    m_object_count.clear();
    auto count = [this](const std::vector<TemplateRow> &rows) {
        for (const auto &row : rows) {
            for (const auto &object : row.objects) {
                if (!object.name.isEmpty())
                    ++m_object_count[key(object.name)];
            }
        }
    };
    for (const auto &page : m_template.pages) {
        for (const auto &band : page.bands) {
            count(band.header);
            count(band.group_header);
            count(band.rows);
            count(band.group_footer);
            count(band.footer);
        }
    }
}

void Report::set_variable(const QString &name, const QString &text)
{
    // Setting a name again replaces its earlier text.
    m_variables.insert(key(name), text);
}

QString Report::variable(const QString &name) const
{
    return m_variables.value(key(name));
}

bool Report::has_object(const QString &object) const
{
    return m_object_count.contains(key(object));
}

// Names missing from the current template are rejected and nothing is stored.
bool Report::set_visible(const QString &object, bool visible)
{
    if (!has_object(object))
        return false;
    m_visible.insert(key(object), visible);
    return true;
}

// An explicit override wins. Otherwise the template flag of the first object with that name is
// used, searching pages and bands in order. An unknown name counts as hidden.
bool Report::is_visible(const QString &object) const
{
    const auto found = m_visible.constFind(key(object));
    if (found != m_visible.constEnd())
        return *found;
    for (const auto &page : m_template.pages) {
        for (const auto &band : page.bands) {
            for (const auto *rows : {&band.header, &band.group_header, &band.rows, &band.group_footer, &band.footer}) {
                for (const auto &row : *rows) {
                    for (const auto &o : row.objects) {
                        if (o.name.compare(object, Qt::CaseInsensitive) == 0)
                            return o.visible;
                    }
                }
            }
        }
    }
    return false;
}

// The override replaces the object's whole content; fill() returns it verbatim, so any [fields] in
// it are not expanded.
bool Report::set_object_text(const QString &object, const QString &text)
{
    if (!has_object(object))
        return false;
    m_texts.insert(key(object), text);
    return true;
}

// Binding a name again replaces the earlier dataset.
void Report::bind_dataset(const QString &name, Dataset rows)
{
    m_datasets.insert(key(name), std::move(rows));
}

// The pointer points into m_datasets, so it should not be kept across a later bind_dataset call.
const Dataset *Report::dataset(const QString &name) const
{
    const auto found = m_datasets.constFind(key(name));
    return found == m_datasets.constEnd() ? nullptr : &*found;
}

// The page name is matched ignoring case, and a negative count is stored as 0, which makes
// prepare() skip the page. An unknown page returns false and stores nothing.
bool Report::set_page_copies(const QString &page, int copies)
{
    for (const auto &p : m_template.pages) {
        if (p.name.compare(page, Qt::CaseInsensitive) == 0) {
            m_copies.insert(key(page), std::max(0, copies));
            return true;
        }
    }
    return false;
}

namespace {

// Where the fields of a row come from while a band prints.
struct Scope
{
    const Dataset *dataset = nullptr;
    qsizetype row = 0;
    qsizetype group_begin = 0; // aggregates of a group footer run over [begin, end)
    // A Scope{} leaves group_end at -1, which lets sum() and count() run over the whole named
    // dataset.
    qsizetype group_end = -1;
};

// Holds references to the Report's hashes, so it must not outlive the Report. page() resets the
// page and the y position, so one Layout lays out several pages one after another.
class Layout
{
public:
    Layout(const Report &report, const ReportTemplate &tpl, const QHash<QString, QString> &variables,
           const QHash<QString, bool> &visible, const QHash<QString, QString> &texts)
        : m_report(report), m_tpl(tpl), m_variables(variables), m_visible(visible), m_texts(texts)
    {
        // Object x positions and widths are measured from the left margin, within the printable
        // width.
        m_left = tpl.margin_left * dots_per_mm;
        m_width = (tpl.width - tpl.margin_left - tpl.margin_right) * dots_per_mm;
    }

    PreparedPage page(const TemplatePage &page)
    {
        m_page = PreparedPage{};
        m_page.name = page.name;
        m_y = m_tpl.margin_top * dots_per_mm;
        // On a roll the limit is effectively unbounded, so every row fits and the page grows
        // instead.
        m_limit = m_tpl.roll ? 1e12 : (m_tpl.height - m_tpl.margin_bottom) * dots_per_mm;
        for (const auto &band : page.bands) {
            // Bands that are not data bands print only their rows, with an empty scope.
            if (band.kind != BandKind::data) {
                rows(band.rows, Scope{});
                continue;
            }
            const Dataset *data = m_report.dataset(band.dataset);
            // A data band with no dataset bound, or one without rows, prints nothing at all,
            // header and footer included.
            if (!data || data->rows.empty())
                continue;
            // The header and footer see row 0 and the full row range, so plain fields show the
            // first row and aggregates cover every row.
            Scope all{data, 0, 0, qsizetype(data->rows.size())};
            rows(band.header, all);
            const qsizetype count = qsizetype(data->rows.size());
            qsizetype group_start = 0;
            for (qsizetype r = 0; r < count; ++r) {
                const bool grouped = !band.group_field.isEmpty();
                // A group is a run of consecutive rows with equal group_field values. With values
                // A, A, B, A the groups are [0,2), [2,3) and [3,4), so unsorted data gives two
                // separate A groups.
                if (grouped && (r == 0 || data->value(r, band.group_field) != data->value(r - 1, band.group_field))) {
                    group_start = r;
                    qsizetype end = r + 1;
                    // The end of the group is found before the header prints, so aggregates in the
                    // group header already cover the whole group.
                    while (end < count && data->value(end, band.group_field) == data->value(r, band.group_field))
                        ++end;
                    rows(band.group_header, Scope{data, r, r, end});
                }
                // Detail rows get the full range 0..count, so a sum() in a detail row totals every
                // row of the dataset, not just its group.
                rows(band.rows, Scope{data, r, 0, count});
                // The footer prints after the group's last row, with that row as the current one
                // and aggregates limited to [group_start, r + 1).
                if (grouped &&
                    (r + 1 == count || data->value(r + 1, band.group_field) != data->value(r, band.group_field)))
                    rows(band.group_footer, Scope{data, r, group_start, r + 1});
            }
            rows(band.footer, all);
        }
        const double bottom = m_tpl.margin_bottom * dots_per_mm;
        // A roll page is exactly as tall as its content plus the bottom margin, rounded up to a
        // whole dot; a fixed page keeps the template height.
        m_page.size =
            QSizeF(m_tpl.width * dots_per_mm, m_tpl.roll ? std::ceil(m_y + bottom) : m_tpl.height * dots_per_mm);
        return m_page;
    }

private:
    QFont font_of(const TemplateObject &object) const
    {
        QFont font(object.mono ? m_tpl.mono_family : m_tpl.font_family);
        const double points = object.font_size > 0 ? object.font_size : m_tpl.font_size;
        // Converts points to pixels at the head resolution (points × dpi / 72) and never goes
        // below 1 pixel.
        font.setPixelSize(std::max(1, int(std::lround(points * dots_per_inch / 72.0))));
        font.setBold(object.bold);
        font.setItalic(object.italic);
        font.setHintingPreference(QFont::PreferNoHinting);
        return font;
    }

    // Unnamed objects cannot be overridden, so they always use the template flag.
    bool shown(const TemplateObject &object) const
    {
        if (object.name.isEmpty())
            return object.visible;
        return m_visible.value(key(object.name), object.visible);
    }

    // One value of a [field]: the scope's row, a named dataset, an aggregate or a variable.
    QString resolve(const QString &expression, const Scope &scope) const
    {
        // Lookups are tried in this order: line#, sum()/count(), dataset.field, a column of the
        // current dataset, then a variable. For example, [sum(items.price)] in the group footer of
        // an items band totals only that group, while in a page band it totals every row.
        const QString name = expression.trimmed();
        if (name.compare(u"line#", Qt::CaseInsensitive) == 0)
            return scope.dataset ? QString::number(scope.row + 1) : QString();
        const bool is_sum = name.startsWith(u"sum(", Qt::CaseInsensitive) && name.endsWith(u')');
        const bool is_count = name.startsWith(u"count(", Qt::CaseInsensitive) && name.endsWith(u')');
        if (is_sum || is_count) {
            // Strips the "sum(" or "count(" prefix and the closing parenthesis, leaving
            // "dataset.field"; count() ignores the field part.
            const QString inner = name.mid(is_sum ? 4 : 6).chopped(1).trimmed();
            const QString ds_name = inner.section(u'.', 0, 0);
            const QString field = inner.section(u'.', 1);
            const Dataset *data = m_report.dataset(ds_name);
            if (!data)
                return is_count ? u"0"_s : QString();
            qsizetype begin = 0;
            qsizetype end = qsizetype(data->rows.size());
            // The group range applies only when the aggregate names the dataset currently
            // printing.
            if (scope.dataset == data && scope.group_end >= 0) {
                begin = scope.group_begin;
                end = scope.group_end;
            }
            if (is_count)
                return QString::number(end - begin);
            long double total = 0;
            for (qsizetype r = begin; r < end; ++r)
                total += parse_decimal(data->value(r, field));
            return number_text(double(total));
        }
        const qsizetype dot = name.indexOf(u'.');
        // If the part before the dot is not a bound dataset, the whole name falls through to the
        // column and variable lookups. A named dataset other than the current one is read at row
        // 0.
        if (dot > 0) {
            const Dataset *data = m_report.dataset(name.left(dot));
            if (data) {
                const qsizetype row = scope.dataset == data ? scope.row : 0;
                return data->value(row, name.mid(dot + 1));
            }
        }
        // A column of the current dataset hides a variable with the same name.
        if (scope.dataset && scope.dataset->column(name) >= 0)
            return scope.dataset->value(scope.row, name);
        return m_variables.value(key(name));
    }

    // The object's text with its fields filled in; the values are inserted as they are and never read again.
    QString fill(const TemplateObject &object, const Scope &scope, bool *any_value) const
    {
        *any_value = false;
        if (!object.name.isEmpty()) {
            // A text override wins over the template content; any_value then reports only whether
            // the override is non-empty.
            const auto replaced = m_texts.constFind(key(object.name));
            if (replaced != m_texts.constEnd()) {
                *any_value = !replaced->isEmpty();
                return *replaced;
            }
        }
        return fill_text(object.content, scope, any_value);
    }

    // "[[" gives a literal "[". "[name]" and "[name|format]" are replaced by resolve() and
    // format_value(), and an unclosed "[" copies the rest of the text verbatim. Setting i to close
    // lets the loop's increment step past the "]". For example, "Sum: [sum(items.price)|money]"
    // becomes "Sum: " followed by the total formatted as money.
    QString fill_text(const QString &src, const Scope &scope, bool *any_value) const
    {
        QString out;
        out.reserve(src.size());
        for (qsizetype i = 0; i < src.size(); ++i) {
            const QChar c = src.at(i);
            if (c == u'[' && i + 1 < src.size() && src.at(i + 1) == u'[') {
                out += u'[';
                ++i;
                continue;
            }
            if (c != u'[') {
                out += c;
                continue;
            }
            const qsizetype close = src.indexOf(u']', i + 1);
            if (close < 0) {
                out += src.mid(i);
                break;
            }
            const QString field = src.mid(i + 1, close - i - 1);
            const qsizetype bar = field.indexOf(u'|');
            QString value = resolve(bar < 0 ? field : field.left(bar), scope);
            if (bar >= 0)
                value = format_value(value, field.mid(bar + 1));
            if (!value.isEmpty())
                *any_value = true;
            out += value;
            i = close;
        }
        return out;
    }

    struct Cell
    {
        // Points into the template row, which stays alive for the whole layout pass.
        const TemplateObject *object;
        QString text;
        QRectF rect; // x and width in dots; height filled in
    };

    void rows(const std::vector<TemplateRow> &list, const Scope &scope)
    {
        for (const auto &row : list)
            one_row(row, scope);
    }

    void one_row(const TemplateRow &row, const Scope &scope)
    {
        std::vector<Cell> cells;
        for (const auto &object : row.objects) {
            // An object is skipped when it is hidden, when hide_empty is set and none of its
            // fields gave a value, or when its condition fills to blank text.
            if (!shown(object))
                continue;
            bool any_value = false;
            QString text = fill(object, scope, &any_value);
            if (object.hide_empty && !any_value)
                continue;
            if (!object.condition.isEmpty() && fill_text(object.condition, scope, &any_value).trimmed().isEmpty())
                continue;
            // x is clamped to the printable width, and a negative width means "to the right
            // margin". With a 400-dot printable width, x = 300 dots and a width of 150 dots, the
            // cell gets only 100 dots.
            const double x = std::min(object.x * dots_per_mm, m_width);
            double width = object.width < 0 ? m_width - x : std::min(object.width * dots_per_mm, m_width - x);
            cells.push_back(Cell{&object, std::move(text), QRectF(m_left + x, 0, std::max(0.0, width), 0)});
        }
        // A row whose objects are all hidden frees its space; a row without objects is a spacer.
        if (cells.empty() && !row.objects.empty())
            return;

        // The row's height is the largest of its min_height and every cell's measured height.
        const double top = m_y + row.gap * dots_per_mm;
        double height = row.min_height * dots_per_mm;
        for (auto &cell : cells)
            height = std::max(height, measure(cell));
        // The cursor does not move, so a later, shorter row may still fit; the 0.5-dot tolerance
        // absorbs rounding.
        if (top + height > m_limit + 0.5)
            return; // a fixed page keeps what fits

        QStringList lines;
        for (auto &cell : cells) {
            cell.rect.moveTop(top);
            place(cell, height, lines);
        }
        // A spacer row with height adds one blank line to the text form.
        if (cells.empty() && height > 0)
            lines << QString();
        for (auto &line : lines) {
            while (line.endsWith(u' '))
                line.chop(1);
        }
        m_page.text_lines += lines;
        m_y = top + height;
    }

    // A rule defaults to 2 dots thick; a barcode defaults to 12 mm of bars, plus a text line when
    // digits are shown, plus 1 mm. A fixed-height text uses its height, and text that does not
    // grow (or is empty) takes one line. Growing text takes the height of its bounding box at the
    // cell width, wrapped when wrap is set.
    double measure(Cell &cell) const
    {
        const TemplateObject &o = *cell.object;
        switch (o.kind) {
        case ObjectKind::rule: {
            const double thickness = o.height > 0 ? o.height * dots_per_mm : 2;
            return thickness + dots_per_mm; // half a millimetre clear above and below
        }
        case ObjectKind::barcode: {
            const double bars = (o.height > 0 ? o.height : 12) * dots_per_mm;
            return bars + (o.human_text ? QFontMetricsF(font_of(o)).height() : 0) + dots_per_mm;
        }
        case ObjectKind::text:
            break;
        }
        const QFontMetricsF metrics(font_of(o));
        if (o.height > 0)
            return o.height * dots_per_mm;
        if (!o.grow || cell.text.isEmpty())
            return metrics.height();
        const int flags = o.wrap ? int(Qt::TextWordWrap) : 0;
        return metrics.boundingRect(QRectF(0, 0, cell.rect.width(), 1e6), flags, cell.text).height();
    }

    void place(Cell &cell, double row_height, QStringList &lines)
    {
        const TemplateObject &o = *cell.object;
        const int columns = std::max(1, m_tpl.text_columns);
        // Maps dot positions to text columns. With 32 columns and a 384-dot width, a cell from 96
        // to 288 dots past the margin gets col0 = 8, col1 = 24 and span = 16; the span is always
        // at least one column.
        const int col0 = int(std::lround((cell.rect.left() - m_left) / m_width * columns));
        const int col1 = std::max(col0 + 1, int(std::lround((cell.rect.right() - m_left) / m_width * columns)));
        const int span = std::min(col1, columns) - std::min(col0, columns - 1);

        if (o.kind == ObjectKind::rule) {
            const double thickness = o.height > 0 ? o.height * dots_per_mm : 2;
            m_page.rules.push_back(PlacedRule{
                QRectF(cell.rect.left(), cell.rect.top() + dots_per_mm / 2, cell.rect.width(), thickness), o.dashed});
            // The text form draws a rule as "-" characters, or "=" when the rule is dashed.
            put(lines, 0, col0, QString(span, o.dashed ? u'=' : u'-'));
            return;
        }
        if (o.kind == ObjectKind::barcode) {
            const double bar_height = (o.height > 0 ? o.height : 12) * dots_per_mm;
            // The bars come back relative to the origin and are shifted to the aligned left edge
            // and the cell top.
            BarcodeBars bars = encode_barcode(o.barcode, cell.text, cell.rect.width(), bar_height);
            PlacedBarcode placed;
            placed.code = cell.text;
            double left = cell.rect.left();
            if (o.align == Align::center)
                left += (cell.rect.width() - bars.width) / 2;
            else if (o.align == Align::right)
                left += cell.rect.width() - bars.width;
            placed.rect = QRectF(left, cell.rect.top(), bars.width, bar_height);
            for (const auto &bar : bars.bars)
                placed.bars.push_back(bar.translated(left, cell.rect.top()));
            if (o.human_text) {
                // If encoding failed, the raw text is shown in place of the encoder's digits.
                placed.digits.text = bars.error.isEmpty() ? bars.digits : cell.text;
                placed.digits.font = font_of(o);
                placed.digits.rect = QRectF(cell.rect.left(), cell.rect.top() + bar_height, cell.rect.width(),
                                            QFontMetricsF(placed.digits.font).height());
                placed.digits.flags = int(Qt::AlignHCenter | Qt::AlignTop);
            }
            m_page.barcodes.push_back(std::move(placed));
            // Every barcode type other than EAN-13 is labelled CODE128 in the text form.
            const QString type = o.barcode == BarcodeType::ean13 ? u"EAN13"_s : u"CODE128"_s;
            put(lines, 0, col0,
                aligned(u"[%1 %2]"_s.arg(type, bars.error.isEmpty() ? bars.digits : cell.text), span, Align::center));
            return;
        }

        int flags = 0;
        switch (o.align) {
        case Align::left:
            flags = Qt::AlignLeft;
            break;
        case Align::center:
            flags = Qt::AlignHCenter;
            break;
        case Align::right:
            flags = Qt::AlignRight;
            break;
        }
        flags |= Qt::AlignTop;
        if (o.wrap && o.grow)
            flags |= Qt::TextWordWrap;
        const QFontMetricsF metrics(font_of(o));
        // A growing box without a fixed height fills the whole row height; any other box takes its
        // own measured height.
        cell.rect.setHeight(o.grow && o.height <= 0 ? row_height : measure(cell));
        // One line that does not fit ends in an ellipsis; a fixed box keeps the lines that fit.
        const bool one_line = !o.grow || !o.wrap;
        // One-line text without a fixed height is elided to the cell width line by line; a box
        // that does not grow then keeps only its first line.
        if (one_line && o.height <= 0) {
            QStringList elided;
            for (const auto &line : cell.text.split(u'\n'))
                elided << metrics.elidedText(line, Qt::ElideRight, cell.rect.width());
            cell.text = o.grow ? elided.join(u'\n') : elided.value(0);
        }
        // A fixed box holds floor(height / line height) lines, at least 1; for example, a 50-dot
        // box with 22-dot lines holds 2. Other boxes are not limited.
        const int fit_lines = o.height > 0 ? std::max(1, int(cell.rect.height() / metrics.height())) : 1 << 20;
        if (!cell.text.isEmpty())
            m_page.texts.push_back(PlacedText{cell.rect, cell.text, font_of(o), flags, o.height > 0});

        QStringList pieces;
        const QStringList paragraphs = cell.text.split(u'\n');
        // The text form wraps at the column span independently of the drawn wrapping, so the two
        // forms can break lines in different places.
        for (QString paragraph : paragraphs) {
            paragraph.remove(u'\r');
            if (o.wrap && o.grow)
                pieces += wrap(paragraph, span);
            else
                pieces << paragraph.left(span);
        }
        if (!o.grow && pieces.size() > 1)
            pieces = pieces.mid(0, 1);
        if (pieces.size() > fit_lines)
            pieces = pieces.mid(0, fit_lines);
        for (qsizetype i = 0; i < pieces.size(); ++i)
            put(lines, int(i), col0, aligned(pieces.at(i), span, o.align));
    }

    // Greedy word wrap that collapses repeated spaces and cuts over-long words into width-sized
    // pieces. At width 5, "ab cdefghij" gives "ab", "cdefg" and "hij". Empty text gives one empty
    // line.
    static QStringList wrap(const QString &text, int width)
    {
        QStringList out;
        QString line;
        for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
            QString rest = word;
            while (rest.size() > width) {
                if (!line.isEmpty()) {
                    out << line;
                    line.clear();
                }
                out << rest.left(width);
                rest = rest.mid(width);
            }
            if (line.isEmpty())
                line = rest;
            else if (line.size() + 1 + rest.size() <= width)
                line += u' ' + rest;
            else {
                out << line;
                line = rest;
            }
        }
        if (!line.isEmpty() || out.isEmpty())
            out << line;
        return out;
    }

    // The text is cut to the width and padded with spaces; when centring, an odd extra space goes
    // on the right, so "abcd" at width 7 gets 1 space before it and 2 after.
    static QString aligned(const QString &text, int width, Align align)
    {
        const QString cut = text.left(width);
        const qsizetype pad = width - cut.size();
        if (align == Align::right)
            return QString(pad, u' ') + cut;
        if (align == Align::center)
            return QString(pad / 2, u' ') + cut + QString(pad - pad / 2, u' ');
        return cut + QString(pad, u' ');
    }

    // Missing lines are added as full-width runs of spaces. A space never overwrites a character
    // already there, so one cell's padding cannot erase a neighbour, and characters past the last
    // column are dropped.
    void put(QStringList &lines, int line, int column, const QString &text) const
    {
        const int columns = std::max(1, m_tpl.text_columns);
        while (lines.size() <= line)
            lines << QString(columns, u' ');
        QString &target = lines[line];
        for (qsizetype i = 0; i < text.size() && column + i < columns; ++i) {
            if (text.at(i) != u' ' || target.at(column + i) == u' ')
                target[column + i] = text.at(i);
        }
    }

    const Report &m_report;
    const ReportTemplate &m_tpl;
    const QHash<QString, QString> &m_variables;
    const QHash<QString, bool> &m_visible;
    const QHash<QString, QString> &m_texts;
    PreparedPage m_page;
    double m_left = 0;
    double m_width = 0;
    double m_y = 0;
    double m_limit = 0;
};

} // namespace

// A copy count set through set_page_copies overrides the template's count, and 0 skips the page.
// Each page is laid out once and then repeated, so all its copies are identical.
PreparedReport Report::prepare() const
{
    PreparedReport out;
    out.name = m_template.name;
    out.width_mm = m_template.width;
    out.printable_left_mm = m_template.margin_left;
    out.printable_width_mm = m_template.width - m_template.margin_left - m_template.margin_right;
    out.roll = m_template.roll;
    Layout layout(*this, m_template, m_variables, m_visible, m_texts);
    for (const auto &page : m_template.pages) {
        const int copies = m_copies.value(key(page.name), page.copies);
        if (copies <= 0)
            continue;
        PreparedPage prepared = layout.page(page);
        for (int i = 0; i < copies; ++i)
            out.pages.push_back(prepared);
    }
    return out;
}

} // namespace velmora::print
