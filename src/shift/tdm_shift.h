#pragma once

// TDM_SHIFT: the cash shift of the point (d_changes) and the cash desk. Opening and closing the shift with their
// checks, journal entries and manager messages; the cash deposit and withdrawal (recorded in the back office and,
// with a fiscal register, on the register, reversed there when the back office refuses, kept for the next
// synchronisation to settle when no answer came); the shift note; the working-time check-in. Messages go through
// Prompts; the screens only gather what the person typed.

#include "cloud/cash_moves.h"
#include "cloud/tdm_http.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace velmora {

class FiscalRegisters;
class Prompts;
class TDM_BASE;
class TDM_HTTP;
class TDM_PRINT;
class TDM_REPORTS;
class TDM_WORK_BASE;
struct PointConfig;

namespace db {
class Connection;
}

// Journal kinds of the shift.
inline constexpr int journal_open_change = 13;
inline constexpr int journal_close_change = 14;

// The seven members of the cash document, in the order the back office reads them.
struct CashDocument
{
    QString employee_id;
    QString organization_id;
    QString clientid;
    QString cash_id;
    QString amount;
    QString note;
    QString type_inout;
};

// The document as JSON text: every member a JSON string, in the order above (quotes, backslashes and line breaks
// in the comment stay what they are).
QString cash_document_json(const CashDocument &document);

// What the cash operation dialog gathered.
struct CashForm
{
    QString type_;       // "add" or "take"
    QString amount_text; // as typed: "." or "," as the separator
    QString comment;
    qint64 reason_id = 0; // s_type_inout
    QString reason_name;
    qint64 client_id = 0; // the counterparty; 0 when none was chosen
    QString client_name;
};

class TDM_SHIFT
{
public:
    TDM_SHIFT(TDM_BASE &base, TDM_WORK_BASE &work, TDM_HTTP &http, FiscalRegisters &fiscal, TDM_PRINT &print,
              TDM_REPORTS &reports, const PointConfig &config, Prompts &prompts);

    // The cashier screen re-reads itself after the shift opened or closed.
    std::function<void()> init_cash_interface;
    // The connection test before opening or closing (its errors are ignored); the cloud's check unless replaced.
    std::function<void()> check_cloud_connection;
    // How long the back office has to answer a cash document (tests shorten it).
    int cash_answer_timeout_ms = long_timeout_ms;

    // The signed-in employee's name ("" when nobody or unknown).
    QString employee_name();

    // -- the shift itself
    // Opens a new shift when the current one is closed (or none); true when a shift was opened.
    bool open_change();
    // Closes the current open shift after its checks; true when it closed.
    bool close_change();
    // The cashier screen's buttons: the callers' checks and the confirmation, then open_change / close_change
    // (closing runs the Z report first when the point says so).
    bool ask_open_change();
    bool ask_close_change();

    // The note of the current shift; nothing when it cannot be read.
    std::optional<QString> read_note();
    // Writes the note of the current shift; the database error shown, false then.
    bool write_note(const QString &note);

    // -- cash operations
    // The workplace's cash desk from the cloud login (0: the cash module is off).
    qint64 cash_desk() const;
    // The dialog's preconditions: shift open, cloud account signed in, internet; false (after the message) when
    // the dialog must not open.
    bool cash_dialog_may_open();
    // The reasons of cash movements (s_type_inout): id and name.
    std::vector<std::pair<qint64, QString>> cash_reasons();
    // "Принять": true when the operation is complete and the dialog closes; false when it stays open (the message
    // was shown). With a register, a document the back office did not answer stays on the register and is kept in
    // w_cash_moves for the next synchronisation (the dialog closes with a message saying so).
    bool accept_cash_operation(const CashForm &form);

    // -- working time
    // Records "come" or "leave" for the employee of the personal code; the employee's name when recorded,
    // nothing when the code is unknown or the employee may not work at this workplace.
    std::optional<QString> check_in(const QString &code);

private:
    // False (after the message) when an order of the shift has no employee: the shift may not close then.
    bool all_orders_have_employees(db::Connection &c, qint64 shift);
    void show(const QString &text, const QString &kind = {});
    void log(const QString &text);
    QString now_text() const;

    TDM_BASE &m_base;
    TDM_WORK_BASE &m_work;
    TDM_HTTP &m_http;
    FiscalRegisters &m_fiscal;
    TDM_PRINT &m_print;
    TDM_REPORTS &m_reports;
    const PointConfig &m_config;
    Prompts &m_prompts;
};

// Texts the callers compare.
namespace shift_texts {
inline const QString not_open = QStringLiteral("Смена не открыта!");
inline const QString already_open = QStringLiteral("Смена уже открыта!");
inline const QString already_closed = QStringLiteral("Смена уже закрыта!");
inline const QString unpaid_orders = QStringLiteral("Нельзя закрыть смену, если есть неоплаченные счета! ");
inline const QString no_cash_desk = QStringLiteral(
    "\"Денежный\" модуль не включен! Для включения \"денежного\" модуля в личном кабинете в настройках рабочего "
    "места, нужно указать кассу!");
extern const QString orders_without_employee_help;
} // namespace shift_texts

} // namespace velmora
