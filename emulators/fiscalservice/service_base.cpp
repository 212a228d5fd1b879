/*
 * Provides the HTTP side shared by the fiscal emulators. One httplib server on its own thread
 * sends every GET and POST to handle, which splits "/__emulator/" control requests (request log,
 * faults, subclass controls) from service requests. A service request first takes any fault armed
 * for its exact path; the fault can stall, replace the answer with an error, a 502 page or fixed
 * text, or drop the connection. Otherwise the subclass's serve answers under m_mutex. Every
 * service request is recorded with its body masked. m_record_mutex guards the faults and the log,
 * and m_stall_mutex guards the stopping flag.
 */
#include "fiscalservice/service_base.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QUrlQuery>
#include <chrono>
#include <httplib.h>

namespace velmora::fiscalservice {

namespace {

QString mode_text(FaultMode mode)
{
    // Every enumerator has a case; the final return is reached only for a value outside the enum.
    switch (mode) {
    case FaultMode::error:
        return QStringLiteral("error");
    case FaultMode::html502:
        return QStringLiteral("html502");
    case FaultMode::stall:
        return QStringLiteral("stall");
    case FaultMode::drop:
        return QStringLiteral("drop");
    case FaultMode::answer:
        return QStringLiteral("answer");
    }
    return {};
}

std::optional<FaultMode> mode_from(const QString &text)
{
    // An exact, case-sensitive match: "Error" gives nullopt.
    for (const FaultMode mode :
         {FaultMode::error, FaultMode::html502, FaultMode::stall, FaultMode::drop, FaultMode::answer})
        if (mode_text(mode) == text)
            return mode;
    return std::nullopt;
}

Reply control_error(const QString &text)
{
    return {400, QStringLiteral("error: ") + text, "text/plain; charset=utf-8"};
}

QString field(const QJsonObject &fields, const char *name)
{
    // Going through QVariant accepts JSON numbers as well as strings: {"code": 5} gives "5", and a
    // missing field gives an empty text.
    return fields.value(QLatin1String(name)).toVariant().toString();
}

} // namespace

QJsonObject Fault::describe() const
{
    return {{QStringLiteral("path"), path},           {QStringLiteral("mode"), mode_text(mode)},
            {QStringLiteral("code"), code},           {QStringLiteral("with_code"), with_code},
            {QStringLiteral("with_text"), with_text}, {QStringLiteral("text"), text},
            {QStringLiteral("delay_ms"), delay_ms},   {QStringLiteral("times"), times}};
}

QJsonObject control_fields(const QByteArray &body, const QByteArray &content_type)
{
    // JSON is chosen only by the Content-Type prefix; invalid JSON or a non-object yields an empty
    // object.
    if (content_type.startsWith("application/json"))
        return QJsonDocument::fromJson(body).object();
    QJsonObject fields;
    const QUrlQuery query(QString::fromUtf8(body).replace(QLatin1Char('+'), QLatin1Char(' ')));
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded))
        fields.insert(name, value);
    return fields;
}

ServiceBase::ServiceBase(QString data_dir, QString tape_name)
    : m_data_dir(std::move(data_dir)), m_tape_name(std::move(tape_name)), m_server(std::make_unique<httplib::Server>())
{
    m_server->set_keep_alive_timeout(5);
    m_server->set_tcp_nodelay(true);
    const auto handler = [this](const httplib::Request &req, httplib::Response &res) { handle(req, res); };
    // The ".*" pattern matches every path, so routing happens inside handle.
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
}

ServiceBase::~ServiceBase()
{
    // Stopping here joins the server thread, whose handler uses this object, before the members
    // are destroyed.
    stop();
}

int ServiceBase::start(const QString &host, int port)
{
    // A second start returns the port already bound without binding again.
    if (m_thread.joinable())
        return m_port;
    QDir().mkpath(m_data_dir);
    const std::string h = host.toStdString();
    if (port == 0)
        m_port = m_server->bind_to_any_port(h);
    else
        m_port = m_server->bind_to_port(h, port) ? port : -1;
    if (m_port <= 0)
        return -1;
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Waits at most 200 × 5 ms = 1 s for the server to report running, then returns the port
    // either way.
    for (int i = 0; i < 200 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return m_port;
}

void ServiceBase::stop()
{
    {
        // The flag is set under the mutex, and before the server stops, so a handler in stall()
        // wakes at once instead of holding up the join.
        const std::lock_guard lock(m_stall_mutex);
        m_stopping = true;
    }
    m_stall_cv.notify_all();
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

QString ServiceBase::base_url() const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(m_port);
}

QString ServiceBase::tape_file() const
{
    return QDir(m_data_dir).filePath(m_tape_name);
}

void ServiceBase::set_fault(const Fault &fault)
{
    const std::lock_guard lock(m_record_mutex);
    // Each path holds at most one fault; a new fault replaces the old one.
    std::erase_if(m_faults, [&](const Fault &f) { return f.path == fault.path; });
    m_faults.push_back(fault);
}

void ServiceBase::clear_faults()
{
    const std::lock_guard lock(m_record_mutex);
    m_faults.clear();
}

QJsonArray ServiceBase::requests() const
{
    const std::lock_guard lock(m_record_mutex);
    // Returns a copy made under the lock, so callers can read it while requests keep arriving.
    return m_requests;
}

void ServiceBase::clear_requests()
{
    const std::lock_guard lock(m_record_mutex);
    m_requests = {};
}

std::optional<Reply> ServiceBase::control(const QString &, const QJsonObject &)
{
    return std::nullopt;
}

void ServiceBase::append_tape(const QString &text)
{
    // The file is opened for each append; if it cannot be opened, the text is dropped silently.
    QFile file(tape_file());
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        file.write(text.toUtf8());
}

std::optional<Fault> ServiceBase::take_fault(const QString &path)
{
    const std::lock_guard lock(m_record_mutex);
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->path != path)
            continue;
        const Fault fault = *it;
        // A positive times counts down and is removed at zero; zero or a negative value never
        // expires. With times=2 the first take leaves 1 and the second erases it, and the returned
        // copy keeps the count from before the decrement.
        if (it->times > 0 && --it->times == 0)
            m_faults.erase(it);
        return fault;
    }
    return std::nullopt;
}

