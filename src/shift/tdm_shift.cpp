/*
 * Runs the cash shift of the point and its cash-desk operations against the database, the cloud
 * client, the fiscal register, the printer and the report module, all held by reference from the
 * constructor. Opening and closing read the shift status from TDM_BASE (0 open, 1 not open, -1
 * unreadable), write d_changes, journal the event, post a manager message and let the cashier
 * screen re-read itself through init_cash_interface. A deposit or withdrawal becomes a JSON
 * document posted to the back office; with a register the money moves there first and is reversed
 * or kept pending depending on the answer.
 */
#include "shift/tdm_shift.h"

#include "base/clock.h"
#include "base/dates.h"
#include "base/diagnostic_log.h"
#include "base/money.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "cloud/tdm_http.h"
#include "db/journals.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "fiscal/fiscal_registers.h"
#include "orders/tdm_work_base.h"
#include "print/tdm_print.h"
#include "reports/tdm_reports.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace velmora {

using namespace Qt::StringLiterals;

// Passed as the message kind, not the text; it starts with "HELP", which the message box treats as
// a help kind.
const QString shift_texts::orders_without_employee_help =
    u"HELP: Для того, чтобы установить сотрудников к счетам:\r\n1) Зайти в интерфейс кассира;\r\n2) Нажать на кнопку "
    u"\"Все\";\r\n3) Выбрать счет, у которого нет сотрудника (счета фиолетового цвета);\r\n4) Нажать на кнопку "
    u"\"Опции\" и выбрать функцию сменить сотрудника."_s;

