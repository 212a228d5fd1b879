#include "fiscal/fiscal_registers.h"

#include "base/clock.h"
#include "base/dates.h"
#include "base/diagnostic_log.h"
#include "base/money.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "db/journals.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "platform/fiscal_drivers.h"
#include "platform/settings_store.h"

#include <QDir>
#include <QFile>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif
#include <cmath>

namespace velmora {

namespace {

constexpr int line_width = 32;
constexpr int shtrih_dots = 27;
constexpr int atol_dots = 12;

const QString no_register = QStringLiteral("Не выбран Фискальный принтер для работы!");
const QString made_by = QStringLiteral("СФОРМИРОВАНО VELMORA");
const QString no_driver = QStringLiteral("драйвер ФР не загружен");

// round(x): the nearest whole number, halves to even.
qint64 whole(double value)
{
    return round_half_even(static_cast<long double>(value));
}
qint64 whole_abs(double value)
{
    return round_half_even(std::fabs(static_cast<long double>(value)));
}

QString code_text(int code, const QString &separator, const QString &description)
{
    return QString::number(code) + separator + description;
}

QString shown_date(const QString &text)
{
    const auto dt = parse_datetime(text);
    return dt ? screen_datetime(*dt) : text;
}

} // namespace

FiscalRegisters::FiscalRegisters(TDM_BASE &base, PointConfig &config, DriverFactory &drivers)
    : m_base(base), m_config(config), m_drivers(drivers)
{
}

QString FiscalRegisters::not_available_text(int kind)
{
    switch (kind) {
    case fiscal_serial_library:
        return QStringLiteral("ФР \"ПОРТ ФР-300\" недоступен в этой сборке программы");
    case fiscal_ikkm:
        return QStringLiteral("Сервис iKKM недоступен в этой сборке программы");
    case fiscal_web_kassa:
        return QStringLiteral("Сервис WebKassa недоступен в этой сборке программы");
    case fiscal_print_driver:
        return QStringLiteral("Драйвер печати недоступен в этой сборке программы");
    default:
        return {};
    }
}

DrvFR *FiscalRegisters::shtrih()
{
    return dynamic_cast<DrvFR *>(m_config.fiscal_driver.get());
}
FprnM45 *FiscalRegisters::atol()
{
    return dynamic_cast<FprnM45 *>(m_config.atol_driver.get());
}

QString FiscalRegisters::atol_password_13() const
{
    return m_base.settings().get_setting(setting_atol_password_13, QStringLiteral("30"));
}
QString FiscalRegisters::atol_password_2() const
{
    return m_base.settings().get_setting(setting_atol_password_2, QStringLiteral("29"));
}

void FiscalRegisters::show(const QString &text)
{
    m_base.prompts().show_message(text, {}, false, sound_error);
}
void FiscalRegisters::log(const QString &text)
{
    m_base.log().log_line(text);
}

// -- dispatch

void FiscalRegisters::print_fiscal_check(qint64 order_id, const QString &type_, QString &result)
{
    if (m_config.use_FR != 1) {
        result = fiscal_ok;
        return;
    }
    m_last = {};
    step(QStringLiteral("before_register"));
    switch (m_config.which_fr_use) {
    case fiscal_none:
        show(no_register);
        result = QStringLiteral("err");
        break;
    case fiscal_shtrih:
        printOnFRShtrih(order_id, type_, result);
        break;
    case fiscal_atol:
    case fiscal_atol_alt:
        printOnFR_ATOL(order_id, atol(), result, type_);
        break;
    case fiscal_serial_library:
    case fiscal_ikkm:
    case fiscal_web_kassa:
    case fiscal_print_driver:
        result = not_available_text(m_config.which_fr_use);
        break;
    default:
        break;
    }
    m_last.order_id = order_id;
    m_last.type_ = type_;
    m_last.result = result;
    if (result != fiscal_ok) {
        // Nothing registered: the caller puts the payment back and nothing else needs putting right.
        show(QStringLiteral("Ошибка при печати на ФР: ") + result);
        return;
    }
    step(QStringLiteral("register_ok"));
}

bool FiscalRegisters::commit_registered(qint64 order_id, db::Connection *connection)
{
    step(QStringLiteral("before_commit"));
    if (m_base.commit_transaction(connection)) {
        step(QStringLiteral("after_commit"));
        return true;
    }
    // The register has the receipt and the database has not the payment: keep what is needed to put it right.
    const bool ours = m_last.order_id == order_id;
    const QString answer = ours ? m_last.result : QString();
    const QString record = sql_datetime(m_base.clock().now()) + QStringLiteral("; счет id=") +
                           QString::number(order_id) + QStringLiteral("; №") + (ours ? m_last.id_out : QString()) +
                           QStringLiteral("; ") + (ours ? m_last.type_ : QString()) + QStringLiteral("; сумма ") +
                           (ours ? number_text(m_last.total_sum) : QString()) + QStringLiteral("; ФР тип ") +
                           QString::number(m_config.which_fr_use) + QStringLiteral("; ответ ФР: ") + answer;
    append_reconcile(record);
    log(QStringLiteral("Чек пробит на ФР, но оплата не сохранена: ") + record);
    show(QStringLiteral("Чек пробит на ФР, но оплата счета №") + (ours ? m_last.id_out : QString::number(order_id)) +
         QStringLiteral(" не сохранена в базе! Оплата будет сохранена при следующем запуске программы. Запись "
                        "сохранена в файле ") +
         fiscal_reconcile_file_name);
    return false;
}

void FiscalRegisters::append_reconcile(const QString &record)
{
    QDir().mkpath(m_base.program_dir());
    QFile file(QDir(m_base.program_dir()).filePath(fiscal_reconcile_file_name));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        file.write((record + u'\n').toUtf8());
        file.flush();
#ifdef Q_OS_WIN
        _commit(file.handle());
#else
        ::fsync(file.handle());
#endif
    }
}