void ServiceBase::stall(int ms)
{
    std::unique_lock lock(m_stall_mutex);
    // Returns on timeout or once stopping is set; the predicate also covers spurious wakeups.
    m_stall_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
}

Reply ServiceBase::handle_control(const QString &what, const QJsonObject &fields)
{
    if (what == u"requests")
        return {200, QString::fromUtf8(QJsonDocument(requests()).toJson(QJsonDocument::Compact))};
    if (what == u"requests/clear") {
        clear_requests();
        return {200, QStringLiteral("ok"), "text/plain; charset=utf-8"};
    }
    if (what == u"faults/clear") {
        clear_faults();
        return {200, QStringLiteral("ok"), "text/plain; charset=utf-8"};
    }
    if (what == u"fault") {
        Fault fault;
        fault.path = field(fields, "path");
        if (!fault.path.startsWith(QLatin1Char('/')))
            return control_error(QStringLiteral("path must start with /"));
        const std::optional<FaultMode> mode = mode_from(field(fields, "mode"));
        if (!mode)
            return control_error(QStringLiteral("mode: error, html502, stall, drop or answer"));
        fault.mode = *mode;
        fault.code = field(fields, "code").toInt();
        // The mere presence of no_code or no_text turns the flag off, whatever its value.
        fault.with_code = !fields.contains(QStringLiteral("no_code"));
        fault.with_text = !fields.contains(QStringLiteral("no_text"));
        fault.text = field(fields, "text");
        // A missing delay_ms or times keeps Fault's default.
        if (fields.contains(QStringLiteral("delay_ms")))
            fault.delay_ms = field(fields, "delay_ms").toInt();
        if (fields.contains(QStringLiteral("times")))
            fault.times = field(fields, "times").toInt();
        set_fault(fault);
        return {200, QStringLiteral("ok"), "text/plain; charset=utf-8"};
    }
    std::optional<Reply> own;
    {
        // The subclass's control runs under m_mutex, the same lock as serve, so it sees consistent
        // service state.
        const std::lock_guard lock(m_mutex);
        own = control(what, fields);
    }
    return own ? *own : control_error(QStringLiteral("unknown control ") + what);
}

void ServiceBase::handle(const httplib::Request &req, httplib::Response &res)
{
    const QString path = QString::fromStdString(req.path);
    const QByteArray body = QByteArray::fromStdString(req.body);
    if (path.startsWith(QLatin1String("/__emulator/"))) {
        QJsonObject fields = control_fields(body, QByteArray::fromStdString(req.get_header_value("Content-Type")));
        // URL query parameters override body fields with the same name.
        for (const auto &[name, value] : req.params)
            fields.insert(QString::fromStdString(name), QString::fromStdString(value));
        // For example, "/__emulator/fault" becomes "fault".
        const Reply reply = handle_control(path.mid(int(qstrlen("/__emulator/"))), fields);
        res.status = reply.status;
        res.set_content(reply.body.toStdString(), reply.content_type.constData());
        return;
    }

    const std::optional<Fault> fault = take_fault(path);
    // A stall only delays the request; stall and drop then fall through to serve like a request
    // with no fault.
    if (fault && fault->mode == FaultMode::stall)
        stall(fault->delay_ms);
    Reply reply;
    if (fault && fault->mode == FaultMode::error) {
        reply = error_reply(*fault);
    } else if (fault && fault->mode == FaultMode::html502) {
        reply = {502,
                 QStringLiteral("<html><head><title>502 Bad Gateway</title></head><body><center><h1>502 Bad "
                                "Gateway</h1></center><hr><center>nginx</center></body></html>"),
                 "text/html"};
    } else if (fault && fault->mode == FaultMode::answer) {
        reply = {200, fault->text};
    } else {
        const std::lock_guard lock(m_mutex);
        // Serve gets the taken fault, so a subclass can react to stall or drop faults.
        reply = serve(path, body, fault);
    }

    // A status of 0 marks a dropped answer, and the recorded answer is cut to 400 characters.
    QJsonObject record{{QStringLiteral("path"), path},
                       {QStringLiteral("body"), masked(path, body)},
                       {QStringLiteral("status"), fault && fault->mode == FaultMode::drop ? 0 : reply.status},
                       {QStringLiteral("answer"), reply.body.left(400)},
                       {QStringLiteral("time"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs)}};
    if (fault)
        record.insert(QStringLiteral("fault"), fault->describe());
    {
        const std::lock_guard lock(m_record_mutex);
        m_requests.append(record);
    }

    if (fault && fault->mode == FaultMode::drop) {
        // The request was served; the answer never leaves: the provider fails before writing a byte of the body,
        // so the client sees the connection closed.
        res.set_content_provider(
            64, "application/json", [](size_t, size_t, httplib::DataSink &) { return false; }, nullptr);
        return;
    }
    // Reached for every mode except drop, with the status and content type the chosen Reply
    // carries.
    res.status = reply.status;
    res.set_content(reply.body.toStdString(), reply.content_type.constData());
}

} // namespace velmora::fiscalservice
