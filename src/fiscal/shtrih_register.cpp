/*
 * Drives a Shtrih-M register through its DrvFR driver for receipts, cash in and out, X and Z
 * reports and the status check. Each of these operations first calls read_status, which connects,
 * reads the register's mode, tries to clear a pending print or receipt, and disconnects. Work goes
 * on only when that text is the ready status, or, for the Z report, when the shift is expired.
 * register_receipt reads the order's header and payment, then either registers the order's price
 * as one sale or return with the items as text lines, or prints a plain receipt that registers
 * nothing. While a receipt or cash operation runs, m_line holds the driver, so print_line, called
 * from the shared printing helpers, prints on it.
 */
#include "fiscal/shtrih_register.h"

#include "base/clock.h"
#include "base/money.h"
#include "base/number_text.h"
#include "db/journals.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "platform/fiscal_drivers.h"
#include "platform/settings_store.h"

#include <QScopedValueRollback>
#include <cmath>

namespace velmora {

namespace {

// Handed to print_items and print_plain_items for both receipt kinds.
constexpr int shtrih_dots = 27;

// round(x): the nearest whole number, halves to even.
qint64 whole(double value)
{
    // The value is widened to long double before rounding, so whole(2.5) gives 2 and whole(3.5)
    // gives 4.
    return round_half_even(static_cast<long double>(value));
}

} // namespace

ShtrihRegister::ShtrihRegister(TDM_BASE &base, PointConfig &config, DriverFactory &drivers)
    : DriverRegister(base, config, drivers, fiscal_shtrih)
{
}

DrvFR *ShtrihRegister::driver() const
{
    // Null when the configuration holds no driver, or a driver of another type; read_status
    // reports that case as no_driver.
    return dynamic_cast<DrvFR *>(m_config.fiscal_driver.get());
}

QString ShtrihRegister::driver_name() const
{
    return shtrih_driver_name;
}

bool ShtrihRegister::show_properties(FiscalDriver &driver)
{
    // Returns false without showing anything when the driver given is not a DrvFR.
    auto *fr = dynamic_cast<DrvFR *>(&driver);
    if (!fr)
        return false;
    fr->ShowProperties();
    return true;
}

void ShtrihRegister::print_line(const QString &text)
{
    // Outside a receipt or cash operation m_line is null, so lines printed then are dropped
    // without error.
    if (!m_line)
        return;
    m_line->set_StringForPrinting(text);
    m_line->PrintString();
}

FiscalDocumentLookup *ShtrihRegister::document_lookup()
{
    // Null unless the driver object also implements FiscalDocumentLookup.
    return dynamic_cast<FiscalDocumentLookup *>(driver());
}

ShtrihRegister::Status ShtrihRegister::read_status()
{
    Status status;
    DrvFR *fr = driver();
    // A failed connect returns at once with shift_expired false; nothing is disconnected and
    // nothing is logged on this path.
    try {
        if (!fr)
            throw DriverError(no_driver);
        fr->connect();
    } catch (const DriverError &e) {
        status.text = QStringLiteral("Ошибка при подключеннии FR ") + e.text();
        return status;
    }
    // Reads the result code when it is called, so it describes the driver call made just before
    // it.
    const auto code_and_description = [fr]() -> QString {
        return code_text(fr->ResultCode(), QStringLiteral(" "), fr->ResultCodeDescription());
    };
    try {
        // The connect's own result is checked first, then GetShortECRStatus; ECRMode is read only
        // after that status query succeeded.
        if (fr->ResultCode() != 0) {
            status.text = code_and_description();
        } else if (fr->GetShortECRStatus() != 0) {
            status.text = code_and_description();
        } else {
            switch (fr->ECRMode()) {
            // Modes 2 and 4 (z_report reads 4 as a closed shift) get an empty test line; the
            // status is ok only when PrintString returned 0, and a result code of 88 gets a
            // ContinuePrint.
            case 2:
            case 4: {
                fr->set_StringForPrinting(QString());
                const int printed = fr->PrintString();
                if (fr->ResultCode() == 88)
                    fr->ContinuePrint();
                status.text = printed == 0 ? fiscal_status_ok : code_and_description();
                break;
            }
            // The text is not fiscal_status_ok, so receipts, cash and the X report refuse; only
            // z_report lets shift_expired through.
            case 3:
                status.text = fiscal_shift_expired;
                status.shift_expired = true;
                break;
            // The register is sent CancelCheck, followed by ContinuePrint if it answers 88; even
            // on success the text asks for a retry, so the caller stops in this call.
            case 8:
                if (fr->CancelCheck() == 88)
                    fr->ContinuePrint();
                status.text = fr->ResultCode() != 0 ? code_and_description() : QStringLiteral("Повторите попытку.");
                break;
            case 12:
            case 88:
                fr->ContinuePrint();
                status.text = fr->ResultCode() != 0 ? code_and_description() : QStringLiteral("Повторите попытку.");
                break;
            // An empty text on success is still not fiscal_status_ok, so callers refuse in this
            // mode and in the default case too.
            case 113:
                fr->CutCheck();
                status.text = fr->ResultCode() != 0 ? code_and_description() : QString();
                break;
            default:
                status.text = fr->ResultCode() != 0 ? code_and_description() : QString();
                break;
            }
        }
        // Disconnected after every check, so each operation that follows connects again itself.
        fr->Disconnect();
    } catch (const DriverError &e) {
        // Disconnect's own error is swallowed so that the first error is the one reported; the
        // whole status is replaced, with shift_expired false, and logged.
        try {
            fr->Disconnect();
        } catch (const DriverError &) {
        }
        status = {QStringLiteral("Ошибка при проверке статуса FR") + e.text(), false};
        log(status.text);
    }
    return status;
}

QString ShtrihRegister::status()
{
    return read_status().text;
}

QString ShtrihRegister::register_receipt(qint64 order_id, const QString &type_, RegisteredReceipt &receipt)
{
    // The ready status is renamed fiscal_ok, so one text serves both the check below and the
    // return value.
    QString status = read_status().text;
    if (status == fiscal_status_ok)
        status = fiscal_ok;

    db::Connection &c = *m_base.dbConnect();
    QString error;
    // Example: with no header and no error text for order 42, the result is "FR LIGHT SHTRIH:счет
    // 42 не найден".
    const std::optional<ReceiptHeader> header = read_receipt_header(c, order_id, &error);
    if (!header) {
        const QString result =
            QStringLiteral("FR LIGHT SHTRIH:") +
            (error.isEmpty() ? QStringLiteral("счет ") + QString::number(order_id) + QStringLiteral(" не найден")
                             : error);
        log(result);
        return result;
    }
    // These are filled before the register status is checked, so the caller gets them even when
    // nothing is printed.
    receipt.id_out = header->id_out;
    receipt.total_sum = header->total_sum;
    const Payment payment = read_payment(c, order_id, *header);

    if (status != fiscal_ok) {
        // A plain receipt registers nothing: the order is paid without it.
        if (payment.pay_class == paid_otherwise) {
            show(QStringLiteral("Счет был сохранен, но чек не распечатался!"));
            return fiscal_ok;
        }
        return status;
    }

    // m_line points at fr for this scope and gets its earlier value back on return or exception.
    DrvFR *fr = driver();
    const QScopedValueRollback line(m_line, fr);
    // Stays "false" only when the receipt call throws; a Disconnect failure after a finished
    // receipt is only logged, and result keeps the receipt's text.
    QString result = QStringLiteral("false");
    try {
        result = payment.pay_class == paid_otherwise ? plain_receipt(*fr, order_id, *header)
                                                     : fiscal_receipt(*fr, order_id, type_, *header, payment);
        fr->Disconnect();
    } catch (const DriverError &e) {
        log(QStringLiteral("FR LIGHT SHTRIH:") + e.text());
    }
    return result;
}

ShtrihRegister::Payment ShtrihRegister::read_payment(db::Connection &c, qint64 order_id, const ReceiptHeader &header)
{
    Payment payment;
    // Any class other than paid_otherwise is returned as it is, with no other parts.
    payment.pay_class = header.type_pay;
    if (payment.pay_class != paid_otherwise)
        return payment;
    // A plain order becomes a split only when its paymentid is 0; a failed query, no row, or any
    // other id keeps it plain.
    const auto paid = c.query(QStringLiteral("SELECT paymentid as type_pay  FROM d_order WHERE id=?"), {order_id});
    if (!paid.ok || paid.empty() || paid.value(0, u"type_pay").toLongLong() != 0)
        return payment;
    payment.pay_class = paid_split;
    QString error;
    const std::vector<PaymentPart> parts = read_payment_parts(c, order_id, &error);
    qint64 slip_id = 0;
    qint64 cash_id = 0;
    // If the point query fails, both ids stay 0, so only parts whose price type is 0 count as paid
    // to the register.
    const auto point =
        c.query(QStringLiteral("SELECT slipid,cashid FROM s_automated_point as ap WHERE ap.id=?"), {m_base.idap()});
    if (point.ok && !point.empty()) {
        slip_id = point.value(0, u"slipid").toLongLong();
        cash_id = point.value(0, u"cashid").toLongLong();
    }
    // Example: parts cash 300 and certificate 200 give one other part and other_sum 200.
    for (const PaymentPart &part : parts) {
        if (part.price_type != slip_id && part.price_type != cash_id) {
            payment.other_parts.push_back(part);
            payment.other_sum += part.sum;
        }
    }
    return payment;
}

QString ShtrihRegister::fiscal_receipt(DrvFR &fr, qint64 order_id, const QString &type_, const ReceiptHeader &header,
                                       const Payment &payment)
{
    try {
        fr.connect();
        print_heading(header);
        // The register is paid for the order less what other types (a certificate, a deposit) paid.
        const qint64 price = round_half_even(std::fabs(static_cast<long double>(header.total_sum)) -
                                             std::fabs(static_cast<long double>(payment.other_sum)));
        register_price(fr, type_, price);
        // The item lines are text under the registration above: the price stands whatever they print.
        print_items(order_id, header, shtrih_dots, true);
        // paid_in_cash, and any class not matched here, is paid as cash.
        if (payment.pay_class == paid_split)
            set_split_payments(fr, order_id, header, payment, price);
        else if (payment.pay_class == paid_by_card)
            set_card_payment(fr, header);
        else
            set_cash_payment(fr, type_, header);
        return close_receipt(fr);
    } catch (const DriverError &e) {
        // Whatever was printed, the receipt is not known to be registered.
        log(QStringLiteral("FR LIGHT SHTRIH:") + e.text());
        return QStringLiteral("false");
    }
}

void ShtrihRegister::register_price(DrvFR &fr, const QString &type_, qint64 price)
{
    // The whole order is one line "Чек" of quantity 1 in department 1; tax1 is set to 1 only when
    // the setting tax_shtrih is "1", and a return sets no tax1.
    fr.set_StringForPrinting(QStringLiteral("Чек"));
    fr.set_quantity(1);
    fr.set_Price(QVariant::fromValue<qint64>(price));
    fr.set_Department(1);
    if (type_ == u"return") {
        fr.ReturnSale();
    } else {
        fr.set_tax1(m_base.settings().get_setting(QStringLiteral("tax_shtrih")) == u"1" ? 1 : 0);
        fr.sale();
    }
}

void ShtrihRegister::set_cash_payment(DrvFR &fr, const QString &type_, const ReceiptHeader &header)
{
    // A return pays back the total; a sale takes what the client handed over, and the register gives the change.
    const double paid = type_ == u"return" ? header.total_sum : header.sum_from_client;
    // Summ1 carries the cash amount and Summ2 is zeroed, the reverse of set_card_payment.
    fr.set_Summ1(QVariant::fromValue<qint64>(whole_abs(paid)));
    fr.set_Summ2(0LL);
}

void ShtrihRegister::set_card_payment(DrvFR &fr, const ReceiptHeader &header)
{
    fr.set_Summ2(QVariant::fromValue<qint64>(whole_abs(header.total_sum)));
    fr.set_Summ1(0LL);
}

void ShtrihRegister::set_split_payments(DrvFR &fr, qint64 order_id, const ReceiptHeader &header, const Payment &payment,
                                        qint64 price)
{
    // Rows whose isgroup is "0" set the cash part and rows with "1" set the card part; a later row
    // of the same group overwrites the earlier one, and other groups are ignored.
    const auto groups = m_base.dbConnect()->query(
        QStringLiteral("SELECT isgroup AS type_pay,sum as summa FROM t_order_price_type WHERE orderid=? ORDER BY id"),
        {order_id});
    qint64 summ1 = 0;
    qint64 summ2 = 0;
    double cash_raw = 0;
    double card_raw = 0;
    for (qsizetype i = 0; groups.ok && i < qsizetype(groups.rows.size()); ++i) {
        const QString group = groups.value(i, u"type_pay").toString();
        const double summa = std::fabs(groups.value(i, u"summa").toDouble());
        if (group == u"0") {
            summ1 = whole(summa);
            cash_raw = summa;
        } else if (group == u"1") {
            summ2 = whole(summa);
            card_raw = summa;
        }
    }
    // Each part rounded on its own may fall short of the rounded price (100.50 + 200.50 for 301.00 gives 100 + 200):
    // the parts that covered the amount must cover the price, so the difference goes on the cash part, or on the
    // card part when there is no cash.
    const double due = std::fabs(header.total_sum) - std::fabs(payment.other_sum);
    // Example: price 301 with cash 100.50 and card 200.50 rounds to 100 + 200; the raw 301.00
    // reaches due less 0.005, and cash is present, so summ1 becomes 301 - 200 = 101.
    if (summ1 + summ2 < price && cash_raw + card_raw >= due - 0.005) {
        if (cash_raw > 0)
            summ1 = price - summ2;
        else
            summ2 = price - summ1;
    }
    fr.set_Summ1(0LL);
    fr.set_Summ2(0LL);
    fr.set_Summ1(QVariant::fromValue<qint64>(summ1));
    fr.set_Summ2(QVariant::fromValue<qint64>(summ2));
    // The other parts are printed as "name=amount" text lines through print_line, so they appear
    // only within register_receipt's scope.
    print_line(QStringLiteral("Типы оплаты:"));
    for (const PaymentPart &part : payment.other_parts)
        print_line(part.name + u'=' + QString::number(whole_abs(part.sum)));
}

QString ShtrihRegister::close_receipt(DrvFR &fr)
{
    fr.set_StringForPrinting(QString());
    // Success needs both CloseCheck's return value and the result code to be 0.
    if (fr.CloseCheck() == 0 && fr.ResultCode() == 0)
        return fiscal_ok;
    const QString result = code_text(fr.ResultCode(), QStringLiteral(". "), fr.ResultCodeDescription());
    log(QStringLiteral("Ошибка печати на ККМ: ") + result);
    // A refused close leaves the receipt open: it is cancelled, so the register takes the next one.
    fr.Disconnect();
    // The register is reconnected, then a pending print is continued; if that still fails the
    // receipt is cancelled, and if that fails too the paper is cut. The close error is returned in
    // every case.
    fr.connect();
    fr.ContinuePrint();
    if (fr.ResultCode() != 0)
        fr.CancelCheck();
    if (fr.ResultCode() != 0)
        fr.CutCheck();
    return result;
}

QString ShtrihRegister::plain_receipt(DrvFR &fr, qint64 order_id, const ReceiptHeader &header)
{
    try {
        print_plain_heading();
        // Nothing is registered; the result returned is the one print_plain_items gave.
        const QString result = print_plain_items(order_id, header, shtrih_dots, true);
        print_line(QString());
        print_plain_totals(header);
        fr.set_StringForPrinting(QStringLiteral("ИТОГ: ") + number_text(header.total_sum));
        fr.PrintWideString();
        fr.set_StringQuantity(6);
        fr.FeedDocument();
        fr.set_CutType(true);
        fr.CutCheck();
        // The drawer opens only when open_money_box is "1", and its error is swallowed so the
        // printed receipt's result stands.
        if (m_base.settings().get_setting(QStringLiteral("open_money_box")) == u"1") {
            try {
                fr.OpenDrawer();
            } catch (const DriverError &) {
            }
        }
        return result;
    } catch (const DriverError &e) {
        const QString result = QStringLiteral("FR LIGHT SHTRIH:") + e.text();
        log(result);
        return result;
    }
}

bool ShtrihRegister::cash_operation(const QString &type_, qint64 value)
{
    const QString status = read_status().text;
    // Only the ready status lets the operation go on; anything else is shown as "ФР: " followed by
    // the status, and false is returned.
    if (status != fiscal_status_ok) {
        show(QStringLiteral("ФР: ") + status);
        return false;
    }
    const QString dir = m_base.program_dir();
    // The file log is written in the program directory with the base clock's time, and each run is
    // framed by blank and dashed lines.
    const auto file_log = [&](const QString &text) { log_to_file(dir, m_base.clock(), text); };
    const bool in = type_ == u"in";
    const QString failure =
        in ? QStringLiteral("Ошибка при внесении денег... ") : QStringLiteral("Ошибка при изъятии денег... ");
    DrvFR *fr = driver();
    const QScopedValueRollback line(m_line, fr);
    bool done = false;
    file_log(QString());
    file_log(QStringLiteral("-----------"));
    try {
        fr->connect();
        file_log(QStringLiteral("Подключение к ФР"));
        print_cash_heading();
        // Price and Summ1 both get the amount as decimal text of value.
        const QString amount = QString::number(value);
        fr->set_StringForPrinting(QStringLiteral("Чек"));
        fr->set_quantity(1);
        fr->set_Price(amount);
        fr->set_Department(1);
        fr->set_Summ1(amount);
        if (in) {
            fr->CashInCome();
            file_log(QStringLiteral("Команда: Внесение денег в ФР"));
        } else {
            fr->CashOutCome();
            file_log(QStringLiteral("Команда: Изъятие денег из ФР"));
        }
        // Success is the result code left by the cash command; a failure is shown and written to
        // the file log, not to log().
        if (fr->ResultCode() == 0) {
            done = true;
            file_log(QStringLiteral("Операция прошла успешно!"));
        } else {
            show(failure + fr->ResultCodeDescription());
            file_log(failure + fr->ResultCodeDescription());
        }
    } catch (const DriverError &e) {
        show(failure + e.text());
        file_log(failure + e.text());
    }
    file_log(QStringLiteral("-----------"));
    file_log(QString());
    return done;
}

QString ShtrihRegister::x_report()
{
    const QString status = read_status().text;
    if (status != fiscal_status_ok)
        return status;
    DrvFR *fr = driver();
    QString result;
    const auto failed = [fr]() -> QString {
        return QStringLiteral("Ошибка X-report на ККМ: ") +
               code_text(fr->ResultCode(), QStringLiteral(". "), fr->ResultCodeDescription());
    };
    try {
        fr->connect();
        // A refused report stays refused even when the wait that follows has nothing to report.
        QString report_failure;
        // Example: the report is refused and WaitForPrinting then leaves code 0; the refusal saved
        // here is still returned.
        if (fr->PrintReportWithoutCleaning() != 0)
            report_failure = failed();
        fr->WaitForPrinting();
        if (!report_failure.isEmpty())
            result = report_failure;
        else
            result = fr->ResultCode() != 0 ? failed() : fiscal_ok;
        if (result != fiscal_ok)
            log(result);
        fr->Disconnect();
    } catch (const DriverError &) {
        try {
            fr->Disconnect();
        } catch (const DriverError &) {
        }
        // Reads the code left by whichever driver call threw.
        result = failed();
    }
    return result;
}

QString ShtrihRegister::z_report()
{
    const Status status = read_status();
    QString result = status.text;
    // Only a ready register or one whose shift is over 24 hours takes the Z report.
    if (status.text != fiscal_status_ok && !status.shift_expired)
        return result;
    DrvFR *fr = driver();
    const auto failed = [fr](const QString &separator) -> QString {
        return QStringLiteral("Ошибка печати на ККМ: ") +
               code_text(fr->ResultCode(), separator, fr->ResultCodeDescription());
    };
    try {
        // Either a nonzero connect result or a nonzero result code counts as a failed connection.
        if (fr->connect() != 0 || fr->ResultCode() != 0) {
            result = failed(QStringLiteral(" "));
        } else {
            // The report's code and description are saved before WaitForPrinting overwrites the
            // driver's result.
            const int report_code = fr->PrintReportWithCleaning();
            const QString report_description = fr->ResultCodeDescription();
            if (report_code != 0) {
                result = failed(QStringLiteral(". "));
                log(result);
            }
            fr->WaitForPrinting();
            const int wait_code = fr->ResultCode();
            if (report_code == 0 && wait_code == 0) {
                result = fiscal_ok;
            } else if (report_code == 0 && wait_code == -34) {
                result = failed(QStringLiteral(". "));
                log(result);
            } else {
                // The refused report's code decides, so a report the register did not print is never "ok" unless
                // the shift turns out to be closed already.
                const int code = report_code != 0 ? report_code : wait_code;
                const QString description = report_code != 0 ? report_description : fr->ResultCodeDescription();
                const QString text = code_text(code, QStringLiteral(". "), description);
                // Example: a Z report sent after the shift was closed is refused, the register
                // then answers mode 4, and the result is ok, with the refusal logged.
                if (fr->GetShortECRStatus() == 0 && fr->ECRMode() == 4) {
                    log(QStringLiteral("Смена уже закрыта: ") + text);
                    result = fiscal_ok;
                } else {
                    result = QStringLiteral("Ошибка печати на ККМ: ") + text;
                    log(result);
                }
            }
        }
        fr->Disconnect();
    } catch (const DriverError &) {
        try {
            fr->Disconnect();
        } catch (const DriverError &) {
        }
        result = failed(QStringLiteral(". "));
    }
    return result;
}

} // namespace velmora
