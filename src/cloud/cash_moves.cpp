/*
 * Checks cash deposits and withdrawals whose document may not have reached the back office,
 * against the back office's cash report. record_pending_cash_move stores a movement with its
 * report total before sending. check_pending_cash_moves later reads each stored movement in id
 * order and asks for the same total again. It compares the growth with the amount, resends the
 * document when nothing arrived, and writes a manager message when the result cannot be told. Rows
 * are deleted once settled, so only movements that stay unresolved are checked on the next run.
 */
#include "cloud/cash_moves.h"

#include "base/diagnostic_log.h"
#include "base/number_text.h"
#include "cloud/tdm_http.h"
#include "db/connection.h"

#include <cmath>

namespace velmora {

namespace {

// Money is compared to the tiyn: the back office writes its sums as number texts.
constexpr double cash_tolerance = 0.005;

// The human-readable name of a movement used in every log line and manager message: its direction,
// amount and creation time.
QString what(const PendingCashMove &move)
{
    return (move.doc_type == u"add" ? QStringLiteral("Внесение денег в кассу на ")
                                    : QStringLiteral("Изъятие денег из кассы на ")) +
           number_text(move.amount) + QStringLiteral(" от ") + move.created;
}

// Logs first, then stores a manager message titled with the point's name. "<LOST>" is used when
// the point row is missing or the query fails. A failed insert is only logged.
void tell_manager(db::Connection &connection, DiagnosticLog &log, qint64 point_id, qint64 wpid, qint64 change_id,
                  const QString &text)
{
    log.log_line(text);
    const db::Result point =
        connection.query(QStringLiteral("SELECT name FROM s_automated_point WHERE id=?"), {point_id});
    const QString title = point.ok && !point.empty() ? point.first_text() : QStringLiteral("<LOST>");
    const db::Result r = connection.query(QStringLiteral("INSERT INTO z_manage_msg (workplace_id,change_id,title_msg,"
                                                         "msg,dt)VALUES(?,?,?,?,NOW())"),
                                          {wpid, change_id, title, text});
    if (!r.ok)
        log.log_line(QStringLiteral("Ошибка при создании для управляющего ") + r.error);
}

} // namespace

// Any HTTP status means the server answered, even with an error. With no status, a read time-out,
// a closed connection or an oversized answer means the request may have arrived. Every other error
// means it cannot have.
Delivery delivery_of(const HttpResult &result)
{
    if (result.ok || result.status != 0)
        return Delivery::answered;
    if (result.error == http_errors::read_timed_out || result.error == http_errors::connection_closed ||
        result.error == http_errors::response_too_large)
        return Delivery::unknown;
    return Delivery::not_sent;
}

std::optional<double> reported_cash_total(TDM_HTTP &http, const QString &report_change_id, qint64 cash_id,
                                          qint64 type_inout, bool add)
{
    const HttpResult result =
        http.post_result(cash_report_path, {{QStringLiteral("change_id"), report_change_id},
                                            {QStringLiteral("cash_id"), QString::number(cash_id)}});
    if (!result.ok)
        return std::nullopt;
    double total = 0;
    // Lines reading "empty" are skipped, so an empty report yields a total of 0 rather than
    // nothing.
    for (const QString &line : result.body.split(u'\n', Qt::SkipEmptyParts)) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed == u"empty")
            continue;
        const QStringList v = trimmed.split(u';');
        bool cash_ok = false;
        bool type_ok = false;
        bool sum_ok = false;
        // A single short line rejects the whole report, so a partial total is never returned.
        if (v.size() < 8)
            return std::nullopt; // not a cash report: nothing can be told from it
        const qint64 line_cash = v[0].trimmed().toLongLong(&cash_ok);
        const qint64 line_type = v[2].trimmed().toLongLong(&type_ok);
        // Column 5 holds sum_in and column 6 sum_out. An empty sum counts as 0, but a non-empty
        // unparseable one rejects the report. For example, a line "3;…;2;…;150.00;…" with cash_id
        // 3, type 2 and add set adds 150.
        const double sum = parse_decimal(v[add ? 5 : 6].trimmed(), &sum_ok);
        if (!cash_ok || !type_ok || (!sum_ok && !v[add ? 5 : 6].trimmed().isEmpty()))
            return std::nullopt;
        if (line_cash == cash_id && line_type == type_inout)
            total += sum_ok ? sum : 0;
    }
    return total;
}

bool record_pending_cash_move(db::Connection &connection, const PendingCashMove &move, QString *error)
{
    const db::Result r = connection.query(
        QStringLiteral("INSERT INTO w_cash_moves (wpid,change_id,created,doc_type,document,amount,cash_id,type_inout,"
                       "report_change_id,before_total) VALUES (?,?,?,?,?,?,?,?,?,?)"),
        {move.wpid, move.change_id, move.created, move.doc_type, move.document, move.amount, move.cash_id,
         move.type_inout, move.report_change_id, move.before ? QVariant(*move.before) : QVariant()});
    if (!r.ok && error)
        *error = r.error;
    return r.ok;
}

