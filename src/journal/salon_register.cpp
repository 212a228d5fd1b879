/*
 * Reads for the salon register and the barcode claim. Each method gets the connection from
 * TDM_BASE and returns empty, nothing or failed without a message when there is none. The
 * signed-in employee and the current shift's id are always bound as parameters. read_percents
 * keeps the two percentages after its first successful read, so the percent texts query at most
 * once after that. earnings sums the totals of the receipts that receipts() gave and takes the
 * shares from the salon report's dataset run through salon_pay. claim reads the receipt by its
 * barcode and updates it only while it still has no master; when the update touches no row, it
 * reads the owner again.
 */
#include "journal/salon_register.h"

#include "base/number_text.h"
#include "base/prompts.h"
#include "db/connection.h"
#include "db/tdm_base.h"
#include "reports/salon_pay.h"
#include "reports/tdm_reports.h"

namespace velmora::journal {

namespace {

// These are the three messages claim shows. not_found_text also covers an empty scan.
const QString not_found_text = QStringLiteral("Чеков по данному штрихкоду не найдено...");
const QString mine_text = QStringLiteral("Чек с таким штрихкодом уже зарегистрирован на данного сотрудника...");
const QString another_text = QStringLiteral("Чек с таким штрихкодом уже зарегистрирован на другого сотрудника...");

} // namespace

SalonRegister::SalonRegister(TDM_BASE &base, Prompts &prompts) : m_base(base), m_prompts(prompts) {}

QString SalonRegister::employee_name()
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return {};
    // This is the signed-in employee's name. It is an empty text when there is no connection.
    return c->query(QStringLiteral("SELECT name FROM s_employee WHERE id=?"), {m_base.employee()}).first_text();
}

void SalonRegister::read_percents()
{
    // Once a read succeeds, the percentages are not queried again. A failed read leaves the flag
    // false, so the next call tries again.
    if (m_percents_read)
        return;
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return;
    const db::Result r = c->query(QStringLiteral("SELECT e.e_itemservicepercent AS e_itemservicepercent,"
                                                 "e.e_itempercent AS e_itempercent FROM s_employee  as e WHERE id=?"),
                                  {m_base.employee()});
    // No row or a failed query leaves both percentages at their previous values (0 at first) and
    // the flag unset.
    if (!r.ok || r.empty())
        return;
    m_services_percent = r.value(0, u"e_itemservicepercent").toDouble();
    m_goods_percent = r.value(0, u"e_itempercent").toDouble();
    m_percents_read = true;
}

QString SalonRegister::goods_percent_text()
{
    read_percents();
    // This shows the stored percentage, which is 0 until a read succeeds.
    return QStringLiteral("Процент с товаров: ") + number_text(m_goods_percent) + u'%';
}

QString SalonRegister::services_percent_text()
{
    read_percents();
    return QStringLiteral("Процент с услуг: ") + number_text(m_services_percent) + u'%';
}

std::optional<std::vector<Receipt>> SalonRegister::receipts(QString *error)
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return std::nullopt;
    // These are the current shift's orders assigned to this employee, latest closing first. summa
    // is totalsum rounded by the database, and both dates stay as the database's text.
    const db::Result r = c->query(
        QStringLiteral("SELECT d.id as order_id,d.totalsum as totalsum,         d.creationdt AS creationdt,         "
                       "d.dtclose AS dtclose,         d.idout AS num,         round(d.totalsum) AS summa FROM         "
                       "d_order AS d  WHERE  d.changeid = ? AND d.employeeid = ? ORDER BY d.dtclose DESC"),
        {m_base.get_change_id(), m_base.employee()});
    // The error text reaches the caller only when a pointer is given. A missing connection also
    // gives nothing but leaves the error untouched.
    if (!r.ok) {
        if (error)
            *error = r.error;
        return std::nullopt;
    }
    std::vector<Receipt> out;
    for (qsizetype i = 0; i < qsizetype(r.rows.size()); ++i) {
        Receipt receipt;
        receipt.order_id = r.value(i, u"order_id").toLongLong();
        receipt.totalsum = r.value(i, u"totalsum").toDouble();
        receipt.num = r.value(i, u"num").toString();
        receipt.summa = r.value(i, u"summa").toDouble();
        receipt.creationdt = r.value(i, u"creationdt").toString();
        receipt.dtclose = r.value(i, u"dtclose").toString();
        out.push_back(std::move(receipt));
    }
    return out;
}

