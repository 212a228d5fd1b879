#pragma once

// A small HTTP server on loopback for transport tests: handlers are set per test, the port is picked free. Beside
// it, a server that reads each request and closes the connection without an answer, counting the requests.

#include <QString>
#include <QUrl>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <chrono>
#include <httplib.h>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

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

// Reads each request whole (head and the body its Content-Length gives), counts it and closes the connection
// without a byte of answer: a back office that fell over while handling the request.
class ClosingHttpServer
{
public:
    ClosingHttpServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_listener, 8) != 0)
            return;
        socklen_t len = sizeof addr;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~ClosingHttpServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        if (m_thread.joinable())
            m_thread.join();
    }
    ClosingHttpServer(const ClosingHttpServer &) = delete;
    ClosingHttpServer &operator=(const ClosingHttpServer &) = delete;

    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:") + QString::number(m_port) + path);
    }
    // Requests read so far; each is counted before its connection closes.
    int requests() const { return m_requests.load(); }
    std::string last_request() const
    {
        std::lock_guard lock(m_mutex);
        return m_last;
    }

private:
    void serve()
    {
        for (;;) {
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                return;
            std::string request;
            char buffer[65536];
            size_t head_end = std::string::npos;
            size_t length = 0;
            for (;;) {
                if (head_end == std::string::npos) {
                    head_end = request.find("\r\n\r\n");
                    if (head_end != std::string::npos) {
                        std::string head = request.substr(0, head_end);
                        for (auto &c : head)
                            c = char(std::tolower(static_cast<unsigned char>(c)));
                        const size_t at = head.find("content-length:");
                        if (at != std::string::npos)
                            length = std::stoul(head.substr(at + 15));
                    }
                }
                if (head_end != std::string::npos && request.size() >= head_end + 4 + length)
                    break;
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, size_t(n));
            }
            if (!request.empty()) {
                {
                    std::lock_guard lock(m_mutex);
                    m_last = request;
                }
                ++m_requests;
            }
            ::close(client);
        }
    }

    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<int> m_requests{0};
    mutable std::mutex m_mutex;
    std::string m_last;
};

} // namespace velmora::testing
