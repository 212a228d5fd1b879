#pragma once

// Cash deposits and withdrawals whose document the back office may or may not have: the register moved the cash,
// the document went out, and no answer came back. Reversing the register then could undo a movement the back
// office recorded, so the movement is kept in w_cash_moves instead, with the back office's total of its cash desk,
// reason and direction as it stood before the document was sent. The next synchronisation reads that total again:
// grown by the amount, the document arrived; unchanged, it did not and is sent now; anything else cannot be told
// and is reported to the manager. The back office's wire format stays as it is (work_with_cash.php and its cash
// report).

#include "cloud/http_transport.h"

#include <QString>
#include <optional>
#include <vector>

namespace velmora {

class DiagnosticLog;
class TDM_HTTP;

namespace db {
class Connection;
}

inline const QString cash_document_path = QStringLiteral("/front/php_local/work_with_cash.php");
inline const QString cash_report_path = QStringLiteral("/front/php_local/get_cash_report_data.php");

// How a request that must not take effect twice ended.
enum class Delivery {
    answered, // the back office answered (whatever it said)
    not_sent, // it cannot have reached the back office (no connection, or it was not sent whole)
    unknown,  // it went out and no answer came (time-out, connection closed, an answer that was cut off)
};
Delivery delivery_of(const HttpResult &result);

struct PendingCashMove
{
    qint64 id = 0;
    qint64 wpid = 0;
    qint64 change_id = 0; // the local shift
    QString created;      // "yyyy-MM-dd hh:mm:ss"
    QString doc_type;     // "add" or "take"
    QString document;     // the value field as it was sent
    double amount = 0;
    qint64 cash_id = 0;
    qint64 type_inout = 0;
    QString report_change_id;     // the change_id the total was asked with, asked again with the same
    std::optional<double> before; // the back office's total before the document went out; none when unread
};

// The back office's total of the cash desk's movements of one reason in one direction (sum_in for "add", sum_out
// for "take") from its cash report; nothing when the report cannot be read.
std::optional<double> reported_cash_total(TDM_HTTP &http, const QString &report_change_id, qint64 cash_id,
                                          qint64 type_inout, bool add);

bool record_pending_cash_move(db::Connection &connection, const PendingCashMove &move, QString *error);
std::vector<PendingCashMove> pending_cash_moves(db::Connection &connection, qint64 wpid, QString *error);
bool forget_pending_cash_move(db::Connection &connection, qint64 id);

// What the check of one pending movement found.
enum class CashMoveCheck {
    arrived,  // the back office has it
    sent_now, // it had not arrived and was sent now
    kept,     // the back office could not be asked (or did not answer again): checked at the next synchronisation
    reported, // cannot be told, or refused when sent now: the manager is told
};

// Checks every movement of the workplace left pending (on the calling thread's connection and transport), settles
// what can be settled and reports the rest as a manager message and in the log. Returns what became of each, in
// the order of the table.
std::vector<CashMoveCheck> check_pending_cash_moves(db::Connection &connection, TDM_HTTP &http, DiagnosticLog &log,
                                                    qint64 point_id, qint64 wpid);

} // namespace velmora
