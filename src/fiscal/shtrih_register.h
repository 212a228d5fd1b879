#pragma once

// Shtrih-M through its driver "AddIn.DrvFR" (which_fr_use 0), the configuration's fiscal_driver.

#include "fiscal/driver_register.h"

#include <vector>

namespace velmora {

class DrvFR;

namespace db {
class Connection;
}

class ShtrihRegister final : public DriverRegister
{
public:
    ShtrihRegister(TDM_BASE &base, PointConfig &config, DriverFactory &drivers);

    QString register_receipt(qint64 order_id, const QString &type_, RegisteredReceipt &receipt) override;
    QString status() override;
    bool cash_operation(const QString &type_, qint64 value) override;
    QString x_report() override;
    QString z_report() override;
    FiscalDocumentLookup *document_lookup() override;

private:
    QString driver_name() const override;
    bool show_properties(FiscalDriver &driver) override;
    void print_line(const QString &text) override;

    struct Status
    {
        QString text;
        bool shift_expired = false; // ECRMode 3: receipts are refused, the Z report still runs
    };
    Status read_status();
    DrvFR *driver() const;

    // How the order was paid, as the register is told.
    static constexpr int paid_otherwise = -1; // by another type: a plain receipt, nothing registered
    static constexpr int paid_in_cash = 0;
    static constexpr int paid_by_card = 1;
    static constexpr int paid_split = 2; // parts of several types
    struct Payment
    {
        int pay_class = paid_otherwise;
        // The parts of a split paid by types other than cash and card (a certificate, a deposit): the register is
        // not paid for them, and the receipt lists them.
        std::vector<PaymentPart> other_parts;
        double other_sum = 0;
    };
    Payment read_payment(db::Connection &c, qint64 order_id, const ReceiptHeader &header);

    // The steps of a fiscal receipt: the heading, the order's price registered as one sale or return, the item
    // lines as text, the payments, and the close; "ok" only when the register closed it.
    QString fiscal_receipt(DrvFR &fr, qint64 order_id, const QString &type_, const ReceiptHeader &header,
                           const Payment &payment);
    void register_price(DrvFR &fr, const QString &type_, qint64 price);
    void set_cash_payment(DrvFR &fr, const QString &type_, const ReceiptHeader &header);
    void set_card_payment(DrvFR &fr, const ReceiptHeader &header);
    void set_split_payments(DrvFR &fr, qint64 order_id, const ReceiptHeader &header, const Payment &payment,
                            qint64 price);
    QString close_receipt(DrvFR &fr);
    // The receipt of an order paid by another type, printed without registering anything.
    QString plain_receipt(DrvFR &fr, qint64 order_id, const ReceiptHeader &header);

    // The driver print_line prints on while an operation runs.
    DrvFR *m_line = nullptr;
};

} // namespace velmora
