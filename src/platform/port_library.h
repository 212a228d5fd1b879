#pragma once

// The serial-port fiscal library (class Costix_1c, interface Istix_1c) that drives a Shtrih-M register hung on a
// serial line, under the names the workstation gives its calls. Values for the next command are set first
// (port_set_text, port_set_price, ...), then the command runs; its result is port_result_code (0: done) and
// port_result_description. A register that does not answer is code -1 "Нет связи". A call the library cannot make
// at all (a port that cannot be opened, a command on a closed port) throws DriverError (fiscal_drivers.h). On
// Windows a bridge to the vendor's object implements it; here SerialPortLibrary speaks our own wire format over
// QSerialPort (docs/serial-register.md).

#include "platform/fiscal_drivers.h"

#include <QString>
#include <array>

namespace velmora {

inline const QString port_library_name = QStringLiteral("Costix_1c");

class PortLibrary : public FiscalDriver, public FiscalDocumentLookup
{
public:
    ~PortLibrary() override = default;

    QString driver_name() const override { return port_library_name; }
    // Right after creation the object is initialised.
    int port_status() override
    {
        port_initialise();
        return 0;
    }

    virtual void port_initialise() = 0;
    virtual void port_accumulated_sums() = 0;
    virtual void port_tax_rates() = 0;
    virtual void port_print_text_c() = 0;
    virtual void port_open_service_receipt() = 0;
    virtual void port_close_service_receipt() = 0;
    virtual void port_beep() = 0;
    virtual void port_connect() = 0;
    virtual void port_disconnect() = 0;
    virtual void port_get_state() = 0;
    virtual void port_open_drawer() = 0;
    virtual void port_cut() = 0;
    virtual void port_feed() = 0;
    virtual void port_print_text() = 0;
    virtual void port_test_run() = 0;
    virtual void port_print_barcode() = 0;
    virtual void port_register_purchase() = 0;
    virtual void port_cancel_receipt() = 0;
    virtual void port_subtotal() = 0;
    virtual void port_close_receipt(int payment_index, double amount) = 0;
    virtual void port_open_receipt() = 0;
    virtual void port_open_return_receipt() = 0;
    virtual void port_repeat_document() = 0;
    virtual void port_register_return() = 0;
    virtual void port_register_sale() = 0;
    virtual void port_report_by_departments() = 0;
    virtual void port_report_with_clearing() = 0;
    virtual void port_report_without_clearing() = 0;
    virtual void port_display_clear() = 0;
    virtual void port_display_upper() = 0;
    virtual void port_display_lower() = 0;
    virtual void port_display_running() = 0;
    virtual void port_print_operational_registers() = 0;
    virtual void port_print_document_header() = 0;
    virtual void port_set_absolute_discount(bool value) = 0;
    virtual void port_set_baud_rate(const QString &value) = 0;
    virtual void port_set_com_number(const QString &value) = 0;
    virtual void port_read_date(QString &value) = 0;
    virtual void port_read_time(QString &value) = 0;
    virtual void port_receipt_setting_a(int value) = 0;
    virtual void port_set_password(const QString &value) = 0;
    virtual void port_receipt_setting_b(int value) = 0;
    virtual void port_set_discount(double value) = 0;
    virtual void port_set_payment_kind(const QString &value) = 0;
    virtual void port_set_price(double value) = 0;
    virtual void port_set_quantity(double value) = 0;
    virtual void port_result_code(int &value) = 0;
    virtual void port_result_description(QString &value) = 0;
    virtual void port_set_text(const QString &value) = 0;
    virtual void port_set_line_count(int value) = 0;
    // number 1 to 4.
    virtual void port_set_tax(int number, double value) = 0;
    void port_set_tax_1(double value) { port_set_tax(1, value); }
    void port_set_tax_2(double value) { port_set_tax(2, value); }
    void port_set_tax_3(double value) { port_set_tax(3, value); }
    void port_set_tax_4(double value) { port_set_tax(4, value); }

    // What the test screen's reads brought back: the four tax rates (port_tax_rates) and the accumulated sums
    // (port_accumulated_sums, as the register writes them).
    virtual std::array<QString, 4> tax_values() const = 0;
    virtual QString accumulated_sums() const = 0;
    // The register's mode as port_get_state read it (8: a receipt is open); -1 before a read.
    virtual int state_mode() const = 0;

    int result_code()
    {
        int code = 0;
        port_result_code(code);
        return code;
    }
    QString result_description()
    {
        QString text;
        port_result_description(text);
        return text;
    }
};

} // namespace velmora
