#pragma once

// TDM_WEB_KASSA: the WebKassa online fiscal service. The direct client speaks the service's JSON interface: a POST
// of a JSON text to web_kassa_domen + path, members in the service's order, the token in place of the cashier's
// password (the password is never stored; the token is kept enciphered in c_base), every exchange logged with its
// secrets masked. An answer with code 2 or 3 (session expired, not authorised) drops the token and asks for the
// login again; the operation is then sent once more. The register kind (web_kassa_register.h) reaches the
// service through the library interface (fiscgate.h) implemented over this client.

#include "fiscal/online_hooks.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class CookieStore;
class HttpTransport;
class TDM_BASE;
struct PointConfig;

// Members of a JSON object in order, each value as its JSON text.
using JsonMembers = std::vector<std::pair<QString, QByteArray>>;

// The service's error texts by code; "error" for a code it does not list.
QString web_kassa_error_text(int code);
// A JSON text with its secrets ("Token", "Password", "Login" values) replaced by "***", for the logs.
QString mask_web_kassa_secrets(const QString &text);

// One document of the cash box's control tape.
struct WebKassaDocument
{
    qint64 number = 0;
    QString kind; // "check" or "money"
    int operation_type = 0;
    double sum = 0;
    QString check_number;
};

// One position and one payment of a receipt, as the service takes them.
struct WebKassaPosition
{
    double count = 0; // absolute
    double price = 0;
    QString name;
    double discount = 0;
    double markup = 0;
};
struct WebKassaPayment
{
    double sum = 0;
    int type = 0; // 0 cash, 1 card, 3 any other
};

class TDM_WEB_KASSA
{
public:
    TDM_WEB_KASSA(TDM_BASE &base, const PointConfig &config, const OnlineHooks &hooks);
    ~TDM_WEB_KASSA();
    TDM_WEB_KASSA(const TDM_WEB_KASSA &) = delete;
    TDM_WEB_KASSA &operator=(const TDM_WEB_KASSA &) = delete;

    // -- the direct client
    // Asks the service for a token; stores it (enciphered) and the login, never the password. True when stored.
    bool getWebKassaToken(const QString &login, const QString &password);
    // Registers the receipt of an order ("sale" or "return"); result "ok" or the error text.
    void printCheckWebKassa(qint64 order_id, const QString &type_, QString &result);
    // Cash deposit ("in") or withdrawal of a whole amount; true when done, the errors shown otherwise.
    bool moneyOperation(const QString &type_, qint64 value);
    // "XReport" or "ZReport" on paper through the report template xzReportWebKassa; result "ok" or the error text.
    void getXZReport(const QString &type_, QString &result);
    // The errors of an answer: collected into result (type_ "get") or shown one by one. Code 12 ("shift already
    // closed") is success only when closing_shift is set (the Z report).
    void showWebKassaErrors(const QJsonArray &errors, const QString &type_, QString &result,
                            bool closing_shift = false);
    static QString getWebKassaErrorText(int code) { return web_kassa_error_text(code); }
    // The exchange: result is the answer text, or the transport's error text.
    void postQueryWebKassa(const QString &url, const QByteArray &params, QString &result, int time_out);

    // -- what the library interface and the register kind use
    struct Answer
    {
        QString text;         // the answer, or the transport's error text
        bool reached = false; // the request may have reached the service (sent, then no complete answer)
        bool answered = false;
        QString error;                   // the transport's failure text, when no answer came
        std::optional<QJsonObject> json; // the answer parsed, when it is a JSON object
    };
    // Sends a request of members in order (Token and CashboxUniqueNumber first when with_token); a rejected token
    // asks for the login and sends it once more.
    Answer send(const QString &path, const JsonMembers &members, bool with_token);
    // The receipt: result "ok" and number the service's fiscal number, or the error text.
    QString register_check(bool sale, const std::vector<WebKassaPosition> &positions,
                           const std::vector<WebKassaPayment> &payments, QString &number, bool &maybe_registered,
                           QString *transport_error = nullptr);
    // The report's Data; nothing with result the error text ("ok" for a Z report of a shift already closed).
    std::optional<QJsonObject> report_data(bool z, QString &result);
    // The cash box's documents; nothing when the service cannot say.
    std::optional<std::vector<WebKassaDocument>> control_tape(QString *error = nullptr);
    // Stores the fiscal number of an order in d_ofd_numbers (bound); false with the error shown.
    bool store_fiscal_number(qint64 order_id, const QString &number);
    // The login dialog: the login data asked, stored (not the password) and a token got. False when cancelled or
    // refused.
    bool ask_login(KassaInfo *typed = nullptr);

    // Starts an operation of the register: a login the cashier declined during the last one may be asked again.
    void begin_operation() { m_login_declined = false; }

    QString token() const;
    QString domain() const;
    QString cashbox() const;

private:
    Answer post(const QString &path, const QByteArray &body);
    void log(const QString &text);
    void show(const QString &text);
    bool token_rejected(const Answer &answer) const;

    TDM_BASE &m_base;
    const PointConfig &m_config;
    const OnlineHooks &m_hooks;
    std::unique_ptr<CookieStore> m_cookies;
    std::unique_ptr<HttpTransport> m_http;
    bool m_login_declined = false; // within one operation the login is asked once
};

// The X/Z report Data as the variables of the template xzReportWebKassa, each a quoted text ('…').
QMap<QString, QString> web_kassa_report_variables(const QJsonObject &data, bool z);

// JSON texts built in the service's member order (QJsonObject would sort the members).
QByteArray json_text(const QString &text);
QByteArray json_number(double value);
QByteArray json_bool(bool value);
QByteArray json_object(const JsonMembers &members);
QByteArray json_array(const QList<QByteArray> &elements);

} // namespace velmora
