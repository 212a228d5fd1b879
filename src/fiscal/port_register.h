#pragma once

// Shtrih-M on a serial port through the serial-port library (which_fr_use 1, "ПОРТ ФР-300"): the configuration's
// fiscal_driver as a PortLibrary, the port and speed from the settings FR_PORT_COM and FR_PORT_BaudRate, the
// operator password from FR_PORT_password.

#include "fiscal/driver_register.h"

#include <functional>
#include <memory>

namespace velmora {

class PortLibrary;

inline const QString port_setting_com = QStringLiteral("FR_PORT_COM");
inline const QString port_setting_baud_rate = QStringLiteral("FR_PORT_BaudRate");
inline const QString port_setting_password = QStringLiteral("FR_PORT_password");
inline const QString port_default_password = QStringLiteral("0030");
inline const QString port_default_com = QStringLiteral("6");
inline const QString port_default_baud_rate = QStringLiteral("115200");

class PortRegister final : public DriverRegister
{
public:
    PortRegister(TDM_BASE &base, PointConfig &config, DriverFactory &drivers);

    // getFR_PORTstatus: "checkFR_OK" or an error text.
    QString status() override;
    // printOnFR_PORTShtrih.
    QString register_receipt(qint64 order_id, const QString &type_, RegisteredReceipt &receipt) override;
    // x_Report_port, z_Report_port.
    QString x_report() override;
    QString z_report() override;
    FiscalDocumentLookup *document_lookup() override;
    // Opens the register test screen (the screens install it); without one, the driver cannot be tested.
    QString test_driver() override;
    std::function<void(PortLibrary &library)> test_screen;

    // The library object: the configuration's when it is one, else one made (and initialised) on first use and
    // kept; null when none can be made.
    PortLibrary *library();
    // Opens the port of the settings and connects (port_connect's code is then the register's answer); throws
    // DriverError when the port cannot be opened.
    void connect_port(PortLibrary &p);

private:
    QString driver_name() const override;
    bool show_properties(FiscalDriver &driver) override;
    void print_line(const QString &text) override;

    QString fiscal_receipt(PortLibrary &p, qint64 order_id, const QString &type_, const ReceiptHeader &header);
    // A refused step: the receipt is cancelled on the register after a reconnect.
    QString refused(PortLibrary &p);
    // The close went out and no answer came: whether the register has the receipt decides.
    QString close_unanswered(PortLibrary &p, const ReceiptHeader &header, const QString &type_, qint64 before);
    QString plain_receipt(PortLibrary &p, qint64 order_id, const ReceiptHeader &header);
    QString password() const;

    // The library print_line prints on while an operation runs; set to null when the register stops answering,
    // so the lines that follow do not each wait for it.
    PortLibrary *m_line = nullptr;
    std::unique_ptr<FiscalDocumentLookup> m_lookup;
    std::shared_ptr<FiscalDriver> m_own;
};

} // namespace velmora
