#pragma once

// The emulated Shtrih-M driver ("AddIn.DrvFR") on the shared register model. Like the vendor's driver it connects
// on its own when a command needs the register, and keeps the fields of the next command until it is sent.

#include "fiscal/emulated/emulated_driver.h"
#include "platform/fiscal_drivers.h"

namespace velmora::emulated {

class EmulatedDrvFR final : public DrvFR, public DriverCore
{
public:
    explicit EmulatedDrvFR(std::shared_ptr<RegisterModel> model);

    // The driver's code and description for a refusal of the register.
    static int code_of(RegisterError error);
    static QString description_of(int code);

    int ResultCode() const override { return m_result; }
    QString ResultCodeDescription() const override { return m_description; }
    int ECRMode() const override { return m_ecr_mode; }
    void set_StringForPrinting(const QString &value) override;
    void set_quantity(double value) override;
    void set_Price(const QVariant &value) override;
    void set_Department(int value) override;
    void set_tax1(int value) override;
    void set_Summ1(const QVariant &value) override;
    void set_Summ2(const QVariant &value) override;
    void set_StringQuantity(int value) override;
    void set_CutType(bool value) override;

    int connect() override;
    int Disconnect() override;
    int GetShortECRStatus() override;
    int PrintString() override;
    int PrintWideString() override;
    int ContinuePrint() override;
    int CancelCheck() override;
    int CutCheck() override;
    int FeedDocument() override;
    int sale() override;
    int ReturnSale() override;
    int CloseCheck() override;
    int OpenDrawer() override;
    int CashInCome() override;
    int CashOutCome() override;
    int PrintReportWithoutCleaning() override;
    int PrintReportWithCleaning() override;
    int WaitForPrinting() override;
    int ShowProperties() override;

private:
    // Runs one command: the told-to-fail checks, then the register's work.
    int run(const QString &method, const std::function<RegisterError()> &work);
    int registration(const QString &method, ReceiptKind kind);
    std::optional<qint64> amount(const QVariant &value) const;

    int m_ecr_mode = 4;
    QString m_string;
    double m_quantity = 0;
    QVariant m_price;
    int m_department = 0;
    int m_tax1 = 0;
    QVariant m_summ1 = 0LL;
    QVariant m_summ2 = 0LL;
    int m_string_quantity = 1;
    bool m_cut_type = false;
};

} // namespace velmora::emulated
