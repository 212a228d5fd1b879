#pragma once

// The WebKassa library's interface ("fiscgate"): the records passed to and from it and its seven operations, each
// a function that may be missing (then the operation is unavailable). DirectFiscGate implements them over the
// direct client (web_kassa.h): the login dialog, receipts, cash operations, and the X and Z reports as text for
// 80 mm (48 characters) and 58 mm (32 characters) paper.

#include "fiscal/online_hooks.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace velmora {

class TDM_WEB_KASSA;

struct TMoneyCheckParam
{
    quint8 OperationType = 2; // 2 a sale, 1 a return
    QString Count;
    QString Price;
    QString Tax = QStringLiteral("0");
    QString TaxType = QStringLiteral("0");
    QString PositionName;
    QString Discount;
    QString Markup = QStringLiteral("0");
    QString SectionCode = QStringLiteral("1");
    bool IsStorno = false;
    bool MarkupDeleted = false;
    bool DiscountDeleted = false;
};

struct TMoneyCheckSum
{
    QString Sum;
    QString CheckPaymentType; // "0" cash, "1" card, "3" any other
};

using TMyResultStrings = QStringList;
using TKassaInfo = KassaInfo;

// The library's functions by their exported names; an empty one is not available.
struct FiscGate
{
    std::function<void(TKassaInfo &info)> bridge_set_login_data;
    // [0] the receipt's fiscal number, or "Error" with the text in [1]. A receipt the service may have taken
    // without an answer also gives "Error", with "?" in [2] and the transport's failure in [3].
    std::function<void(TMyResultStrings &result, const std::vector<TMoneyCheckParam> &lines,
                       const std::vector<TMoneyCheckSum> &payments)>
        bridge_money_check;
    // [0] "Error" (and the text in [1]) on failure.
    std::function<void(TMyResultStrings &result, bool deposit, const QString &amount)> bridge_money_operation;
    // [0] font name, [1] font size, [2] the report's text; or [0] "Error" and [1] the text.
    std::function<void(TMyResultStrings &result)> bridge_x_report_80;
    std::function<void(TMyResultStrings &result)> bridge_z_report_80;
    std::function<void(TMyResultStrings &result)> bridge_x_report_58;
    std::function<void(TMyResultStrings &result)> bridge_z_report_58;
};

// The library's operations over the direct client.
FiscGate direct_fiscgate(TDM_WEB_KASSA &client);

// The X or Z report's Data as text lines of columns characters.
QString web_kassa_report_text(const QJsonObject &data, bool z, int columns);

} // namespace velmora