FiscalDocumentLookup *FiscalRegisters::document_lookup()
{
    switch (m_config.which_fr_use) {
    case fiscal_shtrih:
        return dynamic_cast<FiscalDocumentLookup *>(shtrih());
    case fiscal_atol:
    case fiscal_atol_alt:
        return dynamic_cast<FiscalDocumentLookup *>(atol());
    default:
        return nullptr;
    }
}

qint64 FiscalRegisters::last_document_number()
{
    if (m_config.use_FR != 1)
        return -1;
    FiscalDocumentLookup *lookup = document_lookup();
    if (!lookup)
        return -1;
    try {
        return lookup->last_document_number();
    } catch (const DriverError &e) {
        log(QStringLiteral("Не удалось прочитать номер последнего документа ФР: ") + e.text());
        return -1;
    }
}

FiscalRegisters::ReceiptFound FiscalRegisters::receipt_after(qint64 before, const QString &type_)
{
    if (m_config.use_FR != 1)
        return ReceiptFound::no;
    FiscalDocumentLookup *lookup = document_lookup();
    if (before < 0 || !lookup)
        return ReceiptFound::unknown;
    // The status check cancels a receipt left open (and then asks to be repeated).
    const auto status_now = [this] {
        return m_config.which_fr_use == fiscal_shtrih ? shtrih_status().text : getFR_ATOLstatus(atol());
    };
    QString status = status_now();
    if (status != fiscal_status_ok && status != fiscal_shift_expired)
        status = status_now();
    if (status != fiscal_status_ok && status != fiscal_shift_expired) {
        log(QStringLiteral("ФР при сверке оплаты: ") + status);
        return ReceiptFound::unknown;
    }
    const int operation = type_ == u"return" ? fiscal_operation_return : fiscal_operation_sale;
    try {
        const qint64 last = lookup->last_document_number();
        if (last < 0)
            return ReceiptFound::unknown;
        for (qint64 number = before + 1; number <= last; ++number) {
            const auto document = lookup->find_document(number);
            if (document && document->type == fiscal_document_receipt && document->operation == operation)
                return ReceiptFound::yes;
        }
    } catch (const DriverError &e) {
        log(QStringLiteral("Не удалось прочитать документы ФР: ") + e.text());
        return ReceiptFound::unknown;
    }
    return ReceiptFound::no;
}

bool FiscalRegisters::FR_money(const QString &type_, qint64 value)
{
    switch (m_config.which_fr_use) {
    case fiscal_none:
        show(no_register);
        return false;
    case fiscal_shtrih:
        return FR_money_action(type_, value);
    case fiscal_atol:
    case fiscal_atol_alt:
        return FR_money_atoll(atol(), type_, value);
    case fiscal_web_kassa:
        show(not_available_text(fiscal_web_kassa));
        return false;
    default:
        return false;
    }
}

