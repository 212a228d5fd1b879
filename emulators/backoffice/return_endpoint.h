#pragma once

// The back office's return lookup ("return_local.php"): a paid order found among the orders the workplaces
// uploaded, by its number and the day (or the minute) it was made, answered as one header line and one line per
// sold dish, fields separated by ";"; or one of the codes 101–105.

#include <QDateTime>
#include <QString>
#include <vector>

namespace velmora::backoffice {

class BackOfficeStore;
class FormFields;

QString return_php(const BackOfficeStore &store, const FormFields &fields);

// A paid order as a workplace would have uploaded it (a discount percent, no service), for the demo's returns
// and the tests.
struct SoldOrder
{
    struct Line
    {
        qint64 item = 0;
        double price = 0;
        double count = 0;
    };
    qint64 id = 0;
    QString id_out;
    QDateTime made;
    int payment = 1;
    int discount_percent = 0;
    std::vector<Line> lines;
};
// Kept apart from the uploaded documents (kind "d_order_history"), so the upload's record stays what was uploaded.
inline const QString sold_history_kind = QStringLiteral("d_order_history");
void add_sold_order(BackOfficeStore &store, const SoldOrder &order);

} // namespace velmora::backoffice
