#pragma once

// The print driver library (which_fr_use 100): every receipt is laid out here as finished lines and handed with
// five values to the library "prnbridge" in the program folder, which prints and registers it and answers the
// fiscal document's number, stored in d_ofd_numbers. The library is loaded for each operation and unloaded after
// it; its C entries are in prnbridge_contract.h. The kind has no cash operations and no X or Z report.

#include "fiscal/prnbridge_contract.h"
#include "fiscal/register_kind.h"

#include <QLibrary>
#include <QStringList>
#include <functional>
#include <memory>

namespace velmora {

struct PointConfig;

inline const QString print_driver_cash_type = QStringLiteral("prnbridge_dt_DPG150");

// The library's file in a program folder: "prnbridge.dll" on Windows, "prnbridge.so" elsewhere.
QString print_driver_file(const QString &program_dir);

// One load of the library: both entries marked missing, then looked up by name. Unloaded when it goes.
class PrintDriverLibrary
{
public:
    // print_driver_load: false with the reason when the file cannot be loaded.
    bool load(const QString &path, QString *error);
    ~PrintDriverLibrary();

    prnbridge_Operation_fn operation = nullptr;
    prnbridge_SettingPrint_fn setting_print = nullptr;

private:
    QLibrary m_library;
};

// The receipt's lines as the library prints them (the 11 opening lines, two per item, the totals), and the five
// values that go with them.
struct PrintDriverReceipt
{
    QStringList lines;
    QStringList settings;
};

class PrintDriverRegister final : public RegisterKind
{
public:
    PrintDriverRegister(TDM_BASE &base, PointConfig &config);

    // print_driver_receipt.
    QString register_receipt(qint64 order_id, const QString &type_, RegisteredReceipt &receipt) override;
    // "checkFR_OK" when the library loads with its receipt entry, else why not.
    QString status() override;
    QString z_report() override;
    // print_driver_test for the check box "Использовать драйвер печати" as the configuration holds it.
    QString test_driver() override;
    // The settings screen's "Тест подключения": nothing while the box is not ticked; else the library's own test,
    // its answer shown. "ok" or the text shown.
    QString print_driver_test(bool ticked);

    // The lines and values of an order's receipt; nothing (with the reason) when the order cannot be read.
    std::optional<PrintDriverReceipt> receipt_of(qint64 order_id, const QString &type_, QString *error);

    // The main window's handle, handed to the library (the screens set it).
    std::function<void *()> main_window;

private:
    QString library_path() const;

    PointConfig &m_config;
};

// The settings screen's check box "Использовать драйвер печати": ticking it makes the print driver the register
// kind (which_fr_use "100"), unticking it returns to the first register type ("0"). The settings are the local
// settings store's.
class SettingsStore;
void set_print_driver_ticked(SettingsStore &settings, PointConfig &config, bool ticked);
bool print_driver_ticked(const PointConfig &config);

} // namespace velmora