QString FiscalRegisters::fiscal_report(const QString &kind)
{
    const bool z = kind == u"z_rep";
    if (!z && kind != u"x_rep")
        return {};
    QString result;
    switch (m_config.which_fr_use) {
    case fiscal_shtrih:
        z ? z_Report(result) : x_Report(result);
        break;
    case fiscal_atol:
    case fiscal_atol_alt:
        z ? z_Report_atol(result) : x_Report_atol(result);
        break;
    case fiscal_serial_library:
    case fiscal_web_kassa:
        result = not_available_text(m_config.which_fr_use);
        break;
    case fiscal_ikkm:
    case fiscal_print_driver:
        // These registers have no Z report: closing the shift goes on without one, and the operator knows why.
        if (z) {
            show(QStringLiteral("У этого фискального регистратора нет Z-отчета. Смена закрывается без него."));
            result = fiscal_ok;
        }
        break;
    default:
        break;
    }
    return result;
}

QString FiscalRegisters::test_driver(int kind)
{
    if (kind == fiscal_serial_library) {
        show(not_available_text(kind));
        return not_available_text(kind);
    }
    if (kind != fiscal_shtrih && kind != fiscal_atol && kind != fiscal_atol_alt)
        return {};
    QString error;
    std::unique_ptr<FiscalDriver> driver = m_drivers.create_fiscal_driver(kind, &error);
    if (!driver) {
        const QString name = kind == fiscal_shtrih ? shtrih_driver_name : atol_driver_name;
        const QString text = QStringLiteral("Не удалось загрузить драйвер ") + name + error;
        show(text);
        return text;
    }
    try {
        if (auto *s = dynamic_cast<DrvFR *>(driver.get()))
            s->ShowProperties();
        else if (auto *a = dynamic_cast<FprnM45 *>(driver.get()))
            a->ShowProperties();
    } catch (const DriverError &e) {
        show(e.text());
        return e.text();
    }
    return fiscal_ok;
}

// -- lines

void FiscalRegisters::print_line(const QString &text)
{
    if (m_line_shtrih) {
        m_line_shtrih->set_StringForPrinting(text);
        m_line_shtrih->PrintString();
    } else if (m_line_atol) {
        m_line_atol->set_Caption(text);
        m_line_atol->PrintString();
    }
}

void FiscalRegisters::print_wrapped_line(const QString &text)
{
    QString rest = text;
    do {
        print_line(rest.left(line_width));
        rest = rest.mid(line_width);
    } while (!rest.isEmpty());
}

QString FiscalRegisters::item_line(const QString &left, const QString &right, int max_dots) const
{
    const qsizetype room = line_width - left.size() - right.size();
    const qsizetype dots = std::clamp<qsizetype>(room, 0, max_dots);
    return left + QString(dots, u'.') + right;
}

QString FiscalRegisters::print_items(qint64 order_id, const ReceiptHeader &header, int max_dots, bool show_failures)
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

// -- Shtrih-M

FiscalRegisters::ShtrihStatus FiscalRegisters::shtrih_status()
{
    ShtrihStatus status;
    DrvFR *fr = shtrih();
    try {
        if (!fr)
            throw DriverError(no_driver);
        fr->connect();
    } catch (const DriverError &e) {
        status.text = QStringLiteral("Ошибка при подключеннии FR ") + e.text();
        return status;
    }
    const auto code_and_description = [fr]() -> QString {
        return code_text(fr->ResultCode(), QStringLiteral(" "), fr->ResultCodeDescription());
    };
    try {
        if (fr->ResultCode() != 0) {
            status.text = code_and_description();
        } else if (fr->GetShortECRStatus() != 0) {
            status.text = code_and_description();
        } else {
            switch (fr->ECRMode()) {
            case 2:
            case 4: {
                fr->set_StringForPrinting(QString());
                const int printed = fr->PrintString();
                if (fr->ResultCode() == 88)
                    fr->ContinuePrint();
                status.text = printed == 0 ? fiscal_status_ok : code_and_description();
                break;
            }
            case 3:
                status.text = fiscal_shift_expired;
                status.shift_expired = true;
                break;
            case 8:
                if (fr->CancelCheck() == 88)
                    fr->ContinuePrint();
                status.text = fr->ResultCode() != 0 ? code_and_description() : QStringLiteral("Повторите попытку.");
                break;
            case 12:
            case 88:
                fr->ContinuePrint();
                status.text = fr->ResultCode() != 0 ? code_and_description() : QStringLiteral("Повторите попытку.");
                break;
            case 113:
                fr->CutCheck();
                status.text = fr->ResultCode() != 0 ? code_and_description() : QString();
                break;
            default:
                status.text = fr->ResultCode() != 0 ? code_and_description() : QString();
                break;
            }
        }
        fr->Disconnect();
    } catch (const DriverError &e) {
        try {
            fr->Disconnect();
        } catch (const DriverError &) {
        }
        status = {QStringLiteral("Ошибка при проверке статуса FR") + e.text(), false};
        log(status.text);
    }
    return status;
}

