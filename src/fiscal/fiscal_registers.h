#pragma once

// The fiscal registers of the workstation: the one entry that registers a receipt (print_fiscal_check), cash
// deposits and withdrawals (FR_money), the X and Z reports of the register in use, the status checks and the
// driver test of the settings screen. The register kind is which_fr_use of the point configuration; the dispatch
// (register_dispatch.h) makes the class of each kind once, and every operation here delegates to the kind in use.
// What all kinds share stays here: the payment's steps and the record of a commit lost after the register's "ok".
// Every operation reports "ok" or a text for the operator.

#include "fiscal/online_hooks.h"
#include "fiscal/register_kind.h"
#include "fiscal/register_settings.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace velmora {

class AtolRegister;
class IkkmRegister;
class DriverFactory;
class FprnM45;
class ShtrihRegister;
class WebKassaRegister;
struct PointConfig;
class TDM_BASE;

namespace db {
class Connection;
class Transaction;
} // namespace db

inline const QString fiscal_reconcile_file_name = QStringLiteral("fiscal_reconcile.txt");

class FiscalRegisters
{
public:
    FiscalRegisters(TDM_BASE &base, PointConfig &config, DriverFactory &drivers);
    ~FiscalRegisters();

    // Registers the receipt of a paid order ("sale" or "return") inside the caller's payment transaction; the
    // caller commits only when result is "ok" (commit_registered does that and keeps what a failed commit loses).
    // The transaction is the caller's guard, so every early return still rolls it back.
    void print_fiscal_check(qint64 order_id, const QString &type_, QString &result);
    // Commits the payment's closing transaction after the register said "ok". A failed commit is recorded with the
    // order and the register's answer in fiscal_reconcile.txt and the diagnostic log, and shown; false then (the
    // payment stays in flight and the next start closes it from the register's memory).
    bool commit_registered(qint64 order_id, db::Transaction &transaction);
    // Told of each step of a payment ("prepared", "after_cloud_call", "before_register", "register_ok",
    // "before_commit", "after_commit"); the crash tests stop the program there.
    std::function<void(const QString &step)> payment_step;
    void step(const QString &name)
    {
        if (payment_step)
            payment_step(name);
    }

    // -- reading back after a stop
    // The register in use's last fiscal document number; -1 when it cannot be read (no register in use, a kind or
    // driver without the lookup, the register out of reach). Noted by a payment before it asks the register.
    qint64 last_document_number();
    enum class ReceiptFound { yes, no, unknown };
    // Whether a receipt of the kind ("sale" or "return") was made after document `before`. A receipt the stop left
    // open never closed: it is cancelled first. Without a register in use nothing was registered (no).
    ReceiptFound receipt_after(qint64 before, const QString &type_);
    // Records a line in fiscal_reconcile.txt (flushed to the disk).
    void append_reconcile(const QString &record);

    // Cash deposit ("in") or withdrawal ("out") of a whole amount.
    bool FR_money(const QString &type_, qint64 value);
    // "x_rep" or "z_rep" on the register in use: "ok", an error text, or empty for kinds without the report.
    QString fiscal_report(const QString &kind);
    // The settings screen's "Тест драйвера": the driver's own properties dialog. "ok" or the error shown.
    QString test_driver(int kind);
    // The settings screen's "Тест iKKM" with the typed address and key: the text shown; both stored on success.
    QString test_ikkm(const QString &ip, const QString &key);

    // -- Shtrih-M
    QString getFRstatus();
    void printOnFRShtrih(qint64 order_id, const QString &type_, QString &result);
    bool FR_money_action(const QString &type_, qint64 value);
    void x_Report(QString &result);
    void z_Report(QString &result);

    // -- ATOL
    QString getFR_ATOLstatus(FprnM45 *fr_ole);
    void printOnFR_ATOL(qint64 order_id, FprnM45 *fr_ole, QString &result, const QString &type_);
    bool FR_money_atoll(FprnM45 *fr_ole, const QString &type_, qint64 value);
    // The plain-printer forms (pre-bill, receipt and kitchen tickets as text) on the ATOL driver: body prints its
    // lines through the printer it is given. "ok", or the register's status text and nothing printed. May be called
    // from the print-server thread; the register does one operation at a time.
    using LinePrinter = std::function<bool(const QString &line)>;
    QString print_text_on_ATOL(FprnM45 *fr_ole, const std::function<void(const LinePrinter &)> &body);
    void x_Report_atol(QString &result);
    void z_Report_atol(QString &result);

    // Prints text as lines of at most 32 characters on the register in use while one of its operations runs.
    void print_wrapped_line(const QString &text);

    // -- WebKassa (kind 99) and iKKM (kind 4), whichever kind is in use
    void printCheckWebKassa_dll(qint64 order_id, const QString &type_, QString &result);
    bool moneyOperation_dll(const QString &type_, qint64 value);
    // type_ "XReport" or "ZReport".
    void getXZReport_dll(const QString &type_, QString &result);
    void printOniKKM(qint64 order_id, const QString &type_, QString &result);

    // What the online services (WebKassa, iKKM) use of the layers above: set by the program's context.
    OnlineHooks &online_hooks() { return m_online; }

    // The text a kind answers while it is not part of this build; empty for the kinds built here.
    static QString not_available_text(int kind);

private:
    // The kind of a which_fr_use value, made by the dispatch on first use; null for a value that names no kind.
    RegisterKind *kind(int which_fr_use);
    RegisterKind *kind_in_use();
    // The kinds the entries named after Shtrih-M and ATOL go to.
    ShtrihRegister &shtrih();
    AtolRegister &atol();
    WebKassaRegister &web_kassa();
    IkkmRegister &ikkm();
    void show(const QString &text);
    void log(const QString &text);

    TDM_BASE &m_base;
    PointConfig &m_config;
    DriverFactory &m_drivers;
    OnlineHooks m_online; // before the kinds, which keep a reference to it
    std::map<int, std::unique_ptr<RegisterKind>> m_kinds;
    std::mutex m_kinds_mutex; // the print-server thread may make the ATOL kind

    // What the last registration was, for the reconciliation record of a failed commit.
    struct LastReceipt
    {
        qint64 order_id = 0;
        QString type_;
        RegisteredReceipt receipt;
        QString result;
    } m_last;
};

} // namespace velmora
