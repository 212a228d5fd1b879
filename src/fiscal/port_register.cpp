/*
 * Drives a fiscal register through a serial-port driver library. Operations connect with the
 * stored COM port, baud rate and password, check the driver's result code after each step, and
 * disconnect when done. register_receipt first runs status(), which also cancels a receipt left
 * open. It then prints a fiscal receipt for type_pay 0 and 1, or a plain text receipt otherwise. A
 * refused step cancels the open receipt; a close that gets no answer is settled from the
 * register's memory, or else by asking the cashier.
 */
#include "fiscal/port_register.h"

#include "base/money.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "platform/drivers.h"
#include "platform/port_library.h"
#include "platform/settings_store.h"

#include <QScopedValueRollback>
#include <cmath>

namespace velmora {

namespace {

// code_no_link is the code after which print_line stops writing and a receipt close counts as
// unanswered rather than refused.
constexpr int port_dots = 27;
constexpr int code_no_link = -1;
constexpr int code_shift_closed = 97;
constexpr int code_no_receipt = 85;
constexpr int mode_receipt_open = 8;
constexpr int mode_shift_closed = 4;

// Gives the driver's last code and description. It is read right after the failing call, since any
// later call replaces them.
QString code_space(PortLibrary &p)
{
    return QString::number(p.result_code()) + u' ' + p.result_description();
}

// The fiscal memory read over the line: the port is opened for the read and closed after it, as every operation of
// this kind does.
class ConnectedLookup final : public FiscalDocumentLookup
{
public:
    explicit ConnectedLookup(PortRegister &kind) : m_kind(kind) {}

    // Returns -1 when no driver loads or the connection fails.
    qint64 last_document_number() override
    {
        PortLibrary *p = connected();
        if (!p)
            return -1;
        const qint64 number = p->last_document_number();
        p->port_disconnect();
        return number;
    }
    std::optional<Document> find_document(qint64 number) override
    {
        PortLibrary *p = connected();
        if (!p)
            return std::nullopt;
        const std::optional<Document> document = p->find_document(number);
        p->port_disconnect();
        return document;
    }

private:
    // Connects with the register's stored settings. On a nonzero code the port is closed again and
    // nullptr is returned, so callers only get a port that is open.
    PortLibrary *connected()
    {
        PortLibrary *p = m_kind.library();
        if (!p)
            return nullptr;
        m_kind.connect_port(*p);
        if (p->result_code() != 0) {
            p->port_disconnect();
            return nullptr;
        }
        return p;
    }