QString FiscalRegisters::getFRstatus()
{
    return shtrih_status().text;
}

void FiscalRegisters::printOnFRShtrih(qint64 order_id, const QString &type_, QString &result)
{
    QString status = getFRstatus();
    if (status == fiscal_status_ok)
        status = fiscal_ok;

    db::Connection &c = *m_base.dbConnect();
    QString error;
    const std::optional<ReceiptHeader> header = read_receipt_header(c, order_id, &error);
    if (!header) {
        result = QStringLiteral("FR LIGHT SHTRIH:") +
                 (error.isEmpty() ? QStringLiteral("счет ") + QString::number(order_id) + QStringLiteral(" не найден")
                                  : error);
        log(result);
        return;
    }
    m_last.id_out = header->id_out;
    m_last.total_sum = header->total_sum;
    int pay_class = header->type_pay;
    double other_sum = 0;
    std::vector<PaymentPart> parts;
    qint64 slip_id = 0;
    qint64 cash_id = 0;
    if (pay_class == -1) {
        const auto paid = c.query(QStringLiteral("SELECT paymentid as type_pay  FROM d_order WHERE id=?"), {order_id});
        if (paid.ok && !paid.empty() && paid.value(0, u"type_pay").toLongLong() == 0) {
            pay_class = 2;
            parts = read_payment_parts(c, order_id, &error);
            const auto point = c.query(
                QStringLiteral("SELECT slipid,cashid FROM s_automated_point as ap WHERE ap.id=?"), {m_base.idap()});
            if (point.ok && !point.empty()) {
                slip_id = point.value(0, u"slipid").toLongLong();
                cash_id = point.value(0, u"cashid").toLongLong();
            }
            for (const PaymentPart &part : parts)
                if (part.price_type != slip_id && part.price_type != cash_id)
                    other_sum += part.sum;
        }
    }

    if (status != fiscal_ok) {
        if (pay_class == -1) {
            result = fiscal_ok;
            show(QStringLiteral("Счет был сохранен, но чек не распечатался!"));
        } else {
            result = status;
        }
        return;
    }

    DrvFR *fr = shtrih();
    m_line_shtrih = fr;
    m_line_atol = nullptr;
    result = QStringLiteral("false");
    try {
        if (pay_class != -1) {
            try {
                fr->connect();
                print_line(made_by);
                print_line(QStringLiteral("Чек №") + header->id_out + u' ' + shown_date(header->dt_open));
                print_line(header->info_string);

                const qint64 price = round_half_even(std::fabs(static_cast<long double>(header->total_sum)) -
                                                     std::fabs(static_cast<long double>(other_sum)));
                fr->set_StringForPrinting(QStringLiteral("Чек"));
                fr->set_quantity(1);
                fr->set_Price(QVariant::fromValue<qint64>(price));
                fr->set_Department(1);
                if (type_ == u"return") {
                    fr->ReturnSale();
                } else {
                    fr->set_tax1(m_base.settings().get_setting(QStringLiteral("tax_shtrih")) == u"1" ? 1 : 0);
                    fr->sale();
                }

                result = print_items(order_id, *header, shtrih_dots, true);

                if (pay_class == 2) {
                    const auto groups =
                        c.query(QStringLiteral(
                                    "SELECT isgroup AS type_pay,sum as summa FROM t_order_price_type WHERE orderid=? "
                                    "ORDER BY id"),
                                {order_id});
                    qint64 summ1 = 0;
                    qint64 summ2 = 0;
                    double cash_raw = 0;
                    double card_raw = 0;
                    for (qsizetype i = 0; groups.ok && i < qsizetype(groups.rows.size()); ++i) {
                        const QString group = groups.value(i, u"type_pay").toString();
                        const double summa = std::fabs(groups.value(i, u"summa").toDouble());
                        if (group == u"0") {
                            summ1 = whole(summa);
                            cash_raw = summa;
                        } else if (group == u"1") {
                            summ2 = whole(summa);
                            card_raw = summa;
                        }
                    }
                    // Each part rounded on its own may fall short of the rounded price (100.50 + 200.50 for
                    // 301.00 gives 100 + 200): the parts that covered the amount must cover the price, so the
                    // difference goes on the cash part, or on the card part when there is no cash.
                    const double due = std::fabs(header->total_sum) - std::fabs(other_sum);
                    if (summ1 + summ2 < price && cash_raw + card_raw >= due - 0.005) {
                        if (cash_raw > 0)
                            summ1 = price - summ2;
                        else
                            summ2 = price - summ1;
                    }
                    fr->set_Summ1(0LL);
                    fr->set_Summ2(0LL);
                    fr->set_Summ1(QVariant::fromValue<qint64>(summ1));
                    fr->set_Summ2(QVariant::fromValue<qint64>(summ2));
                    print_line(QStringLiteral("Типы оплаты:"));
                    for (const PaymentPart &part : parts)
                        if (part.price_type != slip_id && part.price_type != cash_id)
                            print_line(part.name + u'=' + QString::number(whole_abs(part.sum)));
                } else if (pay_class == 1) {
                    fr->set_Summ2(QVariant::fromValue<qint64>(whole_abs(header->total_sum)));
                    fr->set_Summ1(0LL);
                } else {
                    const double paid = type_ == u"return" ? header->total_sum : header->sum_from_client;
                    fr->set_Summ1(QVariant::fromValue<qint64>(whole_abs(paid)));
                    fr->set_Summ2(0LL);
                }

                fr->set_StringForPrinting(QString());
                if (fr->CloseCheck() == 0 && fr->ResultCode() == 0) {
                    result = fiscal_ok;
                } else {
                    result = code_text(fr->ResultCode(), QStringLiteral(". "), fr->ResultCodeDescription());
                    log(QStringLiteral("Ошибка печати на ККМ: ") + result);
                    fr->Disconnect();
                    fr->connect();
                    fr->ContinuePrint();
                    if (fr->ResultCode() != 0)
                        fr->CancelCheck();
                    if (fr->ResultCode() != 0)
                        fr->CutCheck();
                }
            } catch (const DriverError &e) {
                // Whatever was printed, the receipt is not known to be registered.
                log(QStringLiteral("FR LIGHT SHTRIH:") + e.text());
                result = QStringLiteral("false");
            }
        } else {
            try {
                print_line(QStringLiteral("Дата: ") + screen_datetime(m_base.clock().now()));
                print_line(QStringLiteral("--------------"));
                print_line(QStringLiteral("Товар"));
                print_line(QStringLiteral("Цена*Кол-во=Сумма"));
                print_line(QStringLiteral("--------------"));
                ReceiptHeader plain = *header;
                plain.service_percent = 0;
                plain.discount_percent = 0;
                result = print_items(order_id, plain, shtrih_dots, true);
                print_line(QString());
                print_line(QStringLiteral("ВСЕГО: ") + number_text(header->clear_sum));
                if (header->service_percent > 0)
                    print_line(QStringLiteral("Обслуживание: ") + number_text(header->service_percent) +
                               QStringLiteral("%:") + number_text(header->service_sum));
                if (header->discount_percent > 0)
                    print_line(QStringLiteral("Скидка: ") + number_text(header->discount_percent) +
                               QStringLiteral("%:") + number_text(header->discount_sum));
                fr->set_StringForPrinting(QStringLiteral("ИТОГ: ") + number_text(header->total_sum));
                fr->PrintWideString();
                fr->set_StringQuantity(6);
                fr->FeedDocument();
                fr->set_CutType(true);
                fr->CutCheck();
                if (m_base.settings().get_setting(QStringLiteral("open_money_box")) == u"1") {
                    try {
                        fr->OpenDrawer();
                    } catch (const DriverError &) {
                    }
                }
            } catch (const DriverError &e) {
                result = QStringLiteral("FR LIGHT SHTRIH:") + e.text();
                log(result);
            }
        }
        fr->Disconnect();
    } catch (const DriverError &e) {
        log(QStringLiteral("FR LIGHT SHTRIH:") + e.text());
    }
    m_line_shtrih = nullptr;
}

