/*
 * Carries out the WebKassa register operations: receipts, cash deposits and withdrawals, X and Z
 * reports, status and the login test. Each fills the library-shaped parameter structures and calls
 * a function pointer of m_gate, which the constructor binds over the direct client m_client. Every
 * operation first calls begin_operation, so a login declined in an earlier operation may be asked
 * again, and then checks the internet hook. When a receipt or cash operation fails with element 2
 * of the answer set to "?", the control tape is searched for the document. The search looks for a
 * match numbered above the highest number read before sending. m_tape keeps the last tape read,
 * and find_document answers from it.
 */
#include "fiscal/web_kassa_register.h"

#include "base/diagnostic_log.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "cloud/http_transport.h"
#include "db/connection.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "fiscal/receipt_data.h"

#include <QEventLoop>
#include <QTimer>
#include <cmath>

namespace velmora {

namespace {

const QString no_internet = QStringLiteral("Проверьте интернет соединение!");

// Pauses for ms milliseconds by running a local event loop. Keys and clicks are not processed
// during the wait because user input events are excluded.
void wait_ms(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// Sums are compared as whole kopecks with the sign dropped, so small floating-point differences do
// not break equality. For example, 150.1 and -150.1 both give 15010.
qint64 kopecks(double sum)
{
    return std::llround(std::fabs(sum) * 100);
}

// The error text for a gate function pointer that is not bound.
QString unavailable(const char *function)
{
    return QStringLiteral("Функция ") + QLatin1String(function) +
           QStringLiteral(" недоступна в библиотеке fiscgate.dll");
}

} // namespace

// m_gate is built from m_client, which works because m_client is declared before m_gate and
// members are initialised in declaration order.
WebKassaRegister::WebKassaRegister(TDM_BASE &base, PointConfig &config, const OnlineHooks &hooks)
    : RegisterKind(base), m_config(config), m_hooks(hooks), m_client(base, config, hooks),
      m_gate(direct_fiscgate(m_client))
{
}

WebKassaRegister::~WebKassaRegister() = default;

bool WebKassaRegister::internet()
{
    // With no internet_available hook, the connection is taken as present.
    return !m_hooks.internet_available || m_hooks.internet_available();
}

QString WebKassaRegister::register_receipt(qint64 order_id, const QString &type_, RegisteredReceipt &receipt)
{
    QString result;
    printCheckWebKassa_dll(order_id, type_, result, &receipt);
    return result;
}

void WebKassaRegister::printCheckWebKassa_dll(qint64 order_id, const QString &type_, QString &result,
                                              RegisteredReceipt *receipt)
{
    m_client.begin_operation();
    if (!internet()) {
        result = no_internet;
        return;
    }
    // From here on, each failure puts its text in result and returns before anything is sent to
    // the service.
    db::Connection *c = m_base.dbConnect();
    if (!c) {
        result = QStringLiteral("Нет подключения к базе данных");
        return;
    }
    QString error;
    const std::optional<ReceiptHeader> header = read_receipt_header(*c, order_id, &error);
    if (!header) {
        result = error.isEmpty() ? QStringLiteral("Счет не найден") : error;
        return;
    }
    // The order's outside number and total are handed back before the lines are read, so the
    // caller has them even when a later step fails.
    if (receipt) {
        receipt->id_out = header->id_out;
        receipt->total_sum = header->total_sum;
    }
    const std::vector<ReceiptLine> lines =
        read_receipt_lines(*c, order_id, {m_config.print_note_in_order, m_config.not_print_combo_staff}, &error);
    if (!error.isEmpty()) {
        result = error;
        return;
    }
    if (!m_gate.bridge_money_check) {
        result = unavailable("bridge_money_check");
        return;
    }
    // Any type other than "return" is a sale.
    const bool sale = type_ != u"return";
    std::vector<TMoneyCheckParam> params;
    for (const ReceiptLine &line : lines) {
        TMoneyCheckParam p;
        // The library parameter numbers a sale 2 and a return 1. The control tape numbers a return
        // 3, which is why find_after is given sale ? 2 : 3.
        p.OperationType = sale ? 2 : 1;
        // Signs are dropped from count, price and discount; the direction of the receipt is
        // carried only by OperationType.
        p.Count = number_text(std::fabs(line.count));
        p.Price = number_text(std::fabs(line.price));
        p.PositionName = line.item_name;
        p.Discount = number_text(std::fabs(line.discount));
        // The service charge is the line's markup: without it the receipt would register less than was paid.
        p.Markup = number_text(std::fabs(line.service));
        params.push_back(p);
    }
    std::vector<TMoneyCheckSum> payments;
    // A header paid wholly in cash (0) or by card (1) gives one payment of the whole total.
    // Otherwise each stored part is mapped by price type: cash_id gives 0, slip_id gives 1,
    // anything else gives 3. For example, parts of 500 in cash and 300 on the slip give payments
    // 500 of type 0 and 300 of type 1.
    if (header->type_pay == 0 || header->type_pay == 1) {
        payments.push_back({number_text(std::fabs(header->total_sum)), QString::number(header->type_pay)});
    } else {
        for (const PaymentPart &part : read_payment_parts(*c, order_id, &error)) {
            const int kind = part.price_type == m_config.cash_id ? 0 : part.price_type == m_config.slip_id ? 1 : 3;
            payments.push_back({number_text(std::fabs(part.sum)), QString::number(kind)});
        }
        if (!error.isEmpty()) {
            result = error;
            return;
        }
        // A single payment type that is neither cash nor card has no parts: the whole total is of that type.
        if (payments.empty())
            payments.push_back({number_text(std::fabs(header->total_sum)), QStringLiteral("3")});
    }

    // The highest document number is taken before sending, so that a receipt found later must be
    // numbered above it. If the tape cannot be read, this is -1, and find_after then returns
    // nothing.
    const qint64 before = last_document_number();
    TMyResultStrings answer;
    m_gate.bridge_money_check(answer, params, payments);
    QString number;
    // In the answer, element 0 is "Error" on failure, with the text in element 1. Element 2 is "?"
    // when the request may have reached the service, and element 3 holds the transport's error
    // text. On success, element 0 is the fiscal number.
    if (answer.value(0) == u"Error") {
        result = answer.value(1);
        if (answer.value(2) != u"?")
            return;
        // The service may have the receipt: its control tape says. After a time-out the service may still be at
        // work on it, so it is given one more time-out first.
        if (answer.value(3) == http_errors::read_timed_out)
            wait_ms(m_hooks.time_out_ms);
        // There are three outcomes: true means a matching receipt is on the tape, false means the
        // tape was read and has none, and nothing means the tape could not be read.
        const std::optional<bool> found =
            find_after(before, QStringLiteral("check"), sale ? 2 : 3, header->total_sum, &number);
        if (found == false) {
            log(QStringLiteral("WebKassa: чек счета №") + header->id_out +
                QStringLiteral(" не зарегистрирован (проверено по контрольной ленте): ") + result);
            return;
        }
        // When the tape cannot be read, the cashier decides, and the answer is logged. A "yes"
        // reports success without a fiscal number, so nothing is stored for the order.
        if (!found) {
            const bool registered = m_base.prompts().ask_yes_no(
                QStringLiteral("Связь с WebKassa прервалась после отправки чека по счету №") + header->id_out +
                QStringLiteral(" на сумму ") + number_text(header->total_sum) + QStringLiteral(" (") + result +
                QStringLiteral("). Не удалось проверить, зарегистрирован ли чек. Проверьте в кабинете WebKassa: чек "
                               "зарегистрирован?"));
            log(QStringLiteral("WebKassa: чек счета №") + header->id_out +
                (registered ? QStringLiteral(" зарегистрирован (со слов кассира)")
                            : QStringLiteral(" не зарегистрирован (со слов кассира)")));
            if (!registered)
                return;
            result = fiscal_ok;
            return;
        }
        log(QStringLiteral("WebKassa: ответ на чек счета №") + header->id_out +
            QStringLiteral(" потерян, чек найден на контрольной ленте: ") + number);
    } else {
        // The fiscal number comes from the normal answer here. After a tape match, it comes from
        // the document's check_number instead.
        number = answer.value(0);
    }
    result = fiscal_ok;
    // A number the database cannot take is told; the receipt stays registered.
    if (!number.isEmpty())
        m_client.store_fiscal_number(order_id, number);
}

// "in" is a deposit and any other type is a withdrawal. The amount goes to the library as
// whole-number text.
bool WebKassaRegister::moneyOperation_dll(const QString &type_, qint64 value)
{
    m_client.begin_operation();
    if (!internet()) {
        show(no_internet);
        return false;
    }
    // A missing gate function fails quietly, with no message shown.
    if (!m_gate.bridge_money_operation)
        return false;
    const bool deposit = type_ == u"in";
    const qint64 before = last_document_number();
    TMyResultStrings answer;
    m_gate.bridge_money_operation(answer, deposit, QString::number(value));
    if (answer.value(0) != u"Error")
        return true;
    if (answer.value(2) == u"?") {
        // On the tape, a deposit has operation type 0 and a withdrawal type 1. When the tape was
        // read and shows no match (found is false), control falls through to the plain error
        // message below.
        const std::optional<bool> found =
            find_after(before, QStringLiteral("money"), deposit ? 0 : 1, double(value), nullptr);
        if (found == true) {
            log(QStringLiteral("WebKassa: ответ на кассовую операцию потерян, операция найдена на контрольной ленте"));
            return true;
        }
        if (!found) {
            show((deposit ? QStringLiteral("Ошибка при внесении денег... ")
                          : QStringLiteral("Ошибка при изъятии денег... ")) +
                 answer.value(1) +
                 QStringLiteral("\r\nНе удалось проверить, прошла ли операция в WebKassa. Проверьте X-отчет, прежде "
                                "чем повторять её."));
            return false;
        }
    }
    show((deposit ? QStringLiteral("Ошибка при внесении денег... ") : QStringLiteral("Ошибка при изъятии денег... ")) +
         answer.value(1));
    return false;
}

void WebKassaRegister::getXZReport_dll(const QString &type_, QString &result)
{
    m_client.begin_operation();
    if (!internet()) {
        result = no_internet;
        return;
    }
    const bool z = type_ == u"ZReport";
    // The report function is chosen by report kind and by paper width: 58 when paper_58 is set,
    // otherwise 80.
    const auto &function = z ? (m_config.paper_58 ? m_gate.bridge_z_report_58 : m_gate.bridge_z_report_80)
                             : (m_config.paper_58 ? m_gate.bridge_x_report_58 : m_gate.bridge_x_report_80);
    if (!function) {
        result = unavailable(z ? (m_config.paper_58 ? "bridge_z_report_58" : "bridge_z_report_80")
                               : (m_config.paper_58 ? "bridge_x_report_58" : "bridge_x_report_80"));
        return;
    }
    TMyResultStrings answer;
    function(answer);
    if (answer.value(0) == u"Error") {
        result = answer.value(1);
        return;
    }
    // A successful answer with empty text is the Z report of a shift the service had already
    // closed. The message shown is the service's text for code 12.
    if (answer.value(2).isEmpty()) {
        // A Z report of a shift the service had closed already: the day is closed, there is nothing to print.
        m_base.prompts().show_message(web_kassa_error_text(12));
        result = fiscal_ok;
        return;
    }
    OnlineReportPaper paper;
    paper.template_name = QStringLiteral("webKassaXZReport");
    paper.memo_object = QStringLiteral("MemoReport");
    // The answer's first three elements are the memo font, its size and the report text, in that
    // order.
    paper.memo_font = answer.value(0);
    paper.memo_size = answer.value(1).toInt();
    paper.memo_text = answer.value(2);
    paper.variables.insert(QStringLiteral("report_text"), paper.memo_text);
    // Only the X report opens in preview; the Z report goes straight to print.
    paper.preview = !z;
    const QString printed =
        m_hooks.print_report ? m_hooks.print_report(paper) : QStringLiteral("печать отчетов недоступна");
    // Success requires the print hook to return exactly "ok". Without a hook, the error carries
    // the hook-missing text.
    result = printed == u"ok" ? fiscal_ok
                              : (z ? QStringLiteral("Ошибка при печати Z-отчета Web Кассы")
                                   : QStringLiteral("Ошибка при печати X-отчета Web Кассы")) +
                                    QStringLiteral("\r\n") + printed;
}

// The tape read here is cached in m_tape for later find_document calls. The status is
// fiscal_status_ok whenever the tape reads.
QString WebKassaRegister::status()
{
    m_client.begin_operation();
    QString error;
    m_tape = m_client.control_tape(&error);
    return m_tape ? fiscal_status_ok : error;
}

bool WebKassaRegister::cash_operation(const QString &type_, qint64 value)
{
    return moneyOperation_dll(type_, value);
}

QString WebKassaRegister::x_report()
{
    QString result;
    getXZReport_dll(QStringLiteral("XReport"), result);
    return result;
}

QString WebKassaRegister::z_report()
{
    QString result;
    getXZReport_dll(QStringLiteral("ZReport"), result);
    return result;
}

QString WebKassaRegister::test_driver()
{
    m_client.begin_operation();
    if (!m_gate.bridge_set_login_data)
        return unavailable("bridge_set_login_data");
    TKassaInfo info;
    m_gate.bridge_set_login_data(info);
    // The login test fails only when both the registration number and the login come back empty.
    if (info.RegZNKnumber.isEmpty() && info.RegLogin.isEmpty())
        return QStringLiteral("Вход в WebKassa не выполнен");
    return fiscal_ok;
}

// Refreshes m_tape and returns the highest document number on it. For example, documents 17, 21
// and 19 give 21. An empty tape gives 0, and an unreadable one gives -1.
qint64 WebKassaRegister::last_document_number()
{
    m_tape = m_client.control_tape();
    if (!m_tape)
        return -1;
    qint64 last = 0;
    for (const WebKassaDocument &d : *m_tape)
        last = std::max(last, d.number);
    return last;
}

// Reads the tape only when none is cached, so it answers from the copy left by status or
// last_document_number. A "check" document maps to a receipt and any other kind to type 0.
// Operation 3 maps to a return and every other operation to a sale.
std::optional<FiscalDocumentLookup::Document> WebKassaRegister::find_document(qint64 number)
{
    if (!m_tape)
        m_tape = m_client.control_tape();
    if (!m_tape)
        return std::nullopt;
    for (const WebKassaDocument &d : *m_tape) {
        if (d.number != number)
            continue;
        Document document;
        document.number = d.number;
        document.type = d.kind == u"check" ? fiscal_document_receipt : 0;
        document.operation = d.operation_type == 3 ? fiscal_operation_return : fiscal_operation_sale;
        document.total = kopecks(d.sum);
        return document;
    }
    return std::nullopt;
}

std::optional<bool> WebKassaRegister::find_after(qint64 before, const QString &kind, int operation_type, double sum,
                                                 QString *check_number)
{
    // Without a known last number, a match cannot be told apart from older documents, so the
    // answer is nothing.
    if (before < 0)
        return std::nullopt;
    // The service may still be writing the document when the connection broke: the tape is read up to three times.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::optional<std::vector<WebKassaDocument>> tape = m_client.control_tape();
        // Only a failed read is repeated. A read that succeeds decides at once with true or false,
        // and three failed reads give nothing.
        if (!tape)
            continue;
        // The first document matching all four fields wins. For example, with before = 40, a sale
        // of 1500.00 matches document 41 of kind "check", type 2, with sum 1500.
        for (const WebKassaDocument &d : *tape)
            if (d.number > before && d.kind == kind && d.operation_type == operation_type &&
                kopecks(d.sum) == kopecks(sum)) {
                if (check_number)
                    *check_number = d.check_number;
                return true;
            }
        return false;
    }
    return std::nullopt;
}

} // namespace velmora
