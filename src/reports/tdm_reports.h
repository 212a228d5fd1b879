#pragma once

// TDM_REPORTS: the shift and stock reports. Each report reads the local database (the cash and material reports
// read work tables that the back office's answers refresh), fills the one template object f_report, and is shown
// in the preview (from which the person prints) or printed on the "final" printer. The X and Z reports go to the
// fiscal register in use. Every report answers "ok" or an error text for the operator.

#include "print/report.h"

#include <QString>
#include <functional>
#include <optional>

namespace velmora {

class FiscalRegisters;
struct OnlineReportPaper;
class SettingsStore;
class TDM_BASE;
class TDM_HTTP;
class TDM_PRINT;
struct PointConfig;

namespace print {
class PrinterSystem;
}

// What the total report's preview draws beside the figures: the shift's sales by payment type and by hour.
struct ShiftChart
{
    std::vector<std::pair<QString, double>> by_payment; // type name, sum (returns as their own negative entries)
    std::vector<std::pair<int, double>> by_hour;        // hour 0..23 of the order, sum of its total
};

// A report ready to look at: the pages, the printer the module would print on, and the chart when there is one.
struct ReportView
{
    QString name; // the template's name: "total_report", "act", ...
    print::PreparedReport pages;
    QString printer;
    std::optional<ShiftChart> chart;
};

class TDM_REPORTS
{
public:
    TDM_REPORTS(TDM_BASE &base, const PointConfig &config, FiscalRegisters &fiscal, TDM_PRINT &print, TDM_HTTP &http,
                print::PrinterSystem &printers, SettingsStore &settings);
    ~TDM_REPORTS();
    TDM_REPORTS(const TDM_REPORTS &) = delete;
    TDM_REPORTS &operator=(const TDM_REPORTS &) = delete;

    // Shows a prepared report on screen; the screens set it. Without one a report "shown" is only prepared (tests
    // look at f_report and the last view).
    std::function<void(const ReportView &)> show_preview;

    // "ОТ: dtopen ДО: dtclosed" of a shift (0: the current one); "--:--:--" while open, "--.--.--" without a row.
    QString shift_period_text(qint64 change_id = 0);

    // The dispatch of the cashier screen and the chooser: "total", "big_akt", "salon", "cash", "x_rep", "z_rep",
    // "refuse_report", "akt" (nothing). "ok" or an error text; empty for kinds that give none.
    QString report_by_kind(const QString &kind);

    // The WebKassa service's X and Z reports (the dispatch's "x_rep" and "z_rep" of kind 99): "ok" or the error text.
    QString x_report_web_kassa();
    QString z_report_web_kassa();

    QString do_total_report(bool print, qint64 change_id = 0);
    // group_field 0: no grouping, 1: by subdivision.
    QString do_act(int group_field);
    QString big_act();
    QString return_report();
    QString do_refuses_report();
    QString do_salon_report();
    QString do_cash_report();
    // "type_in_out" with prices and sums, "no_price" without.
    QString do_material_report(const QString &type_);
    QString do_remains_report();

    // The shift's sales for the chart of the total report.
    ShiftChart shift_chart(qint64 change_id);

    // -- the back office's work tables
    // Refreshes temp_cash for the current shift and this workplace's cash desk; "ok" or the reason it did not.
    QString refresh_cash();
    // Refreshes temp_material for the point's warehouse; "ok" or the reason.
    QString refresh_material();
    // "Дата актуальных данных по кассе:" + the last refresh (c_base cash_date); after an empty answer emptied the
    // table, "Дата актуальных данных по кассе: ДАННЫХ НЕТ".
    QString cash_date_text();
    QString material_date_text();
    QString remains_date_text();

    // The stock remains grid: the filter typed on the screen is bound, never written into the statement.
    struct RemainsFilter
    {
        QString name;
        QString article;
        QString barcode;
        bool no_zero = false;
    };
    print::Dataset remains_rows(const RemainsFilter &filter);

    // The template object after the last report (tests and the screens read it).
    const print::Report &f_report() const { return m_report; }
    const std::optional<ReportView> &last_view() const { return m_last; }

private:
    // An online fiscal service's X or Z report on its template: shown, or printed on the "final" printer.
    QString print_online(const OnlineReportPaper &paper);
    // A report of one dataset over the current shift: the template, the dataset's statement by dialect, the period.
    QString shift_dataset_report(const QString &name, bool has_58, const QString &dataset,
                                 const std::function<QString(bool sqlite)> &sql);
    bool load(const QString &name, bool has_58, QString &error);
    // Prepares f_report and shows it, or prints it on the "final" printer.
    QString finish(const QString &name, bool print, std::optional<ShiftChart> chart = {});
    // Runs a dataset query; false (with error set) when it failed.
    bool bind(const QString &dataset, const QString &sql, const QVariantList &params, QString &error);

    TDM_BASE &m_base;
    const PointConfig &m_config;
    FiscalRegisters &m_fiscal;
    TDM_PRINT &m_print;
    TDM_HTTP &m_http;
    print::PrinterSystem &m_printers;
    SettingsStore &m_settings;
    print::Report m_report;      // f_report
    bool m_cash_emptied = false; // the last cash refresh emptied temp_cash
    std::optional<ReportView> m_last;
};

// The report SQL by database kind; every value is a "?" parameter (the shift id, as many times as it appears).
namespace report_sql {
QString payment_dataset(bool sqlite);               // (shift, shift)
QString employee_dataset();                         // (shift)
QString divisions_dataset();                        // (shift)
QString clients_dataset();                          // (shift, shift)
QString act_dataset(bool sqlite, bool by_division); // (shift)
QString big_act_dataset(bool sqlite);               // (shift)
QString return_dataset(bool sqlite);                // (shift)
QString refuse_dataset(bool sqlite);                // (shift)
QString salon_dataset();                            // (shift ×4)
QString hours_dataset();                            // (shift)
} // namespace report_sql

} // namespace velmora