std::optional<std::vector<ReceiptLine>> SalonRegister::lines(qint64 order_id, QString *error)
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return std::nullopt;
    // A component shows its own sum and, under "Входит в состав", the line it belongs to.
    const db::Result r =
        c->query(QStringLiteral("SELECT i.name as item_name,t.salesum as salesum,(CASE WHEN i.isservice=1 THEN "
                                "'Услуга' ELSE 'Товар' END) as type_,  (CASE WHEN t.parentid=0 THEN '' ELSE i2.name "
                                "END) as parent_name,eis.percent as percent FROM t_order as t  LEFT JOIN s_items AS i "
                                "ON i.id=t.itemid  LEFT JOIN (SELECT t2.id,i3.name,t2.salesum FROM t_order as t2 LEFT "
                                "JOIN s_items as i3 ON i3.id=t2.itemid WHERE t2.orderid=?) AS i2 ON i2.id=t.parentid "
                                " LEFT JOIN t_employee_item_service as eis ON eis.empid=? and eis.itemid=i.id  WHERE "
                                "t.orderid=? ORDER BY t.id"),
                 {order_id, m_base.employee(), order_id});
    // The three bindings follow the placeholders in order: the order for the subquery that names
    // parent lines within the same order, the employee for his personal item percents, then the
    // order for the outer filter.
    if (!r.ok) {
        if (error)
            *error = r.error;
        return std::nullopt;
    }
    std::vector<ReceiptLine> out;
    for (qsizetype i = 0; i < qsizetype(r.rows.size()); ++i) {
        ReceiptLine line;
        line.item_name = r.value(i, u"item_name").toString();
        line.salesum = r.value(i, u"salesum").toDouble();
        line.parent_name = r.value(i, u"parent_name").toString();
        const QVariant percent = r.value(i, u"percent");
        // A NULL percent means the LEFT JOIN found no percent of this employee for this item, so
        // the line shows "Общий".
        line.percent = percent.isNull() ? QStringLiteral("Общий") : number_text(percent.toDouble());
        line.type = r.value(i, u"type_").toString();
        out.push_back(std::move(line));
    }
    return out;
}

std::optional<Earnings> SalonRegister::earnings(const std::vector<Receipt> &receipts, QString *error)
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return std::nullopt;
    // The dataset is bound only to the shift, so it holds every employee's lines. salon_pay turns
    // them into pays, and only the signed-in employee's pay is kept. If he has none, the three
    // shares stay 0; if several match, the last one wins.
    const db::Result lines = c->query(report_sql::salon_dataset(), {m_base.get_change_id()});
    if (!lines.ok) {
        if (error)
            *error = lines.error;
        return std::nullopt;
    }
    Earnings out;
    for (const SalonPay &pay : salon_pay(lines))
        if (pay.employee_id == m_base.employee()) {
            out.consumption = pay.consumption;
            out.services = pay.service_part;
            out.goods = pay.item_part;
        }
    // total comes from the receipts passed in, not from the dataset, so it matches the list the
    // caller holds. An empty list gives 0.
    for (const Receipt &receipt : receipts)
        out.total += receipt.totalsum;
    return out;
}

Claim SalonRegister::claim(const QString &code)
{
    const QString scanned = code.trimmed();
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return Claim::failed;
    // An empty scan would find every receipt drawn without a barcode.
    db::Result found;
    // An empty scan skips the query. The test below checks scanned first, so the unset found is
    // never read.
    if (!scanned.isEmpty()) {
        found = c->query(QStringLiteral("SELECT id,employeeid FROM d_order WHERE barcode=?"), {scanned});
        if (!found.ok) {
            m_prompts.show_message(found.error, {}, false, sound_error);
            return Claim::failed;
        }
    }
    // Both the first read and a lost race use this. The message and the result depend on whether
    // the owner is the signed-in employee.
    const auto owner_refusal = [this](qint64 owner) {
        const bool mine = owner == m_base.employee();
        m_prompts.show_message(mine ? mine_text : another_text, {}, false, sound_info);
        return mine ? Claim::already_mine : Claim::another_master;
    };
    if (scanned.isEmpty() || found.empty()) {
        m_prompts.show_message(not_found_text, {}, false, sound_warning);
        return Claim::not_found;
    }
    // When several orders share the barcode, only the first row is used.
    const qint64 order_id = found.value(0, u"id").toLongLong();
    const qint64 owner = found.value(0, u"employeeid").toLongLong();
    // A positive employeeid means a master already holds the receipt. Zero, a negative value or
    // NULL (which reads as 0) counts as free.
    if (owner > 0)
        return owner_refusal(owner);
    // The WHERE repeats the free test, so the update changes the row only if no one assigned it
    // after the read above.
    const db::Result r =
        c->query(QStringLiteral("UPDATE d_order SET employeeid=? WHERE id=? AND (employeeid IS NULL OR "
                                "employeeid<=0)"),
                 {m_base.employee(), order_id});
    if (!r.ok) {
        m_prompts.show_message(r.error, {}, false, sound_error);
        return Claim::failed;
    }
    if (r.affected == 0) {
        // Another station took it between the read and the update.
        const qint64 now_owner =
            c->query(QStringLiteral("SELECT employeeid FROM d_order WHERE id=?"), {order_id}).first_text().toLongLong();
        // The owner from the second read decides the message. If it is this employee, the result
        // is already_mine.
        return owner_refusal(now_owner);
    }
    return Claim::claimed;
}

} // namespace velmora::journal
