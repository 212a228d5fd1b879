/*
 * Shared printing and testing for registers run through a vendor's driver. test_driver makes a
 * separate driver through the factory, opens its properties and reports the outcome as text. The
 * print helpers build lines of at most 32 characters and pass each one to the subclass's
 * print_line: first a heading, then print_items, which reads the order's lines from the database,
 * numbers them and adds the service and discount lines. The plain variants print the items without
 * those two lines, and print_plain_totals prints them under the total instead.
 */
#include "fiscal/driver_register.h"

#include "base/clock.h"
#include "base/dates.h"
#include "base/money.h"
#include "base/number_text.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "platform/fiscal_drivers.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace velmora {

namespace {

// Width of every line built here: print_wrapped_line cuts at it and item_line fills up to it.
constexpr int line_width = 32;

const QString made_by = QStringLiteral("СФОРМИРОВАНО VELMORA");

// Shows a stored date-time in screen form; text that does not parse is printed as it stands.
QString shown_date(const QString &text)
{
    const auto dt = parse_datetime(text);
    return dt ? screen_datetime(*dt) : text;
}

} // namespace

DriverRegister::DriverRegister(TDM_BASE &base, PointConfig &config, DriverFactory &drivers, int kind)
    : RegisterKind(base), m_config(config), m_kind(kind), m_drivers(drivers)
{
}

QString DriverRegister::code_text(int code, const QString &separator, const QString &description)
{
    return QString::number(code) + separator + description;
}

// For example, -3.5 gives 4 and 2.5 gives 2.
qint64 DriverRegister::whole_abs(double value)
{
    return round_half_even(std::fabs(static_cast<long double>(value)));
}

// The driver made here is destroyed on return. A failed creation reports the load message followed
// by the factory's reason, a false from show_properties reports the load message alone, and a
// DriverError reports its own text.
QString DriverRegister::test_driver()
{
    QString error;
    std::unique_ptr<FiscalDriver> driver = m_drivers.create_fiscal_driver(m_kind, &error);
    const QString not_loaded = QStringLiteral("Не удалось загрузить драйвер ") + driver_name();
    if (!driver) {
        const QString text = not_loaded + error;
        show(text);
        return text;
    }
    try {
        if (!show_properties(*driver)) {
            show(not_loaded);
            return not_loaded;
        }
    } catch (const DriverError &e) {
        show(e.text());
        return e.text();
    }
    return fiscal_ok;
}

// The do-while prints one empty line for empty text; 70 characters print as 32, 32 and 6.
void DriverRegister::print_wrapped_line(const QString &text)
{
    QString rest = text;
    do {
        print_line(rest.left(line_width));
        rest = rest.mid(line_width);
    } while (!rest.isEmpty());
}

// With left "2 x 150" (7) and right "300" (3), room is 22; with max_dots 10 the line gets 10 dots
// and is 20 characters long. When the two parts exceed 32, room is negative, there are no dots,
// and the longer line is printed unwrapped.
QString DriverRegister::item_line(const QString &left, const QString &right, int max_dots) const
{
    const qsizetype room = line_width - left.size() - right.size();
    const qsizetype dots = std::clamp<qsizetype>(room, 0, max_dots);
    return left + QString(dots, u'.') + right;
}

// A failed read returns its error before anything prints. Counts and sums print as absolute
// values. Numbering counts lines whose printing failed, and a DriverError on the service or
// discount lines is not caught here and reaches the caller.
QString DriverRegister::print_items(qint64 order_id, const ReceiptHeader &header, int max_dots, bool show_failures)
{
    QString error;
    const ReceiptLineFlags flags{m_config.print_note_in_order, m_config.not_print_combo_staff};
    const std::vector<ReceiptLine> lines = read_receipt_lines(*m_base.dbConnect(), order_id, flags, &error);
    if (!error.isEmpty())
        return error;
    int n = 0;
    for (const ReceiptLine &line : lines) {
        ++n;
        try {
            print_wrapped_line(QString::number(n) + QStringLiteral(") ") + line.item_name);
            print_line(item_line(number_text(std::fabs(line.count)) + QStringLiteral(" x ") + number_text(line.price),
                                 number_text(std::fabs(line.summa)), max_dots));
        } catch (const DriverError &e) {
            const QString text = QStringLiteral("FR LIGHT SHTRIH: печать товара ") + e.text();
            log(text);
            if (show_failures)
                show(text);
        }
    }
    if (header.service_percent > 0) {
        print_wrapped_line(QStringLiteral("Обслуживание, ") + number_text(header.service_percent) + u'%');
        print_line(item_line(QStringLiteral("1 x ") + number_text(header.service_sum), number_text(header.service_sum),
                             max_dots));
    }
    if (header.discount_percent > 0) {
        print_wrapped_line(QStringLiteral("Скидка, ") + number_text(header.discount_percent) + u'%');
        print_line(item_line(QStringLiteral("1 x ") + number_text(header.discount_sum),
                             number_text(header.discount_sum), max_dots));
    }
    return fiscal_ok;
}

void DriverRegister::print_heading(const ReceiptHeader &header)
{
    print_line(made_by);
    print_line(QStringLiteral("Чек №") + header.id_out + u' ' + shown_date(header.dt_open));
    print_line(header.info_string);
}

void DriverRegister::print_cash_heading()
{
    print_line(made_by);
    print_line(QStringLiteral("Внесение денег в кассу"));
}

void DriverRegister::print_plain_heading()
{
    print_line(QStringLiteral("Дата: ") + screen_datetime(m_base.clock().now()));
    print_line(QStringLiteral("--------------"));
    print_line(QStringLiteral("Товар"));
    print_line(QStringLiteral("Цена*Кол-во=Сумма"));
    print_line(QStringLiteral("--------------"));
}

QString DriverRegister::print_plain_items(qint64 order_id, const ReceiptHeader &header, int max_dots,
                                          bool show_failures)
{
    // A copy with both percentages zeroed, so print_items skips the service and discount lines.
    ReceiptHeader items_only = header;
    items_only.service_percent = 0;
    items_only.discount_percent = 0;
    return print_items(order_id, items_only, max_dots, show_failures);
}

void DriverRegister::print_plain_totals(const ReceiptHeader &header)
{
    print_line(QStringLiteral("ВСЕГО: ") + number_text(header.clear_sum));
    if (header.service_percent > 0)
        print_line(QStringLiteral("Обслуживание: ") + number_text(header.service_percent) + QStringLiteral("%:") +
                   number_text(header.service_sum));
    if (header.discount_percent > 0)
        print_line(QStringLiteral("Скидка: ") + number_text(header.discount_percent) + QStringLiteral("%:") +
                   number_text(header.discount_sum));
}

} // namespace velmora
