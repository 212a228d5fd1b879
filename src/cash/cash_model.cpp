#include "cash/cash_model.h"

#include "base/clock.h"
#include "base/diagnostic_log.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "db/connection.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "orders/object_links.h"
#include "orders/sales_model.h"
#include "orders/tdm_work_base.h"
#include "reports/tdm_reports.h"
#include "shift/tdm_shift.h"

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

const QString choose_order = u"Выберите счет..."_s;

} // namespace

QString cash_order_status(int closed, int printed, double sumfromclient, bool paying)
{
    if (closed == 1)
        return u"Оплачен"_s;
    if (paying)
        return u"Оплачивается"_s;
    if (printed == 1)
        return u"Распечатан"_s;
    return sumfromclient > 0 ? u"Предоплата"_s : u"Открыт"_s;
}

QString cash_pay_name(const QString &pay_type_name, bool has_pay_type, int closed, bool has_parts)
{
    if (has_pay_type)
        return pay_type_name;
    return closed == 1 && has_parts ? u"Смешанный"_s : QString();
}

QString cash_orders_sql(int filter_type)
{
    // Whether an order has payment parts is all the list needs: one look in the parts' index per order of the shift.
    QString sql = u"SELECT d.printed, d.closed, d.id as order_id, d.idout as visible_id, "
                  "COALESCE(e.id, 0) as employee_id, d.sumfromclient, pt.id as pay_type_id, pt.name as pay_type_name, "
                  "(SELECT MIN(topt.orderid) FROM t_order_price_type topt WHERE topt.orderid=d.id) as parts_order, "
                  "o.name as table_name, d.totalsum as total_sum, e.name as emp_name, "
                  "p.name as client_name, d.discountid as discount_id, "
                  "(SELECT COUNT(*) FROM w_payments w WHERE w.order_id=d.id) as paying "
                  "FROM d_order as d "
                  "LEFT JOIN s_objects o on d.objectid=o.id "
                  "LEFT JOIN s_clients p on p.id=d.clientid "
                  "LEFT JOIN s_employee e on e.id=d.employeeid "
                  "LEFT JOIN s_types_of_payment pt on d.paymentid=pt.id "
                  "WHERE d.changeid=?"_s;
    if (filter_type == cash_filter::paid)
        sql += u" and d.closed=1"_s;
    else if (filter_type == cash_filter::unpaid)
        sql += u" and d.closed=0"_s;
    return sql + u" ORDER BY d.id DESC"_s;
}

StatusColour status_colour(const CashRow &row)
{
    if (row.closed == 1)
        return StatusColour::paid;
    return row.printed == 1 ? StatusColour::printed : StatusColour::none;
}

CashModel::CashModel(TDM_BASE &base, TDM_WORK_BASE &work, TDM_SHIFT &shift, TDM_REPORTS &reports,
                     const PointConfig &point, Prompts &prompts, const Clock &clock, bool full_mode)
    : m_base(base), m_work(work), m_shift(shift), m_reports(reports), m_point(point), m_prompts(prompts),
      m_full(full_mode), m_sales(std::make_unique<SalesModel>(base, work, point, prompts, clock))
{
    m_sales->show_pay_form = [this](order_header_struct &header, const QString &mode) {
        return show_pay_form && show_pay_form(header, mode);
    };
    m_sales->print_document = [this](const QString &kind, int order_id) {
        return print_document ? print_document(kind, order_id) : QString();
    };
    total_report_allowed = [this] {
        return check_right(m_base, m_work, u"view_total_report"_s, u"pwdReportItogoviyReport"_s,
                           u"\"Итоговый отчет\""_s);
    };
}

CashModel::~CashModel() = default;

void CashModel::set_payment_parts(FiscalRegisters *fiscal, LoyaltyCalls *loyalty)
{
    m_sales->set_payment_parts(fiscal, loyalty);
}

