#pragma once

// The program's start once its main screen is up, and its exit, as steps in order. What a step needs from a person
// (the connection screen, the cloud login, the splash) comes in as callbacks, so the main screen only gathers input
// and shows results, and tests run both sequences without a screen.

#include <QString>
#include <functional>

namespace velmora {

class AppContext;

// The start: the database, the cloud account, the clock, the workplace and its configuration, payments stopped in the
// middle, the default hot keys, the print server.
class StartSequence
{
public:
    struct Steps
    {
        std::function<void(const QString &text)> splash_text;
        std::function<void()> hide_splash;
        // The program files: true when every file the program needs is there (fetched when missing).
        std::function<bool()> check_files;
        // The database: true once connected (the connection screen asks when it must).
        std::function<bool()> connect;
        // The cloud account: true once signed in (or working offline).
        std::function<bool()> cloud_login;
        // Another account's shared database was refused: connect to this account's own database instead.
        std::function<bool()> reconnect_own_database;
    };
    struct Result
    {
        bool ok = false;
        // The point's configuration did not load: the next synchronisation should come almost at once.
        bool config_missing = false;
        // This workplace synchronises (a shared database is synchronised by one workplace).
        bool sync_button = false;
        // What the main screen tells the technician: version, database, cloud.
        QString info;
    };

    explicit StartSequence(AppContext &context) : m_context(context) {}
    Result run(const Steps &steps);

    // A shared database announced for another account: true to go on with it as it is; otherwise the settings name
    // this account's own database, the launcher restarts beside us and reconnect_own_database decides.
    bool account_matches(const Steps &steps);

private:
    void start_launcher();

    AppContext &m_context;
};

// The exit: refused during a synchronisation and without the point's exit password; then the back office's logout,
// the remembered cookies, the workplace session, the database, and the computer switched off when configured.
class ExitSequence
{
public:
    enum class Outcome { wait_for_sync, refused, done };

    explicit ExitSequence(AppContext &context) : m_context(context) {}
    Outcome run(bool sync_running);

private:
    AppContext &m_context;
};

} // namespace velmora
