/*
 * Emulates a PHP back office over HTTP or HTTPS, answering a workstation's login, sync, document
 * upload, deposit, certificate and report scripts, serving its updater's program files, and
 * offering a "/__emulator/" control interface for tests. install() registers httplib handlers;
 * every request except a program file goes through serve(), which merges query and body fields,
 * turns the PHPSESSID cookie into a workplace, applies any fault planned for the path and table,
 * dispatches through route() to one handler per script, and records the exchange in the store.
 * Each handler builds an Answer that serve() copies onto the response. Handlers run on the
 * server's threads and share the store, the fault plan, the atomic session switch, clock offset
 * and request counter, and the stall flag that stop() raises. start() binds and runs the accept
 * loop on its own thread; stop() wakes stalled handlers before stopping it.
 */
#include "backoffice/backoffice_server.h"

#include "backoffice/backoffice_store.h"
#include "backoffice/chat_endpoint.h"
#include "backoffice/faults.h"
#include "backoffice/request_endpoint.h"
#include "backoffice/return_endpoint.h"
#include "backoffice/sync_tables.h"
#include "backoffice/wire_format.h"
#include "base/dates.h"
#include "base/money.h"
#include "base/number_text.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <httplib.h>
#include <map>
#include <mutex>
#include <thread>

namespace velmora::backoffice {

namespace {

// Prefix of every working script; route() strips it to get the script name it compares against its
// list.
const QString php_local = QStringLiteral("/front/php_local/");
// Cookie name that serve() looks for and that login() and the logout branch of route() set.
const QString session_cookie = QStringLiteral("PHPSESSID");

// What a handler hands back to serve(): status, body, content type and extra headers, copied onto
// the httplib response (the type is swapped for octet-stream when the body is longer than 1024
// bytes).
struct Answer
{
    int status = 200;
    QString body;
    std::string content_type = "text/html; charset=UTF-8"; // what PHP sends unless told otherwise
    std::vector<std::pair<std::string, std::string>> headers;
};

// The common reply: status 200 with a bare body such as "ok", "error" or "empty", which the
// workstation reads as text.
Answer text(const QString &body)
{
    return Answer{200, body, "text/html; charset=UTF-8", {}};
}

// Status 200 with the object serialised compactly, as login() and the control "state" need.
Answer json(const QJsonObject &object)
{
    return Answer{200,
                  QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)),
                  "application/json; charset=utf-8",
                  {}};
}

// Status 400 with a plain-text reason; used by the control interface and for any exception thrown
// inside it.
Answer control_error(const QString &message)
{
    return Answer{400, message, "text/plain; charset=utf-8", {}};
}

// Accepts surrounding white space but nothing else: " 42 " gives 42, while "4.2", "12abc" and ""
// give nullopt, which callers turn into refusals or defaults through value_or.
std::optional<qint64> to_integer(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Only the exact lowercase names match, so "SQLite" or "" gives nullopt and the script handlers
// answer "error".
std::optional<schema::Dialect> dialect_from(const QString &text)
{
    if (text == QLatin1String("sqlite"))
        return schema::Dialect::sqlite;
    if (text == QLatin1String("mysql"))
        return schema::Dialect::mysql;
    return std::nullopt;
}

// Names end up between ";" in the connection check; a ";" inside one would shift every later field.
QString field_safe(QString text)
{
    // Newlines also become spaces so the connection answer stays on one line: "a;b\nc" becomes
    // "a,b c".
    return text.replace(QLatin1Char(';'), QLatin1Char(',')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// Integers print in full; doubles go through QString::number's default format with six significant
// digits, so 1234567.5 prints as "1.23457e+06"; an empty Value or any other alternative gives an
// empty string.
QString value_text(const Value &value)
{
    if (const auto *i = std::get_if<qint64>(&value))
        return QString::number(*i);
    if (const auto *d = std::get_if<double>(&value))
        return QString::number(*d);
    if (const auto *s = std::get_if<QString>(&value))
        return *s;
    return {};
}

// Turns a control-interface JSON value into a store Value: null or missing becomes the empty
// Value, booleans become 1 or 0, whole numbers become integers, other numbers stay doubles, and
// anything else goes through toString.
Value json_to_value(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return {};
    if (value.isBool())
        return qint64(value.toBool() ? 1 : 0);
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Truncating to an integer and comparing tells whole numbers apart: 3.0 truncates to 3 and
        // compares equal, so it is stored as qint64 3; 2.5 truncates to 2, differs, and stays a
        // double.
        if (d == double(qint64(d)))
            return qint64(d);
        return d;
    }
    return value.toString();
}

// The layouts of the uploaded documents: member names in order and what each value must look like.
enum class Check { key, integer, number, date, parent, text };
using Layout = std::vector<std::pair<const char *, Check>>;

// A shift document (type "d_changes"); read_document compares member order too, so this list must
// keep the order the workstation writes.
const Layout shift_layout = {{"id", Check::key},         {"employee_id", Check::integer},
                             {"dt_open", Check::date},   {"dt_closed", Check::date},
                             {"closed", Check::integer}, {"idautomated_point", Check::integer},
                             {"note", Check::text},      {"id_workplace", Check::integer}};

// Open orders ("d_order_online") and closed ones ("d_order") share the first 22 members; closed
// ones add two text members, and discount_id always comes last.
Layout order_layout(bool open_order)
{
    Layout layout = {{"id", Check::key},
                     {"id_out", Check::integer},
                     {"parent_id", Check::parent},
                     {"creation_dt", Check::date},
                     {"change_id", Check::integer},
                     {"employee_id", Check::integer},
                     {"client_id", Check::integer},
                     {"object_id", Check::integer},
                     {"payment_id", Check::integer},
                     {"service_percent", Check::number},
                     {"service_sum", Check::number},
                     {"discount_percent", Check::number},
                     {"discount_sum", Check::number},
                     {"dt_close", Check::date},
                     {"guest_count", Check::integer},
                     {"printed", Check::integer},
                     {"closed", Check::integer},
                     {"total_sum", Check::number},
                     {"sum_from_client", Check::number},
                     {"idautomated_point", Check::integer},
                     {"wp_id", Check::integer},
                     {"emp_pay", Check::integer}};
    // The two closed-order members are inserted between emp_pay and discount_id, so a closed order
    // has 25 members and an open one 23.
    if (!open_order) {
        layout.emplace_back("ofd_number", Check::text);
        layout.emplace_back("cash_type", Check::text);
    }
    layout.emplace_back("discount_id", Check::integer);
    return layout;
}

// One order line (fields item0, item1, ...); parent_id is a plain integer here, unlike the order
// header's Check::parent.
const Layout line_layout = {{"id", Check::key},
                            {"parent_id", Check::integer},
                            {"item_id", Check::integer},
                            {"sum", Check::number},
                            {"count", Check::number},
                            {"price", Check::number},
                            {"dt", Check::date},
                            {"printed", Check::integer},
                            {"printer_id", Check::integer},
                            {"complex", Check::integer},
                            {"note", Check::text},
                            {"service_sum", Check::number},
                            {"discount_sum", Check::number},
                            {"measure_id", Check::integer},
                            {"coocked", Check::integer},
                            {"sale_sum", Check::number}};
// One payment part of an order paid by price types; recieve_doc also requires its orderid to equal
// the header's id.
const Layout price_type_layout = {{"orderid", Check::key},
                                  {"isgroup", Check::integer},
                                  {"pricetypeid", Check::integer},
                                  {"sum_client", Check::number},
                                  {"sum", Check::number}};
// An audit record of a "z_strange_actions" batch; both id and change_id are keys, so neither may
// be empty.
const Layout audit_layout = {{"id", Check::key},           {"dt", Check::date},          {"action", Check::integer},
                             {"descr", Check::text},       {"order_id", Check::integer}, {"item_id", Check::integer},
                             {"order_value", Check::text}, {"change_id", Check::key},    {"empid", Check::integer}};
// A journal record of a "z_logs" batch.
const Layout journal_layout = {{"id", Check::key},
                               {"dt", Check::date},
                               {"id_employee", Check::integer},
                               {"descr", Check::text},
                               {"type", Check::integer}};
// A manager message ("z_manage_msg", sent in the field managerMsg).
const Layout message_layout = {
    {"id", Check::key},         {"dt", Check::date},           {"msg", Check::text},
    {"title_msg", Check::text}, {"change_id", Check::integer}, {"workplace_id", Check::integer}};

// The document request's header and lines.
const Layout request_head_layout = {{"client_id", Check::integer},
                                    {"total_sum", Check::number},
                                    {"emp_id", Check::integer},
                                    {"warehouse", Check::integer}};
// item_id is the only key, so a request line with an empty item_id is refused while empty
// quantity, price and sum pass.
const Layout request_line_layout = {
    {"item_id", Check::key}, {"quantity", Check::number}, {"price", Check::number}, {"sum", Check::number}};

// Rules per Check: key is a non-empty integer; integer, number and date also accept the empty
// string; number allows an optional fraction but no exponent, "+" sign, "1." or ".5"; date is
// "yyyy-MM-dd hh:mm:ss" with digits only; parent is "0" or at least five digits followed at once
// by a date; text is anything without a line break.
bool value_fits(const QString &value, Check check)
{
    // The patterns are function statics, so they are compiled once on first use and shared by all
    // later calls.
    static const QRegularExpression integer(QStringLiteral("^-?[0-9]+$"));
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    static const QRegularExpression date(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}$"));
    static const QRegularExpression parent(
        QStringLiteral("^[0-9]+[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}$"));
    switch (check) {
    case Check::key:
        return integer.match(value).hasMatch();
    case Check::integer:
        return value.isEmpty() || integer.match(value).hasMatch();
    case Check::number:
        return value.isEmpty() || number.match(value).hasMatch();
    case Check::date:
        return value.isEmpty() || date.match(value).hasMatch();
    case Check::parent:
        // The parent pattern backtracks so the last four digits before the date form its year:
        // "17" followed by a full date passes, "0" passes alone, but a bare date with nothing
        // before it fails because "[0-9]+" needs at least one digit.
        return value == QLatin1String("0") || parent.match(value).hasMatch();
    case Check::text:
        return !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r'));
    }
    // Reached only by a value outside the enum; every listed Check returns inside the switch.
    return false;
}

// Reads a document: a JSON object whose members are exactly the layout's, in its order, every value a string of
// the right form. Returns the values by name, or the problem.
std::optional<std::map<QString, QString>> read_document(const QString &text, const Layout &layout, QString *problem)
{
    // Zero-initialised so errorString() has a defined value even when parsing succeeds but the
    // document is not an object.
    QJsonParseError error{};
    const QJsonDocument parsed = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Arrays, scalars and unparsable text are all refused here with the parser's message.
    if (error.error != QJsonParseError::NoError || !parsed.isObject()) {
        *problem = QStringLiteral("not a JSON object: ") + error.errorString();
        return std::nullopt;
    }
    // The member order, read from the text (a JSON object does not keep it).
    static const QRegularExpression member(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\":\"(?:[^\"\\\\]|\\\\.)*\"[,}]"));
    QStringList names;
    for (auto it = member.globalMatch(text); it.hasNext();)
        names.append(it.next().captured(1));
    QStringList expected;
    for (const auto &[name, check] : layout)
        expected.append(QString::fromLatin1(name));
    // Both tests are needed: the name scan misses non-string members, so an extra numeric member
    // leaves names equal to expected but makes the object one larger; a missing, renamed or
    // reordered member changes names.
    if (names != expected || parsed.object().size() != qsizetype(layout.size())) {
        *problem = QStringLiteral("members ") + names.join(QLatin1Char(',')) + QStringLiteral(" instead of ") +
                   expected.join(QLatin1Char(','));
        return std::nullopt;
    }
    std::map<QString, QString> values;
    const QJsonObject object = parsed.object();
    // Values stay the raw strings; every number and date is checked by value_fits but kept as text
    // for the caller.
    for (const auto &[name, check] : layout) {
        const QJsonValue value = object.value(QString::fromLatin1(name));
        if (!value.isString() || !value_fits(value.toString(), check)) {
            *problem = QStringLiteral("bad value of ") + QString::fromLatin1(name);
            return std::nullopt;
        }
        values[QString::fromLatin1(name)] = value.toString();
    }
    return values;
}

} // namespace

