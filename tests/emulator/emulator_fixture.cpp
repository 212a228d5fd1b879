/*
 * Runs a back-office emulator in-process for tests: a store in m_dir, seeded with the demo venue
 * and served over HTTP on a loopback port. Tests call get and post, which send the session cookie
 * that login captures. They also call fault, clear_faults and requests, which drive the emulator's
 * control endpoints. restart rebuilds both store and server over the same directory, while go_down
 * and come_back stop and start only the server, keeping the store and the port.
 */
#include "emulator/emulator_fixture.h"

#include "backoffice/demo_venue.h"

#include <QJsonDocument>
#include <gtest/gtest.h>
#include <httplib.h>

namespace velmora::testing {

using namespace velmora::backoffice;

EmulatorFixture::EmulatorFixture()
{
    m_store = std::make_unique<BackOfficeStore>(m_dir.path());
    seed_demo_venue(*m_store);
    m_server = std::make_unique<BackOfficeServer>(*m_store);
    // Port 0 lets the server choose a free port, and start returns the bound port; a result of
    // zero or less counts as failure.
    m_port = m_server->start(QStringLiteral("127.0.0.1"), 0);
    if (m_port <= 0)
        throw std::runtime_error("the emulator did not start");
}

EmulatorFixture::~EmulatorFixture()
{
    // The server goes first because it was built over a reference to the store.
    m_server.reset();
    m_store.reset();
}

void EmulatorFixture::restart()
{
    m_server.reset();
    m_store.reset();
    // Rebuilds over the same directory and seeds again as the constructor does; the new port may
    // differ from the old one.
    m_store = std::make_unique<BackOfficeStore>(m_dir.path());
    seed_demo_venue(*m_store);
    m_server = std::make_unique<BackOfficeServer>(*m_store);
    m_port = m_server->start(QStringLiteral("127.0.0.1"), 0);
    if (m_port <= 0)
        throw std::runtime_error("the emulator did not start again");
}

void EmulatorFixture::go_down()
{
    // The store and m_port survive, so come_back can rebind the same port.
    m_server.reset();
}

void EmulatorFixture::come_back()
{
    m_server = std::make_unique<BackOfficeServer>(*m_store);
    if (m_server->start(QStringLiteral("127.0.0.1"), m_port) != m_port)
        throw std::runtime_error("the emulator did not come back on its port");
}

namespace {

Reply to_reply(const httplib::Result &result)
{
    Reply reply;
    // A request that fails, for example from no connection or a timeout, returns the default
    // Reply.
    if (!result)
        return reply;
    reply.status = result->status;
    reply.body = QString::fromStdString(result->body);
    reply.set_cookie = QString::fromStdString(result->get_header_value("Set-Cookie"));
    return reply;
}

httplib::Client make_client(int port, int read_timeout_ms)
{
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(2, 0);
    // Splits milliseconds: 2500 gives 2 s and 500000 µs.
    client.set_read_timeout(read_timeout_ms / 1000, (read_timeout_ms % 1000) * 1000);
    // Redirects come back unfollowed so tests can check their status and headers.
    client.set_follow_location(false);
    return client;
}

} // namespace

Reply EmulatorFixture::get(const std::string &path, int read_timeout_ms)
{
    httplib::Client client = make_client(port(), read_timeout_ms);
    httplib::Headers headers;
    if (!m_cookie.empty())
        headers.emplace("Cookie", m_cookie);
    return to_reply(client.Get(path, headers));
}

Reply EmulatorFixture::post(const std::string &path, const Fields &fields, int read_timeout_ms)
{
    httplib::Client client = make_client(port(), read_timeout_ms);
    httplib::Headers headers;
    if (!m_cookie.empty())
        headers.emplace("Cookie", m_cookie);
    httplib::Params params;
    for (const auto &[name, value] : fields)
        params.emplace(name, value);
    // The client sends Params in key order; the workstation's field order matters for need_download, so the body
    // is written here in the given order.
    std::string body;
    for (const auto &[name, value] : fields) {
        if (!body.empty())
            body += '&';
        body += httplib::detail::encode_query_param(name) + '=' + httplib::detail::encode_query_param(value);
    }
    return to_reply(client.Post(path, headers, body, "application/x-www-form-urlencoded"));
}

void EmulatorFixture::login()
{
    const Reply reply = post("/login_ajax.php", {{"login", "kassa1.demo"}, {"password", "demo2026"}, {"chk", "1"}});
    ASSERT_EQ(reply.status, 200);
    ASSERT_TRUE(reply.body.contains(QStringLiteral("\"type\":\"login\""))) << reply.body.toStdString();
    // Keeps only the part before the first ';', so "PHPSESSID=abc; path=/" becomes
    // "PHPSESSID=abc".
    m_cookie = reply.set_cookie.section(QLatin1Char(';'), 0, 0).toStdString();
    // rfind from position 0 tests for the prefix.
    ASSERT_EQ(m_cookie.rfind("PHPSESSID=", 0), 0u);
}

void EmulatorFixture::fault(const Fields &fields)
{
    const Reply reply = post("/__emulator/fault", fields);
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
}

void EmulatorFixture::clear_faults()
{
    ASSERT_EQ(post("/__emulator/faults/clear", {}).status, 200);
}

QJsonArray EmulatorFixture::requests(const QString &path)
{
    const Reply reply = get("/__emulator/requests?path=" + httplib::detail::encode_query_param(path.toStdString()));
    // A body that is not a JSON array gives an empty array.
    return QJsonDocument::fromJson(reply.body.toUtf8()).array();
}

} // namespace velmora::testing
