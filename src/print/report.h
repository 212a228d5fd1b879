#pragma once

// Report: the template object every document fills. Load a template, set variables (plain text: a value is never
// read as a field, an expression or markup), show or hide named objects, bind named datasets, set page copies,
// then prepare the pages that the outputs draw. Object, variable, dataset and page names are compared without case.

#include "print/prepared_report.h"
#include "print/report_template.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace velmora::print {

// The rows of a named dataset, every value already text.
struct Dataset
{
    QStringList columns;
    std::vector<QStringList> rows;

    int column(const QString &name) const; // -1 when absent
    QString value(qsizetype row, const QString &name) const;
};

class Report
{
public:
    // Replaces the template and forgets every variable, visibility, text, dataset and copies of the previous one.
    bool load(const QString &path, QString *error = nullptr);
    bool load_xml(const QString &xml, QString *error = nullptr);
    void set_template(ReportTemplate report);
    const ReportTemplate &report_template() const { return m_template; }

    void set_variable(const QString &name, const QString &text);
    QString variable(const QString &name) const;
    // False when the template has no object of that name.
    bool set_visible(const QString &object, bool visible);
    bool show(const QString &object) { return set_visible(object, true); }
    bool hide(const QString &object) { return set_visible(object, false); }
    // The object prints this text as it is, in place of its own.
    bool set_object_text(const QString &object, const QString &text);
    bool set_barcode(const QString &object, const QString &code) { return set_object_text(object, code); }
    bool has_object(const QString &object) const;
    bool is_visible(const QString &object) const;

    void bind_dataset(const QString &name, Dataset rows);
    const Dataset *dataset(const QString &name) const;
    bool set_page_copies(const QString &page, int copies);

    // Fills and lays out every page; needs a QGuiApplication for the fonts.
    PreparedReport prepare() const;

private:
    ReportTemplate m_template;
    QHash<QString, QString> m_variables; // by lower-case name
    QHash<QString, bool> m_visible;      // by lower-case object name
    QHash<QString, QString> m_texts;     // by lower-case object name
    QHash<QString, Dataset> m_datasets;  // by lower-case name
    QHash<QString, int> m_copies;        // by lower-case page name
    QHash<QString, int> m_object_count;  // names the template holds
};

// The number formats of [field|format]: money and n0..n4 fixed decimals, num as the number text, date, time,
// datetime and date:<pattern>. A value that is not a number or date prints unchanged.
QString format_value(const QString &value, const QString &format);

} // namespace velmora::print