// State behind the public class. Handlers run on the server's threads while control requests
// change settings, so the flags and counters read and written by both are atomics, and stopping is
// only touched under stall_mutex.
struct BackOfficeServer::Impl
{
    // TLS files select an SSLServer, with file names converted by QFile::encodeName for the local
    // file system; if they cannot be loaded the server reports itself invalid and start() returns
    // -1.
    Impl(BackOfficeStore &s, const std::optional<TlsFiles> &tls)
        : store(s), https(tls.has_value()),
          server(tls ? std::make_unique<httplib::SSLServer>(QFile::encodeName(tls->certificate).constData(),
                                                            QFile::encodeName(tls->key).constData())
                     : std::make_unique<httplib::Server>())
    {
    }

    // Not owned: the caller's store must outlive this server, since handlers use it until stop()
    // has joined the thread.
    BackOfficeStore &store;
    // Only decides the scheme base_url() reports.
    bool https = false;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    // Stays -1 until start() binds successfully.
    int bound_port = -1;
    // Consulted once per request through take(); the control interface fills and clears it.
    FaultPlan faults;
    // When false, working scripts without a session act for workplace 1 instead of answering
    // "error".
    std::atomic<bool> require_session{true};
    // Seconds added to the wall clock by now(); set by the control "clock" and reset to 0 by an
    // empty datetime.
    std::atomic<qint64> clock_offset_s{0};
    // The program files a workstation's updater fetches from "/front/local_exe/", with their manifest.
    QString files_dir;

    // Guards stopping; stall_cv is notified by stop() so handlers sleeping in stall() return at
    // once.
    std::mutex stall_mutex;
    std::condition_variable stall_cv;
    bool stopping = false;

    void install();
    void serve(const httplib::Request &req, const std::string &body, httplib::Response &res);
    void serve_program_file(const httplib::Request &req, httplib::Response &res);
    Answer route(const QString &path, const FormFields &fields, const std::optional<Workplace> &workplace,
                 const QString &session_id);
    Answer control(const QString &method, const QString &path, const FormFields &fields);

    // The back office's own time, as seen by the connection check, chat and request scripts; it
    // moves with the real clock, shifted by the offset.
    QDateTime now() const { return QDateTime::currentDateTime().addSecs(clock_offset_s.load()); }
    void stall(int ms);

    Answer login(const FormFields &fields);
    Answer check_connection(const Workplace &workplace);
    Answer structure(const FormFields &fields);
    Answer change_scripts(const FormFields &fields);
    Answer need_download(const FormFields &fields);
    Answer table_data(const FormFields &fields);
    Answer delete_check(const FormFields &fields);
    Answer remains(const FormFields &fields);
    Answer get_deposit(const FormFields &fields);
    Answer set_deposit(const FormFields &fields);
    // A fast-sales document request: the header and every line must be readable; the answer is "ok" and the
    // request's number.
    Answer doc_request(const FormFields &fields);
    // Shared by all workplaces; the atomic pre-increment in doc_request hands concurrent requests
    // distinct numbers, the first being 1.
    std::atomic<qint64> doc_requests{0};
    Answer update_certificates(const FormFields &fields);
    Answer add_client(const FormFields &fields);
    Answer add_client_deposit(const FormFields &fields);
    Answer set_gift_points(const FormFields &fields);
    Answer check_certificate(const FormFields &fields);
    // A document upload: each document read member by member against its kind's layout, stored, and answered with
    // its id (batches: one id per record, ";" after each); a document that does not read is refused.
    Answer recieve_doc(const FormFields &fields, const Workplace &workplace);
    Answer work_with_cash(const FormFields &fields, const Workplace &workplace);
    Answer cash_report(const FormFields &fields, const Workplace &workplace);
    Answer material_report(const FormFields &fields);
};

// Program files default to a "local_exe" folder beside the store's file; routes are installed
// here, before start() can run the accept loop.
BackOfficeServer::BackOfficeServer(BackOfficeStore &store, const std::optional<TlsFiles> &tls)
    : d(std::make_unique<Impl>(store, tls))
{
    d->files_dir = QFileInfo(store.file()).absolutePath() + QStringLiteral("/local_exe");
    d->install();
}

// Replaces the folder chosen in the constructor; each later program-file request looks up its file
// in dir.
void BackOfficeServer::set_program_files(const QString &dir)
{
    d->files_dir = dir;
}

// Stopping first joins the server thread, which a std::thread must be before destruction, and ends
// all use of Impl before it is freed.
BackOfficeServer::~BackOfficeServer()
{
    stop();
}

