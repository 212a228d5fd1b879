#pragma once

// What the kinds driven through a vendor's driver share: the receipt's text lines as those registers print them
// (32 characters a line; the item block with its service and discount lines), and the driver test, which opens the
// driver's own properties dialog on a driver made for the purpose.

#include "fiscal/receipt_data.h"
#include "fiscal/register_kind.h"

namespace velmora {

class DriverFactory;
class FiscalDriver;
struct PointConfig;

class DriverRegister : public RegisterKind
{
public:
    // kind: the which_fr_use value, for the driver the test makes.
    DriverRegister(TDM_BASE &base, PointConfig &config, DriverFactory &drivers, int kind);

    QString test_driver() override;
    void print_wrapped_line(const QString &text) final;

protected:
    // The driver's name as its vendor's software knows it.
    virtual QString driver_name() const = 0;
    // Opens the driver's properties dialog; false when the driver is not the kind's.
    virtual bool show_properties(FiscalDriver &driver) = 0;
    // One line on the register of the operation under way; nothing outside one.
    virtual void print_line(const QString &text) = 0;

    // The three lines a receipt of an order starts with: who made it, the order's number and opening, the point's
    // own line.
    void print_heading(const ReceiptHeader &header);
    // The two lines a cash deposit or withdrawal starts with (the same for both).
    void print_cash_heading();
    // The item block and the service and discount lines; "ok" when it ran to the end. A line that fails is logged
    // (and shown with show_failures) and the next one follows. At most max_dots dots join a line's two parts.
    QString print_items(qint64 order_id, const ReceiptHeader &header, int max_dots, bool show_failures);

    // A receipt printed without registering anything, for an order paid by another type: its heading, the item
    // lines alone, and the totals with the service and discount below them.
    void print_plain_heading();
    QString print_plain_items(qint64 order_id, const ReceiptHeader &header, int max_dots, bool show_failures);
    void print_plain_totals(const ReceiptHeader &header);

    // "<code><separator><description>", the way the drivers' answers are shown.
    static QString code_text(int code, const QString &separator, const QString &description);
    // A whole amount for the driver: the nearest whole number to the absolute value, halves to even.
    static qint64 whole_abs(double value);
    // The status when the configuration has no driver of the kind.
    static inline const QString no_driver = QStringLiteral("драйвер ФР не загружен");

    PointConfig &m_config;
    const int m_kind;
    DriverFactory &m_drivers;

private:
    QString item_line(const QString &left, const QString &right, int max_dots) const;
};

} // namespace velmora