bool FiscalRegisters::FR_money_action(const QString &type_, qint64 value)
{
    const QString status = getFRstatus();
    if (status != fiscal_status_ok) {
        show(QStringLiteral("ФР: ") + status);
        return false;
    }
    const QString dir = m_base.program_dir();
    const auto file_log = [&](const QString &text) { log_to_file(dir, m_base.clock(), text); };
    const bool in = type_ == u"in";
    const QString failure =
        in ? QStringLiteral("Ошибка при внесении денег... ") : QStringLiteral("Ошибка при изъятии денег... ");
    DrvFR *fr = shtrih();
    m_line_shtrih = fr;
    m_line_atol = nullptr;
    bool done = false;
    file_log(QString());
    file_log(QStringLiteral("-----------"));
    try {
        fr->connect();
        file_log(QStringLiteral("Подключение к ФР"));
        print_line(made_by);
        print_line(QStringLiteral("Внесение денег в кассу"));
        const QString amount = QString::number(value);
        fr->set_StringForPrinting(QStringLiteral("Чек"));
        fr->set_quantity(1);
        fr->set_Price(amount);
        fr->set_Department(1);
        fr->set_Summ1(amount);
        if (in) {
            fr->CashInCome();
            file_log(QStringLiteral("Команда: Внесение денег в ФР"));
        } else {
            fr->CashOutCome();
            file_log(QStringLiteral("Команда: Изъятие денег из ФР"));
        }
        if (fr->ResultCode() == 0) {
            done = true;
            file_log(QStringLiteral("Операция прошла успешно!"));
        } else {
            show(failure + fr->ResultCodeDescription());
            file_log(failure + fr->ResultCodeDescription());
        }
    } catch (const DriverError &e) {
        show(failure + e.text());
        file_log(failure + e.text());
    }
    file_log(QStringLiteral("-----------"));
    file_log(QString());
    m_line_shtrih = nullptr;
    return done;
}