// Returns the bound port, or -1 when the server is invalid or binding fails; port 0 lets the
// system pick a free port. A second call while running returns the existing port without binding
// again.
int BackOfficeServer::start(const QString &host, int port)
{
    if (d->thread.joinable())
        return d->bound_port;
    if (!d->server->is_valid())
        return -1;
    const std::string h = host.toStdString();
    if (port == 0) {
        d->bound_port = d->server->bind_to_any_port(h);
    } else {
        d->bound_port = d->server->bind_to_port(h, port) ? port : -1;
    }
    if (d->bound_port <= 0)
        return -1;
    // The thread only runs the accept loop; it ends when stop() calls server->stop().
    d->thread = std::thread([this] { d->server->listen_after_bind(); });
    // Ready once the accept loop runs; requests made before that would only queue, but tests like a clean start.
    for (int i = 0; i < 200 && !d->server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The wait above gives up after 200 × 5 ms, one second, and the port is returned even if the
    // loop has not been seen running yet.
    return d->bound_port;
}

// The flag is raised and waiters are woken before the server stops, so a handler stalled by a
// fault ends its wait at once instead of holding its connection for the whole delay. The flag is
// never lowered again, so any later stall returns immediately; a second stop() finds no joinable
// thread and does nothing more.
void BackOfficeServer::stop()
{
    {
        std::lock_guard lock(d->stall_mutex);
        d->stopping = true;
    }
    d->stall_cv.notify_all();
    if (d->thread.joinable()) {
        d->server->stop();
        d->thread.join();
    }
}

int BackOfficeServer::port() const
{
    return d->bound_port;
}

// Always the loopback address, whatever host start() bound to.
QString BackOfficeServer::base_url() const
{
    return (d->https ? QStringLiteral("https://127.0.0.1:") : QStringLiteral("http://127.0.0.1:")) +
           QString::number(d->bound_port);
}

// httplib tries handlers in the order they are registered, so the program-file route must come
// before the catch-all GET or those files would reach serve().
void BackOfficeServer::Impl::install()
{
    // Like a PHP host behind Apache: idle connections close after 5 s, a connection serves up to 100 requests.
    server->set_keep_alive_timeout(5);
    server->set_keep_alive_max_count(100);
    // Headers and body go out in separate writes; with Nagle's rule on, the body waits for the client's delayed
    // acknowledgement (40 ms a request). Web servers switch it off.
    server->set_tcp_nodelay(true);
    server->Get("/front/local_exe/.*",
                [this](const httplib::Request &req, httplib::Response &res) { serve_program_file(req, res); });
    // A GET has no body; its fields come from the query alone.
    server->Get(".*", [this](const httplib::Request &req, httplib::Response &res) { serve(req, {}, res); });
    // The reader form of the handler takes the body as it is: the library's own form parser refuses bodies over
    // 8 KB, and a delete check of a large table sends far more.
    server->Post(".*",
                 [this](const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader) {
                     // Query parameters and body fields both reach serve(), which merges them.
                     std::string body;
                     // A request without a length or chunks has no body; the library would wait for the client to
                     // close instead (curl -X POST sends such requests).
                     if (req.has_header("Content-Length") || req.get_header_value("Transfer-Encoding") == "chunked")
                         reader([&](const char *data, size_t length) {
                             // Returning true asks the reader for the next piece, so the whole
                             // body is gathered before serve() runs.
                             body.append(data, length);
                             return true;
                         });
                     serve(req, body, res);
                 });
}

// Waits up to ms milliseconds; the predicate ends the wait at once if stop() has already run and
// keeps spurious wake-ups from cutting it short.
void BackOfficeServer::Impl::stall(int ms)
{
    std::unique_lock lock(stall_mutex);
    stall_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
}

void BackOfficeServer::Impl::serve_program_file(const httplib::Request &req, httplib::Response &res)
{
    // The files as they lie in the folder; the manifest is the folder's own "manifest.sha256" when one was put
    // there (a test's wrong sums), else the sums of the folder's files, as sha256sum writes them.
    const QString path = QString::fromStdString(req.path);
    // The file name after the prefix: a request for "/front/local_exe/app.bin" looks for "app.bin"
    // in files_dir.
    const QString name = path.mid(int(std::strlen("/front/local_exe/")));
    // Faults for program files are keyed by the full path alone, with no table.
    const std::optional<Fault> fault = faults.take(path, {});
    RecordedRequest record;
    record.method = QStringLiteral("GET");
    record.path = path;
    record.status = 200;
    record.fault = fault ? fault->describe() : QString();
    // Recorded before the fault acts or the file is looked up, so the log shows every fetch,
    // including ones that then fail.
    store.record(record);
    // A stall only delays; the file is still served afterwards unless stop() has run.
    if (fault && fault->mode == FaultMode::stall)
        stall(fault->delay_ms);
    if (fault && fault->mode == FaultMode::fail) {
        res.status = 500;
        return;
    }
    const QDir dir(files_dir);
    // Limits requests to plain files directly in files_dir: "sub/x" and "a\\b" contain a
    // separator, and "../x" or ".hidden" start with a dot, so each gets 404.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.startsWith(u'.')) {
        res.status = 404;
        return;
    }
    QByteArray body;
    // The manifest is generated only when the folder has none of its own; each readable file gives
    // a line "<sha256 hex>  <name>" with two spaces, in name order, and unreadable files are left
    // out.
    if (name == u"manifest.sha256" && !QFileInfo::exists(dir.filePath(name))) {
        for (const QString &file : dir.entryList(QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(file));
            if (f.open(QIODevice::ReadOnly))
                body += QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex() + "  " +
                        file.toUtf8() + '\n';
        }
    } else {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) {
            res.status = 404;
            return;
        }
        body = f.readAll();
    }
    // Here "blank" cuts the body in half rather than emptying it: a 1001-byte file sends its first
    // 500 bytes.
    if (fault && fault->mode == FaultMode::blank)
        body.truncate(body.size() / 2); // a transfer cut short: half the file arrives
    res.status = 200;
    res.set_content(body.toStdString(), "application/octet-stream");
}

// Query parameters are added before body fields, so a name sent both ways appears twice in the
// merged fields and in the recorded request.
void BackOfficeServer::Impl::serve(const httplib::Request &req, const std::string &body, httplib::Response &res)
{
    const QString method = QString::fromStdString(req.method);
    const QString path = QString::fromStdString(req.path);

    FormFields fields;
    for (const auto &[name, value] : req.params)
        fields.add(QString::fromStdString(name), QString::fromStdString(value));
    const FormFields body_fields = FormFields::parse(body);
    for (const auto &[name, value] : body_fields.all())
        fields.add(name, value);

    Answer answer;
    // Control requests skip sessions, faults and recording; exceptions they throw become a 400
    // answer carrying the message.
    if (path.startsWith(QLatin1String("/__emulator/"))) {
        try {
            answer = control(method, path, fields);
        } catch (const std::exception &e) {
            answer = control_error(QString::fromUtf8(e.what()));
        }
    } else {
        QStringList cookie_names;
        QString session_id;
        // Splits "a=1; PHPSESSID=abc" into names a and PHPSESSID and takes "abc" as the session;
        // section(…, 1) keeps everything after the first "=", so a value that holds "=" survives
        // whole.
        for (const QString &cookie : QString::fromStdString(req.get_header_value("Cookie")).split(QLatin1Char(';'))) {
            const QString trimmed = cookie.trimmed();
            if (trimmed.isEmpty())
                continue;
            const QString name = trimmed.section(QLatin1Char('='), 0, 0);
            cookie_names.append(name);
            if (name == session_cookie)
                session_id = trimmed.section(QLatin1Char('='), 1);
        }
        std::optional<Workplace> workplace;
        // The workplace is looked up only when a session value was sent; with none it stays empty
        // and the request counts as signed out.
        if (!session_id.isEmpty())
            workplace = store.session_workplace(session_id);

        // Faults can target one table: upload and sync scripts name it in "type", the delete check
        // in "table".
        QString table = fields.value(QStringLiteral("type"));
        if (table.isEmpty())
            table = fields.value(QStringLiteral("table"));
        // The fault is taken before routing; a stall sleeps here and then the request is answered
        // normally.
        const std::optional<Fault> fault = faults.take(path, table);
        if (fault && fault->mode == FaultMode::stall)
            stall(fault->delay_ms);

        // A refused, failed, redirected or blank request does nothing: no login, no logout, nothing read.
        const bool answered_by_fault = fault && (fault->mode == FaultMode::refuse || fault->mode == FaultMode::fail ||
                                                 fault->mode == FaultMode::redirect ||
                                                 fault->mode == FaultMode::blank || fault->mode == FaultMode::answer);
        // An exception from a handler becomes a 500 HTML error page with the escaped message
        // appended, and the request is still recorded.
        try {
            if (!answered_by_fault)
                answer = route(path, fields, workplace, session_id);
        } catch (const std::exception &e) {
            answer = Answer{500, html_error_page(), "text/html; charset=UTF-8", {}};
            answer.body += QString::fromUtf8(e.what()).toHtmlEscaped();
        }
        // Each replacing mode discards whatever route() produced; "garbage" mangles the real
        // answer instead, and "stall" leaves it as it is.
        if (fault) {
            switch (fault->mode) {
            case FaultMode::refuse:
                answer = text(QStringLiteral("error"));
                break;
            case FaultMode::fail:
                answer = Answer{500,
                                QStringLiteral("<html><head><title>500 Internal Server Error</title></head><body>"
                                               "<h1>Internal Server Error</h1></body></html>"),
                                "text/html; charset=UTF-8",
                                {}};
                break;
            case FaultMode::redirect:
                answer = Answer{302,
                                QStringLiteral("<html><head><title>302 Found</title></head><body><h1>Found</h1>"
                                               "<p>The document has moved <a href=\"/login.php\">here</a>.</p>"
                                               "</body></html>"),
                                "text/html; charset=UTF-8",
                                {{"Location", "/login.php"}}};
                break;
            case FaultMode::garbage:
                // Headers go too, so a Set-Cookie or redirect from the real answer does not travel
                // with the mangled body.
                answer.body = garble(answer.body, *fault);
                answer.headers.clear();
                break;
            case FaultMode::blank:
                answer = text(QString());
                break;
            case FaultMode::answer:
                answer = text(fault->text);
                break;
            case FaultMode::stall:
                break;
            }
        }

        // Fields whose names is_secret_field() matches are stored as "***" in both the query text
        // and the merged field list; the answer is kept only as its first 200 characters.
        RecordedRequest record;
        record.method = method;
        record.path = path;
        QStringList query;
        for (const auto &[name, value] : req.params) {
            const QString n = QString::fromStdString(name);
            query.append(n + QLatin1Char('=') +
                         (is_secret_field(n) ? QStringLiteral("***") : QString::fromStdString(value)));
        }
        record.query = query.join(QLatin1Char('&'));
        for (const auto &[name, value] : fields.all())
            record.fields.emplace_back(name, is_secret_field(name) ? QStringLiteral("***") : value);
        record.cookie_names = cookie_names;
        record.session = workplace.has_value();
        record.status = answer.status;
        record.answer_head = answer.body.left(200);
        record.fault = fault ? fault->describe() : QString();
        store.record(record);
    }

    // Header pairs from the handler are copied as they are, in order, so two Set-Cookie entries
    // would both be sent.
    res.status = answer.status;
    for (const auto &[name, value] : answer.headers)
        res.set_header(name.c_str(), value);
    std::string text = answer.body.toStdString();
    // The HTTP library compresses text answers with brotli at its highest quality whenever a client offers "br"
    // (Qt does), which takes seconds for a large table and trips the workstation's read time-out. A real back
    // office sends such answers plain or gzipped; large ones go out as plain bytes here.
    constexpr size_t plain_above = 1024;
    // The switch is by length alone: a 1025-byte HTML answer goes out as application/octet-stream
    // while a 1024-byte one keeps its own type.
    const char *type = text.size() > plain_above ? "application/octet-stream" : answer.content_type.c_str();
    res.set_content(std::move(text), type);
}

