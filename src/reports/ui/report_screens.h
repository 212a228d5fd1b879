#pragma once

// The screens of the reports (one header for the small screens of this subsystem): the preview with the total
// report's chart, the report chooser TFM_REPORTS ("Выберите отчет"), the cash report TFM_CASH_REPORT ("Отчет по
// деньгам"), the material statement TFM_MATERIAL_REPORT ("Материальная ведомость") and the stock remains
// TFM_REMAINS. Each gathers what the person chose and calls TDM_REPORTS.

#include "reports/tdm_reports.h"

#include <QDialog>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace velmora {

class AppContext;

// The shift's sales by payment type (bars with their sums) and by hour (a column a hour).
class ShiftChartWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ShiftChartWidget(ShiftChart chart, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {360, 560}; }
    const ShiftChart &chart() const { return m_chart; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ShiftChart m_chart;
};

// The preview of a report, with the chart beside the total report. Returns when it closes.
void show_report_view(AppContext &context, const ReportView &view, QWidget *parent);
// Makes the context's reports show in the preview.
void install_report_preview(AppContext &context, QWidget *parent);

// May the signed-in employee open this report? The right, or the point's report password typed instead; a refusal
// by password says so with the help text.
bool report_allowed(AppContext &context, const QString &right, const QString &password_key, const QString &caption);

class TFM_REPORTS : public QDialog
{
    Q_OBJECT
public:
    explicit TFM_REPORTS(AppContext &context, QWidget *parent = nullptr);
    QPushButton *button(const QString &text) const;
    QRadioButton *rb_by_division() const { return m_by_division; }

private:
    // Checks the right, runs the report and closes; a report that answers an error text has it shown first.
    void run(const QString &right, const QString &password_key, const QString &caption,
             const std::function<QString()> &report);
    AppContext &m_context;
    QRadioButton *m_by_division;
    QList<QPushButton *> m_buttons;
};

class TFM_CASH_REPORT : public QDialog
{
    Q_OBJECT
public:
    explicit TFM_CASH_REPORT(AppContext &context, QWidget *parent = nullptr);
    QLabel *lbl_date() const { return m_date; }
    QPushButton *btn_refresh() const { return m_refresh; }
    QPushButton *btn_report() const { return m_report; }
    bool refresh();

private:
    AppContext &m_context;
    QLabel *m_date;
    QPushButton *m_refresh;
    QPushButton *m_report;
};

class TFM_MATERIAL_REPORT : public QDialog
{
    Q_OBJECT
public:
    explicit TFM_MATERIAL_REPORT(AppContext &context, QWidget *parent = nullptr);
    QCheckBox *chk_no_price() const { return m_no_price; }
    QPushButton *btn_report() const { return m_report; }

private:
    AppContext &m_context;
    QLabel *m_date;
    QCheckBox *m_no_price;
    QPushButton *m_report;
};

class TFM_REMAINS : public QDialog
{
    Q_OBJECT
public:
    explicit TFM_REMAINS(AppContext &context, QWidget *parent = nullptr);
    void fill_grid();
    QTableWidget *grid() const { return m_grid; }
    QLineEdit *edt_name() const { return m_name; }
    QCheckBox *chk_no_zero() const { return m_no_zero; }
    QCheckBox *chk_critical() const { return m_critical; }

private:
    AppContext &m_context;
    QLabel *m_date;
    QLineEdit *m_name;
    QLineEdit *m_article;
    QLineEdit *m_barcode;
    QCheckBox *m_critical;
    QCheckBox *m_no_zero;
    QTableWidget *m_grid;
};

} // namespace velmora
