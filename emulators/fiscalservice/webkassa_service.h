#pragma once

// The emulated WebKassa service: a JSON interface over HTTP with the cashier's account, tokens that expire, one cash
// box with its shift and the shift's running figures, receipts, cash operations, the X and Z reports, and the
// cash box's control tape (every document with its number, kind and sum) from which a client finds whether a
// receipt it lost the answer of was registered. Errors answer {"Errors":[{"Code":n,"Text":"..."}]} with status 200.
// The wire format is in docs/emulators.md.

#include "fiscalservice/service_base.h"

#include <QDateTime>
#include <QMap>

namespace velmora::fiscalservice {

// The demo account and cash box.
inline const QString webkassa_demo_login = QStringLiteral("cashier@velmora.demo");
inline const QString webkassa_demo_password = QStringLiteral("Kassa2026");
inline const QString webkassa_demo_cashbox = QStringLiteral("SWK00031337");

class WebKassaService final : public ServiceBase
{
public:
    explicit WebKassaService(const QString &data_dir);

    // Every token given so far stops being valid (the service answers code 2).
    void expire_tokens();
    int token_lifetime_s() const { return m_token_lifetime_s; }

protected:
    Reply serve(const QString &path, const QByteArray &body, const std::optional<Fault> &fault) override;
    Reply error_reply(const Fault &fault) override;
    QString masked(const QString &path, const QByteArray &body) const override;
    std::optional<Reply> control(const QString &what, const QJsonObject &fields) override;

private:
    struct Figures
    {
        int count = 0;
        double taken = 0;
        double cash = 0;
        double card = 0;
        double other = 0;
    };
    struct Totals
    {
        double sell = 0;
        double buy = 0;
        double return_sell = 0;
        double return_buy = 0;
    };
    struct Document
    {
        int number = 0;
        QString kind; // "check", "money", "x", "z"
        int operation_type = 0;
        double sum = 0;
        QString check_number;
        int shift = 0;
    };

    Reply authorize(const QJsonObject &request);
    Reply check(const QJsonObject &request);
    Reply money_operation(const QJsonObject &request);
    Reply report(const QJsonObject &request, bool z);
    Reply control_tape(const QJsonObject &request);
    // Code 0 when the token and cash box are good.
    int authorized(const QJsonObject &request) const;
    void open_shift_if_closed();
    QJsonObject report_data(bool z) const;
    QString now_text() const;

    QMap<QString, QDateTime> m_tokens; // token → valid until
    int m_token_lifetime_s = 24 * 3600;
    qint64 m_token_serial = 0;

    bool m_shift_open = false;
    int m_shift_number = 0;
    QDateTime m_shift_start;
    Totals m_start_totals; // non-nullable sums at the shift's start
    Totals m_totals;       // non-nullable sums now
    Figures m_sell;
    Figures m_return_sell;
    double m_put_money = 0;
    double m_take_money = 0;
    double m_cash_in_box = 0;
    int m_shift_documents = 0;
    int m_report_number = 0;
    std::vector<Document> m_documents;
    qint64 m_check_serial = 0;
};

} // namespace velmora::fiscalservice
