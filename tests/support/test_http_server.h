#pragma once

// A small HTTP server on loopback for transport tests: handlers are set per test, the port is picked free.

#include <QString>
#include <QUrl>
#include <chrono>
#include <httplib.h>
#include <thread>

namespace velmora::testing {

class TestHttpServer
{
public:
    TestHttpServer() = default;
    ~TestHttpServer() { stop(); }

    httplib::Server &server() { return m_server; }

    void start()
    {
        m_port = m_server.bind_to_any_port("127.0.0.1");
        // The socket already listens after the bind, so requests queue until the thread accepts them.
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() before the accept loop runs would be lost and the loop would never end.
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void stop()
    {
        if (m_thread.joinable()) {
            m_server.stop();
            m_thread.join();
        }
    }
    int port() const { return m_port; }
    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:") + QString::number(m_port) + path);
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

} // namespace velmora::testing
