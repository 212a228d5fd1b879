#pragma once

// The emulated ATOL driver ("AddIn.FprnM45") on the shared register model. Like the vendor's register it works
// in modes entered with a password: mode 1 registers receipts and cash, mode 2 prints the X report, mode 3 the Z
// report. The passwords are the emulator's settings (control keys password13 and password2, "30" and "29" unless
// set), and every command needs DeviceEnabled.

#include "fiscal/emulated/emulated_driver.h"
#include "platform/fiscal_drivers.h"

namespace velmora::emulated {

inline const QString atol_default_password_13 = QStringLiteral("30");
inline const QString atol_default_password_2 = QStringLiteral("29");

class EmulatedFprnM45 final : public FprnM45, public DriverCore
{
public:
    explicit EmulatedFprnM45(std::shared_ptr<RegisterModel> model);

    static int code_of(RegisterError error);
    static QString description_of(int code);
    static constexpr int not_enabled = -12;
    static constexpr int wrong_mode = -3800;
    static constexpr int wrong_password = -3826;

    int ResultCode() const override { return m_result; }
    QString ResultDescription() const override { return m_description; }
    bool DeviceEnabled() const override { return m_enabled; }
    void set_DeviceEnabled(bool value) override;
    int CheckState() const override;
    bool SessionOpened() const override { return m_model->shift_open(); }
    void set_Password(const QString &value) override;
    void set_Mode(int value) override;
    void set_Caption(const QString &value) override;
    void set_Name(const QString &value) override;
    void set_Price(const QVariant &value) override;
    void set_Quantity(double value) override;
    void set_Department(int value) override;
    void set_Summ(const QVariant &value) override;
    void set_TypeClose(int value) override;
    void set_ReportType(int value) override;

    int GetStatus() override;
    int SetMode() override;
    int connect() override;
    int CancelCheck() override;
    int PrintString() override;
    int Registration() override;
    int Return() override;
    int Delivery() override;
    int PartialCut() override;
    int FullCut() override;
    int CashInCome() override;
    int CashOutCome() override;
    int Report() override;
    int ShowProperties() override;

    // The mode the register is in now (0: none entered).
    int current_mode() const { return m_current_mode; }

private:
    // Runs one command: the told-to-fail checks, DeviceEnabled, the mode it needs (0: any), then the work.
    int run(const QString &method, int needs_mode, const std::function<RegisterError()> &work);
    int fail(const QString &method, int code) { return finish(method, code, description_of(code)); }
    int enter_mode(const QString &method);
    int registration(const QString &method, ReceiptKind kind);

    bool m_enabled = false;
    int m_current_mode = 0;
    QString m_password;
    int m_mode = 0;
    QString m_caption;
    QString m_name;
    QVariant m_price;
    double m_quantity = 0;
    int m_department = 0;
    QVariant m_summ = 0LL;
    int m_type_close = 0;
    int m_report_type = 0;
};

} // namespace velmora::emulated
