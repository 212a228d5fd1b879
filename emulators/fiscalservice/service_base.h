#pragma once

// What the two emulated fiscal services share: an HTTP server on loopback on a thread of its own, the record of
// every request it received (secrets masked), a tape file a person can read, and the faults tests order per path
// through the control endpoints under "/__emulator/".

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace velmora::fiscalservice {

// error: the service's error answer (code and text as given); html502: a proxy's HTML page with status 502; stall:
// the answer held back delay_ms, then the request is served; drop: the request is served (a receipt is taken),
// then the connection is closed without an answer; answer: the given text in place of the answer, nothing done.
enum class FaultMode { error, html502, stall, drop, answer };

struct Fault
{
    QString path;
    FaultMode mode = FaultMode::error;
    int code = 0;
    bool with_code = true;
    bool with_text = true;
    QString text; // the error's text (empty: the service's own for the code), or the answer
    int delay_ms = 15000;
    int times = -1; // -1: until cleared

    QJsonObject describe() const;
};

// An answer of a service handler.
struct Reply
{
    int status = 200;
    QString body;
    QByteArray content_type = "application/json; charset=utf-8";
};

class ServiceBase
{
public:
    // data_dir holds the tape file tape_name.
    ServiceBase(QString data_dir, QString tape_name);
    virtual ~ServiceBase(); // stops
    ServiceBase(const ServiceBase &) = delete;
    ServiceBase &operator=(const ServiceBase &) = delete;

    // Binds (port 0: any free port) and serves on a thread of its own; the port or -1.
    int start(const QString &host, int port);
    void stop();
    int port() const { return m_port; }
    QString base_url() const; // "http://127.0.0.1:<port>"
    QString tape_file() const;

    void set_fault(const Fault &fault);
    void clear_faults();
    // Every request so far: {"path", "body" (as received, secrets masked), "status", "answer", "fault"}.
    QJsonArray requests() const;
    void clear_requests();

protected:
    // The service's own answer; body is the request's text. Runs under the service's lock.
    virtual Reply serve(const QString &path, const QByteArray &body, const std::optional<Fault> &fault) = 0;
    // The error answer of the fault in the service's own format.
    virtual Reply error_reply(const Fault &fault) = 0;
    // The request body with its secrets replaced by "***", for the record.
    virtual QString masked(const QString &path, const QByteArray &body) const = 0;
    // Control endpoints of the service itself ("/__emulator/<what>"); nothing when it has none of that name.
    virtual std::optional<Reply> control(const QString &what, const QJsonObject &fields);

    void append_tape(const QString &text);

    mutable std::mutex m_mutex; // the service's state; handlers run one at a time

private:
    void handle(const httplib::Request &req, httplib::Response &res);
    Reply handle_control(const QString &what, const QJsonObject &fields);
    std::optional<Fault> take_fault(const QString &path);
    void stall(int ms);

    QString m_data_dir;
    QString m_tape_name;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = -1;
    std::vector<Fault> m_faults;
    QJsonArray m_requests;
    mutable std::mutex m_record_mutex;
    std::mutex m_stall_mutex;
    std::condition_variable m_stall_cv;
    bool m_stopping = false;
};

// The fields of a control request: a JSON object body, or form fields.
QJsonObject control_fields(const QByteArray &body, const QByteArray &content_type);

} // namespace velmora::fiscalservice
