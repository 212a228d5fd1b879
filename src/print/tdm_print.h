#pragma once

// TDM_PRINT: every paper document of the workstation except the fiscal receipt. Each document loads its template
// from the program folder's "reports", sets its variables (plain text), shows or hides the named objects, binds the
// line dataset and prints on the printer of its role. One document at a time: the screens and the print-server
// thread share the one template object.

#include "orders/interface_type.h"
#include "print/printer_output.h"
#include "print/report.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <vector>

namespace velmora {

struct PointConfig;
struct order_header_struct;
class TDM_BASE;

namespace db {
class Connection;
struct Result;
} // namespace db

namespace print {
class CustomerDisplay;
} // namespace print

class FiscalRegisters;

// Journal kinds of the printed documents.
inline constexpr int journal_print_bill = 8;
inline constexpr int journal_print_kitchen = 9;
inline constexpr int journal_print_paid = 12;

// A requested line of a document request.
struct doc_request_line
{
    qint64 itemid = 0;
    double quantity = 0;
    double price = 0;
    double sum = 0;
};

class TDM_PRINT : public QObject
{
    Q_OBJECT
public:
    TDM_PRINT(TDM_BASE &base, const PointConfig &config, print::PrinterSystem &printers, QObject *parent = nullptr);
    ~TDM_PRINT() override;

    // The fiscal registers, whose ATOL register (the configuration's atol_driver) prints the plain-printer forms, and
    // the customer display (null: none).
    void set_fiscal_registers(FiscalRegisters *fiscal) { m_fiscal = fiscal; }
    void set_customer_display(print::CustomerDisplay *display) { m_display = display; }
    // The interface the signed-in employee works in, and this workplace's name, for the journal texts.
    void set_interface_type(InterfaceType value) { m_interface_type = value; }
    void set_workplace_name(const QString &name) { m_workplace_name = name; }
    // The journal connection of a background thread printing here (the print server).
    void set_thread_logs(db::Connection *logs) { m_thread_logs = logs; }

    QString printer_for_role(const QString &role) const;
    // The installed printers and the default one, asked of the system at the first use: loading the print support
    // (CUPS) is left out of the start.
    const QStringList &list_prn() const;
    QString startup_default_printer() const;

    // -- documents
    void print_order(qint64 order_id, db::Connection *connection = nullptr, bool print_note = false);
    // Empty on success; the print failure otherwise (the payment screen shows it).
    QString print_ord_pay(qint64 order_id, db::Connection *connection = nullptr, bool print_note = false,
                          const QString &point_inf = {});
    void printPrepay(qint64 order_id, db::Connection *connection = nullptr);
    void print_sub_ord(qint64 order_id, db::Connection *connection, const QString &type_);
    void print_cash_operation(const QString &type_, const QString &org, const QString &type_in_out,
                              const QString &number, const QString &comment, const QString &employee,
                              const QString &value, const QString &client);
    void print_doc_request(const QString &req_num, const QString &client_name,
                           const std::vector<doc_request_line> &lines, const order_header_struct &header);
    void print_tarif_barcode(qint64 orderid);
    void print_sticker(qint64 b_id, const QString &type_, qint64 price_id, int page_count, int rg_type,
                       const QString &printer_name);
    // The packing station's weight label (sticker_weight): the texts as the station shows them and the label's
    // EAN-13, on the label printer by name. Empty when printed, the reason otherwise (also shown).
    QString print_weight_label(const QString &item_name, const QString &price, const QString &weight,
                               const QString &sum, const QString &barcode, const QString &printer_name);
    // The plain-printer forms on the ATOL register. Nothing is printed when the register's status is not
    // "checkFR_OK"; print_sub_ord_on_ATOL then answers the status (empty when printed), so the kitchen lines stay
    // unprinted for the next run.
    void print_order_on_ATOL(qint64 order_id, db::Connection *connection, const QString &type_,
                             bool print_note = false);
    QString print_sub_ord_on_ATOL(const QStringList &head, const QStringList &body);
    void customer_display_show(const QString &line1, const QString &line2, int mode);

    // The template path of a document: the program folder's reports/<name>.xml, or <name>_58.xml on 58 mm
    // paper when the document has that form.
    QString template_path(const QString &name, bool has_58 = true) const;

    // Seen by the tests: the template object after the last document was prepared.
    const print::Report &report() const { return m_report; }

private:
    db::Connection &conn(db::Connection *connection) const;
    db::Connection *journal_logs() const;
    void journal(const QString &text, int type);
    void log(const QString &text);
    // A message box on the user-interface thread; a background thread only logs it.
    void message(const QString &text);
    bool load(const QString &path);
    // Prepares the report and sends it to the printer; empty on success.
    QString print_to(const QString &printer);
    // The kitchen printer for a s_printers.sysname, with the shortened-name and "sub" role fallbacks. The name
    // comes from the back office, so it only ever names an installed printer: our own outputs (files, spool
    // folders, network printers) are taken from the local settings alone, here through the "sub" role.
    QString choose_kitchen_printer(const QString &wanted);
    // The name a printer selection ends with: the installed name (compared without case), otherwise the system
    // default.
    QString selected_printer(const QString &name) const;
    bool uses_atol_text() const;
    // Runs body's lines on the ATOL register as a plain printer: "ok", or the register's status and nothing printed.
    QString atol_text(const std::function<void(const std::function<bool(const QString &)> &)> &body);
    void set_receipt_common(const db::Result &head, bool receipt, db::Connection &connection);

    TDM_BASE &m_base;
    const PointConfig &m_config;
    print::PrinterSystem &m_printers;
    FiscalRegisters *m_fiscal = nullptr;
    print::CustomerDisplay *m_display = nullptr;
    db::Connection *m_thread_logs = nullptr;
    InterfaceType m_interface_type = InterfaceType::none;
    QString m_workplace_name;

    void ask_printers() const;
    mutable QStringList m_list_prn;
    mutable QString m_startup_default_printer;
    mutable std::once_flag m_printers_asked; // the print thread may ask first

    QMutex m_document; // one document at a time on the one template object
    print::Report m_report;
};

// The SQL of the documents, by database kind; every value is a "?" parameter.
namespace print_sql {
QString receipt_header_query(bool sqlite);                                                      // (order id, order id)
QString receipt_lines_query(bool sqlite, bool print_note_in_order, bool not_print_combo_staff); // (order, order)
QString kitchen_header_query();                                                                 // (order id)
QString kitchen_printers_query();                                                               // (order id)
QString kitchen_lines_query(bool sqlite, bool refusals); // (order id, printer id)
} // namespace print_sql

// One ATOL line of an item: |count| x price = dots |sum|, 32 characters at most, never more than 12 dots.
QString atol_item_line(double count, const QString &price, double sum);
// Pieces of at most width characters.
QStringList wrapped_pieces(const QString &text, int width = 32);
// total × p / (p + 100), whole, halves to even.
long long tax_of(double total, double percent);
// A query result as a dataset of texts; numbers as the number text.
print::Dataset dataset_of(const db::Result &result);

} // namespace velmora
