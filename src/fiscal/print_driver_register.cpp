/*
 * Builds an order's receipt as finished lines plus five values and hands them to the prnbridge
 * library's operation entry, which answers through a two-element result list. Each operation makes
 * its own PrintDriverLibrary on the stack, so the library is loaded when the method starts and
 * unloaded when it returns. WideStrings keeps the UTF-16 texts alive for the length of the call.
 * register_receipt reads the order through receipt_of, calls the library, and on any status but
 * "Error" stores the returned number in d_ofd_numbers. The settings check box switches
 * which_fr_use between this kind and fiscal_shtrih and saves the value.
 */
#include "fiscal/print_driver_register.h"

#include "base/dates.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "fiscal/receipt_data.h"
#include "platform/drivers.h"
#include "platform/settings_store.h"

#include <QDir>
#include <cmath>
#include <vector>

namespace velmora {

namespace {

// Used only in message texts; the file actually loaded is the one print_driver_file picks for the
// platform.
const QString library_name = QStringLiteral("prnbridge.dll");
// The separator line: 28 dashes, narrower than the 32-character line_width used for item rows.
const QString rule = QString(28, u'-');
constexpr int line_width = 32;
// Element 0 holds the status and element 1 the error text or the number. The list is sized before
// the call so that set_result can fill it by index.
constexpr int result_size = 2;

// The setter handed to the library. An index outside the list, a null text or a negative length
// leaves the list unchanged, so the library can only write into the two prepared elements.
void set_result(void *list, int index, const uint16_t *text, int length)
{
    auto *results = static_cast<QStringList *>(list);
    if (index < 0 || index >= results->size() || !text || length < 0)
        return;
    (*results)[index] = QString::fromUtf16(reinterpret_cast<const char16_t *>(text), length);
}

// The texts as the library reads them; they live as long as this.
class WideStrings
{
public:
    // The pointers are taken from the member copy m_texts, not from the argument. They stay valid
    // as long as this object lives, because m_texts is never changed afterwards.
    explicit WideStrings(const QStringList &texts) : m_texts(texts)
    {
        for (const QString &text : m_texts) {
            m_pointers.push_back(reinterpret_cast<const uint16_t *>(text.utf16()));
            m_lengths.push_back(static_cast<int>(text.size()));
        }
        // Points into the two vectors only after both are completely filled, so no later growth
        // can move their data.
        m_strings = {static_cast<int>(m_texts.size()), m_pointers.data(), m_lengths.data()};
    }
    const prnbridge_strings *get() const { return &m_strings; }

private:
    QStringList m_texts;
    std::vector<const uint16_t *> m_pointers;
    std::vector<int> m_lengths;
    prnbridge_strings m_strings{};
};

// Shows the stored opening date in screen form; text that does not parse is printed as it is.
QString shown_date(const QString &text)
{
    const auto dt = parse_datetime(text);
    return dt ? screen_datetime(*dt) : text;
}

// Prints the magnitude, so a count or sum of -2 is printed as number_text(2), without its sign.
QString absolute(double value)
{
    return number_text(std::fabs(value));
}

} // namespace

QString print_driver_file(const QString &program_dir)
{
#ifdef Q_OS_WIN
    return QDir(program_dir).absoluteFilePath(QStringLiteral("prnbridge.dll"));
#else
    return QDir(program_dir).absoluteFilePath(QStringLiteral("prnbridge.so"));
#endif
}

// Both entries are cleared first, so after a failed load they are null. A successful load can
// still leave either entry null when its name is not found; callers check the entry they need.
bool PrintDriverLibrary::load(const QString &path, QString *error)
{
    operation = nullptr;
    setting_print = nullptr;
    // Only the program folder's copy, by its full path.
    m_library.setFileName(path);
    if (!m_library.load()) {
        if (error)
            *error = m_library.errorString();
        return false;
    }
    operation = reinterpret_cast<prnbridge_Operation_fn>(m_library.resolve("ExtprnbridgeOperation"));
    setting_print = reinterpret_cast<prnbridge_SettingPrint_fn>(m_library.resolve("ExtSettingPrintOperation"));
    return true;
}

PrintDriverLibrary::~PrintDriverLibrary()
{
    if (m_library.isLoaded())
        m_library.unload();
}

PrintDriverRegister::PrintDriverRegister(TDM_BASE &base, PointConfig &config) : RegisterKind(base), m_config(config) {}

QString PrintDriverRegister::library_path() const
{
    return print_driver_file(m_base.program_dir());
}

// error must not be null, since it is written without a check. The order is read in three steps:
// the header, the lines, then the employee and client names.
std::optional<PrintDriverReceipt> PrintDriverRegister::receipt_of(qint64 order_id, const QString &type_, QString *error)
{
    db::Connection *c = m_base.dbConnect();
    if (!c) {
        *error = QStringLiteral("Нет подключения к базе данных");
        return std::nullopt;
    }
    const std::optional<ReceiptHeader> header = read_receipt_header(*c, order_id, error);
    if (!header) {
        // read_receipt_header leaves error empty when the order has no row, so that case gets its
        // own "not found" text. After a query failure, the database's text is kept.
        if (error->isEmpty())
            *error = QStringLiteral("счет ") + QString::number(order_id) + QStringLiteral(" не найден");
        return std::nullopt;
    }
    const ReceiptLineFlags flags{m_config.print_note_in_order, m_config.not_print_combo_staff};
    const std::vector<ReceiptLine> rows = read_receipt_lines(*c, order_id, flags, error);
    // read_receipt_lines reports failure only through error and returns an empty vector in that
    // case, so error is the test. An order with no lines is not an error; it gives a receipt with
    // no item rows.
    if (!error->isEmpty())
        return std::nullopt;
    const auto names = c->query(QStringLiteral("SELECT e.name AS employee_name, cl.name AS client_name FROM d_order d "
                                               "LEFT JOIN s_employee e ON e.id=d.employeeid "
                                               "LEFT JOIN s_clients cl ON cl.id=d.clientid WHERE d.id=?"),
                                {order_id});
    // A failed or empty names query is not an error: the receipt still has the Сотрудник and
    // Клиент lines, with nothing after the label.
    const QString employee = names.ok && !names.empty() ? names.value(0, u"employee_name").toString() : QString();
    const QString client = names.ok && !names.empty() ? names.value(0, u"client_name").toString() : QString();

    PrintDriverReceipt receipt;
    // The five values in the contract's order. Any type_ other than "sale" is sent as "1"
    // (return).
    receipt.settings = {type_ == u"sale" ? QStringLiteral("0") : QStringLiteral("1"), QString::number(header->type_pay),
                        number_text(header->total_sum), number_text(header->sum_from_client), header->info_string};
    QStringList &lines = receipt.lines;
    // These are the 11 opening lines: a blank line, three separators, the number, the date, the
    // employee, the client, two column titles and a closing separator.
    lines << QStringLiteral(" ") << rule << QStringLiteral("Счет №: ") + header->id_out << rule
          << QStringLiteral("Дата: ") + shown_date(header->dt_open) << QStringLiteral("Сотрудник: ") + employee
          << QStringLiteral("Клиент: ") + client << rule << QStringLiteral("Товар")
          << QStringLiteral("     Цена * Кол-во = Сумма") << rule;
    int n = 0;
    for (const ReceiptLine &row : rows) {
        lines << QString::number(++n) + QStringLiteral(") ") + row.item_name;
        // The sum stands at the right edge of the 32 characters, dots between.
        const QString left = QStringLiteral("     ") + number_text(row.price) + QStringLiteral(" x ") +
                             absolute(row.count) + QStringLiteral(" = ");
        const QString sum = absolute(row.summa);
        // The dots fill the line to 32 characters. For example, a 15-character left part and a
        // 3-character sum get 32-15-3 = 14 dots. When both parts together exceed 32, no dots are
        // added and the line is simply longer.
        lines << left + QString(std::max<qsizetype>(0, line_width - left.size() - sum.size()), u'.') + sum;
    }
    lines << rule << QStringLiteral("ВСЕГО: ") + number_text(header->clear_sum);
    // The service percent is cut to an integer for this test, so 0.5% service is not printed. The
    // discount is tested as a double, so any positive discount shows.
    if (static_cast<int>(header->service_percent) > 0)
        lines << QStringLiteral("Обслуживание: ") + number_text(header->service_percent) + QStringLiteral("%:") +
                     number_text(header->service_sum);
    if (header->discount_percent > 0)
        lines << QStringLiteral("Скидка: ") + number_text(header->discount_percent) + QStringLiteral("%:") +
                     number_text(header->discount_sum);
    lines << QStringLiteral("ИТОГ: ") + number_text(header->total_sum) << rule << header->info_string << rule;
    return receipt;
}

// Loads the library, lays out the receipt, reads the header again to fill receipt, then checks the
// entry and calls it. receipt is filled before the entry check, so it holds the order's number and
// total even when the entry is missing.
QString PrintDriverRegister::register_receipt(qint64 order_id, const QString &type_, RegisteredReceipt &receipt)
{
    PrintDriverLibrary library;
    QString error;
    if (!library.load(library_path(), &error)) {
        const QString text =
            QStringLiteral("Не удалось загрузить библиотеку ") + library_name + QStringLiteral(": ") + error;
        log(text);
        return text;
    }
    const std::optional<PrintDriverReceipt> laid_out = receipt_of(order_id, type_, &error);
    if (!laid_out) {
        const QString text =
            QStringLiteral("Ошибка при загрузке библиотеки ") + library_name + QStringLiteral("\r\n") + error;
        log(text);
        return text;
    }
    const auto header = read_receipt_header(*m_base.dbConnect(), order_id, &error);
    if (header) {
        receipt.id_out = header->id_out;
        receipt.total_sum = header->total_sum;
    }
    if (!library.operation) {
        const QString text = QStringLiteral("Функция ExtprnbridgeOperation не найдена в библиотеке ") + library_name;
        log(text);
        return text;
    }
    // Both elements start empty. A library that sets nothing leaves element 0 empty, which is not
    // "Error", so the call counts as success and an empty number is stored.
    QStringList results(result_size);
    prnbridge_result_list list{&results, &set_result};
    const WideStrings lines(laid_out->lines);
    const WideStrings settings(laid_out->settings);
    // The call is synchronous, and lines and settings live to the end of this method. The window
    // handle is null when the screens have not set main_window; flags is 0, as the contract
    // requires.
    library.operation(&list, main_window ? main_window() : nullptr, 0, lines.get(), settings.get());

    // The library's own error text is returned without being logged or shown here.
    if (results.at(0) == u"Error")
        return results.at(1);
    // The number goes to the database as a value, whatever text the library made of it.
    const auto stored = m_base.dbConnect()->query(
        QStringLiteral("INSERT INTO d_ofd_numbers (order_id,ofd_number,cash_type)VALUES(?,?,?)"),
        {order_id, results.at(1), print_driver_cash_type});
    // A failed insert is logged and shown, but the answer stays fiscal_ok. The library has already
    // reported the receipt as registered; only the record of its number failed.
    if (!stored.ok) {
        log(QStringLiteral("Ошибка при попытке сохранить номер ОФД в базе! ") + stored.error);
        show(QStringLiteral("Ошибка при попытке сохранить номер ОФД в базе!\r\n") + stored.error);
    }
    return fiscal_ok;
}

// Requires only the receipt entry. A missing ExtSettingPrintOperation does not spoil the status.
QString PrintDriverRegister::status()
{
    PrintDriverLibrary library;
    QString error;
    if (!library.load(library_path(), &error))
        return QStringLiteral("Не удалось загрузить библиотеку ") + library_name + QStringLiteral(": ") + error;
    if (!library.operation)
        return QStringLiteral("Функция ExtprnbridgeOperation не найдена в библиотеке ") + library_name;
    return fiscal_status_ok;
}

// Closing the shift goes ahead: without_z_report tells the operator and answers fiscal_ok.
QString PrintDriverRegister::z_report()
{
    return without_z_report();
}

QString PrintDriverRegister::test_driver()
{
    return print_driver_test(print_driver_ticked(m_config));
}

// Unlike register_receipt, every failure here is shown to the operator as well as returned. When
// the box is not ticked, the answer is empty and nothing is shown.
QString PrintDriverRegister::print_driver_test(bool ticked)
{
    if (!ticked)
        return {};
    PrintDriverLibrary library;
    QString error;
    QString text;
    if (!library.load(library_path(), &error))
        text = QStringLiteral("Не удалось загрузить библиотеку ") + library_name + QStringLiteral(": ") + error;
    else if (!library.setting_print)
        text = QStringLiteral("Функция ExtSettingPrintOperation не найдена в библиотеке ") + library_name;
    if (!text.isEmpty()) {
        show(text);
        return text;
    }
    QStringList results(result_size);
    prnbridge_result_list list{&results, &set_result};
    library.setting_print(&list, main_window ? main_window() : nullptr, 0);
    // On success, the library's text is shown as information and the answer is fiscal_ok. On
    // "Error", the text is shown with the error prefix and returned.
    if (results.at(0) != u"Error") {
        m_base.prompts().show_message(results.at(1), {}, false, sound_info);
        return fiscal_ok;
    }
    text = QStringLiteral("Ошибка!\r\n") + results.at(1);
    show(text);
    return text;
}

bool print_driver_ticked(const PointConfig &config)
{
    return config.which_fr_use == fiscal_print_driver;
}

// The configuration is updated first, then the same value is saved as decimal text. Ticking, for
// example, stores the number of fiscal_print_driver under "which_fr_use".
void set_print_driver_ticked(SettingsStore &settings, PointConfig &config, bool ticked)
{
    config.which_fr_use = ticked ? fiscal_print_driver : fiscal_shtrih;
    settings.set_setting(QStringLiteral("which_fr_use"), QString::number(config.which_fr_use));
}

} // namespace velmora
