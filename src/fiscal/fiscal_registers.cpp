/*
 * Implements FiscalRegisters. Most entries fetch a RegisterKind through kind(), which builds it
 * with make_register_kind on first request, caches it by which_fr_use under a mutex, and then
 * forwards the call. kind_in_use reads the configuration on every call. print_fiscal_check clears
 * and refills m_last with the order, type, answer and registered receipt. If the database commit
 * then fails after the register's "ok", commit_registered turns m_last into a reconciliation
 * record. After a stop, last_document_number and receipt_after read the register's document
 * journal to decide whether a receipt was made. The entries named after Shtrih-M, ATOL, WebKassa
 * and iKKM cast their cached kind to its concrete class.
 */
#include "fiscal/fiscal_registers.h"

#include "base/clock.h"
#include "base/dates.h"
#include "base/diagnostic_log.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "db/transaction.h"
#include "fiscal/atol_register.h"
#include "fiscal/ikkm_register.h"
#include "fiscal/register_dispatch.h"
#include "fiscal/shtrih_register.h"
#include "fiscal/unavailable_register.h"
#include "fiscal/web_kassa_register.h"
#include "platform/fiscal_drivers.h"

#include <QDir>
#include <QFile>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace velmora {

// The constructor installs the keyboard login prompt for WebKassa in m_online. The prompt asks, in
// order, for the login, the password and the cashbox number. Cancelling any of the three abandons
// the whole login.
FiscalRegisters::FiscalRegisters(TDM_BASE &base, PointConfig &config, DriverFactory &drivers)
    : m_base(base), m_config(config), m_drivers(drivers)
{
    // The WebKassa login asked on the keyboard until a screen gives its own dialog.
    m_online.ask_web_kassa_login = [this](const KassaInfo &initial) -> std::optional<KassaInfo> {
        Prompts &prompts = m_base.prompts();
        // The result starts as a copy of initial, so the fields not asked here keep their incoming
        // values.
        KassaInfo info = initial;
        const auto login = prompts.ask_text(QStringLiteral("WebKassa: логин кассира"), initial.RegLogin);
        if (!login)
            return std::nullopt;
        const auto password = prompts.ask_text(QStringLiteral("WebKassa: пароль"), {}, true);
        if (!password)
            return std::nullopt;
        const auto cashbox =
            prompts.ask_text(QStringLiteral("WebKassa: заводской номер кассы (ЗНК)"), initial.RegZNKnumber);
        if (!cashbox)
            return std::nullopt;
        // Login and cashbox number are trimmed; the password is stored exactly as typed.
        info.RegLogin = login->trimmed();
        info.RegPas = *password;
        info.RegZNKnumber = cashbox->trimmed();
        return info;
    };
}

FiscalRegisters::~FiscalRegisters() = default;

QString FiscalRegisters::not_available_text(int kind)
{
    return UnavailableRegister::text(kind);
}

// Lookup-or-create under m_kinds_mutex. Whatever make_register_kind returns is stored, a null
// included, so an unknown value is only tried once. Entries are never erased here, so the returned
// pointer stays valid for the life of this object.
RegisterKind *FiscalRegisters::kind(int which_fr_use)
{
    const std::lock_guard lock(m_kinds_mutex);
    auto found = m_kinds.find(which_fr_use);
    if (found == m_kinds.end())
        found = m_kinds.emplace(which_fr_use, make_register_kind(which_fr_use, m_base, m_config, m_drivers, &m_online))
                    .first;
    return found->second.get();
}

// The settings screen may change which_fr_use while the program runs: the kind follows it at every operation.
RegisterKind *FiscalRegisters::kind_in_use()
{
    return kind(m_config.which_fr_use);
}

ShtrihRegister &FiscalRegisters::shtrih()
{
    return dynamic_cast<ShtrihRegister &>(*kind(fiscal_shtrih));
}

// Both values on the ATOL driver are the ATOL kind: the entries go to the one in use, whose lines they print.
AtolRegister &FiscalRegisters::atol()
{
    // Example: with which_fr_use equal to fiscal_atol_alt the alternate kind is used; any other
    // configured value, even a Shtrih-M one, gives the fiscal_atol kind.
    return dynamic_cast<AtolRegister &>(
        *kind(m_config.which_fr_use == fiscal_atol_alt ? fiscal_atol_alt : fiscal_atol));
}