bool CashModel::show_orders(int filter_type)
{
    m_filter = filter_type;
    db::Connection *c = m_base.dbConnect();
    const auto r = c ? c->query(cash_orders_sql(filter_type), {m_base.get_change_id()}) : db::Result{};
    if (!r.ok) {
        m_base.log().log_line(u"Ошибка выполнения запроса при открытия интерфейса кассира! "_s +
                              (c ? r.error : u"нет подключения к базе"_s));
        return false;
    }
    // The selection follows its order, not its row: orders arriving above it never move it onto another order.
    const qint64 selected_id = current() ? current()->order_id : 0;
    const bool first_fill = !m_filled;
    std::vector<CashRow> rows;
    rows.reserve(r.rows.size());
    for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i) {
        CashRow row;
        row.printed = r.value(i, u"printed").toInt();
        row.closed = r.value(i, u"closed").toInt();
        row.order_id = r.value(i, u"order_id").toLongLong();
        row.visible_id = r.value(i, u"visible_id").toString();
        row.employee_id = r.value(i, u"employee_id").toLongLong();
        row.sumfromclient = r.value(i, u"sumfromclient").toDouble();
        row.paying = r.value(i, u"paying").toInt() > 0;
        row.status = cash_order_status(row.closed, row.printed, row.sumfromclient, row.paying);
        row.pay_name = cash_pay_name(r.value(i, u"pay_type_name").toString(), !r.value(i, u"pay_type_id").isNull(),
                                     row.closed, !r.value(i, u"parts_order").isNull());
        const QVariant table = r.value(i, u"table_name");
        row.table_name = table.isNull() ? u"Не выбран"_s : table.toString();
        row.total_sum = r.value(i, u"total_sum").toDouble();
        row.emp_name = r.value(i, u"emp_name").toString();
        row.client_name = r.value(i, u"client_name").toString();
        row.discount_id = r.value(i, u"discount_id").toLongLong();
        rows.push_back(std::move(row));
    }
    m_rows = std::move(rows);
    m_filled = true;
    m_selected = -1;
    for (std::size_t i = 0; selected_id != 0 && i < m_rows.size(); ++i)
        if (m_rows[i].order_id == selected_id)
            m_selected = static_cast<int>(i);
    if (first_fill && !m_rows.empty())
        m_selected = 0;
    return true;
}

void CashModel::select_row(int row)
{
    m_selected = row >= 0 && row < static_cast<int>(m_rows.size()) ? row : -1;
}

const CashRow *CashModel::current() const
{
    if (m_selected < 0 || m_selected >= static_cast<int>(m_rows.size()))
        return nullptr;
    return &m_rows[static_cast<std::size_t>(m_selected)];
}

bool CashModel::shift_open()
{
    return m_base.get_change_status() == 0;
}

QString CashModel::shift_period_text()
{
    return m_reports.shift_period_text();
}

QString CashModel::employee_caption()
{
    return u"Сотрудник: "_s + m_shift.employee_name();
}

bool CashModel::btn_pay_orderClick()
{
    if (!m_full || m_sales->payment_running())
        return false;
    const CashRow *row = current();
    if (!row) {
        m_prompts.show_message(choose_order);
        return false;
    }
    if (row->closed == 1) {
        m_prompts.show_message(u"Счет оплачен!"_s);
        return false;
    }
    if (row->paying) {
        m_prompts.show_message(u"Счет уже оплачивается!"_s);
        return false;
    }
    if (row->printed != 1) {
        m_prompts.show_message(u"Счет не распечатан!"_s);
        return false;
    }
    const CashRow chosen = *row;
    const bool paid = pay_current(chosen);
    show_orders(cash_filter::unpaid);
    return paid;
}

bool CashModel::pay_current(const CashRow &row)
{
    if (row.employee_id == 0) {
        if (!m_prompts.ask_yes_no(u"За данным счетом сотрудник не закреплен! Хотите выбрать сотрудника?"_s))
            return false;
        if (const auto employee = choose_employee ? choose_employee() : std::nullopt) {
            const auto r = m_base.dbConnect()->query(u"UPDATE d_order SET employeeid=? WHERE id=?"_s,
                                                     {employee->id, row.order_id});
            if (!r.ok) {
                m_prompts.show_message(u"Не удалось закрепить сотрудника \""_s + employee->name +
                                       u"\" за выбранным счетом!\r\n"_s + r.error);
                return false;
            }
        }
    }
    order_header_struct header;
    if (!m_work.load_order_header(static_cast<int>(row.order_id), header)) {
        m_prompts.show_message(u"Произошла непредвиденная ошибка при загрузке шапки счета."_s);
        return false;
    }
    // The list may be a refresh old: an order paid at another desk meanwhile is not paid twice.
    if (header.closed == 1) {
        m_prompts.show_message(u"Счет оплачен!"_s);
        return false;
    }
    const order_table_type lines = m_work.load_order_lines(header.id, {});
    if (m_point.displ_b == 1 && customer_display)
        customer_display(u"Сумма к оплате:"_s, number_text_fixed(header.total_sum, 2));
    if (!show_pay_form || !show_pay_form(header, u"pay"_s))
        return false;
    if (!m_sales->pay_stored_order(header, lines))
        return false;
    after_payment(header);
    return true;
}

