#pragma once

// The emulated iKKM box: its "Web-касса" service takes form posts on "/apicheck" (is the box ready for this key)
// and "/api" (a cash receipt: sale or saleReturn, cash, the printed text, key) and answers with a number: "0" ready,
// the receipt's number (1 or more) when registered, a negative error code otherwise. The wire format is in
// docs/emulators.md.

#include "fiscalservice/service_base.h"

namespace velmora::fiscalservice {

inline const QString ikkm_demo_key = QStringLiteral("73105");

class IkkmService final : public ServiceBase
{
public:
    explicit IkkmService(const QString &data_dir);

    int receipts() const;

protected:
    Reply serve(const QString &path, const QByteArray &body, const std::optional<Fault> &fault) override;
    Reply error_reply(const Fault &fault) override;
    QString masked(const QString &path, const QByteArray &body) const override;
    std::optional<Reply> control(const QString &what, const QJsonObject &fields) override;

private:
    int m_receipt_number = 0;
    int m_busy_code = 0; // a code every request answers (printer not ready, shift over 24 hours, ...)
};

} // namespace velmora::fiscalservice