// The status check, login and logout are answered before any session test; paths outside the
// php_local prefix and unknown script names get 404 even without a session, and only listed
// scripts reach the session check.
Answer BackOfficeServer::Impl::route(const QString &path, const FormFields &fields,
                                     const std::optional<Workplace> &workplace, const QString &session_id)
{
    if (path == QLatin1String("/front/php_local/inet_status.php"))
        return text(QStringLiteral("ok"));
    if (path == QLatin1String("/login_ajax.php"))
        return login(fields);
    if (path == QLatin1String("/login.php")) {
        // Any visit without do=logout gets the sign-in form page; a logout closes the session
        // (when a cookie was sent) and answers "ok".
        if (fields.value(QStringLiteral("do")) != QLatin1String("logout"))
            return text(QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Вход</title></head>"
                                       "<body><form method=\"post\" action=\"/login_ajax.php\"></form></body></html>"));
        if (!session_id.isEmpty())
            store.close_session(session_id);
        Answer answer = text(QStringLiteral("ok"));
        // An expiry in the past makes the client drop its cookie.
        answer.headers.emplace_back("Set-Cookie", "PHPSESSID=deleted; expires=Thu, 01-Jan-1970 00:00:01 GMT; path=/");
        return answer;
    }
    if (!path.startsWith(php_local))
        return Answer{
            404, QStringLiteral("<html><body><h1>404 Not Found</h1></body></html>"), "text/html; charset=UTF-8", {}};

    // The script name after the prefix, such as "need_download.php".
    const QString name = path.mid(php_local.size());
    // get_remains_report_data.php has no branch of its own below and falls to remains() at the
    // end.
    static const QStringList known = {
        QStringLiteral("answerToCheckConnection.php"),
        QStringLiteral("statistic.php"),
        QStringLiteral("actualBaseStruct.php"),
        QStringLiteral("base_changes.php"),
        QStringLiteral("need_download.php"),
        QStringLiteral("delete_.php"),
        QStringLiteral("getDataToLocal.php"),
        QStringLiteral("get_remains_report_data.php"),
        QStringLiteral("get_deposit.php"),
        QStringLiteral("set_deposit.php"),
        QStringLiteral("update_t_certificates.php"),
        QStringLiteral("add_client.php"),
        QStringLiteral("add_client_deposit.php"),
        QStringLiteral("set_gift_points.php"),
        QStringLiteral("check_certificate.php"),
        QStringLiteral("doc_request.php"),
        QStringLiteral("recieveDoc.php"),
        QStringLiteral("work_with_cash.php"),
        QStringLiteral("get_cash_report_data.php"),
        QStringLiteral("get_material_report_data.php"),
        QStringLiteral("request.php"),
        QStringLiteral("chat.php"),
        QStringLiteral("return_local.php"),
    };
    if (!known.contains(name))
        return Answer{
            404, QStringLiteral("<html><body><h1>404 Not Found</h1></body></html>"), "text/html; charset=UTF-8", {}};
    // Every working endpoint belongs to a signed-in workplace; without a session the back office refuses.
    if (!workplace && require_session.load())
        return text(QStringLiteral("error"));
    // With the session check off, a request without a session acts for workplace 1, or for a
    // default Workplace when the store has none; the connection check refuses a workplace whose id
    // is not above 0.
    const Workplace current = workplace.value_or(store.workplace(1).value_or(Workplace{}));

    if (name == QLatin1String("answerToCheckConnection.php"))
        return current.id > 0 ? check_connection(current) : text(QStringLiteral("error"));
    if (name == QLatin1String("statistic.php"))
        return text(QStringLiteral("ok"));
    if (name == QLatin1String("actualBaseStruct.php"))
        return structure(fields);
    if (name == QLatin1String("base_changes.php"))
        return change_scripts(fields);
    if (name == QLatin1String("need_download.php"))
        return need_download(fields);
    if (name == QLatin1String("delete_.php"))
        return delete_check(fields);
    if (name == QLatin1String("getDataToLocal.php"))
        return table_data(fields);
    if (name == QLatin1String("get_deposit.php"))
        return get_deposit(fields);
    if (name == QLatin1String("set_deposit.php"))
        return set_deposit(fields);
    if (name == QLatin1String("update_t_certificates.php"))
        return update_certificates(fields);
    if (name == QLatin1String("add_client.php"))
        return add_client(fields);
    if (name == QLatin1String("add_client_deposit.php"))
        return add_client_deposit(fields);
    if (name == QLatin1String("set_gift_points.php"))
        return set_gift_points(fields);
    if (name == QLatin1String("check_certificate.php"))
        return check_certificate(fields);
    if (name == QLatin1String("doc_request.php"))
        return doc_request(fields);
    if (name == QLatin1String("recieveDoc.php"))
        return recieve_doc(fields, current);
    if (name == QLatin1String("work_with_cash.php"))
        return work_with_cash(fields, current);
    if (name == QLatin1String("get_cash_report_data.php"))
        return cash_report(fields, current);
    if (name == QLatin1String("get_material_report_data.php"))
        return material_report(fields);
    if (name == QLatin1String("request.php"))
        return text(request_php(store, fields, now()));
    if (name == QLatin1String("chat.php"))
        return text(chat_php(store, fields, current.point_id, now()));
    if (name == QLatin1String("return_local.php"))
        return text(return_php(store, fields));
    // The only listed script left unhandled above is the remains report.
    return remains(fields);
}

// Wrong credentials give a JSON error and no cookie; success opens a session and answers JSON of
// type "login" with the session cookie. chk=1 asks for the long-lived session.
Answer BackOfficeServer::Impl::login(const FormFields &fields)
{
    const std::optional<Workplace> workplace =
        store.check_login(fields.value(QStringLiteral("login")), fields.value(QStringLiteral("password")));
    if (!workplace)
        return json({{QStringLiteral("type"), QStringLiteral("error")},
                     {QStringLiteral("message"), QStringLiteral("Неверный логин или пароль!")}});
    const bool remember = fields.value(QStringLiteral("chk")) == QLatin1String("1");
    const QString id = store.open_session(workplace->id, remember);
    Answer answer = json({{QStringLiteral("type"), QStringLiteral("login")},
                          {QStringLiteral("message"), QStringLiteral("Вход выполнен")}});
    // Every session cookie is "PHPSESSID=<id>; path=/", with expiry added only for "remember me"
    // and HttpOnly always last.
    std::string cookie = QString(session_cookie + QLatin1Char('=') + id).toStdString() + "; path=/";
    if (remember) {
        // "Remember me" keeps the session for 30 days, as the back office's cookie says.
        const QDateTime expires = QDateTime::currentDateTimeUtc().addDays(30);
        // QLocale::c() keeps day and month names in English whatever the system locale; Max-Age
        // 2592000 is 30 × 86400 seconds, the same span as the expiry.
        cookie +=
            "; expires=" + QLocale::c().toString(expires, QStringLiteral("ddd, dd-MMM-yyyy hh:mm:ss")).toStdString() +
            " GMT; Max-Age=2592000";
    }
    cookie += "; HttpOnly";
    answer.headers.emplace_back("Set-Cookie", cookie);
    return answer;
}

// Fourteen fields joined with ";": a success word, point id, workplace id, the emulated time as
// dd.MM.yyyy hh:mm:ss, point name, workplace name, cash, bank and type_inout ids, warehouse,
// account id, server version, account name and a final "0". The point's name and warehouse come
// from its s_automated_point row; an empty warehouse is sent as "0".
Answer BackOfficeServer::Impl::check_connection(const Workplace &workplace)
{
    const QString point =
        value_text(store.cell(QStringLiteral("s_automated_point"), workplace.point_id, QStringLiteral("name")));
    const QString warehouse =
        value_text(store.cell(QStringLiteral("s_automated_point"), workplace.point_id, QStringLiteral("warehouseid")));
    const QStringList fields = {
        QStringLiteral("ConnectionSuccessfull"),
        QString::number(workplace.point_id),
        QString::number(workplace.id),
        now().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")),
        field_safe(point),
        field_safe(workplace.name),
        QString::number(workplace.cash_id),
        QString::number(workplace.bank_id),
        QString::number(workplace.type_inout_id),
        warehouse.isEmpty() ? QStringLiteral("0") : warehouse, // not read by the workstation
        store.meta(QStringLiteral("account_id"), QStringLiteral("0")),
        store.meta(QStringLiteral("server_version"), QStringLiteral("0")),
        field_safe(store.meta(QStringLiteral("account_name"))),
        QStringLiteral("0"),
    };
    return text(fields.join(QLatin1Char(';')));
}

// Needs base_type; a missing or unreadable version becomes -1. The answer is "empty" or lines
// "number;statement" ending with "script_version;N", where N is the store's last change script,
// e.g. "3;CREATE ...\nscript_version;7".
Answer BackOfficeServer::Impl::structure(const FormFields &fields)
{
    const std::optional<schema::Dialect> dialect = dialect_from(fields.value(QStringLiteral("base_type")));
    if (!dialect)
        return text(QStringLiteral("error"));
    const qint64 version = to_integer(fields.value(QStringLiteral("version"))).value_or(-1);
    QStringList lines;
    for (const auto &[number, statement] : store.structure_after(version, dialect_name(*dialect)))
        lines.append(QString::number(number) + QLatin1Char(';') + statement);
    if (lines.isEmpty())
        return text(QStringLiteral("empty"));
    lines.append(QStringLiteral("script_version;") + QString::number(store.last_change_script()));
    return text(lines.join(QLatin1Char('\n')));
}

// Same line format as the structure answer but without the closing script_version line.
Answer BackOfficeServer::Impl::change_scripts(const FormFields &fields)
{
    const std::optional<schema::Dialect> dialect = dialect_from(fields.value(QStringLiteral("base_type")));
    if (!dialect)
        return text(QStringLiteral("error"));
    const qint64 version = to_integer(fields.value(QStringLiteral("version"))).value_or(-1);
    QStringList lines;
    for (const auto &[number, statement] : store.change_scripts_after(version, dialect_name(*dialect)))
        lines.append(QString::number(number) + QLatin1Char(';') + statement);
    return text(lines.isEmpty() ? QStringLiteral("empty") : lines.join(QLatin1Char('\n')));
}

