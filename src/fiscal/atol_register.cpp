/*
 * Drives a fiscal register through the FprnM45 driver held in the point configuration: status
 * checks, receipt registration, cash in and out, X and Z reports and free text. Each public
 * operation holds m_operation and first runs status_of, which enables the device, reads its state,
 * cancels a receipt it finds open and disables it again; only a fiscal_status_ok result lets the
 * operation go on. During receipt and cash printing, m_line points at the driver so print_line and
 * the shared print helpers reach the paper. Driver failures arrive as DriverError and become
 * returned or shown message strings.
 */
#include "fiscal/atol_register.h"

#include "base/number_text.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "fiscal/register_settings.h"
#include "platform/fiscal_drivers.h"
#include "platform/settings_store.h"

#include <QScopedValueRollback>

namespace velmora {

namespace {

// Passed as the same fixed argument to the item printers for both fiscal and plain receipts.
constexpr int atol_dots = 12;

} // namespace

AtolRegister::AtolRegister(TDM_BASE &base, PointConfig &config, DriverFactory &drivers, int kind)
    : DriverRegister(base, config, drivers, kind)
{
}

FprnM45 *AtolRegister::driver() const
{
    // Null when the configuration holds no driver or one of another type; status_of turns a null
    // driver into a no_driver error.
    return dynamic_cast<FprnM45 *>(m_config.atol_driver.get());
}

// Falls back to the default when the setting is absent; used for mode 1 and for the Z report.
QString AtolRegister::password_13() const
{
    return m_base.settings().get_setting(setting_atol_password_13, QStringLiteral("30"));
}

// Used only for the X report.
QString AtolRegister::password_2() const
{
    return m_base.settings().get_setting(setting_atol_password_2, QStringLiteral("29"));
}

QString AtolRegister::driver_name() const
{
    return atol_driver_name;
}

bool AtolRegister::show_properties(FiscalDriver &driver)
{
    // A driver of any other type is left alone and reported as false.
    auto *fr = dynamic_cast<FprnM45 *>(&driver);
    if (!fr)
        return false;
    fr->ShowProperties();
    return true;
}

void AtolRegister::print_line(const QString &text)
{
    // Outside an operation that set m_line this prints nothing, so the shared printing helpers
    // stay silent.
    if (!m_line)
        return;
    m_line->set_Caption(text);
    m_line->PrintString();
}

FiscalDocumentLookup *AtolRegister::document_lookup()
{
    // Null when the driver is absent or lacks the lookup interface.
    return dynamic_cast<FiscalDocumentLookup *>(driver());
}

QString AtolRegister::status()
{
    return status_of(driver());
}

QString AtolRegister::register_receipt(qint64 order_id, const QString &type_, RegisteredReceipt &receipt)
{
    return register_receipt_on(driver(), order_id, type_, receipt);
}

bool AtolRegister::cash_operation(const QString &type_, qint64 value)
{
    return cash_operation_on(driver(), type_, value);
}

QString AtolRegister::x_report()
{
    return report(false);
}

QString AtolRegister::z_report()
{
    return report(true);
}

QString AtolRegister::status_of(FprnM45 *fr_ole)
{
    const std::lock_guard lock(m_operation);
    QString result;
    try {
        if (!fr_ole)
            throw DriverError(no_driver);
        fr_ole->set_DeviceEnabled(true);
    } catch (const DriverError &e) {
        return QStringLiteral("Ошибка при подключеннии FR ") + e.text();
    }
    // A non-zero code right after enabling is reported as a connection failure, before any status
    // query.
    if (fr_ole->ResultCode() != 0)
        return QStringLiteral("Ошибка при подключеннии FR ") + fr_ole->ResultDescription();
    const auto code_and_description = [fr_ole]() -> QString {
        return code_text(fr_ole->ResultCode(), QStringLiteral(" "), fr_ole->ResultDescription());
    };
    try {
        // A non-zero GetStatus reports its code; otherwise a non-zero CheckState switches to mode
        // 1 with password_13 and calls CancelCheck, so a leftover receipt does not block the next
        // operation.
        if (fr_ole->GetStatus() != 0) {
            result = code_and_description();
        } else if (fr_ole->CheckState() != 0) {
            fr_ole->set_Password(password_13());
            fr_ole->set_Mode(1);
            if (fr_ole->SetMode() != 0 || fr_ole->CancelCheck() != 0)
                result = code_and_description();
            else
                result = fiscal_status_ok;
        } else {
            result = fiscal_status_ok;
        }
        fr_ole->set_DeviceEnabled(false);
    } catch (const DriverError &e) {
        try {
            // Disabling is attempted after a failure, but a second error there is ignored so the
            // first one is reported.
            fr_ole->set_DeviceEnabled(false);
        } catch (const DriverError &) {
        }
        result = QStringLiteral("Ошибка при проверке статуса FR_ATOL ") + e.text();
        log(result);
    }
    return result;
}

QString AtolRegister::register_receipt_on(FprnM45 *fr_ole, qint64 order_id, const QString &type_,
                                          RegisteredReceipt &receipt)
{
    const std::lock_guard lock(m_operation);
    // A good status is mapped to fiscal_ok so the rest compares against one value; any other
    // status text is returned unchanged.
    QString result = status_of(fr_ole);
    if (result == fiscal_status_ok)
        result = fiscal_ok;
    if (result != fiscal_ok)
        return result;

    db::Connection &c = *m_base.dbConnect();
    QString error;
    const std::optional<ReceiptHeader> header = read_receipt_header(c, order_id, &error);
    if (!header) {
        // With no header and no error text the message names the order, e.g. order 42 gives
        // "FR_ATOL:счет 42 не найден".
        result = QStringLiteral("FR_ATOL:") +
                 (error.isEmpty() ? QStringLiteral("счет ") + QString::number(order_id) + QStringLiteral(" не найден")
                                  : error);
        log(result);
        return result;
    }
    receipt.id_out = header->id_out;
    receipt.total_sum = header->total_sum;
    const int pay_class = header->type_pay;
    // Pay class -1 looks up d_order.paymentid; a successful query giving 0 refuses the receipt,
    // any other outcome falls through to plain_receipt.
    if (pay_class == -1) {
        const auto paid = c.query(QStringLiteral("SELECT paymentid as type_pay  FROM d_order WHERE id=?"), {order_id});
        if (paid.ok && !paid.empty() && paid.value(0, u"type_pay").toLongLong() == 0)
            return QStringLiteral("Нельзя оплатить чек смешанным типом оплаты используя ФР АТОЛЛ");
    }

    // m_line points at this driver for the scope and gets its previous value back on every exit,
    // exceptions included.
    const QScopedValueRollback line(m_line, fr_ole);
    try {
        // Only pay classes 0 and 1 are registered fiscally; every other class is printed as text.
        result = pay_class == 0 || pay_class == 1 ? fiscal_receipt(*fr_ole, order_id, type_, *header)
                                                  : plain_receipt(*fr_ole, order_id, *header);
        fr_ole->set_DeviceEnabled(false);
    } catch (const DriverError &e) {
        result = QStringLiteral("FR_ATOL:") + e.text();
        log(result);
        try {
            fr_ole->set_DeviceEnabled(false);
        } catch (const DriverError &) {
        }
    }
    return result;
}

QString AtolRegister::fiscal_receipt(FprnM45 &fr, qint64 order_id, const QString &type_, const ReceiptHeader &header)
{
    // whole_abs gives an integer; with elvis_div_sum set to "1" it is divided by 100, so 12345
    // goes to the register as 123.45, otherwise as 12345.
    const bool divide = m_base.settings().get_setting(QStringLiteral("elvis_div_sum")) == u"1";
    const auto amount = [divide](double value) {
        const qint64 rounded = whole_abs(value);
        return divide ? QVariant(static_cast<double>(rounded) / 100.0) : QVariant::fromValue<qint64>(rounded);
    };
    const auto failed = [&fr]() -> QString {
        return code_text(fr.ResultCode(), QStringLiteral(". "), fr.ResultDescription());
    };
    fr.set_DeviceEnabled(true);
    fr.set_Password(password_13());
    fr.set_Mode(1);
    if (fr.SetMode() != 0)
        return failed();
    print_heading(header);
    // One position named "Чек" carries the whole total at quantity 1 in department 1, so the
    // fiscal amount is the header total, not a sum of items.
    fr.set_Name(QStringLiteral("Чек"));
    fr.set_Price(amount(header.total_sum));
    fr.set_Quantity(1);
    fr.set_Department(1);
    const bool is_return = type_ == u"return";
    // Only type_ "return" calls Return; any other type registers a sale.
    if ((is_return ? fr.Return() : fr.Registration()) != 0)
        return failed();
    // The item lines are text under the registration above: the price stands whatever they print.
    if (m_base.settings().get_setting(QStringLiteral("micro-F")) != u"1")
        print_items(order_id, header, atol_dots, false);
    // A return pays back the total, as a sale pays what the client handed over; without Summ the register would
    // close a return with nothing paid.
    fr.set_Summ(amount(is_return ? header.total_sum : header.sum_from_client));
    print_line(QString());
    // Close type 0 for type_pay 0, 1 otherwise.
    fr.set_TypeClose(header.type_pay == 0 ? 0 : 1);
    // Success needs both a zero Delivery result and a zero ResultCode afterwards.
    if (fr.Delivery() == 0 && fr.ResultCode() == 0)
        return fiscal_ok;
    const QString result = failed();
    log(QStringLiteral("Ошибка печати на FR_ATOL: ") + result);
    // A refused close leaves the receipt open: it is cancelled, so the register takes the next one.
    fr.set_DeviceEnabled(false);
    fr.set_DeviceEnabled(true);
    // CancelCheck runs only when re-enabling left a non-zero code, and PartialCut only when the
    // code is still non-zero; the close error, not their outcome, is returned.
    if (fr.ResultCode() != 0)
        fr.CancelCheck();
    if (fr.ResultCode() != 0)
        fr.PartialCut();
    return result;
}

QString AtolRegister::plain_receipt(FprnM45 &fr, qint64 order_id, const ReceiptHeader &header)
{
    fr.set_DeviceEnabled(true);
    print_plain_heading();
    // The result comes from the item printing; totals, blank lines and the cut only add to the
    // paper, and the cut's code is just logged.
    const QString result = print_plain_items(order_id, header, atol_dots, false);
    print_plain_totals(header);
    print_line(QStringLiteral("ИТОГ: ") + number_text(header.total_sum));
    // Four blank lines feed the paper before the cut.
    for (int i = 0; i < 4; ++i)
        print_line(QString());
    fr.FullCut();
    log(QStringLiteral("FR_ATOL:") + code_text(fr.ResultCode(), QStringLiteral(" "), fr.ResultDescription()));
    return result;
}

bool AtolRegister::cash_operation_on(FprnM45 *fr_ole, const QString &type_, qint64 value)
{
    const std::lock_guard lock(m_operation);
    // A bad status returns false with no message shown.
    if (status_of(fr_ole) != fiscal_status_ok)
        return false;
    const QString failure = type_ == u"in" ? QStringLiteral("Ошибка при внесении денег... ")
                                           : QStringLiteral("Ошибка при изъятии денег... ");
    const QScopedValueRollback line(m_line, fr_ole);
    bool done = false;
    try {
        fr_ole->set_DeviceEnabled(true);
        fr_ole->set_Password(password_13());
        fr_ole->set_Mode(1);
        fr_ole->connect();
        print_cash_heading();
        // The value goes to the register as its decimal text, without the elvis_div_sum scaling
        // used for receipts.
        fr_ole->set_Summ(QString::number(value));
        // Only "in" deposits; any other type_ withdraws.
        if (type_ == u"in")
            fr_ole->CashInCome();
        else
            fr_ole->CashOutCome();
        // Success is judged by ResultCode after the cash command; a failure is shown with its
        // description.
        if (fr_ole->ResultCode() == 0)
            done = true;
        else
            show(failure + fr_ole->ResultDescription());
        fr_ole->set_DeviceEnabled(false);
    } catch (const DriverError &e) {
        try {
            fr_ole->set_DeviceEnabled(false);
        } catch (const DriverError &) {
        }
        show(failure + e.text());
        log(QStringLiteral("FR ATOL:") + e.text());
    }
    return done;
}

QString AtolRegister::report(bool z)
{
    const std::lock_guard lock(m_operation);
    QString result = QStringLiteral("error");
    FprnM45 *fr = driver();
    const QString status = status_of(fr);
    if (status != fiscal_status_ok) {
        result = status;
        return result;
    }
    const auto failed = [fr]() -> QString {
        return QStringLiteral("Ошибка печати на FR_ATOL: ") +
               code_text(fr->ResultCode(), QStringLiteral(". "), fr->ResultDescription());
    };
    try {
        fr->set_DeviceEnabled(true);
        // With no open session nothing is printed and the report counts as done.
        if (!fr->SessionOpened()) {
            result = fiscal_ok;
        } else {
            // Z uses password_13, mode 3 and report type 1; X uses password_2, mode 2 and report
            // type 2.
            fr->set_Password(z ? password_13() : password_2());
            fr->set_Mode(z ? 3 : 2);
            if (fr->SetMode() != 0) {
                result = failed();
            } else {
                fr->set_ReportType(z ? 1 : 2);
                result = fr->Report() == 0 ? fiscal_ok : failed();
            }
        }
        fr->set_DeviceEnabled(false);
    } catch (const DriverError &e) {
        result = QStringLiteral("Ошибка печати на FR_ATOL: ") + e.text();
        try {
            fr->set_DeviceEnabled(false);
        } catch (const DriverError &) {
        }
    }
    return result;
}

QString AtolRegister::print_text(FprnM45 *fr_ole, const std::function<void(const LinePrinter &)> &body)
{
    const std::lock_guard lock(m_operation);
    const QString status = status_of(fr_ole);
    if (status != fiscal_status_ok)
        return status;
    try {
        fr_ole->set_DeviceEnabled(true);
        // The body receives a printer that sets the caption and prints, returning true when
        // PrintString gives 0; what to do on false is up to the body.
        body([fr_ole](const QString &line) {
            fr_ole->set_Caption(line);
            return fr_ole->PrintString() == 0;
        });
        // The paper is cut after the body finishes; fiscal_ok is returned unless a DriverError was
        // thrown.
        fr_ole->FullCut();
        fr_ole->set_DeviceEnabled(false);
    } catch (const DriverError &e) {
        try {
            fr_ole->set_DeviceEnabled(false);
        } catch (const DriverError &) {
        }
        const QString result = QStringLiteral("FR ATOL: ") + e.text();
        log(result);
        return result;
    }
    return fiscal_ok;
}

} // namespace velmora
