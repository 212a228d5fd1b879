#pragma once

// The back office's HTTP face on loopback: the endpoints the workstation calls, each in its documented wire form,
// and the control endpoints under "/__emulator/" through which tests read the request record and order faults.

#include <QString>
#include <memory>
#include <optional>

namespace velmora::backoffice {

class BackOfficeStore;

// Certificate and key (PEM) for serving HTTPS.
struct TlsFiles
{
    QString certificate;
    QString key;
};

class BackOfficeServer
{
public:
    // Plain HTTP, or HTTPS with the given certificate.
    explicit BackOfficeServer(BackOfficeStore &store, const std::optional<TlsFiles> &tls = std::nullopt);
    ~BackOfficeServer(); // stops
    BackOfficeServer(const BackOfficeServer &) = delete;
    BackOfficeServer &operator=(const BackOfficeServer &) = delete;

    // Binds (port 0: any free port) and serves on a thread of its own. Returns the port, or -1 (also when the TLS
    // files could not be loaded).
    int start(const QString &host, int port);
    // Ends stalled answers at once, then stops serving and waits for the thread.
    void stop();

    // The folder served under "/front/local_exe/" (default: "local_exe" beside the store).
    void set_program_files(const QString &dir);

    int port() const;
    QString base_url() const; // "http://127.0.0.1:<port>", or https

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace velmora::backoffice