// Every field named after a known sync table carries JSON with the workstation's dt_edit stamp and
// hash_sum. The answer lists tables to download, then "*", then tables to check for deletions,
// each followed by ";", e.g. "s_items;*s_clients;"; with nothing to do it is "*".
Answer BackOfficeServer::Impl::need_download(const FormFields &fields)
{
    QString download;
    QString remove;
    for (const auto &[table, value] : fields.all()) {
        const schema::Table *known = is_sync_table(table) ? schema::find_table(table) : nullptr;
        if (!known)
            continue;
        // Unparsable JSON gives an empty object, so the stamp reads as 0 and the sum as empty: the
        // table is downloaded whenever the store has a stamp above 0 and is never put on the
        // deletion list.
        const QJsonObject line = QJsonDocument::fromJson(value.toUtf8()).object();
        const qint64 local_stamp = to_integer(line.value(QStringLiteral("dt_edit")).toString()).value_or(0);
        const QString local_sum = line.value(QStringLiteral("hash_sum")).toString();
        if (store.last_stamp(table) > local_stamp)
            download += table + QLatin1Char(';');
        // Only tables keyed by "id" can be checked id by id; a differing sum means the workstation may hold rows
        // that the back office has deleted.
        if (store.keyed_by_id(table) && !local_sum.isEmpty() && local_sum != store.key_sum(table))
            remove += table + QLatin1Char(';');
    }
    return text(download + QLatin1Char('*') + remove);
}

// Unknown or non-sync tables and tables with no newer rows answer "empty"; otherwise a header line
// of columns, then one line per row carrying its stamp. A missing syncDt counts as 0.
Answer BackOfficeServer::Impl::table_data(const FormFields &fields)
{
    const QString table = fields.value(QStringLiteral("type"));
    if (!is_sync_table(table) || !schema::find_table(table))
        return text(QStringLiteral("empty"));
    const qint64 stamp = to_integer(fields.value(QStringLiteral("syncDt"))).value_or(0);
    const TableRows rows = store.rows_after(table, stamp);
    if (rows.rows.empty())
        return text(QStringLiteral("empty"));
    QString body = header_line(rows.columns);
    for (size_t i = 0; i < rows.rows.size(); ++i)
        body += QLatin1Char('\n') + row_line(rows.rows[i], rows.stamps[i]);
    return text(body);
}

// index_array is a comma list of the workstation's ids; one unreadable entry refuses the whole
// check with "error", while empty entries are skipped. The answer lists the ids the store reports
// as missing, comma-separated, or an empty body when there are none.
Answer BackOfficeServer::Impl::delete_check(const FormFields &fields)
{
    const QString table = fields.value(QStringLiteral("table"));
    const schema::Table *known = is_sync_table(table) ? schema::find_table(table) : nullptr;
    if (!known || !store.keyed_by_id(table))
        return text(QStringLiteral("error"));
    std::vector<qint64> ids;
    const QString list = fields.value(QStringLiteral("index_array"));
    for (const QString &part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const std::optional<qint64> id = to_integer(part);
        if (!id)
            return text(QStringLiteral("error"));
        ids.push_back(*id);
    }
    QStringList missing;
    for (qint64 id : store.missing_keys(table, ids))
        missing.append(QString::number(id));
    return text(missing.join(QLatin1Char(',')));
}

// Seven fields a line: item, quantity, warehouse, parent, date, the line's mark and "1". rid is
// the last mark the workstation holds; missing warehouseid or rid count as 0.
Answer BackOfficeServer::Impl::remains(const FormFields &fields)
{
    const qint64 warehouse = to_integer(fields.value(QStringLiteral("warehouseid"))).value_or(0);
    const qint64 mark = to_integer(fields.value(QStringLiteral("rid"))).value_or(0);
    QStringList lines;
    for (const RemainsLine &line : store.remains_after(warehouse, mark)) {
        lines.append(QStringList{QString::number(line.item_id), encode_row_value(line.quantity),
                                 QString::number(line.warehouse_id), QString::number(line.parent_id), line.dt,
                                 QString::number(line.mark), QStringLiteral("1")}
                         .join(QLatin1Char(';')));
    }
    return text(lines.isEmpty() ? QStringLiteral("empty") : lines.join(QLatin1Char('\n')));
}

Answer BackOfficeServer::Impl::doc_request(const FormFields &fields)
{
    // The header and every line are read member by member, in their order, as the back office reads them.
    QString problem;
    // Every refusal answers "error" and puts the reason in X-Emulator-Problem, with newlines
    // turned into spaces since a header value must stay on one line.
    const auto refuse = [&](const QString &why) {
        Answer answer = text(QStringLiteral("error"));
        answer.headers.emplace_back("X-Emulator-Problem",
                                    QString(why).replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString());
        return answer;
    };
    if (!read_document(fields.value(QStringLiteral("head_data")), request_head_layout, &problem))
        return refuse(QStringLiteral("head_data: ") + problem);
    // item_count must be a positive integer; lines are then read from item0 up to item<count-1>.
    const std::optional<qint64> count = to_integer(fields.value(QStringLiteral("item_count")));
    if (!count || *count <= 0)
        return refuse(QStringLiteral("item_count is not a positive number"));
    for (qint64 i = 0; i < *count; ++i) {
        const QString name = QStringLiteral("item") + QString::number(i);
        if (!read_document(fields.value(name), request_line_layout, &problem))
            return refuse(name + QStringLiteral(": ") + problem);
    }
    // Two lines: "ok" and the request's number from the shared counter.
    return text(QStringLiteral("ok\n") + QString::number(++doc_requests));
}

// An unreadable clientid answers "error"; otherwise the balance as number_text writes it.
Answer BackOfficeServer::Impl::get_deposit(const FormFields &fields)
{
    const std::optional<qint64> client = to_integer(fields.value(QStringLiteral("clientid")));
    if (!client)
        return text(QStringLiteral("error"));
    return text(number_text(store.deposit_balance(*client)));
}

// Refused with one message unless the client id is above 0, idlink is non-empty and value parses
// as a positive decimal; "!(value > 0)" also refuses a NaN.
Answer BackOfficeServer::Impl::set_deposit(const FormFields &fields)
{
    const std::optional<qint64> client = to_integer(fields.value(QStringLiteral("client_id")));
    const qint64 employee = to_integer(fields.value(QStringLiteral("employee_id"))).value_or(0);
    const QString idlink = fields.value(QStringLiteral("idlink")).trimmed();
    bool number = false;
    const double value = parse_decimal(fields.value(QStringLiteral("value")), &number);
    if (!client || *client <= 0 || idlink.isEmpty() || !number || !(value > 0))
        return text(QStringLiteral("Неверные данные списания депозита!"));
    double balance = 0;
    // A repeated idlink is answered "ok" just like a first debit; only a short balance falls
    // through to the message with the remaining balance.
    switch (store.debit_deposit(*client, employee, idlink, value, &balance)) {
    case DebitOutcome::done:
    case DebitOutcome::repeated:
        return text(QStringLiteral("ok"));
    case DebitOutcome::short_balance:
        break;
    }
    return text(QStringLiteral("Недостаточно средств на депозите клиента! Остаток: ") + number_text(balance));
}

// "001" when done; otherwise a code line and the reason, which the workstation shows.
Answer BackOfficeServer::Impl::update_certificates(const FormFields &fields)
{
    // t_certificate_id is a ";" list; one unreadable part, or an empty order_id, makes the request
    // unreadable while empty parts are skipped.
    const QString type = fields.value(QStringLiteral("type"));
    const QString order_key = fields.value(QStringLiteral("order_id")).trimmed();
    std::vector<qint64> ids;
    bool readable = !order_key.isEmpty();
    for (const QString &part :
         fields.value(QStringLiteral("t_certificate_id")).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const std::optional<qint64> id = to_integer(part);
        readable = readable && id.has_value();
        if (id)
            ids.push_back(*id);
    }
    const bool sale = type == QLatin1String("sale");
    // "sale" may cover several certificates, "use" exactly one: type "use" with "5;6" answers code
    // 006, as does any other type.
    if (!readable || ids.empty() || (!sale && type != QLatin1String("use")) || (!sale && ids.size() != 1))
        return text(QStringLiteral("006\nНеверный запрос по сертификату!"));
    // result.id names the certificate the outcome concerns, which goes into each refusal's text.
    const CertificateResult result =
        sale ? store.sell_certificates(ids, order_key) : store.use_certificate(ids.front(), order_key);
    const QString number = QString::number(result.id);
    switch (result.outcome) {
    case CertificateOutcome::done:
        return text(QStringLiteral("001"));
    case CertificateOutcome::unknown:
        return text(QStringLiteral("002\nСертификат № ") + number + QStringLiteral(" не найден!"));
    case CertificateOutcome::already_sold:
        return text(QStringLiteral("003\nСертификат № ") + number + QStringLiteral(" уже продан!"));
    case CertificateOutcome::not_sold:
        return text(QStringLiteral("004\nСертификат № ") + number + QStringLiteral(" не был продан!"));
    case CertificateOutcome::already_used:
        return text(QStringLiteral("005\nСертификат № ") + number + QStringLiteral(" уже использован!"));
    }
    // Reached only by an outcome outside the listed ones.
    return text(QStringLiteral("error"));
}