std::vector<PendingCashMove> pending_cash_moves(db::Connection &connection, qint64 wpid, QString *error)
{
    std::vector<PendingCashMove> out;
    const db::Result r =
        connection.query(QStringLiteral("SELECT id,wpid,change_id,created,doc_type,document,amount,cash_id,type_inout,"
                                        "report_change_id,before_total FROM w_cash_moves WHERE wpid=? ORDER BY id"),
                         {wpid});
    if (!r.ok) {
        if (error)
            *error = r.error;
        return out;
    }
    // Rows come back in id order, which is the order check_pending_cash_moves reports its outcomes
    // in.
    for (qsizetype i = 0; i < qsizetype(r.rows.size()); ++i) {
        PendingCashMove m;
        m.id = r.value(i, u"id").toLongLong();
        m.wpid = r.value(i, u"wpid").toLongLong();
        m.change_id = r.value(i, u"change_id").toLongLong();
        m.created = r.value(i, u"created").toString();
        m.doc_type = r.value(i, u"doc_type").toString();
        m.document = r.value(i, u"document").toString();
        m.amount = r.value(i, u"amount").toDouble();
        m.cash_id = r.value(i, u"cash_id").toLongLong();
        m.type_inout = r.value(i, u"type_inout").toLongLong();
        m.report_change_id = r.value(i, u"report_change_id").toString();
        const QVariant before = r.value(i, u"before_total");
        // A NULL before_total leaves before empty, so the check cannot compare totals and reports
        // the movement to the manager.
        if (before.isValid() && !before.isNull())
            m.before = before.toDouble();
        out.push_back(std::move(m));
    }
    return out;
}

bool forget_pending_cash_move(db::Connection &connection, qint64 id)
{
    return connection.query(QStringLiteral("DELETE FROM w_cash_moves WHERE id=?"), {id}).ok;
}

std::vector<CashMoveCheck> check_pending_cash_moves(db::Connection &connection, TDM_HTTP &http, DiagnosticLog &log,
                                                    qint64 point_id, qint64 wpid)
{
    std::vector<CashMoveCheck> out;
    QString error;
    const std::vector<PendingCashMove> moves = pending_cash_moves(connection, wpid, &error);
    if (!error.isEmpty())
        log.log_line(QStringLiteral("Не удалось прочитать непроверенные кассовые операции: ") + error);
    for (const PendingCashMove &move : moves) {
        const bool add = move.doc_type == u"add";
        const std::optional<double> now =
            reported_cash_total(http, move.report_change_id, move.cash_id, move.type_inout, add);
        // An unreadable report leaves the row in place for the next synchronisation.
        if (!now) {
            log.log_line(what(move) + QStringLiteral(": кассовый отчет личного кабинета не получен, проверка "
                                                     "при следующей синхронизации"));
            out.push_back(CashMoveCheck::kept);
            continue;
        }
        // The -1 is never compared, because both comparisons also require before. For example,
        // with before 1000 and amount 500: now 1500 gives grown 500, so the document arrived. Now
        // 1000 gives 0, so the document is resent. Now 1200 matches neither and is reported.
        const double grown = move.before ? *now - *move.before : -1;
        CashMoveCheck outcome = CashMoveCheck::reported;
        QString report;
        if (move.before && std::abs(grown - move.amount) < cash_tolerance) {
            log.log_line(what(move) + QStringLiteral(": документ есть в личном кабинете"));
            outcome = CashMoveCheck::arrived;
        } else if (move.before && std::abs(grown) < cash_tolerance) {
            // Not there: the register has the movement, so the back office gets its document now.
            const HttpResult sent = http.post_result(cash_document_path, {{QStringLiteral("doc_type"), move.doc_type},
                                                                          {QStringLiteral("value"), move.document}});
            const Delivery delivery = delivery_of(sent);
            // Only a first body line of "ok" counts as accepted; the second line is logged as the
            // document number.
            if (sent.ok && sent.body.split(u'\n').first().trimmed() == u"ok") {
                log.log_line(what(move) +
                             QStringLiteral(": документ не дошел до личного кабинета и отправлен "
                                            "повторно, № ") +
                             sent.body.section(u'\n', 1, 1).trimmed());
                outcome = CashMoveCheck::sent_now;
            } else if (delivery != Delivery::answered) {
                log.log_line(what(move) + QStringLiteral(": повторная отправка документа без ответа, проверка при "
                                                         "следующей синхронизации"));
                out.push_back(CashMoveCheck::kept);
                continue;
            } else {
                // The back office answered but refused, so its answer or error, cut to 200
                // characters, goes to the manager.
                report = what(move) + QStringLiteral(" проведено на ФР, личный кабинет документ не принял: ") +
                         (sent.ok ? sent.body : sent.error).left(200);
            }
        } else {
            // Before is missing, or the total moved by something other than 0 or the amount.
            report = what(move) + QStringLiteral(" проведено на ФР; дошел ли документ до личного кабинета, "
                                                 "определить не удалось. Проверьте кассу в личном кабинете.");
        }
        if (!report.isEmpty())
            tell_manager(connection, log, point_id, wpid, move.change_id, report);
        // Every outcome that reaches here deletes the row. A failed delete is only logged, so that
        // movement is checked again next time.
        if (!forget_pending_cash_move(connection, move.id))
            log.log_line(what(move) + QStringLiteral(": не удалось снять отметку о проверке"));
        out.push_back(outcome);
    }
    return out;
}

} // namespace velmora
