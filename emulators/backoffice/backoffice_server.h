#pragma once

// The back office's HTTP face on loopback: the endpoints the workstation calls, each in its documented wire form,
// and the control endpoints under "/__emulator/" through which tests read the request record and order faults.

#include <QString>

#include <memory>

namespace velmora::backoffice {

class BackOfficeStore;

class BackOfficeServer
{
public:
    explicit BackOfficeServer(BackOfficeStore &store);
    ~BackOfficeServer(); // stops
    BackOfficeServer(const BackOfficeServer &) = delete;
    BackOfficeServer &operator=(const BackOfficeServer &) = delete;

    // Binds (port 0: any free port) and serves on a thread of its own. Returns the port, or -1.
    int start(const QString &host, int port);
    // Ends stalled answers at once, then stops serving and waits for the thread.
    void stop();

    int port() const;
    QString base_url() const; // "http://127.0.0.1:<port>"

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace velmora::backoffice
