#pragma once

// The loyalty service's library: loaded from the program folder for one action and freed at its end. It logs in
// and gives a discount amount for the order's total; the order's discount percent is made from that amount.

#include <QString>
#include <optional>

namespace velmora {

class DiagnosticLog;
class Prompts;

inline const QString uds_login_entry = QStringLiteral("udsbridge_SetLoginData");
inline const QString uds_discount_entry = QStringLiteral("udsbridge_IntMain");

// The library's file in the program folder.
QString uds_library_file(const QString &program_dir);

// The percent an amount taken off the total makes: amount × 100 / total, rounded half to even. Nothing when the
// total is 0.
std::optional<int> uds_percent(double amount, double total);

class LoyaltyPlugin
{
public:
    explicit LoyaltyPlugin(QString library_file);

    // The discount branch: the new percent, the present one when the library is missing, lacks an entry or gives
    // no discount (after its message), nothing when its login was refused (the discount action ends). window is the
    // main window's handle, passed through to the library's dialogs.
    std::optional<int> discount_percent(double total_sum, int present_percent, Prompts &prompts, void *window);
    // The settings screen's "Тест подключения": the library's login alone.
    void test_login(void *window);

private:
    QString m_file;
};

} // namespace velmora
