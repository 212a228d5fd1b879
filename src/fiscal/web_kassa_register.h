#pragma once

// WebKassa (which_fr_use 99): receipts, cash operations and the X and Z reports through the WebKassa library's
// operations (fiscgate.h), which this build implements over the direct client. The cash box's control tape is the
// kind's fiscal memory: a receipt whose answer was lost (the connection dropped after sending, a proxy's error
// page, a time-out) is looked up there before the payment is put back, and a payment stopped by the program's end
// is closed or put back from it at the next start, as for the registers on a cable.

#include "fiscal/fiscgate.h"
#include "fiscal/register_kind.h"
#include "fiscal/web_kassa.h"
#include "platform/fiscal_drivers.h"

#include <memory>
#include <optional>
#include <vector>

namespace velmora {

struct OnlineHooks;
struct PointConfig;

class WebKassaRegister final : public RegisterKind, private FiscalDocumentLookup
{
public:
    WebKassaRegister(TDM_BASE &base, PointConfig &config, const OnlineHooks &hooks);
    ~WebKassaRegister() override;

    QString register_receipt(qint64 order_id, const QString &type_, RegisteredReceipt &receipt) override;
    // "checkFR_OK" when the service answers for the cash box (its control tape reads).
    QString status() override;
    bool cash_operation(const QString &type_, qint64 value) override;
    QString x_report() override;
    QString z_report() override;
    FiscalDocumentLookup *document_lookup() override { return this; }
    // The settings screen's "Тест подключения": the library's login dialog; "ok" when the login data came back.
    QString test_driver() override;

    void printCheckWebKassa_dll(qint64 order_id, const QString &type_, QString &result,
                                RegisteredReceipt *receipt = nullptr);
    bool moneyOperation_dll(const QString &type_, qint64 value);
    void getXZReport_dll(const QString &type_, QString &result);

    TDM_WEB_KASSA &client() { return m_client; }
    // The library's functions (tests take some away, as an older library lacks them).
    FiscGate &gate() { return m_gate; }

private:
    qint64 last_document_number() override;
    std::optional<Document> find_document(qint64 number) override;
    bool internet();
    // A document of the kind ("check" / "money"), operation type and sum after document `before`: yes, no, or
    // nothing when the tape cannot be read.
    std::optional<bool> find_after(qint64 before, const QString &kind, int operation_type, double sum,
                                   QString *check_number);

    PointConfig &m_config;
    const OnlineHooks &m_hooks;
    TDM_WEB_KASSA m_client;
    FiscGate m_gate;
    std::optional<std::vector<WebKassaDocument>> m_tape; // the last control tape read
};

} // namespace velmora
