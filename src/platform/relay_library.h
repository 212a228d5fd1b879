#pragma once

// The table-light relay: a vendor library in the program folder ("pwr8.dll" on Windows, "libpwr8.so" here),
// loaded on first use and kept loaded. Timed games switch a table's light through it.

#include <QLibrary>
#include <QString>

namespace velmora {

class Prompts;

enum class RelayOperation { open_port, get_state, set_state };

class RelayLibrary
{
public:
    RelayLibrary(QString program_dir, Prompts &prompts);

    static QString library_file_name();

    // open_port: openPortN(text, 38400, 0); get_state: getPWRStateN(number) == 1; set_state: setPWRStateN(number,
    // state) != 0. A missing library or function shows a message and gives false.
    bool relay_call(RelayOperation operation, const QString &text, int number, int state);

    bool is_loaded() const { return m_library.isLoaded(); }

private:
    QFunctionPointer resolve(const char *name);

    QString m_program_dir;
    Prompts &m_prompts;
    QLibrary m_library;
};

} // namespace velmora