// value: one JSON object of seven strings. "ok" and the new client's id, or the reason it was refused.
Answer BackOfficeServer::Impl::add_client(const FormFields &fields)
{
    // The value must parse as a JSON object before any member is looked at.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(fields.value(QStringLiteral("value")).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return text(QStringLiteral("error\nНеверный формат данных клиента"));
    const QJsonObject object = document.object();
    const QStringList keys = {QStringLiteral("parent_id"), QStringLiteral("fio"), QStringLiteral("card"),
                              QStringLiteral("tel"),       QStringLiteral("adr"), QStringLiteral("sup_inf"),
                              QStringLiteral("dbir")};
    // All seven members must be present as strings, even empty ones; the first one missing is
    // named in the refusal.
    for (const QString &key : keys)
        if (!object.value(key).isString())
            return text(QStringLiteral("error\nНет поля ") + key);
    const std::optional<qint64> parent = to_integer(object.value(QStringLiteral("parent_id")).toString());
    const QString name = object.value(QStringLiteral("fio")).toString();
    // parent_id must be an integer of 0 or more and fio must hold more than white space.
    if (!parent || *parent < 0 || name.trimmed().isEmpty())
        return text(QStringLiteral("error\nНеверные данные клиента"));
    // The birthday comes as yyyy.mm.dd 00:00:00; the table keeps the date.
    const QString dbir = object.value(QStringLiteral("dbir")).toString();
    // Only the first ten characters, yyyy.MM.dd, are reread, and a valid date is stored as
    // yyyy-MM-dd; an empty dbir stores an empty date, while a non-empty unreadable one is refused.
    const QDate birthday = QDate::fromString(dbir.left(10), QStringLiteral("yyyy.MM.dd"));
    if (!dbir.isEmpty() && !birthday.isValid())
        return text(QStringLiteral("error\nНеверная дата рождения"));
    const qint64 id = store.add_client(
        *parent, name, object.value(QStringLiteral("card")).toString(), object.value(QStringLiteral("tel")).toString(),
        object.value(QStringLiteral("adr")).toString(), object.value(QStringLiteral("sup_inf")).toString(),
        birthday.isValid() ? birthday.toString(QStringLiteral("yyyy-MM-dd")) : QString());
    return text(QStringLiteral("ok\n") + QString::number(id));
}

// Refused unless the client id is above 0 and value parses as a positive decimal; the amount is
// rounded with round_money before it is stored.
Answer BackOfficeServer::Impl::add_client_deposit(const FormFields &fields)
{
    const std::optional<qint64> client = to_integer(fields.value(QStringLiteral("client_id")));
    const qint64 employee = to_integer(fields.value(QStringLiteral("employee_id"))).value_or(0);
    bool number = false;
    const double value = parse_decimal(fields.value(QStringLiteral("value")), &number);
    if (!client || *client <= 0 || !number || !(value > 0))
        return text(QStringLiteral("Неверные данные пополнения депозита!"));
    // Index 0 is the alternative a default Value holds, the one json_to_value uses for null, so a
    // client whose s_clients row has no id answers "not found".
    if (store.cell(QStringLiteral("s_clients"), *client, QStringLiteral("id")).index() == 0)
        return text(QStringLiteral("Контрагент не найден!"));
    store.add_deposit(*client, employee, round_money(value));
    return text(QStringLiteral("ok"));
}

// The id of the points movement, or an error line and the reason.
Answer BackOfficeServer::Impl::set_gift_points(const FormFields &fields)
{
    // Points are whole numbers: value must be an integer above 0, the client id above 0 and idlink
    // non-empty. A movement id comes back on success; nullopt from the store is reported with the
    // current points balance.
    const std::optional<qint64> client = to_integer(fields.value(QStringLiteral("client_id")));
    const qint64 employee = to_integer(fields.value(QStringLiteral("employee_id"))).value_or(0);
    const std::optional<qint64> value = to_integer(fields.value(QStringLiteral("value")));
    const QString idlink = fields.value(QStringLiteral("idlink")).trimmed();
    if (!client || *client <= 0 || !value || *value <= 0 || idlink.isEmpty())
        return text(QStringLiteral("error\nНеверные данные списания баллов"));
    const std::optional<qint64> movement = store.spend_points(*client, employee, idlink, *value);
    if (!movement)
        return text(QStringLiteral("error\nНедостаточно баллов у клиента! Остаток: ") +
                    number_text(store.points_balance(*client)));
    return text(QString::number(*movement));
}

// "001" and the certificate's record id when it may be sold ("sale") or used ("use"); otherwise a code line and
// the reason, which the workstation shows.
Answer BackOfficeServer::Impl::check_certificate(const FormFields &fields)
{
    // Checks run in a fixed order: bad type or empty bar code gives 006, unknown bar code 002, a
    // different kind 007 (only when certificate_id is above 0), then for "sale" an already sold
    // one 003, and for "use" an unsold one 004 or a used one 005.
    const QString type = fields.value(QStringLiteral("type"));
    const QString bar_code = fields.value(QStringLiteral("bar_code")).trimmed();
    const qint64 kind = to_integer(fields.value(QStringLiteral("certificate_id"))).value_or(0);
    if ((type != QLatin1String("sale") && type != QLatin1String("use")) || bar_code.isEmpty())
        return text(QStringLiteral("006\nНеверный запрос по сертификату!"));
    const std::optional<CertificateRecord> record = store.certificate_by_bar_code(bar_code);
    if (!record)
        return text(QStringLiteral("002\nСертификат со штрих-кодом ") + bar_code + QStringLiteral(" не найден!"));
    const QString number = QString::number(record->id);
    if (kind > 0 && record->kind != kind)
        return text(QStringLiteral("007\nСертификат № ") + number + QStringLiteral(" другого вида!"));
    if (type == QLatin1String("sale")) {
        if (!record->sold_order.isEmpty())
            return text(QStringLiteral("003\nСертификат № ") + number + QStringLiteral(" уже продан!"));
    } else {
        if (record->sold_order.isEmpty())
            return text(QStringLiteral("004\nСертификат № ") + number + QStringLiteral(" не был продан!"));
        if (!record->used_order.isEmpty())
            return text(QStringLiteral("005\nСертификат № ") + number + QStringLiteral(" уже использован!"));
    }
    return text(QStringLiteral("001\n") + number);
}

