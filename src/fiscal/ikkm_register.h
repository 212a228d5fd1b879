#pragma once

// iKKM (which_fr_use 4): cash receipts on an iKKM box in the local network, whose "Web-касса" service takes a form
// post and answers with a number. Only cash payments; no cash operations and no X report; closing the shift goes
// without a Z report (the box closes its own shift). The box cannot be asked about a receipt afterwards: when the
// connection breaks after the receipt went out, the cashier looks at the box's paper and says.

#include "cloud/http_transport.h"
#include "fiscal/register_kind.h"

#include <QStringList>
#include <memory>

namespace velmora {

class CookieStore;
struct OnlineHooks;
struct PointConfig;

// The box's answer as a text for the operator: "ok" for 0 or more.
QString ikkm_error_text(const QString &answer);
// One receipt line of 24 characters from one or two parts.
QString ikkm_line(const QString &first, const QString &second = {});

class IkkmRegister final : public RegisterKind
{
public:
    IkkmRegister(TDM_BASE &base, PointConfig &config, const OnlineHooks &hooks);
    ~IkkmRegister() override;

    QString register_receipt(qint64 order_id, const QString &type_, RegisteredReceipt &receipt) override;
    // "checkFR_OK" when "/apicheck" answers "0" for the stored address and key.
    QString status() override;
    QString z_report() override { return without_z_report(); }

    void printOniKKM(qint64 order_id, const QString &type_, QString &result, RegisteredReceipt *receipt = nullptr);
    void getFR_iKKMstatus(const QString &ip, const QString &apikey, QString &result);
    static void getIKKMErr(const QString &code, QString &result) { result = ikkm_error_text(code); }
    // The form post; result is the answer, the server's text for an HTTP error, empty for any other failure.
    // reached (when given) tells whether the request may have reached the box without an answer coming back.
    void postQuery_iKKM(const QString &ip, const QString &path, QString &result, int time_out, const FormFields &fields,
                        bool *reached = nullptr);
    void getQuery_iKKM(const QString &ip, const QString &path, QString &result);
    // The settings screen's "Тест iKKM" with the typed address and key: the text shown; both stored on success.
    QString test_ikkm(const QString &ip, const QString &key);

    // The receipt text of an order (lines of 24 characters, each followed by CR LF); error gets a failure.
    QString receipt_text(qint64 order_id, QString *error);

private:
    PointConfig &m_config;
    const OnlineHooks &m_hooks;
    std::unique_ptr<CookieStore> m_cookies;
    std::unique_ptr<HttpTransport> m_http;
};

} // namespace velmora