    PortRegister &m_kind;
};

} // namespace

PortRegister::PortRegister(TDM_BASE &base, PointConfig &config, DriverFactory &drivers)
    : DriverRegister(base, config, drivers, fiscal_serial_library)
{
}

QString PortRegister::driver_name() const
{
    return port_library_name;
}

bool PortRegister::show_properties(FiscalDriver &)
{
    return false;
}

PortLibrary *PortRegister::library()
{
    // A driver held in the configuration is used when it is a PortLibrary; otherwise one is
    // created once and kept in m_own. A creation that fails or gives another type leaves m_own
    // empty, so the next call tries again.
    if (auto *p = dynamic_cast<PortLibrary *>(m_config.fiscal_driver.get()))
        return p;
    // Another kind's driver in the configuration is left alone.
    if (!m_own) {
        QString error;
        m_own = m_drivers.create_fiscal_driver(fiscal_serial_library, &error);
        if (auto *p = dynamic_cast<PortLibrary *>(m_own.get()))
            p->port_status();
        else
            m_own.reset();
    }
    return dynamic_cast<PortLibrary *>(m_own.get());
}

QString PortRegister::password() const
{
    // An empty stored password means the default one.
    const QString value = m_base.settings().get_setting(port_setting_password);
    return value.isEmpty() ? port_default_password : value;
}

void PortRegister::print_line(const QString &text)
{
    // m_line is set only while register_receipt runs; outside it, lines are dropped. After
    // code_no_link the pointer is cleared, so one lost link stops every later line, and
    // plain_receipt checks for that.
    if (!m_line)
        return;
    m_line->port_set_text(text);
    m_line->port_print_text();
    if (m_line->result_code() == code_no_link)
        m_line = nullptr;
}

FiscalDocumentLookup *PortRegister::document_lookup()
{
    // Created on first use and kept; it calls library() on each read, so it follows a change of
    // driver.
    if (!m_lookup)
        m_lookup = std::make_unique<ConnectedLookup>(*this);
    return m_lookup.get();
}

QString PortRegister::test_driver()
{
    PortLibrary *p = library();
    if (!p) {
        const QString text = QStringLiteral("Не удалось загрузить драйвер ") + port_library_name;
        show(text);
        return text;
    }
    // Without a test_screen callback the test reports an error instead of opening anything.
    if (!test_screen) {
        const QString text = QStringLiteral("Экран теста ФР недоступен");
        show(text);
        return text;
    }
    test_screen(*p);
    return fiscal_ok;
}

// Disconnecting first makes the COM number, baud rate and password apply to a fresh connection;
// callers read the result code after port_connect to see whether it worked.
void PortRegister::connect_port(PortLibrary &p)
{
    p.port_disconnect();
    // Settings never made take what the test screen proposes.
    p.port_set_com_number(m_base.settings().get_setting(port_setting_com, port_default_com));
    p.port_set_baud_rate(m_base.settings().get_setting(port_setting_baud_rate, port_default_baud_rate));
    p.port_set_password(password());
    p.port_connect();
}

QString PortRegister::status()
{
    PortLibrary *p = library();
    if (!p)
        return QStringLiteral("Ошибка при подключеннии FR ") + no_driver;
    // A throw while initialising or connecting ends the check with its text.
    try {
        p->port_initialise();
        connect_port(*p);
    } catch (const DriverError &e) {
        return QStringLiteral("Ошибка при подключеннии FR ") + e.text();
    }
    QString result;
    try {
        if (p->result_code() != 0) {
            result = code_space(*p);
        } else {
            p->port_get_state();
            if (p->result_code() != 0) {
                result = code_space(*p);
            } else if (p->state_mode() == mode_receipt_open) {
                // A receipt an interrupted operation left open is never continued: it is cancelled, and the
                // register is ready again.
                p->port_cancel_receipt();
                if (p->result_code() != 0) {
                    result = code_space(*p);
                } else {
                    log(QStringLiteral("ФР ПОРТ: открытый чек аннулирован"));
                    result = fiscal_status_ok;
                }
            } else {
                result = fiscal_status_ok;
            }
        }
        // After the checks the port is closed on the normal path and in the catch; a throw from
        // that disconnect is ignored, so the original error text is kept.
        p->port_disconnect();
    } catch (const DriverError &e) {
        try {
            p->port_disconnect();
        } catch (const DriverError &) {
        }
        result = QStringLiteral("Ошибка при проверке статуса FR") + e.text();
        log(result);
    }
    return result;
}

QString PortRegister::register_receipt(qint64 order_id, const QString &type_, RegisteredReceipt &receipt)
{
    // status() connects and disconnects once and cancels any receipt left open, so the receipt
    // below starts from a ready register.
    const QString status_text = status();
    if (status_text != fiscal_status_ok)
        return status_text;

    db::Connection &c = *m_base.dbConnect();
    QString error;
    const std::optional<ReceiptHeader> header = read_receipt_header(c, order_id, &error);
    if (!header) {
        const QString result =
            QStringLiteral("FR PORT:") +
            (error.isEmpty() ? QStringLiteral("счет ") + QString::number(order_id) + QStringLiteral(" не найден")
                             : error);
        log(result);
        return result;
    }
    // The receipt's number and sum are filled before printing, whatever the printing gives.
    receipt.id_out = header->id_out;
    receipt.total_sum = header->total_sum;

    PortLibrary *p = library();
    if (!p)
        return QStringLiteral("FR PORT:") + no_driver;
    // m_line points to the driver only inside this call and goes back to its previous value on any
    // exit, a throw included, so print_line never writes between receipts.
    const QScopedValueRollback line(m_line, p);
    QString result = QStringLiteral("err");
    try {
        // Payment types 0 and 1 get a fiscal receipt; any other type gets a plain text receipt,
        // which registers nothing.
        if (header->type_pay == 0 || header->type_pay == 1)
            result = fiscal_receipt(*p, order_id, type_, *header);
        else
            result = plain_receipt(*p, order_id, *header);
        p->port_disconnect();
    } catch (const DriverError &e) {
        try {
            p->port_disconnect();
        } catch (const DriverError &) {
        }
        result = QStringLiteral("FR PORT:") + e.text();
        log(result);
    }
    return result;
}

QString PortRegister::fiscal_receipt(PortLibrary &p, qint64 order_id, const QString &type_, const ReceiptHeader &header)
{
    // Only the exact text "return" opens a return receipt.
    const bool return_ = type_ == u"return";
    try {
        p.port_connect();
        if (p.result_code() != 0)
            return refused(p);
        // Where the register's memory stands, in case the close goes out and its answer does not come back.
        const qint64 before = p.last_document_number();
        p.port_receipt_setting_a(1);
        p.port_set_password(password());
        p.port_receipt_setting_b(1);
        if (return_)
            p.port_open_return_receipt();
        else
            p.port_open_receipt();
        if (p.result_code() != 0)
            return refused(p);

        print_heading(header);

        // One position for the whole order; the item lines below are text.
        p.port_set_text(QStringLiteral("Чек"));
        p.port_set_quantity(1);
        // The price is whole_abs of the order total, the same amount close_unanswered later looks
        // for in memory, times 100.
        p.port_set_price(static_cast<double>(whole_abs(header.total_sum)));
        if (return_)
            p.port_register_return();
        else
            p.port_register_sale();
        if (p.result_code() != 0)
            return refused(p);

        print_items(order_id, header, port_dots, true);

        p.port_set_text(QString());
        // type_pay 1 closes with kind "D" and the order total; type 0 closes with kind "P" and the
        // paid amount. For example, a sale of 1500 with 2000 handed over closes with 2000.
        if (header.type_pay == 1) {
            p.port_set_payment_kind(QStringLiteral("D"));
            p.port_close_receipt(0, static_cast<double>(whole_abs(header.total_sum)));
        } else {
            // A return pays back the total; a sale takes what the client handed over, and the register gives
            // the change.
            p.port_set_payment_kind(QStringLiteral("P"));
            const double paid = return_ ? header.total_sum : header.sum_from_client;
            p.port_close_receipt(0, static_cast<double>(whole_abs(paid)));
        }
        // A lost link on the close is tested before the other codes: the receipt may already be
        // closed on the register, so it is not cancelled as a refusal.
        if (p.result_code() == code_no_link)
            return close_unanswered(p, header, type_, before);
        if (p.result_code() != 0)
            return refused(p);
        return fiscal_ok;
    } catch (const DriverError &e) {
        log(QStringLiteral("FR LIGHT SHTRIH:") + e.text());
        return QStringLiteral("err");
    }
}

QString PortRegister::refused(PortLibrary &p)
{
    // The code text is taken first, since reconnecting and cancelling overwrite the driver's code.
    const QString result = code_space(p);
    log(QStringLiteral("FR PORT: ") + result);
    p.port_disconnect();
    // The receipt the register refused stays open on it until it is cancelled; after a normal reconnect it is.
    p.port_connect();
    if (p.result_code() == 0) {
        p.port_cancel_receipt();
        // A cancel that fails for any reason other than code_no_receipt still cuts the paper.
        if (p.result_code() != 0 && p.result_code() != code_no_receipt)
            p.port_cut();
    } else {
        log(QStringLiteral("FR PORT: чек не аннулирован, нет связи с ФР: ") + code_space(p));
    }
    return result;
}

QString PortRegister::close_unanswered(PortLibrary &p, const ReceiptHeader &header, const QString &type_, qint64 before)
{
    // The lost code is kept for the return value before reconnecting replaces it.
    const QString lost = code_space(p);
    log(QStringLiteral("FR PORT: нет ответа на закрытие чека счета №") + header.id_out + QStringLiteral(": ") + lost);
    p.port_disconnect();
    p.port_connect();
    // The memory is searched only when reconnecting works and the document number from before the
    // receipt was known.
    if (p.result_code() == 0 && before >= 0) {
        // The register is back: its memory says whether the receipt closed.
        const int operation = type_ == u"return" ? fiscal_operation_return : fiscal_operation_sale;
        const qint64 last = p.last_document_number();
        // Checks each document after before up to last: before 120 and last 122 check 121 and 122.
        // A match needs a receipt of the same operation whose total is whole_abs of the order
        // total times 100, so an order of 1500 needs 150000.
        for (qint64 number = before + 1; last >= 0 && number <= last; ++number) {
            const auto document = p.find_document(number);
            if (document && document->type == fiscal_document_receipt && document->operation == operation &&
                document->total == whole_abs(header.total_sum) * 100) {
                log(QStringLiteral("FR PORT: чек счета №") + header.id_out +
                    QStringLiteral(" найден в памяти ФР, документ ") + QString::number(number));
                return fiscal_ok;
            }
        }
        // The memory was readable but held no match, so the receipt is taken as not closed:
        // whatever is open is cancelled and the lost code returned.
        if (last >= 0) {
            p.port_cancel_receipt();
            return lost;
        }
    }
    // The register cannot be asked: the cashier reads its tape.
    const bool printed = m_base.prompts().ask_yes_no(
        QStringLiteral("ФР не ответил на закрытие чека по счету №") + header.id_out + QStringLiteral(" на сумму ") +
        number_text(header.total_sum) + QStringLiteral(" (") + lost +
        QStringLiteral("). Проверьте ленту ФР: чек напечатан полностью, с итогом?"));
    log(QStringLiteral("FR PORT: чек счета №") + header.id_out +
        (printed ? QStringLiteral(" напечатан (со слов кассира)") : QStringLiteral(" не напечатан (со слов кассира)")));
    // The cashier's "yes" counts as registered.
    return printed ? fiscal_ok : lost;
}

// No fiscal position is opened. A lost link during the heading, items or totals clears m_line, and
// the code is returned before any feeding or cutting.
QString PortRegister::plain_receipt(PortLibrary &p, qint64 order_id, const ReceiptHeader &header)
{
    p.port_connect();
    if (p.result_code() != 0) {
        const QString result = code_space(p);
        log(QStringLiteral("FR PORT:") + result);
        return result;
    }
    print_plain_heading();
    print_plain_items(order_id, header, port_dots, true);
    print_plain_totals(header);
    print_line(QStringLiteral("ИТОГ: ") + number_text(header.total_sum));
    if (!m_line)
        return code_space(p);
    p.port_set_line_count(6);
    p.port_feed();
    p.port_cut();
    // The cut's code decides the result; the log line reads the same code.
    const int code = p.result_code();
    log(QStringLiteral("FR PORT:") + code_space(p));
    // The order was paid by a type the register does not take: the plain receipt is all there is to print, and
    // the payment goes through once it is printed.
    return code == 0 ? fiscal_ok : code_space(p);
}

// status() succeeds only after library() gave a driver, so p is used without a further check; the
// failed lambda reads the driver's code at the moment it is called.
QString PortRegister::x_report()
{
    const QString status_text = status();
    if (status_text != fiscal_status_ok)
        return status_text;
    PortLibrary *p = library();
    const auto failed = [p]() -> QString {
        return QStringLiteral("Ошибка X-report на ККМ: ") + QString::number(p->result_code()) + QStringLiteral(". ") +
               p->result_description();
    };
    QString result = QStringLiteral("error");
    try {
        p->port_connect();
        // The report runs only on a working connection; a failed connect reaches the error branch
        // with the connect code.
        if (p->result_code() == 0)
            p->port_report_without_clearing();
        if (p->result_code() != 0) {
            result = failed();
            log(result);
        } else {
            result = fiscal_ok;
        }
        p->port_disconnect();
    } catch (const DriverError &) {
        try {
            p->port_disconnect();
        } catch (const DriverError &) {
        }
        result = failed();
    }
    return result;
}

// Works like x_report, except that a refusal with code_shift_closed is accepted when the
// register's state then shows mode_shift_closed.
QString PortRegister::z_report()
{
    const QString status_text = status();
    if (status_text != fiscal_status_ok)
        return status_text;
    PortLibrary *p = library();
    const auto failed = [p]() -> QString {
        return QStringLiteral("Ошибка печати на ККМ: ") + QString::number(p->result_code()) + QStringLiteral(". ") +
               p->result_description();
    };
    QString result = QStringLiteral("error");
    try {
        p->port_connect();
        if (p->result_code() == 0)
            p->port_report_with_clearing();
        const int code = p->result_code();
        if (code == 0) {
            result = fiscal_ok;
        } else {
            // Every refusal says why (a shift the register had closed already is done).
            result = failed();
            // The state is read only for that one code; if reading it fails or shows another mode,
            // the refusal text stays and is logged.
            if (code == code_shift_closed) {
                p->port_get_state();
                if (p->result_code() == 0 && p->state_mode() == mode_shift_closed) {
                    log(QStringLiteral("Смена уже закрыта: ") + result);
                    result = fiscal_ok;
                }
            }
            if (result != fiscal_ok)
                log(result);
        }
        p->port_disconnect();
    } catch (const DriverError &) {
        try {
            p->port_disconnect();
        } catch (const DriverError &) {
        }
        result = failed();
    }
    return result;
}

} // namespace velmora