namespace {

// One JSON string as the writer writes it, quotes included.
QString json_string(const QString &value)
{
    // The value is wrapped in a one-element array and written compactly, then the brackets are cut
    // off: for a"b the writer gives ["a\"b"], and mid(1, size - 2) leaves "a\"b" with its quotes
    // and escapes.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

QString cash_document_json(const CashDocument &d)
{
    // QJsonObject would sort the members; the back office reads them in this order, so the object is laid out
    // here and each value is written by the JSON writer.
    const std::pair<QString, QString> members[] = {
        {u"employee_id"_s, d.employee_id}, {u"organization_id"_s, d.organization_id},
        {u"clientid"_s, d.clientid},       {u"cash_id"_s, d.cash_id},
        {u"amount"_s, d.amount},           {u"note"_s, d.note},
        {u"type_inout"_s, d.type_inout},
    };
    // Members are joined without spaces, e.g. {"employee_id":"7",...,"type_inout":"3"}; every
    // value, numbers included, is a JSON string.
    QStringList parts;
    for (const auto &[name, value] : members)
        parts << json_string(name) + u':' + json_string(value);
    return u'{' + parts.join(u',') + u'}';
}

TDM_SHIFT::TDM_SHIFT(TDM_BASE &base, TDM_WORK_BASE &work, TDM_HTTP &http, FiscalRegisters &fiscal, TDM_PRINT &print,
                     TDM_REPORTS &reports, const PointConfig &config, Prompts &prompts)
    : m_base(base), m_work(work), m_http(http), m_fiscal(fiscal), m_print(print), m_reports(reports), m_config(config),
      m_prompts(prompts)
{
    // With no database connection the default check does nothing.
    check_cloud_connection = [this] {
        if (db::Connection *c = m_base.dbConnect())
            m_http.checkConnection(*c, true);
    };
}

void TDM_SHIFT::show(const QString &text, const QString &kind)
{
    m_prompts.show_message(text, kind);
}

void TDM_SHIFT::log(const QString &text)
{
    m_base.log().log_line(text);
}

QString TDM_SHIFT::now_text() const
{
    return screen_datetime(m_base.clock().now());
}

QString TDM_SHIFT::employee_name()
{
    db::Connection *c = m_base.dbConnect();
    // Empty when there is no connection, nobody is signed in (employee id 0 or below), or the
    // query fails.
    if (!c || m_base.employee() <= 0)
        return {};
    const auto r = c->query(u"SELECT name FROM s_employee WHERE id=?"_s, {m_base.employee()});
    return r.ok ? r.first_text() : QString();
}

bool TDM_SHIFT::open_change()
{
    const int state = m_base.get_change_status();
    // -1 means the status could not be read, so the operator is asked to retry.
    if (state == -1) {
        show(u"Повторите попытку открытия смены!"_s);
        return false;
    }
    // Any status other than 1 means a shift is already open; the call then returns false without a
    // message.
    if (state != 1)
        return false;
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return false;
    // NOW() is the database server's time, not the local clock; the new row starts with closed=0.
    const auto r = c->query(u"Insert Into d_changes (dtopen,employeeid,idautomated_point,idworkplace,closed) "
                            u"Values(NOW(),?,?,?,0)"_s,
                            {m_base.employee(), m_base.idap(), m_base.wpid()});
    if (!r.ok) {
        log(u"Ошибка запроса при открытии смены! "_s + r.error);
        // The operator has to know the shift did not open; the old program only logged it.
        show(u"Ошибка при открытии смены! "_s + r.error);
        return false;
    }
    // Journal and manager message follow only a successful insert; the name may be empty if its
    // lookup fails.
    const QString name = employee_name();
    m_base.journal(u"Открытие смены - "_s + name, journal_open_change);
    m_work.addNewManageMsg(u"Открытие смены - "_s + name + u" - "_s + now_text());
    // Skipped when no callback is set.
    if (init_cash_interface)
        init_cash_interface();
    return true;
}

bool TDM_SHIFT::all_orders_have_employees(db::Connection &c, qint64 shift)
{
    // An order counts as without employee only when employeeid is exactly 0.
    const auto orphans = c.query(u"SELECT id,idout FROM d_order WHERE changeid=? and employeeid=0"_s, {shift});
    if (!orphans.ok) {
        show(u"Ошибка при закрытии смены! "_s + orphans.error);
        log(u"Ошибка запроса при закрытии смены! "_s + orphans.error);
        return false;
    }
    if (!orphans.empty()) {
        QStringList numbers;
        for (qsizetype i = 0; i < qsizetype(orphans.rows.size()); ++i)
            numbers << orphans.value(i, u"idout").toString();
        // Lists each order's idout, e.g. "№ 12, 15", and passes the help text as the kind so the
        // box shows the instructions.
        show(u"В смене есть счета без сотрудников!\r\nНомера счетов № "_s + numbers.join(u", "_s),
             shift_texts::orders_without_employee_help);
        return false;
    }
    return true;
}

bool TDM_SHIFT::close_change()
{
    const int state = m_base.get_change_status();
    if (state == -1) {
        show(u"Повторите попытку закрытия смены!"_s);
        return false;
    }
    // Closing needs status 0, an open shift; any other status returns false without a message.
    if (state != 0)
        return false;
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return false;
    // The shift id is read once and used for the check, the update and the total report, so all
    // three refer to the same row.
    const qint64 shift = m_base.get_change_id();
    if (!all_orders_have_employees(*c, shift))
        return false;
    // idlink=NULL, as in write_note, marks the row changed so it goes to the back office again.
    const auto r = c->query(u"Update d_changes SET dtclosed=NOW(),  closed=1,  idlink=NULL  WHERE id=?"_s, {shift});
    if (!r.ok) {
        show(u"Ошибка при закрытии смены! "_s + r.error);
        log(u"Ошибка запроса при закрытии смены! "_s + r.error);
        return false;
    }
    const QString name = employee_name();
    m_base.journal(u"Закрытие смены - "_s + name, journal_close_change);
    m_work.addNewManageMsg(u"Закрытие смены - "_s + name + u" - "_s + now_text());
    // Every design link row is deleted, not only this shift's; a failure is logged and does not
    // undo the closing.
    const auto links = c->query(u"DELETE FROM t_object_design_link"_s);
    if (!links.ok)
        log(links.error);
    if (init_cash_interface)
        init_cash_interface();
    const auto password =
        c->query(u"SELECT pwdReportItogoviyReport FROM s_automated_point WHERE id=?"_s, {m_base.idap()});
    const QString pwd = password.ok ? password.first_text() : QString();
    // The total report prints by itself only when the point has no password for it, stored empty
    // or as the text "Null"; if the password query fails nothing prints. A print failure is
    // reported but the shift stays closed.
    if (password.ok && (pwd.isEmpty() || pwd == u"Null")) {
        if (m_reports.do_total_report(true, shift) != fiscal_ok)
            show(u"Не удалось распечатать \"Итоговый отчет\"!"_s);
    }
    return true;
}

bool TDM_SHIFT::ask_open_change()
{
    // Connection errors are ignored; the check runs before the status is read, so the status
    // reflects it.
    if (check_cloud_connection)
        check_cloud_connection();
    if (m_base.get_change_status() == 0) {
        show(shift_texts::already_open);
        return false;
    }
    if (!m_prompts.ask_yes_no(u"Хотите открыть смену?"_s))
        return false;
    return open_change();
}

bool TDM_SHIFT::ask_close_change()
{
    if (check_cloud_connection)
        check_cloud_connection();
    if (m_base.get_change_status() != 0) {
        show(shift_texts::already_closed);
        return false;
    }
    // Any unpaid order blocks closing before the operator is even asked.
    if (m_work.check_open_order()) {
        show(shift_texts::unpaid_orders);
        return false;
    }
    if (!m_prompts.ask_yes_no(u"Хотите закрыть смену?"_s))
        return false;
    if (m_config.use_FR == 1 && m_config.zreportonclose == 1) {
        // The register's shift closes with the Z report: whatever would refuse the closing afterwards refuses it
        // before, so the register and the database never part.
        db::Connection *c = m_base.dbConnect();
        if (!c || !all_orders_have_employees(*c, m_base.get_change_id()))
            return false;
        // report_by_kind gives fiscal_ok on success; anything else is the error text shown.
        const QString result = m_reports.report_by_kind(u"z_rep"_s);
        if (result != fiscal_ok) {
            show(u"Ошибка печати Z-Отчета! "_s + result);
            return false;
        }
    }
    return close_change();
}

std::optional<QString> TDM_SHIFT::read_note()
{
    db::Connection *c = m_base.dbConnect();
    // No connection gives nothing without a message; a failed query shows its error.
    if (!c)
        return std::nullopt;
    const auto r = c->query(u"SELECT note FROM d_changes WHERE id=?"_s, {m_base.get_change_id()});
    if (!r.ok) {
        show(r.error);
        return std::nullopt;
    }
    return r.first_text();
}

bool TDM_SHIFT::write_note(const QString &note)
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return false;
    // The row changed: it goes to the back office again.
    const auto r = c->query(u"UPDATE d_changes SET note=?, idlink=NULL WHERE id=?"_s, {note, m_base.get_change_id()});
    if (!r.ok) {
        show(r.error);
        return false;
    }
    return true;
}

qint64 TDM_SHIFT::cash_desk() const
{
    // 0 when the cloud identity has no desk; the cash operations menu greys its money buttons
    // then.
    return m_http.identity().cash_id;
}

bool TDM_SHIFT::cash_dialog_may_open()
{
    try {
        // Status 1 means no open shift.
        if (m_base.get_change_status() == 1) {
            show(shift_texts::not_open);
            return false;
        }
        db::Connection *c = m_base.dbConnect();
        // Authorisation runs before the internet check; an exception from either is shown as its
        // text and keeps the dialog closed.
        if (!c || !m_http.auth(*c)) {
            show(u"Не удалось авторизоваться повторите попытку!"_s);
            return false;
        }
        if (!m_http.check_internet_connection()) {
            show(u"Отсутствует интеренет соединение..."_s);
            return false;
        }
    } catch (const std::exception &e) {
        show(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

std::vector<std::pair<qint64, QString>> TDM_SHIFT::cash_reasons()
{
    std::vector<std::pair<qint64, QString>> out;
    db::Connection *c = m_base.dbConnect();
    // Empty on no connection or a failed query (only logged), which leaves the dialog's reason
    // list empty.
    if (!c)
        return out;
    const auto r = c->query(u"SELECT id,name FROM s_type_inout"_s);
    if (!r.ok) {
        log(r.error);
        return out;
    }
    for (qsizetype i = 0; i < qsizetype(r.rows.size()); ++i)
        out.emplace_back(r.value(i, u"id").toLongLong(), r.value(i, u"name").toString());
    return out;
}

bool TDM_SHIFT::accept_cash_operation(const CashForm &form)
{
    // Any type other than "add" is treated as taking money out.
    const bool add = form.type_ == u"add";
    try {
        if (form.client_id <= 0) {
            show(u"Не выбран контрагент!"_s);
            return false;
        }
        bool parsed = false;
        // The text is trimmed before parsing; the message quotes it as typed.
        const double amount = parse_decimal(form.amount_text.trimmed(), &parsed);
        if (!parsed) {
            show(u"Неправильная сумма..."_s + u'"' + form.amount_text + u"\" не является числом"_s);
            return false;
        }
        db::Connection *c = m_base.dbConnect();
        if (!c) {
            show(u"Ошибка при внесении денег в кассу...Нет подключения к базе данных"_s);
            return false;
        }
        const auto org =
            c->query(u"SELECT ap.organisation FROM s_automated_point as ap WHERE ap.id=?"_s, {m_base.idap()});
        const auto desk = c->query(u"SELECT cashid FROM t_workplace WHERE workplaceid=?"_s, {m_base.wpid()});
        // Both lookups run before either is checked; when both fail, the organisation's error is
        // the one shown.
        if (!org.ok || !desk.ok) {
            show(u"Ошибка при внесении денег в кассу..."_s + (org.ok ? desk.error : org.error));
            return false;
        }
        // Authorisation is repeated here, after the dialog was open, before anything is sent.
        if (!m_http.auth(*c)) {
            show(u"Отсутствует подключение к интернету..."_s);
            return false;
        }
        CashDocument document;
        document.employee_id = QString::number(m_base.employee());
        document.organization_id = org.first_text();
        document.clientid = QString::number(form.client_id);
        document.cash_id = desk.first_text();
        document.amount = number_text(amount);
        document.note = form.comment;
        document.type_inout = QString::number(form.reason_id);
        const FormFields fields = {{u"doc_type"_s, add ? u"add"_s : u"take"_s},
                                   {u"value"_s, cash_document_json(document)}};

        // Without a register the back office answer alone decides: its first line must be "ok",
        // and the second line, if any, is handed to the voucher print.
        if (m_config.use_FR != 1) {
            const QString answer = m_http.postQuery(cash_document_path, fields, {}, long_timeout_ms);
            const QStringList lines = answer.split(u'\n');
            if (lines.first().trimmed() != u"ok") {
                show(u"Ошибка при добавлении документа! "_s + answer);
                return false;
            }
            // The document is final once the back office has it, even if the voucher does not print.
            m_print.print_cash_operation(form.type_, document.organization_id, form.reason_name,
                                         lines.size() > 1 ? lines[1].trimmed() : QString(), form.comment,
                                         employee_name(), number_text(amount), form.client_name);
            return true;
        }

        // Three lines, an empty one on each side, mark the button press in the program directory's
        // log file.
        log_to_file(m_base.program_dir(), m_base.clock(), QString());
        log_to_file(m_base.program_dir(), m_base.clock(),
                    u"Нажали на кнопку \"Принять\" на форме внесения или изъятия денег в кассу!"_s);
        log_to_file(m_base.program_dir(), m_base.clock(), QString());
        // The register gets the qint64 that round_half_even gives; the same value is used to
        // reverse the movement below.
        const qint64 whole = round_half_even(static_cast<long double>(amount));
        if (!m_fiscal.FR_money(add ? u"in"_s : u"out"_s, whole))
            return false; // the register has said why
        // The back office's total for this desk, reason and direction before the document goes: should no answer
        // come, the next synchronisation tells by it whether the document arrived.
        const QString report_change_id = QString::number(m_base.get_change_idlink());
        const qint64 cash_id = document.cash_id.toLongLong();
        const std::optional<double> before =
            reported_cash_total(m_http, report_change_id, cash_id, form.reason_id, add);
        // This post uses post_result with cash_answer_timeout_ms so a missing answer can be told
        // apart from a refusal.
        const HttpResult result = m_http.post_result(cash_document_path, fields, cash_answer_timeout_ms);
        // On a transport failure the answer text comes from replacement_answer and serves only the
        // message.
        const QString answer = result.ok ? result.body : replacement_answer(cash_document_path, result.error);
        if (result.ok && answer.split(u'\n').first().trimmed() == u"ok")
            return true;
        // Only an unknown delivery keeps the register's movement; a definite refusal or
        // non-delivery falls through to the reversal.
        if (delivery_of(result) == Delivery::unknown) {
            // It may have arrived: taking the movement back from the register could part the two for good.
            PendingCashMove move;
            move.wpid = m_base.wpid();
            move.change_id = m_base.get_change_id();
            move.created = sql_datetime(m_base.clock().now());
            move.doc_type = add ? u"add"_s : u"take"_s;
            move.document = cash_document_json(document);
            move.amount = amount;
            move.cash_id = cash_id;
            move.type_inout = form.reason_id;
            move.report_change_id = report_change_id;
            move.before = before;
            QString error;
            // Even if storing the pending move fails, the operation counts as done; that failure
            // goes only to the log.
            const bool kept = record_pending_cash_move(*c, move, &error);
            const QString note = (add ? u"Внесение "_s : u"Изъятие "_s) + number_text(amount) +
                                 u": личный кабинет не ответил ("_s + result.error + u"), операция на ФР оставлена"_s;
            log_to_file(m_base.program_dir(), m_base.clock(), note);
            if (!kept)
                log(note + u"; не удалось сохранить для проверки: "_s + error);
            show(u"Личный кабинет не ответил вовремя. Операция на ФР проведена и не отменяется: документ будет "
                 u"проверен при следующей синхронизации."_s);
            return true;
        }
        // The back office did not take it (or it never reached it): the register gives the movement back.
        if (!m_fiscal.FR_money(add ? u"out"_s : u"in"_s, whole))
            log(u"Не удалось отменить операцию на ФР после отказа сервера: "_s + number_text(whole));
        show(u"Ошибка при добавлении документа! "_s + answer);
        return false;
    } catch (const std::exception &e) {
        // Any exception in the steps above is shown and leaves the dialog open.
        show(u"Ошибка при внесении денег в кассу..."_s + QString::fromUtf8(e.what()));
        return false;
    }
}

std::optional<QString> TDM_SHIFT::check_in(const QString &code)
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return std::nullopt;
    const QString employee = m_work.get_pwd_emp_result(code);
    // An empty result or "0" means the code matched no employee.
    if (employee.isEmpty() || employee == u"0")
        return std::nullopt;
    // The employee must be a user, not deleted and assigned to this workplace; GROUP BY e.id gives
    // at most one row per employee.
    const auto allowed = c->query(
        u"SELECT  e.id as employeeid  FROM s_employee as e   LEFT JOIN t_employee_interface as tei ON "
        u"tei.employeeid=e.id   LEFT JOIN t_employee_workplace as tew ON tew.employeeid=e.id   WHERE e.id=? AND "
        u"tew.wpid=? AND e.isuser=1 AND e.mark_deleted=0 GROUP BY e.id"_s,
        {employee.toLongLong(), m_base.wpid()});
    if (!allowed.ok || allowed.empty())
        return std::nullopt;
    const auto last = c->query(u"SELECT state FROM d_urv_transactions WHERE id_employee=? ORDER BY id desc limit 1"_s,
                               {employee.toLongLong()});
    if (!last.ok) {
        log(last.error);
        return std::nullopt;
    }
    // The new state flips the last one: after a 1 comes 0; after any other value, or with no
    // record, comes 1, so the first check-in records 1.
    const int state = !last.empty() && last.value(0, u"state").toInt() == 1 ? 0 : 1;
    const auto r = c->query(u"INSERT INTO d_urv_transactions (dt,id_employee,id_location,id_pointurv,state)"
                            u"VALUES(NOW(),?,?,?,?)"_s,
                            {employee.toLongLong(), m_config.urv_location, m_config.urv_point_location, state});
    if (!r.ok) {
        log(r.error);
        return std::nullopt;
    }
    const auto name = c->query(u"SELECT name FROM s_employee WHERE id=?"_s, {employee.toLongLong()});
    // A failed name lookup still returns an empty name, since the record is already written.
    return name.ok ? name.first_text() : QString();
}

} // namespace velmora
