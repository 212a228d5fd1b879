/*
 * Loads the vendor relay library from the program folder on first use and calls its three C
 * functions by name, reporting a missing library or function through Prompts.
 */
#include "platform/relay_library.h"

#include "base/prompts.h"

#include <QDir>

namespace velmora {

namespace {

using OpenPort = int (*)(const char *port, int baud_rate, int flags);
using GetState = int (*)(int number);
using SetState = int (*)(int number, int state);

} // namespace

RelayLibrary::RelayLibrary(QString program_dir, Prompts &prompts)
    : m_program_dir(std::move(program_dir)), m_prompts(prompts)
{
}

QString RelayLibrary::library_file_name()
{
#ifdef Q_OS_WIN
    return QStringLiteral("pwr8.dll");
#else
    return QStringLiteral("libpwr8.so");
#endif
}

QFunctionPointer RelayLibrary::resolve(const char *name)
{
    // A failed load leaves the library unloaded, so every later call tries again and shows the
    // message again.
    if (!m_library.isLoaded()) {
        // Only the program folder's copy: a library of that name elsewhere on the system is not ours to load.
        m_library.setFileName(QDir(m_program_dir).absoluteFilePath(library_file_name()));
        if (!m_library.load()) {
            m_prompts.show_message(QStringLiteral("pwr8.dll не найдена..."));
            return nullptr;
        }
    }
    QFunctionPointer function = m_library.resolve(name);
    if (!function)
        m_prompts.show_message(QStringLiteral("Функция не найдена... ") + QLatin1String(name));
    return function;
}

bool RelayLibrary::relay_call(RelayOperation operation, const QString &text, int number, int state)
{
    switch (operation) {
    case RelayOperation::open_port: {
        auto open_port = reinterpret_cast<OpenPort>(resolve("openPortN"));
        if (!open_port)
            return false;
        // The baud rate of 38400 and flags of 0 are fixed. The function's return value is ignored,
        // so opening reports success whenever the function is found.
        open_port(text.toLocal8Bit().constData(), 38400, 0);
        return true;
    }
    case RelayOperation::get_state: {
        auto get_state = reinterpret_cast<GetState>(resolve("getPWRStateN"));
        // Only a return of exactly 1 counts as on; any other value reads as off, and so does a
        // missing function.
        return get_state && get_state(number) == 1;
    }
    case RelayOperation::set_state: {
        auto set_state = reinterpret_cast<SetState>(resolve("setPWRStateN"));
        // Any nonzero return counts as switched.
        return set_state && set_state(number, state) != 0;
    }
    }
    // Reached only for a value outside the enum.
    return false;
}

} // namespace velmora