void FiscalRegisters::x_Report(QString &result)
{
    result = QStringLiteral("error");
    const QString status = getFRstatus();
    if (status != fiscal_status_ok) {
        result = status;
        return;
    }
    DrvFR *fr = shtrih();
    const auto failed = [fr]() -> QString {
        return QStringLiteral("Ошибка X-report на ККМ: ") +
               code_text(fr->ResultCode(), QStringLiteral(". "), fr->ResultCodeDescription());
    };
    try {
        fr->connect();
        // A refused report stays refused even when the wait that follows has nothing to report.
        QString report_failure;
        if (fr->PrintReportWithoutCleaning() != 0)
            report_failure = failed();
        fr->WaitForPrinting();
        if (!report_failure.isEmpty())
            result = report_failure;
        else
            result = fr->ResultCode() != 0 ? failed() : fiscal_ok;
        if (result != fiscal_ok)
            log(result);
        fr->Disconnect();
    } catch (const DriverError &) {
        try {
            fr->Disconnect();
        } catch (const DriverError &) {
        }
        result = failed();
    }
}

void FiscalRegisters::z_Report(QString &result)
{
    const ShtrihStatus status = shtrih_status();
    result = status.text;
    // Only a ready register or one whose shift is over 24 hours takes the Z report.
    if (status.text != fiscal_status_ok && !status.shift_expired)
        return;
    DrvFR *fr = shtrih();
    const auto failed = [fr](const QString &separator) -> QString {
        return QStringLiteral("Ошибка печати на ККМ: ") +
               code_text(fr->ResultCode(), separator, fr->ResultCodeDescription());
    };
    try {
        if (fr->connect() != 0 || fr->ResultCode() != 0) {
            result = failed(QStringLiteral(" "));
        } else {
            const int report_code = fr->PrintReportWithCleaning();
            const QString report_description = fr->ResultCodeDescription();
            if (report_code != 0) {
                result = failed(QStringLiteral(". "));
                log(result);
            }
            fr->WaitForPrinting();
            const int wait_code = fr->ResultCode();
            if (report_code == 0 && wait_code == 0) {
                result = fiscal_ok;
            } else if (report_code == 0 && wait_code == -34) {
                result = failed(QStringLiteral(". "));
                log(result);
            } else {
                // The refused report's code decides, so a report the register did not print is never "ok" unless
                // the shift turns out to be closed already.
                const int code = report_code != 0 ? report_code : wait_code;
                const QString description = report_code != 0 ? report_description : fr->ResultCodeDescription();
                const QString text = code_text(code, QStringLiteral(". "), description);
                if (fr->GetShortECRStatus() == 0 && fr->ECRMode() == 4) {
                    log(QStringLiteral("Смена уже закрыта: ") + text);
                    result = fiscal_ok;
                } else {
                    result = QStringLiteral("Ошибка печати на ККМ: ") + text;
                    log(result);
                }
            }
        }
        fr->Disconnect();
    } catch (const DriverError &) {
        try {
            fr->Disconnect();
        } catch (const DriverError &) {
        }
        result = failed(QStringLiteral(". "));
    }
}

// -- ATOL