void CashModel::after_payment(const order_header_struct &header)
{
    const int order_id = header.id;
    if (m_work.set_request_status_order && !m_work.set_request_status_order(order_id, 3))
        m_prompts.show_message(u"Произошла ошибка при установке флага статуса счета в модуле \"Доставка\""_s);
    m_base.audit(9, order_id, 0, number_text(header.total_sum));
    if (m_point.displ_b == 1 && customer_display)
        customer_display(u"Внесено:"_s + number_text_fixed(header.sum_from_client, 2),
                         u"Сдача:"_s + number_text_fixed(header.sum_from_client - header.total_sum, 2));
    if (m_point.useTableDesign == 1 && !set_object_order_link(m_base, header.object_id, order_id, 0))
        m_prompts.show_message(u"Ошибка при установке статуса объекту!"_s);
    if (m_point.printorderpay == 1 && print_pay_receipt) {
        const QString error = print_pay_receipt(order_id);
        if (!error.isEmpty()) {
            m_base.log().log_line(u"Счет был сохранен, но произошла ошибка при печати счета об оплате! #"_s +
                                  QString::number(order_id) + u"\r\n"_s + error);
            m_prompts.show_message(u"Счет был сохранен! Но произошла ошибка при печати счета об оплате!\r\n"_s + error);
        }
    }
}

bool CashModel::btnPrePayClick()
{
    if (!m_full)
        return false;
    const CashRow *row = current();
    if (!row) {
        m_prompts.show_message(choose_order);
        return false;
    }
    if (!m_sales->prePayOrder(static_cast<int>(row->order_id)))
        return false;
    show_orders(cash_filter::unpaid);
    return true;
}

std::optional<int> CashModel::show_order_mode()
{
    if (!current()) {
        m_prompts.show_message(choose_order);
        return std::nullopt;
    }
    if (!m_full)
        return 5;
    return m_point.cash_can_change_order == 1 ? 3 : 2;
}

bool CashModel::btn_open_changeClick()
{
    return m_full && m_shift.ask_open_change();
}

bool CashModel::btn_close_changeClick()
{
    return m_full && m_shift.ask_close_change();
}

bool CashModel::btn_z_reportClick()
{
    if (m_work.check_open_order()) {
        m_prompts.show_message(shift_texts::unpaid_orders);
        return false;
    }
    if (!m_prompts.ask_yes_no(u"Хотите закрыть смену WEB-Kassa?"_s))
        return false;
    if (m_point.use_FR == 1) {
        const QString result = m_reports.report_by_kind(u"z_rep"_s);
        if (result != u"ok") {
            m_prompts.show_message(u"Ошибка печати Z-Отчета! "_s + result);
            return false;
        }
    }
    return m_shift.close_change();
}

void CashModel::btn_x_reportClick()
{
    if (!check_right(m_base, m_work, u"view_x_report"_s))
        return;
    const QString result = m_reports.report_by_kind(u"x_rep"_s);
    if (result != u"ok")
        m_prompts.show_message(result);
}

void CashModel::btn_total_reportClick()
{
    if (total_report_allowed && !total_report_allowed())
        return;
    const QString result = m_reports.report_by_kind(u"total"_s);
    if (result != u"ok" && !result.isEmpty())
        m_prompts.show_message(result);
}

bool CashModel::pnl_change_noteClick()
{
    const auto note = m_shift.read_note();
    if (!note)
        return false;
    const auto edited = m_prompts.ask_text(u"Примечание к смене"_s, *note);
    return edited && m_shift.write_note(*edited);
}

} // namespace velmora
