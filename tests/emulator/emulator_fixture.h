#pragma once

// A back-office emulator started in-process on a free loopback port over a temporary data folder, and a small
// HTTP client that talks to it as the workstation does (form fields, the session cookie).

#include "backoffice/backoffice_server.h"
#include "backoffice/backoffice_store.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velmora::testing {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct Reply
{
    int status = 0; // 0: no answer (connection refused, time-out)
    QString body;
    QString set_cookie; // the Set-Cookie header, if any
    QStringList lines() const { return body.split(QLatin1Char('\n')); }
};

class EmulatorFixture
{
public:
    EmulatorFixture();
    ~EmulatorFixture();

    // Stops and starts the server on the same data folder (what survives a restart of the program).
    void restart();
    // The back office unreachable (nothing listens on its port) and back again on the same port and data.
    void go_down();
    void come_back();

    int port() const { return m_port; }
    QString data_dir() const { return m_dir.path(); }
    backoffice::BackOfficeStore &store() { return *m_store; }

    Reply get(const std::string &path, int read_timeout_ms = 5000);
    Reply post(const std::string &path, const Fields &fields, int read_timeout_ms = 5000);

    // Logs in as the demo workplace and keeps the session cookie for later requests.
    void login();
    void forget_session() { m_cookie.clear(); }
    void set_cookie(const std::string &cookie) { m_cookie = cookie; }
    const std::string &cookie() const { return m_cookie; }

    // Control endpoints.
    void fault(const Fields &fields);
    void clear_faults();
    QJsonArray requests(const QString &path = {});

private:
    QTemporaryDir m_dir;
    std::unique_ptr<backoffice::BackOfficeStore> m_store;
    std::unique_ptr<backoffice::BackOfficeServer> m_server;
    std::string m_cookie; // "PHPSESSID=..."
    int m_port = 0;
};

} // namespace velmora::testing
