/*
 * Reads from the database which discounts apply to a client at this point. client_purchase_sum
 * totals the client's r_client_sum purchases at the points where his discounts apply.
 * discounts_for_client uses that total to find the highest cumulative threshold reached. It then
 * runs the main query with that level and the current date, time and weekday bound as parameters.
 * given_to_client is the condition both discount queries share, and it takes three parameters: the
 * point, the client and the folder value.
 */
#include "orders/client_discounts.h"

#include "db/connection.h"
#include "db/tdm_base.h"

namespace velmora {

namespace {

// The placeholders are, in order, the point id, the client id and the value from folder_value. A
// clientid of -1 in t_discount_clients gives a discount to every client. The leading and trailing
// spaces let this text sit between WHERE and AND.
const QString given_to_client =
    QStringLiteral(" d.id IN (SELECT dap.discountid FROM t_discount_ap as dap WHERE dap.apid=?) AND d.id IN (SELECT "
                   "dc.discountid FROM t_discount_clients as dc WHERE dc.clientid=? OR dc.clientid=-1 OR "
                   "dc.clientid=?) ");

// The weekday flags of t_discount_time, Monday first.
const char *const weekday_columns[] = {"one", "two", "three", "four", "five", "six", "seven"};

// A null column becomes a null QString.
QString text_of(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

QVariant folder_value(int folder_id)
{
    // No client row names folder -2: a client in the root has no folder of his own to be given discounts through.
    return folder_id > 0 ? QVariant(folder_id) : QVariant(-2);
}

} // namespace

// Returns 0 when there is no connection, when the query fails, when no rows match (the sum of
// nothing is NULL, read as 0) or when the total is negative.
double client_purchase_sum(TDM_BASE &base, int client_id, int folder_id)
{
    db::Connection *c = base.dbConnect();
    if (!c)
        return 0;
    // Sums only those rows whose point (idap) belongs to a discount given to this client, to every
    // client or to his folder.
    const db::Result r = c->query(
        QStringLiteral("SELECT sum(rs.summa) FROM r_client_sum as rs WHERE rs.clientid=? AND rs.idap IN (SELECT "
                       "dap.apid FROM t_discount_ap as dap WHERE dap.discountid IN (SELECT dc.discountid FROM "
                       "t_discount_clients as dc WHERE dc.clientid=? OR dc.clientid=-1 OR dc.clientid=?))"),
        {client_id, client_id, folder_value(folder_id)});
    const double sum = r.ok && !r.empty() ? r.rows.front().value(0).toDouble() : 0;
    return sum > 0 ? sum : 0;
}

std::optional<std::vector<discount_struct>> discounts_for_client(TDM_BASE &base, int client_id, int folder_id,
                                                                 const QDateTime &now, QString *error)
{
    db::Connection *c = base.dbConnect();
    if (!c)
        return std::nullopt;
    const QVariant folder = folder_value(folder_id);
    // The purchase total is computed first because it bounds both the cumulative level and the
    // final filter.
    const double purchases = client_purchase_sum(base, client_id, folder_id);
    // Finds the highest cumulative threshold that the purchases reach among the discounts given
    // here. For example, thresholds 5000, 10000 and 20000 with purchases of 12000 give 10000. When
    // none is reached, max returns one NULL row, which reads as 0.
    const db::Result level =
        c->query(QStringLiteral("SELECT max(d.sumForCumulativeDiscount) FROM s_discount as d WHERE") + given_to_client +
                     QStringLiteral("AND d.useCumulativeDiscount=1 AND d.sumForCumulativeDiscount<=?"),
                 {base.idap(), client_id, folder, purchases});
    if (!level.ok) {
        if (error)
            *error = level.error;
        return std::nullopt;
    }
    const double cumulative_level = level.empty() ? 0 : level.rows.front().value(0).toDouble();
    // The moment is the application clock's, passed as values: the same rule on both kinds, testable on either.
    const QString date = now.date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString time = now.time().toString(QStringLiteral("hh:mm:ss"));
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so subtracting one indexes
    // weekday_columns. The column name is spliced into the query text from that fixed list rather
    // than bound.
    const QLatin1String weekday(weekday_columns[now.date().dayOfWeek() - 1]);
    // A discount passes when it has no time rows, or when one row's date span includes today, its
    // time span includes now and its weekday flag is 1. A cumulative discount also needs its
    // threshold to lie between the level and the purchases. Because the level is the largest
    // threshold not above the purchases, only discounts at exactly that level remain, 10000 in the
    // example above.
    const db::Result r = c->query(
        QStringLiteral(
            "SELECT d.id, d.name, d.percentvalue, d.servicepercent, d.sumvalue, d.usesumdiscount, "
            "d.usePositionDiscount, d.usecertificates, d.certificateid, d.useCumulativeDiscount, "
            "d.sumForCumulativeDiscount, d.usediscountsincafe, d.usediscountsinfastfood, d.useserviceincafe, "
            "d.useserviceinfastfood, d.usegiftsincafe, d.usegiftsinfastfood, d.usebalanceincafe, "
            "d.usebalanceinfastfood, sc.sum as certificate_sum FROM s_discount as d LEFT JOIN "
            "s_certificates as sc ON sc.id=d.certificateid WHERE") +
            given_to_client +
            QStringLiteral("AND (NOT EXISTS (SELECT 1 FROM t_discount_time as t WHERE t.discountid=d.id) OR EXISTS "
                           "(SELECT 1 FROM t_discount_time as t WHERE t.discountid=d.id AND DATE(t.datebegin)<=? AND "
                           "DATE(t.dateend)>=? AND t.timestart<=? AND t.timeend>=? AND t.") +
            weekday +
            QStringLiteral("=1)) AND (d.useCumulativeDiscount IS NULL OR d.useCumulativeDiscount<>1 OR "
                           "(d.sumForCumulativeDiscount>=? AND d.sumForCumulativeDiscount<=?)) ORDER BY d.id"),
        {base.idap(), client_id, folder, date, date, time, time, cumulative_level, purchases});
    if (!r.ok) {
        if (error)
            *error = r.error;
        return std::nullopt;
    }
    std::vector<discount_struct> found;
    // Rows come ordered by discount id. certificate_sum comes from the left join and reads as 0
    // when a discount has no certificate row.
    for (qsizetype i = 0; i < qsizetype(r.rows.size()); ++i) {
        discount_struct d;
        d.discount_id = db::to_int(r.value(i, u"id"));
        d.name = text_of(r.value(i, u"name"));
        d.percentvalue = db::to_int(r.value(i, u"percentvalue"));
        d.servicepercent = db::to_int(r.value(i, u"servicepercent"));
        d.sumvalue = r.value(i, u"sumvalue").toDouble();
        d.usesumdiscount = db::to_int(r.value(i, u"usesumdiscount"));
        d.usePositionDiscount = db::to_int(r.value(i, u"usePositionDiscount"));
        d.usecertificates = db::to_int(r.value(i, u"usecertificates"));
        d.certificateid = db::to_int(r.value(i, u"certificateid"));
        d.useCumulativeDiscount = db::to_int(r.value(i, u"useCumulativeDiscount"));
        d.sumForCumulativeDiscount = r.value(i, u"sumForCumulativeDiscount").toDouble();
        d.usediscountsincafe = db::to_int(r.value(i, u"usediscountsincafe"));
        d.usediscountsinfastfood = db::to_int(r.value(i, u"usediscountsinfastfood"));
        d.useserviceincafe = db::to_int(r.value(i, u"useserviceincafe"));
        d.useserviceinfastfood = db::to_int(r.value(i, u"useserviceinfastfood"));
        d.use_gifts_in_cafe = db::to_int(r.value(i, u"usegiftsincafe"));
        d.use_gifts_in_fastfood = db::to_int(r.value(i, u"usegiftsinfastfood"));
        d.use_balance_in_cafe = db::to_int(r.value(i, u"usebalanceincafe"));
        d.use_balance_in_fastfood = db::to_int(r.value(i, u"usebalanceinfastfood"));
        d.certificate_sum = r.value(i, u"certificate_sum").toDouble();
        found.push_back(d);
    }
    return found;
}

} // namespace velmora