Answer BackOfficeServer::Impl::work_with_cash(const FormFields &fields, const Workplace &workplace)
{
    // A deposit or withdrawal: doc_type "add" or "take", value a JSON object of seven strings. The back office
    // refuses what it cannot read; the answer is "ok" and the document's number on the next line.
    const QString type = fields.value(QStringLiteral("doc_type"));
    // Any doc_type other than "add" or "take" is refused before the value is parsed.
    if (type != QLatin1String("add") && type != QLatin1String("take"))
        return text(QStringLiteral("error\nНеизвестный тип документа"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(fields.value(QStringLiteral("value")).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return text(QStringLiteral("error\nНеверный формат документа"));
    const QJsonObject value = document.object();
    static const QStringList members = {QStringLiteral("employee_id"), QStringLiteral("organization_id"),
                                        QStringLiteral("clientid"),    QStringLiteral("cash_id"),
                                        QStringLiteral("amount"),      QStringLiteral("note"),
                                        QStringLiteral("type_inout")};
    // Every listed member must be present as a string; only amount, cash_id and type_inout are
    // read, and the whole value text is stored.
    for (const QString &member : members)
        if (!value.value(member).isString())
            return text(QStringLiteral("error\nНет поля ") + member);
    bool amount_ok = false;
    const double amount = value.value(QStringLiteral("amount")).toString().toDouble(&amount_ok);
    if (!amount_ok || amount <= 0)
        return text(QStringLiteral("error\nНеверная сумма"));
    CashDocumentRecord record;
    record.doc_type = type;
    // toLongLong gives 0 for unreadable text, so "0", "" or junk all fall back to the signed-in
    // workplace's cash desk.
    record.cash_id = value.value(QStringLiteral("cash_id")).toString().toLongLong();
    if (record.cash_id <= 0)
        record.cash_id = workplace.cash_id;
    // Unreadable type_inout becomes 0, the reason the report uses for its balance line.
    record.type_inout = value.value(QStringLiteral("type_inout")).toString().toLongLong();
    record.amount = amount;
    record.value = fields.value(QStringLiteral("value"));
    return text(QStringLiteral("ok\n") + QString::number(store.add_cash_document(record)));
}

Answer BackOfficeServer::Impl::cash_report(const FormFields &fields, const Workplace &workplace)
{
    // One line per reason of the movements of the cash desk, and a line of the balance (reason 0) that carries the
    // start and end sums: cashid;cashname;inout_type;inout_name;sum_start;sum_in;sum_out;sum_end.
    qint64 cash_id = to_integer(fields.value(QStringLiteral("cash_id"))).value_or(0);
    // A missing cash_id falls back to the workplace's desk; with neither above 0 the report
    // answers "error".
    if (cash_id <= 0)
        cash_id = workplace.cash_id;
    if (cash_id <= 0)
        return text(QStringLiteral("error"));
    // Name and opening sum come from the store's meta entries "cash_name_<id>" and
    // "cash_start_<id>", defaulting to "Касса <id>" and 0.
    const QString cash_name = store.meta(QStringLiteral("cash_name_") + QString::number(cash_id),
                                         QStringLiteral("Касса ") + QString::number(cash_id));
    const double start =
        store.meta(QStringLiteral("cash_start_") + QString::number(cash_id), QStringLiteral("0")).toDouble();
    std::map<qint64, std::pair<double, double>> by_reason;
    double in = 0;
    double out = 0;
    // Each document adds its amount to its reason's in or out sum and to the desk's totals; any
    // doc_type other than "add" counts as out.
    for (const CashDocumentRecord &d : store.cash_documents(cash_id)) {
        auto &sums = by_reason[d.type_inout];
        (d.doc_type == QLatin1String("add") ? sums.first : sums.second) += d.amount;
        (d.doc_type == QLatin1String("add") ? in : out) += d.amount;
    }
    const auto number = [](double v) { return encode_row_value(Value(v)); };
    QStringList lines;
    // The balance line comes first with reason 0: start 100, deposits 50 and withdrawals 30 give
    // sum_start 100, zero in and out, and sum_end 120.
    lines.append(QStringList{QString::number(cash_id), cash_name, QStringLiteral("0"), QStringLiteral("Остаток"),
                             number(start), QStringLiteral("0"), QStringLiteral("0"), number(start + in - out)}
                     .join(QLatin1Char(';')));
    // Reasons follow in ascending order, since std::map sorts its keys; their lines carry only in
    // and out, with 0 for the start and end sums.
    for (const auto &[reason, sums] : by_reason) {
        const QString reason_name =
            value_text(store.cell(QStringLiteral("s_type_inout"), reason, QStringLiteral("name")));
        lines.append(QStringList{QString::number(cash_id), cash_name, QString::number(reason),
                                 QString(reason_name).replace(QLatin1Char(';'), QLatin1Char(',')), QStringLiteral("0"),
                                 number(sums.first), number(sums.second), QStringLiteral("0")}
                         .join(QLatin1Char(';')));
    }
    return text(lines.join(QLatin1Char('\n')));
}

// The figures are made up from each item's current quantity and sale price; only the quantity
// comes from stock, and a warehouse with no stock lines answers "empty".
Answer BackOfficeServer::Impl::material_report(const FormFields &fields)
{
    // The movements of the warehouse's goods, nineteen values a line: item, warehouse, reason and unit with their
    // names, then quantity, cost price and cost sum before, after, in and out. Quiet goods leave income empty.
    const qint64 warehouse = to_integer(fields.value(QStringLiteral("warehouseid"))).value_or(0);
    const QString warehouse_name =
        value_text(store.cell(QStringLiteral("s_warehouse"), warehouse, QStringLiteral("name")));
    std::map<qint64, double> quantities;
    for (const RemainsLine &line : store.remains_after(warehouse, 0))
        quantities[line.item_id] = line.quantity;
    if (quantities.empty())
        return text(QStringLiteral("empty"));
    const auto number = [](double v) { return encode_row_value(Value(v)); };
    QStringList lines;
    int n = 0;
    for (const auto &[item, after] : quantities) {
        const double price =
            value_text(store.cell(QStringLiteral("s_items"), item, QStringLiteral("price"))).toDouble();
        // round(price × 40) / 100 gives 40 % to the cent: a price of 125.5 gives round(5020) / 100
        // = 50.2.
        const double cost = std::round(price * 40) / 100; // cost is 40 % of the sale price
        // n starts at 1 here, so sold cycles 2, 3, 1, 2, ... over the items in id order, and every
        // fourth item also receives 10.
        const double sold = (++n % 3) + 1;
        const double received = n % 4 == 0 ? 10 : 0;
        // The quantity before is worked back from the one after: after 20, sold 2 and received 10
        // give 12.
        const double before = after + sold - received;
        lines.append(QStringList{
            QString::number(item), QString::number(warehouse),
            QString(warehouse_name).replace(QLatin1Char(';'), QLatin1Char(',')), QStringLiteral("2"),
            QStringLiteral("Реализация"), QStringLiteral("1"), QStringLiteral("шт"), number(before), number(cost),
            number(before * cost), number(after), number(cost), number(after * cost),
            received > 0 ? number(received) : QString(), received > 0 ? number(cost) : QString(),
            received > 0 ? number(received * cost) : QString(), number(sold), number(cost), number(sold * cost)}
                         .join(QLatin1Char(';')));
    }
    return text(lines.join(QLatin1Char('\n')));
}

// Only documents and requests answer GET, and faults and state accept any method; everything else
// needs POST. A POST to documents or requests passes the method check and ends at "unknown
// control".
Answer BackOfficeServer::Impl::control(const QString &method, const QString &path, const FormFields &fields)
{
    const QString what = path.mid(int(qstrlen("/__emulator/")));
    const auto ok = [] { return Answer{200, QStringLiteral("ok"), "text/plain; charset=utf-8", {}}; };
    const auto json_array = [](const QJsonArray &array) {
        return Answer{200,
                      QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)),
                      "application/json; charset=utf-8",
                      {}};
    };

    if (what == QLatin1String("documents") && method == QLatin1String("GET"))
        return json_array(store.documents(fields.value(QStringLiteral("kind"))));
    if (what == QLatin1String("requests") && method == QLatin1String("GET"))
        return json_array(store.requests(to_integer(fields.value(QStringLiteral("since"))).value_or(0),
                                         fields.value(QStringLiteral("path"))));
    if (method != QLatin1String("POST") && what != QLatin1String("faults") && what != QLatin1String("state"))
        return control_error(QStringLiteral("use POST"));

    // Posts a message as if from the back office; the answer is its id, or the store's reason with
    // status 400.
    if (what == QLatin1String("chat")) {
        QString error;
        const std::optional<qint64> id = chat_from_back_office(store, fields, now(), error);
        if (!id)
            return control_error(error);
        return Answer{200, QString::number(*id), "text/plain; charset=utf-8", {}};
    }
    if (what == QLatin1String("requests/clear")) {
        store.clear_requests();
        return ok();
    }
    if (what == QLatin1String("faults"))
        return json_array(faults.list());
    if (what == QLatin1String("faults/clear")) {
        faults.clear_all();
        return ok();
    }
    // A fault needs a path starting with "/"; mode "off" clears that path's fault, and garbage
    // also needs a kind. delay_ms, after and times are set only when sent, an unreadable value
    // then becoming 15000, 0 or -1; lines is a comma list whose unreadable entries are dropped.
    if (what == QLatin1String("fault")) {
        Fault fault;
        fault.path = fields.value(QStringLiteral("path"));
        if (!fault.path.startsWith(QLatin1Char('/')))
            return control_error(QStringLiteral("path must start with /"));
        const QString mode = fields.value(QStringLiteral("mode"));
        if (mode == QLatin1String("off")) {
            faults.clear(fault.path);
            return ok();
        }
        const std::optional<FaultMode> parsed = fault_mode_from(mode);
        if (!parsed)
            return control_error(QStringLiteral("mode: refuse, fail, redirect, blank, answer, garbage, stall or off"));
        fault.mode = *parsed;
        fault.table = fields.value(QStringLiteral("table"));
        fault.text = fields.value(QStringLiteral("text"));
        if (fault.mode == FaultMode::garbage) {
            const std::optional<Garbage> kind = garbage_from(fields.value(QStringLiteral("garbage")));
            if (!kind)
                return control_error(QStringLiteral("garbage: html, truncated, too_many, too_few or non_numeric_ids"));
            fault.garbage = *kind;
        }
        if (fields.has(QStringLiteral("delay_ms")))
            fault.delay_ms = int(to_integer(fields.value(QStringLiteral("delay_ms"))).value_or(15000));
        if (fields.has(QStringLiteral("after")))
            fault.after = int(to_integer(fields.value(QStringLiteral("after"))).value_or(0));
        if (fields.has(QStringLiteral("times")))
            fault.times = int(to_integer(fields.value(QStringLiteral("times"))).value_or(-1));
        for (const QString &line : fields.value(QStringLiteral("lines")).split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (const std::optional<qint64> n = to_integer(line))
                fault.lines.append(int(*n));
        faults.set(fault);
        return ok();
    }
    // row is a JSON object of column values for a known table; values go in the table's column
    // order, so a column the object leaves out is simply absent from the row.
    if (what == QLatin1String("row")) {
        const QString table = fields.value(QStringLiteral("table"));
        const QJsonObject object = QJsonDocument::fromJson(fields.value(QStringLiteral("row")).toUtf8()).object();
        const schema::Table *known = schema::find_table(table);
        if (!known || object.isEmpty())
            return control_error(QStringLiteral("table and row (a JSON object) are needed"));
        Row row;
        // The row goes in the table's column order, so its first column leads.
        for (const QString &column : known->columns)
            if (object.contains(column))
                row.emplace_back(column, json_to_value(object.value(column)));
        // Unknown columns are checked before put_row runs, so a row naming one stores nothing and
        // answers 400.
        for (auto it = object.begin(); it != object.end(); ++it)
            if (!known->columns.contains(it.key()))
                return control_error(QStringLiteral("no column ") + it.key());
        return Answer{200, QString::number(store.put_row(table, row)), "text/plain; charset=utf-8", {}};
    }
    // Answers "ok" when the store removed the row, else "no such row"; an unreadable id is refused
    // first.
    if (what == QLatin1String("delete_row")) {
        const std::optional<qint64> id = to_integer(fields.value(QStringLiteral("id")));
        if (!id)
            return control_error(QStringLiteral("id is needed"));
        return store.delete_row(fields.value(QStringLiteral("table")), *id)
                   ? ok()
                   : control_error(QStringLiteral("no such row"));
    }
    // version must be an integer and base_type "sqlite" or "mysql"; the statement text is stored
    // as sent.
    if (what == QLatin1String("change_script")) {
        const std::optional<qint64> version = to_integer(fields.value(QStringLiteral("version")));
        const QString dialect = fields.value(QStringLiteral("base_type"));
        if (!version || !dialect_from(dialect))
            return control_error(QStringLiteral("version and base_type (sqlite or mysql) are needed"));
        store.add_change_script(*version, dialect, fields.value(QStringLiteral("statement")));
        return ok();
    }
    if (what == QLatin1String("remains")) {
        const qint64 mark = store.add_remains(to_integer(fields.value(QStringLiteral("item_id"))).value_or(0),
                                              fields.value(QStringLiteral("quantity")).toDouble(),
                                              to_integer(fields.value(QStringLiteral("warehouseid"))).value_or(0),
                                              to_integer(fields.value(QStringLiteral("parentid"))).value_or(0));
        return Answer{200, QString::number(mark), "text/plain; charset=utf-8", {}};
    }
    // The offset is the gap from the real clock to the given time, so a time one hour ahead sets
    // 3600 and now() keeps running one hour ahead; an empty datetime resets it.
    if (what == QLatin1String("clock")) {
        const QString at = fields.value(QStringLiteral("datetime"));
        if (at.isEmpty()) {
            clock_offset_s = 0;
            return ok();
        }
        const std::optional<QDateTime> parsed = parse_datetime(at);
        if (!parsed)
            return control_error(QStringLiteral("datetime as yyyy-MM-dd hh:mm:ss"));
        clock_offset_s = QDateTime::currentDateTime().secsTo(*parsed);
        return ok();
    }
    // Each switch changes only when its field is sent; any value but "0" turns it on.
    if (what == QLatin1String("settings")) {
        if (fields.has(QStringLiteral("require_session")))
            require_session = fields.value(QStringLiteral("require_session")) != QLatin1String("0");
        if (fields.has(QStringLiteral("row_ids")))
            store.set_row_ids(fields.value(QStringLiteral("row_ids")) != QLatin1String("0"));
        return ok();
    }
    // Adds a certificate for the sale and use scripts; id and kind must be above 0, while bar code
    // and the two order fields may be empty.
    if (what == QLatin1String("certificate")) {
        CertificateRecord record;
        record.id = to_integer(fields.value(QStringLiteral("id"))).value_or(0);
        record.kind = to_integer(fields.value(QStringLiteral("kind"))).value_or(0);
        if (record.id <= 0 || record.kind <= 0)
            return control_error(QStringLiteral("id and kind (s_certificates.id) are needed"));
        record.bar_code = fields.value(QStringLiteral("bar_code"));
        record.sold_order = fields.value(QStringLiteral("sold_order"));
        record.used_order = fields.value(QStringLiteral("used_order"));
        store.add_certificate(record);
        return ok();
    }
    // Closes every session, so the next working request without a fresh login is refused while the
    // session check is on.
    if (what == QLatin1String("sessions/expire")) {
        store.close_all_sessions();
        return ok();
    }
    // Row counts cover only sync tables the schema knows, alongside the port, account and
    // settings.
    if (what == QLatin1String("state")) {
        QJsonObject tables;
        for (const QString &table : sync_table_names())
            if (schema::find_table(table))
                tables.insert(table, store.row_count(table));
        return json({{QStringLiteral("port"), bound_port},
                     {QStringLiteral("account_id"), store.meta(QStringLiteral("account_id"))},
                     {QStringLiteral("account_name"), store.meta(QStringLiteral("account_name"))},
                     {QStringLiteral("require_session"), require_session.load()},
                     {QStringLiteral("row_ids"), store.row_ids()},
                     {QStringLiteral("change_script_version"), store.last_change_script()},
                     {QStringLiteral("tables"), tables}});
    }
    return control_error(QStringLiteral("unknown control ") + what);
}

} // namespace velmora::backoffice

namespace velmora::backoffice {

// Each kind answers its own refusal word: "empty" for shifts, batches and unknown types, "err" for
// orders, "error" for messages, with the reason in X-Emulator-Problem. Accepted documents answer
// the number receive_document returns, each followed by ";".
Answer BackOfficeServer::Impl::recieve_doc(const FormFields &fields, const Workplace &workplace)
{
    const QString kind = fields.value(QStringLiteral("type"));
    QString problem;
    // problem is captured by reference, so text set just before a call is what the header carries.
    const auto refuse = [&](const QString &word) {
        Answer answer = text(word);
        answer.headers.emplace_back("X-Emulator-Problem",
                                    QString(problem).replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString());
        return answer;
    };
    if (kind == QLatin1String("d_changes")) {
        const auto shift = read_document(fields.value(QStringLiteral("value")), shift_layout, &problem);
        if (!shift)
            return refuse(QStringLiteral("empty"));
        // A shift is keyed by its own id and stored as the raw value text.
        return text(QString::number(store.receive_document(kind, workplace.id, shift->at(QStringLiteral("id")),
                                                           fields.value(QStringLiteral("value")))) +
                    QLatin1Char(';'));
    }
    if (kind == QLatin1String("d_order") || kind == QLatin1String("d_order_online")) {
        const bool open_order = kind == QLatin1String("d_order_online");
        // The header's layout depends on the kind: closed orders carry two members more than open
        // ones.
        const auto header = read_document(fields.value(QStringLiteral("value")), order_layout(open_order), &problem);
        if (!header)
            return refuse(QStringLiteral("err"));
        // The whole document as one JSON text: header, lines, payment parts.
        QJsonObject stored{{QStringLiteral("value"), fields.value(QStringLiteral("value"))}};
        // item_count may be 0 here, unlike batches; a negative or unreadable count is refused.
        const std::optional<qint64> lines = to_integer(fields.value(QStringLiteral("item_count")));
        if (!lines || *lines < 0) {
            problem = QStringLiteral("item_count");
            return refuse(QStringLiteral("err"));
        }
        QJsonArray line_texts;
        for (qint64 i = 0; i < *lines; ++i) {
            const QString name = QStringLiteral("item") + QString::number(i);
            // Lines must be item0 to item<count-1>, each present and readable against line_layout.
            if (!fields.has(name) || !read_document(fields.value(name), line_layout, &problem)) {
                problem = name + QStringLiteral(": ") + problem;
                return refuse(QStringLiteral("err"));
            }
            line_texts.append(fields.value(name));
        }
        // One line beyond the count is refused too: item_count 2 with item2 sent fails.
        if (fields.has(QStringLiteral("item") + QString::number(*lines))) {
            problem = QStringLiteral("more lines than item_count");
            return refuse(QStringLiteral("err"));
        }
        stored.insert(QStringLiteral("items"), line_texts);
        const bool has_parts = fields.has(QStringLiteral("type_price_count"));
        // Payment parts travel with an order paid by price types (payment_id 0) and never otherwise.
        if (open_order ? has_parts : has_parts != (header->at(QStringLiteral("payment_id")) == QLatin1String("0"))) {
            problem = QStringLiteral("type_price_count does not match payment_id");
            return refuse(QStringLiteral("err"));
        }
        if (has_parts) {
            const std::optional<qint64> parts = to_integer(fields.value(QStringLiteral("type_price_count")));
            QJsonArray part_texts;
            // An unreadable part count skips the loop and is refused just below.
            for (qint64 i = 0; parts && i < *parts; ++i) {
                const QString name = QStringLiteral("t_order_price_type") + QString::number(i);
                const auto part = read_document(fields.value(name), price_type_layout, &problem);
                // Each part must be present, readable and point at this order: header id "15" with
                // a part whose orderid is "16" is refused.
                if (!fields.has(name) || !part ||
                    part->at(QStringLiteral("orderid")) != header->at(QStringLiteral("id"))) {
                    problem = name + QStringLiteral(": ") + problem;
                    return refuse(QStringLiteral("err"));
                }
                part_texts.append(fields.value(name));
            }
            if (!parts) {
                problem = QStringLiteral("type_price_count");
                return refuse(QStringLiteral("err"));
            }
            stored.insert(QStringLiteral("price_types"), part_texts);
        }
        // Orders are keyed by id and creation time joined by a space, and stored as the compact
        // JSON holding value, items and, when sent, price_types.
        return text(QString::number(store.receive_document(
                        kind, workplace.id,
                        header->at(QStringLiteral("id")) + QLatin1Char(' ') + header->at(QStringLiteral("creation_dt")),
                        QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)))) +
                    QLatin1Char(';'));
    }
    // Batches use fields actions0, actions1, ... for audit records or logs0, logs1, ... for
    // journal records, and need an item_count above 0.
    if (kind == QLatin1String("z_strange_actions") || kind == QLatin1String("z_logs")) {
        const bool audit = kind == QLatin1String("z_strange_actions");
        const QString prefix = audit ? QStringLiteral("actions") : QStringLiteral("logs");
        const std::optional<qint64> count = to_integer(fields.value(QStringLiteral("item_count")));
        if (!count || *count <= 0) {
            problem = QStringLiteral("item_count");
            return refuse(QStringLiteral("empty"));
        }
        // Each record is read before any is stored: a batch is taken whole or refused.
        std::vector<std::pair<QString, QString>> records;
        for (qint64 i = 0; i < *count; ++i) {
            const QString name = prefix + QString::number(i);
            const auto record = read_document(fields.value(name), audit ? audit_layout : journal_layout, &problem);
            if (!fields.has(name) || !record) {
                problem = name + QStringLiteral(": ") + problem;
                return refuse(QStringLiteral("empty"));
            }
            records.emplace_back(record->at(QStringLiteral("id")), fields.value(name));
        }
        // One number and ";" per record in order, so a batch of three answers three numbers.
        QString answer;
        for (const auto &[key, document] : records)
            answer += QString::number(store.receive_document(kind, workplace.id, key, document)) + QLatin1Char(';');
        return text(answer);
    }
    // Messages come in the field managerMsg rather than value and are keyed by their id.
    if (kind == QLatin1String("z_manage_msg")) {
        const auto message = read_document(fields.value(QStringLiteral("managerMsg")), message_layout, &problem);
        if (!message)
            return refuse(QStringLiteral("error"));
        return text(QString::number(store.receive_document(kind, workplace.id, message->at(QStringLiteral("id")),
                                                           fields.value(QStringLiteral("managerMsg")))) +
                    QLatin1Char(';'));
    }
    // An unknown type is answered "empty" with the reason "unknown type".
    problem = QStringLiteral("unknown type");
    return refuse(QStringLiteral("empty"));
}

} // namespace velmora::backoffice
