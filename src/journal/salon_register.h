#pragma once

// The salon register (TFM_SALON_REGISTER) without widgets: the signed-in master's percentages, his receipts of the
// current shift with their lines, what he has earned by the salon report's arithmetic, and the claim of a paid
// receipt by its barcode. A receipt is claimed once: the update holds only while the receipt has no master, so two
// stations scanning it together cannot both take it.

#include <QString>
#include <optional>
#include <vector>

namespace velmora {

class Prompts;
class TDM_BASE;

namespace journal {

struct Receipt
{
    qint64 order_id = 0;
    double totalsum = 0;
    QString num; // idout
    double summa = 0;
    QString creationdt;
    QString dtclose;
};

struct ReceiptLine
{
    QString item_name;
    double salesum = 0;
    QString parent_name; // the line it is part of; empty for a line of its own
    QString percent;     // the master's own percent for the item, else "Общий"
    QString type;        // "Услуга" or "Товар"
};

struct Earnings
{
    long double consumption = 0;
    long double services = 0; // his share of the services
    long double goods = 0;    // his share of the goods
    long double earned() const { return services + goods; }
    long double total = 0; // the receipts' totals
};

enum class Claim { claimed, not_found, already_mine, another_master, failed };

class SalonRegister
{
public:
    SalonRegister(TDM_BASE &base, Prompts &prompts);

    QString employee_name();
    // "Процент с товаров: 10%" and "Процент с услуг: 25%" of the signed-in employee.
    QString goods_percent_text();
    QString services_percent_text();

    // His receipts of the current shift, the latest registration first. Nothing on a database error.
    std::optional<std::vector<Receipt>> receipts(QString *error = nullptr);
    std::optional<std::vector<ReceiptLine>> lines(qint64 order_id, QString *error = nullptr);
    // What he earned in the shift; total is the sum of the receipts given.
    std::optional<Earnings> earnings(const std::vector<Receipt> &receipts, QString *error = nullptr);

    // Enter in the barcode field: the receipt becomes the signed-in employee's, or the reason it does not is shown.
    Claim claim(const QString &code);

private:
    void read_percents();

    TDM_BASE &m_base;
    Prompts &m_prompts;
    bool m_percents_read = false;
    double m_goods_percent = 0;
    double m_services_percent = 0;
};

} // namespace journal
} // namespace velmora