WebKassaRegister &FiscalRegisters::web_kassa()
{
    return dynamic_cast<WebKassaRegister &>(*kind(fiscal_web_kassa));
}

IkkmRegister &FiscalRegisters::ikkm()
{
    return dynamic_cast<IkkmRegister &>(*kind(fiscal_ikkm));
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
    // When use_FR is anything other than 1 there is no register: the payment proceeds as "ok" and
    // m_last keeps its old contents.
    if (m_config.use_FR != 1) {
        result = fiscal_ok;
        return;
    }
    // Cleared first so that a skipped or failed registration cannot leave the previous order's
    // receipt behind for commit_registered.
    m_last = {};
    step(QStringLiteral("before_register"));
    if (RegisterKind *register_kind = kind_in_use())
        result = register_kind->register_receipt(order_id, type_, m_last.receipt);
    // These are recorded even when the register refused, so m_last always describes the latest
    // attempt.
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

// The steps on both sides of the commit let the crash tests stop just before and just after the
// payment is stored.
bool FiscalRegisters::commit_registered(qint64 order_id, db::Transaction &transaction)
{
    step(QStringLiteral("before_commit"));
    if (transaction.commit()) {
        step(QStringLiteral("after_commit"));
        return true;
    }
    // The register has the receipt and the database has not the payment: keep what is needed to put it right.
    const bool ours = m_last.order_id == order_id;
    const QString answer = ours ? m_last.result : QString();
    const QString record = sql_datetime(m_base.clock().now()) + QStringLiteral("; счет id=") +
                           QString::number(order_id) + QStringLiteral("; №") +
                           (ours ? m_last.receipt.id_out : QString()) + QStringLiteral("; ") +
                           (ours ? m_last.type_ : QString()) + QStringLiteral("; сумма ") +
                           (ours ? number_text(m_last.receipt.total_sum) : QString()) + QStringLiteral("; ФР тип ") +
                           QString::number(m_config.which_fr_use) + QStringLiteral("; ответ ФР: ") + answer;
    append_reconcile(record);
    log(QStringLiteral("Чек пробит на ФР, но оплата не сохранена: ") + record);
    // The operator is shown the register's receipt number when it is known, otherwise the order
    // id.
    show(QStringLiteral("Чек пробит на ФР, но оплата счета №") +
         (ours ? m_last.receipt.id_out : QString::number(order_id)) +
         QStringLiteral(" не сохранена в базе! Оплата будет сохранена при следующем запуске программы. Запись "
                        "сохранена в файле ") +
         fiscal_reconcile_file_name);
    return false;
}

// mkpath makes sure the program folder exists. Opening in append mode keeps earlier records. flush
// followed by fsync (or _commit on Windows) pushes the line to the disk, so it survives a crash
// that comes right after. If the file cannot be opened, nothing is written and nothing is
// reported.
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

// The answer is -1 in four cases: use_FR is not 1, there is no kind, the kind has no document
// lookup, or the driver throws a DriverError, which is logged.
qint64 FiscalRegisters::last_document_number()
{
    if (m_config.use_FR != 1)
        return -1;
    RegisterKind *register_kind = kind_in_use();
    FiscalDocumentLookup *lookup = register_kind ? register_kind->document_lookup() : nullptr;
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
    RegisterKind *register_kind = kind_in_use();
    FiscalDocumentLookup *lookup = register_kind ? register_kind->document_lookup() : nullptr;
    // A negative before means the number was never read before registering, so the journal cannot
    // be compared against it.
    if (before < 0 || !lookup)
        return ReceiptFound::unknown;
    // The status check cancels a receipt left open (and then asks to be repeated).
    QString status = register_kind->status();
    // The first status check may cancel a receipt left open and ask to be repeated, so a second
    // check follows. An expired shift still counts as readable.
    if (status != fiscal_status_ok && status != fiscal_shift_expired)
        status = register_kind->status();
    if (status != fiscal_status_ok && status != fiscal_shift_expired) {
        log(QStringLiteral("ФР при сверке оплаты: ") + status);
        return ReceiptFound::unknown;
    }
    // Any type_ other than "return" is looked for as a sale.
    const int operation = type_ == u"return" ? fiscal_operation_return : fiscal_operation_sale;
    try {
        const qint64 last = lookup->last_document_number();
        if (last < 0)
            return ReceiptFound::unknown;
        // Example: before 100 and last 103 check documents 101, 102 and 103, stopping at the first
        // receipt with the matching operation. When last is not above before, the loop is skipped
        // and the answer is no.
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
    RegisterKind *register_kind = kind_in_use();
    // Without a kind the cash operation reports failure.
    return register_kind && register_kind->cash_operation(type_, value);
}

QString FiscalRegisters::fiscal_report(const QString &kind)
{
    // Only "z_rep" and "x_rep" are accepted; any other text, or no kind, gives an empty answer.
    const bool z = kind == u"z_rep";
    if (!z && kind != u"x_rep")
        return {};
    RegisterKind *register_kind = kind_in_use();
    if (!register_kind)
        return {};
    return z ? register_kind->z_report() : register_kind->x_report();
}

QString FiscalRegisters::test_driver(int which_fr_use)
{
    // Tests the kind that is passed in, not the configured one.
    RegisterKind *register_kind = kind(which_fr_use);
    return register_kind ? register_kind->test_driver() : QString();
}

QString FiscalRegisters::test_ikkm(const QString &ip, const QString &key)
{
    // Always goes to the iKKM kind, whichever kind is in use.
    return ikkm().test_ikkm(ip, key);
}

void FiscalRegisters::print_wrapped_line(const QString &text)
{
    if (RegisterKind *register_kind = kind_in_use())
        register_kind->print_wrapped_line(text);
}

// -- Shtrih-M

QString FiscalRegisters::getFRstatus()
{
    return shtrih().status();
}

void FiscalRegisters::printOnFRShtrih(qint64 order_id, const QString &type_, QString &result)
{
    // Only the receipt part of m_last is filled here; order, type and answer are left as they
    // were.
    result = shtrih().register_receipt(order_id, type_, m_last.receipt);
}

bool FiscalRegisters::FR_money_action(const QString &type_, qint64 value)
{
    return shtrih().cash_operation(type_, value);
}

void FiscalRegisters::x_Report(QString &result)
{
    result = shtrih().x_report();
}

void FiscalRegisters::z_Report(QString &result)
{
    result = shtrih().z_report();
}

// -- ATOL

QString FiscalRegisters::getFR_ATOLstatus(FprnM45 *fr_ole)
{
    // The ATOL entries pass the caller's driver object through to the ATOL kind chosen by atol().
    return atol().status_of(fr_ole);
}

void FiscalRegisters::printOnFR_ATOL(qint64 order_id, FprnM45 *fr_ole, QString &result, const QString &type_)
{
    result = atol().register_receipt_on(fr_ole, order_id, type_, m_last.receipt);
}

bool FiscalRegisters::FR_money_atoll(FprnM45 *fr_ole, const QString &type_, qint64 value)
{
    return atol().cash_operation_on(fr_ole, type_, value);
}

QString FiscalRegisters::print_text_on_ATOL(FprnM45 *fr_ole, const std::function<void(const LinePrinter &)> &body)
{
    return atol().print_text(fr_ole, body);
}

void FiscalRegisters::x_Report_atol(QString &result)
{
    result = atol().x_report();
}

void FiscalRegisters::z_Report_atol(QString &result)
{
    result = atol().z_report();
}

// -- WebKassa and iKKM

void FiscalRegisters::printCheckWebKassa_dll(qint64 order_id, const QString &type_, QString &result)
{
    // The kind writes the registered receipt into m_last.receipt through this pointer.
    web_kassa().printCheckWebKassa_dll(order_id, type_, result, &m_last.receipt);
}

bool FiscalRegisters::moneyOperation_dll(const QString &type_, qint64 value)
{
    return web_kassa().moneyOperation_dll(type_, value);
}

void FiscalRegisters::getXZReport_dll(const QString &type_, QString &result)
{
    web_kassa().getXZReport_dll(type_, result);
}

void FiscalRegisters::printOniKKM(qint64 order_id, const QString &type_, QString &result)
{
    ikkm().printOniKKM(order_id, type_, result, &m_last.receipt);
}

} // namespace velmora
