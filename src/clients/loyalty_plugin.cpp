/*
 * Runs the loyalty library for a single action. Each call builds a LoadedLibrary that loads the
 * file and looks up the login and discount entries, then frees it when the call returns.
 * discount_percent logs in when the library has that entry and lets the library's dialog fill a
 * two-text result list through set_result. It then turns the discount amount into a percent of the
 * total with uds_percent. Any failure or missing piece falls back to the present percent.
 */
#include "clients/loyalty_plugin.h"

#include "base/money.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "clients/udsbridge_contract.h"

#include <QDir>
#include <QLibrary>
#include <QStringList>

namespace velmora {

namespace {

// One load of the library, freed when it goes out of scope on every path; an entry the library lacks stays empty.
struct LoadedLibrary
{
    // When load() fails, both entry pointers stay null. Callers then see the library as lacking
    // every entry, and the destructor has nothing to unload.
    explicit LoadedLibrary(const QString &file) : library(file)
    {
        if (!library.load())
            return;
        // resolve() needs a Latin-1 byte name. The temporary array lives until the end of this
        // full expression, which covers the call.
        login = reinterpret_cast<udsbridge_SetLoginData_fn>(library.resolve(uds_login_entry.toLatin1().constData()));
        discount = reinterpret_cast<udsbridge_IntMain_fn>(library.resolve(uds_discount_entry.toLatin1().constData()));
    }
    ~LoadedLibrary()
    {
        if (library.isLoaded())
            library.unload();
    }
    QLibrary library;
    udsbridge_SetLoginData_fn login = nullptr;
    udsbridge_IntMain_fn discount = nullptr;
};

// The C callback the library calls to write one result. list is the QStringList that
// discount_percent hands over inside udsbridge_result_list. The list holds two elements, so only
// indexes 0 and 1 are stored; any other index, a null text or a negative length is ignored. length
// counts UTF-16 code units, so no terminator is needed.
void set_result(void *list, int index, const uint16_t *text, int length)
{
    auto *results = static_cast<QStringList *>(list);
    if (index < 0 || index >= results->size() || !text || length < 0)
        return;
    (*results)[index] = QString::fromUtf16(reinterpret_cast<const char16_t *>(text), length);
}

} // namespace

QString uds_library_file(const QString &program_dir)
{
#ifdef Q_OS_WIN
    return QDir(program_dir).filePath(QStringLiteral("udsbridge.dll"));
#else
    return QDir(program_dir).filePath(QStringLiteral("udsbridge.so"));
#endif
}

// Example: amount 25 and total 200 give 12.5, which half-to-even rounding makes 12. Amount 35 and
// total 200 give 17.5, which becomes 18.
std::optional<int> uds_percent(double amount, double total)
{
    if (total == 0)
        return std::nullopt;
    return static_cast<int>(round_half_even(static_cast<long double>(amount) * 100 / total));
}

LoyaltyPlugin::LoyaltyPlugin(QString library_file) : m_file(std::move(library_file)) {}

std::optional<int> LoyaltyPlugin::discount_percent(double total_sum, int present_percent, Prompts &prompts,
                                                   void *window)
{
    LoadedLibrary loaded(m_file);
    // A library without a login entry skips login. A refused login returns nothing, which ends the
    // discount action.
    if (loaded.login && !loaded.login(window))
        return std::nullopt;
    if (!loaded.discount)
        return present_percent;
    // Both results start empty. If the library writes nothing, element 0 is neither "OK" nor
    // "Errors", and the present percent is returned without a message.
    QStringList results{QString(), QString()};
    udsbridge_result_list list{&results, &set_result};
    const QString total = number_text(total_sum);
    // total is a QString that lives for the whole call, and utf16() gives a terminated buffer.
    // That matters because the entry gets no length for this text.
    loaded.discount(&list, window, reinterpret_cast<const uint16_t *>(total.utf16()));
    if (results.at(0) == u"OK") {
        bool number = false;
        const double amount = parse_decimal(results.at(1).trimmed(), &number);
        if (!number) {
            prompts.show_message(u'"' + results.at(1) + QStringLiteral("\" is not a valid floating point value"));
            return present_percent;
        }
        const std::optional<int> percent = uds_percent(amount, total_sum);
        if (!percent) {
            prompts.show_message(QStringLiteral("Floating point division by zero"));
            return present_percent;
        }
        return *percent;
    }
    // Any other status counts as no answer, and the present percent is kept with no message.
    if (results.at(0) == u"Errors")
        prompts.show_message(QStringLiteral("Ошибка генерирования скидки ") + QStringLiteral("\n\r") + results.at(1),
                             {}, false, sound_error);
    return present_percent;
}

void LoyaltyPlugin::test_login(void *window)
{
    LoadedLibrary loaded(m_file);
    if (loaded.login)
        loaded.login(window);
}

} // namespace velmora