QString FiscalRegisters::getFR_ATOLstatus(FprnM45 *fr_ole)
{
    QString result;
    try {
        if (!fr_ole)
            throw DriverError(no_driver);
        fr_ole->set_DeviceEnabled(true);
    } catch (const DriverError &e) {
        return QStringLiteral("Ошибка при подключеннии FR ") + e.text();
    }
    if (fr_ole->ResultCode() != 0)
        return QStringLiteral("Ошибка при подключеннии FR ") + fr_ole->ResultDescription();
    const auto code_and_description = [fr_ole]() -> QString {
        return code_text(fr_ole->ResultCode(), QStringLiteral(" "), fr_ole->ResultDescription());
    };
    try {
        if (fr_ole->GetStatus() != 0) {
            result = code_and_description();
        } else if (fr_ole->CheckState() != 0) {
            fr_ole->set_Password(atol_password_13());
            fr_ole->set_Mode(1);
            if (fr_ole->SetMode() != 0 || fr_ole->CancelCheck() != 0)
                result = code_and_description();
            else
                result = fiscal_status_ok;
        } else {
            result = fiscal_status_ok;
        }
        fr_ole->set_DeviceEnabled(false);
    } catch (const DriverError &e) {
        try {
            fr_ole->set_DeviceEnabled(false);
        } catch (const DriverError &) {
        }
        result = QStringLiteral("Ошибка при проверке статуса FR_ATOL ") + e.text();
        log(result);
    }
    return result;
}

void FiscalRegisters::printOnFR_ATOL(qint64 order_id, FprnM45 *fr_ole, QString &result, const QString &type_)
{
    result = getFR_ATOLstatus(fr_ole);
    if (result == fiscal_status_ok)
        result = fiscal_ok;
    if (result != fiscal_ok)
        return;

    result = QStringLiteral("err");
    db::Connection &c = *m_base.dbConnect();
    QString error;
    const std::optional<ReceiptHeader> header = read_receipt_header(c, order_id, &error);
    if (!header) {
        result = QStringLiteral("FR_ATOL:") +
                 (error.isEmpty() ? QStringLiteral("счет ") + QString::number(order_id) + QStringLiteral(" не найден")
                                  : error);
        log(result);
        return;
    }
    m_last.id_out = header->id_out;
    m_last.total_sum = header->total_sum;
    const int pay_class = header->type_pay;
    if (pay_class == -1) {
        const auto paid = c.query(QStringLiteral("SELECT paymentid as type_pay  FROM d_order WHERE id=?"), {order_id});
        if (paid.ok && !paid.empty() && paid.value(0, u"type_pay").toLongLong() == 0) {
            result = QStringLiteral("Нельзя оплатить чек смешанным типом оплаты используя ФР АТОЛЛ");
            return;
        }
    }

    const bool divide = m_base.settings().get_setting(QStringLiteral("elvis_div_sum")) == u"1";
    const auto amount = [divide](double value) {
        const qint64 rounded = whole_abs(value);
        return divide ? QVariant(static_cast<double>(rounded) / 100.0) : QVariant::fromValue<qint64>(rounded);
    };
    const auto failed = [fr_ole]() -> QString {
        return code_text(fr_ole->ResultCode(), QStringLiteral(". "), fr_ole->ResultDescription());
    };
    m_line_atol = fr_ole;
    m_line_shtrih = nullptr;
    try {
        if (pay_class == 0 || pay_class == 1) {
            fr_ole->set_DeviceEnabled(true);
            fr_ole->set_Password(atol_password_13());
            fr_ole->set_Mode(1);
            if (fr_ole->SetMode() != 0) {
                result = failed();
            } else {
                print_line(made_by);
                print_line(QStringLiteral("Чек №") + header->id_out + u' ' + shown_date(header->dt_open));
                print_line(header->info_string);
                fr_ole->set_Name(QStringLiteral("Чек"));
                fr_ole->set_Price(amount(header->total_sum));
                fr_ole->set_Quantity(1);
                fr_ole->set_Department(1);
                const bool is_return = type_ == u"return";
                if ((is_return ? fr_ole->Return() : fr_ole->Registration()) != 0) {
                    result = failed();
                } else {
                    if (m_base.settings().get_setting(QStringLiteral("micro-F")) != u"1")
                        result = print_items(order_id, *header, atol_dots, false);
                    // A return pays back the total, as a sale pays what the client handed over; without Summ the
                    // register would close a return with nothing paid.
                    fr_ole->set_Summ(amount(is_return ? header->total_sum : header->sum_from_client));
                    print_line(QString());
                    fr_ole->set_TypeClose(pay_class == 0 ? 0 : 1);
                    if (fr_ole->Delivery() == 0 && fr_ole->ResultCode() == 0) {
                        result = fiscal_ok;
                    } else {
                        result = failed();
                        log(QStringLiteral("Ошибка печати на FR_ATOL: ") + result);
                        fr_ole->set_DeviceEnabled(false);
                        fr_ole->set_DeviceEnabled(true);
                        if (fr_ole->ResultCode() != 0)
                            fr_ole->CancelCheck();
                        if (fr_ole->ResultCode() != 0)
                            fr_ole->PartialCut();
                    }
                }
            }
        } else {
            fr_ole->set_DeviceEnabled(true);
            print_line(QStringLiteral("Дата: ") + screen_datetime(m_base.clock().now()));
            print_line(QStringLiteral("--------------"));
            print_line(QStringLiteral("Товар"));
            print_line(QStringLiteral("Цена*Кол-во=Сумма"));
            print_line(QStringLiteral("--------------"));
            ReceiptHeader plain = *header;
            plain.service_percent = 0;
            plain.discount_percent = 0;
            result = print_items(order_id, plain, atol_dots, false);
            print_line(QStringLiteral("ВСЕГО: ") + number_text(header->clear_sum));
            if (header->service_percent > 0)
                print_line(QStringLiteral("Обслуживание: ") + number_text(header->service_percent) +
                           QStringLiteral("%:") + number_text(header->service_sum));
            if (header->discount_percent > 0)
                print_line(QStringLiteral("Скидка: ") + number_text(header->discount_percent) + QStringLiteral("%:") +
                           number_text(header->discount_sum));
            print_line(QStringLiteral("ИТОГ: ") + number_text(header->total_sum));
            for (int i = 0; i < 4; ++i)
                print_line(QString());
            fr_ole->FullCut();
            log(QStringLiteral("FR_ATOL:") +
                code_text(fr_ole->ResultCode(), QStringLiteral(" "), fr_ole->ResultDescription()));
        }
        fr_ole->set_DeviceEnabled(false);
    } catch (const DriverError &e) {
        result = QStringLiteral("FR_ATOL:") + e.text();
        log(result);
        try {
            fr_ole->set_DeviceEnabled(false);
        } catch (const DriverError &) {
        }
    }
    m_line_atol = nullptr;
}

