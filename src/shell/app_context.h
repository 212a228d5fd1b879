#pragma once

// The composition root: owns the long-lived services and data modules in the fixed start-up order. The program
// entry builds one; tests build their own with a temporary program folder, a manual clock and scripted prompts.

#include "base/clock.h"
#include "base/diagnostic_log.h"
#include "base/prompts.h"
#include "cloud/tdm_http.h"
#include "cloud/tdm_sync.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "delivery/delivery_requests.h"
#include "fiscal/fiscal_registers.h"
#include "orders/loyalty_calls.h"
#include "orders/object_links.h"
#include "orders/tdm_work_base.h"
#include "platform/drivers.h"
#include "platform/settings_store.h"
#include "platform/system_services.h"
#include "print/devices.h"
#include "print/print_thread.h"
#include "print/printer_output.h"
#include "print/tdm_print.h"
#include "reports/tdm_reports.h"
#include "shell/start_values.h"
#include "shift/tdm_shift.h"

#include <functional>
#include <memory>

class QWidget;

namespace velmora {

class SalesModel;

struct ContextParts
{
    std::unique_ptr<Clock> clock;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<Prompts> prompts;
    // Built after the prompts, since some services show messages.
    std::function<std::unique_ptr<SystemServices>(Prompts &)> make_services;
    // Fiscal registers and scales; none available unless given.
    std::unique_ptr<DriverFactory> drivers;
    // The system's printers (the program gives QtPrinterSystem); our own outputs only when none is given.
    std::unique_ptr<print::PrinterSystem> printers;
    QString program_dir;
    // The technician allowed setting the computer's clock (for the system services made here when none are given).
    bool may_set_clock = false;
    // Every diagnostic-log line also goes to the standard error stream.
    bool log_to_stderr = false;
};

class AppContext
{
public:
    explicit AppContext(ContextParts parts);
    ~AppContext();
    AppContext(const AppContext &) = delete;
    AppContext &operator=(const AppContext &) = delete;

    Clock &clock() { return *m_clock; }
    SettingsStore &settings() { return *m_settings; }
    Prompts &prompts() { return *m_prompts; }
    SystemServices &services() { return *m_services; }
    DiagnosticLog &log() { return *m_log; }
    // The database data modules; connected by the start sequence.
    TDM_BASE &base() { return *m_base; }
    TDM_WORK_BASE &work_base() { return *m_work_base; }
    TDM_HTTP &http() { return *m_http; }
    TDM_SYNC &sync() { return *m_sync; }
    DriverFactory &drivers() { return *m_drivers; }
    PointConfig &point_config() { return m_point_config; }
    // The fiscal registers of the point configuration's kind: receipts, cash operations, X and Z reports.
    FiscalRegisters &fiscal() { return *m_fiscal; }
    TDM_PRINT &print() { return *m_print; }
    // The system's printers (and our own outputs) the documents and previews print on.
    print::PrinterSystem &printers() { return *m_printers; }
    print::EmulatedCustomerDisplay &customer_display() { return *m_display; }
    // The shift and stock reports (the X and Z reports through fiscal()).
    TDM_REPORTS &reports() { return *m_reports; }
    // The cash shift: opening, closing, cash deposits and withdrawals, the shift note, working time.
    TDM_SHIFT &shift() { return *m_shift; }
    // Starts the print server for the mobile waiter devices when the settings key print_serv_android is "1"
    // (once; it runs until the program ends). Its errors reach on_error on the user-interface thread.
    bool start_print_server(std::function<void(const QString &)> on_error);
    // The back office's part in a payment: deposits and certificates.
    LoyaltyCalls &loyalty() { return *m_loyalty; }
    // Delivery requests: the back office's request endpoint and the statuses orders give their requests.
    delivery::DeliveryRequests &delivery() { return *m_delivery; }

    StartValues &start() { return m_start; }
    const StartValues &start() const { return m_start; }

    // The hall map in mode "use" (the order, its current table): the sales screen's "Стол" picks the order's table
    // on it when the point uses the map. Given by register_working_screens; unset, the plain list is used.
    std::function<PickedObject(QWidget *parent, int order_id, int object_id)> pick_table_on_map;
    // The client screens a sales screen uses (the client list, gifts, the loyalty library): given by
    // register_working_screens and put on each sales screen's model as it opens.
    std::function<void(SalesModel &model, QWidget *screen)> attach_client_screens;
    // The deposit top-up of the cash operations menu.
    std::function<void(QWidget *parent)> open_deposit_top_up;
    // The booking journal ("bs" from the salon's sales screen, "game" from the hall map); true when it ended with
    // OK. Given by register_working_screens.
    std::function<bool(QWidget *parent, const QString &type)> open_journal;

private:
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<Prompts> m_prompts;
    std::unique_ptr<SystemServices> m_services;
    std::unique_ptr<DiagnosticLog> m_log;
    StartValues m_start;
    std::unique_ptr<DriverFactory> m_drivers;
    std::unique_ptr<TDM_BASE> m_base;
    std::unique_ptr<TDM_HTTP> m_http;
    std::unique_ptr<TDM_WORK_BASE> m_work_base;
    std::unique_ptr<TDM_SYNC> m_sync;
    PointConfig m_point_config;
    std::unique_ptr<FiscalRegisters> m_fiscal;
    std::unique_ptr<print::PrinterSystem> m_printers;
    std::unique_ptr<print::EmulatedCustomerDisplay> m_display;
    std::unique_ptr<TDM_PRINT> m_print;
    std::unique_ptr<TDM_REPORTS> m_reports;
    std::unique_ptr<TDM_SHIFT> m_shift;
    std::unique_ptr<TPrintThread> m_print_thread;
    std::unique_ptr<LoyaltyCalls> m_loyalty;
    std::unique_ptr<delivery::DeliveryRequests> m_delivery;
};

} // namespace velmora