bool FiscalRegisters::FR_money_atoll(FprnM45 *fr_ole, const QString &type_, qint64 value)
{
    if (getFR_ATOLstatus(fr_ole) != fiscal_status_ok)
        return false;
    const QString failure = type_ == u"in" ? QStringLiteral("Ошибка при внесении денег... ")
                                           : QStringLiteral("Ошибка при изъятии денег... ");
    m_line_atol = fr_ole;
    m_line_shtrih = nullptr;
    bool done = false;
    try {
        fr_ole->set_DeviceEnabled(true);
        fr_ole->set_Password(atol_password_13());
        fr_ole->set_Mode(1);
        fr_ole->connect();
        print_line(made_by);
        print_line(QStringLiteral("Внесение денег в кассу"));
        fr_ole->set_Summ(QString::number(value));
        if (type_ == u"in")
            fr_ole->CashInCome();
        else
            fr_ole->CashOutCome();
        if (fr_ole->ResultCode() == 0)
            done = true;
        else
            show(failure + fr_ole->ResultDescription());
        fr_ole->set_DeviceEnabled(false);
    } catch (const DriverError &e) {
        try {
            fr_ole->set_DeviceEnabled(false);
        } catch (const DriverError &) {
        }
        show(failure + e.text());
        log(QStringLiteral("FR ATOL:") + e.text());
    }
    m_line_atol = nullptr;
    return done;
}

void FiscalRegisters::atol_report(QString &result, bool z)
{
    result = QStringLiteral("error");
    FprnM45 *fr = atol();
    const QString status = getFR_ATOLstatus(fr);
    if (status != fiscal_status_ok) {
        result = status;
        return;
    }
    const auto failed = [fr]() -> QString {
        return QStringLiteral("Ошибка печати на FR_ATOL: ") +
               code_text(fr->ResultCode(), QStringLiteral(". "), fr->ResultDescription());
    };
    try {
        fr->set_DeviceEnabled(true);
        if (!fr->SessionOpened()) {
            result = fiscal_ok;
        } else {
            fr->set_Password(z ? atol_password_13() : atol_password_2());
            fr->set_Mode(z ? 3 : 2);
            if (fr->SetMode() != 0) {
                result = failed();
            } else {
                fr->set_ReportType(z ? 1 : 2);
                result = fr->Report() == 0 ? fiscal_ok : failed();
            }
        }
        fr->set_DeviceEnabled(false);
    } catch (const DriverError &e) {
        result = QStringLiteral("Ошибка печати на FR_ATOL: ") + e.text();
        try {
            fr->set_DeviceEnabled(false);
        } catch (const DriverError &) {
        }
    }
}

void FiscalRegisters::x_Report_atol(QString &result)
{
    atol_report(result, false);
}
void FiscalRegisters::z_Report_atol(QString &result)
{
    atol_report(result, true);
}

} // namespace velmora
