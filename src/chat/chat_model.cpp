/*
 * Backs a chat between this point and other points or employees, using the local chat table and
 * the back office over HTTP. build_tree_ap builds two roots, points and employees, with unread
 * counts. get_messages turns one conversation into styled lines and can mark it viewed.
 * get_rec_count lets a caller poll for changes. send_msg posts a message and then stores it
 * locally under the id the back office returns. A conversation is addressed by a parent, which is
 * points_root or employees_root, and a node, which is the peer's id. When there is no database
 * connection, each method returns an empty, false or nullopt result.
 */
#include "chat/chat_model.h"

#include "base/clock.h"
#include "base/prompts.h"
#include "cloud/http_transport.h"
#include "cloud/tdm_http.h"
#include "db/connection.h"
#include "db/tdm_base.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace velmora::chat {

namespace {

// One format is used to check the back office's dt, to build the fallback time from the clock, and
// to show QDateTime values.
const QString datetime_format = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// The id the back office gave the message: a whole number above 0, as a JSON number or a text of digits.
std::optional<qint64> message_id(const QJsonValue &value)
{
    // Numbers must be whole, at least 1 and below 9e15, which is under 2^53, so the double holds
    // the integer exactly. For example, 42.0 gives 42, while 42.5 and 0 give nullopt.
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (number >= 1 && number < 9.0e15 && number == static_cast<double>(static_cast<qint64>(number)))
            return static_cast<qint64>(number);
        return std::nullopt;
    }
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    // Text must round-trip through QString::number. So "42" is accepted, but "042", " 42" and
    // "+42" are rejected even though toLongLong would parse them.
    if (!ok || id <= 0 || text != QString::number(id))
        return std::nullopt;
    return id;
}

// The input box's lines joined as the back office keeps them.
QString crlf_lines(const QString &text)
{
    // "\r\n" is reduced first so that it does not become two breaks. For example, "a\r\nb\rc\nd"
    // becomes "a\r\nb\r\nc\r\nd".
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    unified.replace(u'\r', u'\n');
    return unified.split(u'\n').join(QStringLiteral("\r\n"));
}

QString datetime_text(const QVariant &value)
{
    // Date-times are formatted directly. Any other value is taken as text with its 'T' separator
    // replaced by a space, so ISO text matches the same layout.
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(datetime_format);
    return value.toString().replace(u'T', u' ');
}

} // namespace

ChatModel::ChatModel(TDM_BASE &base, TDM_HTTP &http, Prompts &prompts, const Clock &clock)
    : m_base(base), m_http(http), m_prompts(prompts), m_clock(clock)
{
}

// Authorization needs a database connection and is checked before the internet connection. Each
// failure shows its own message and returns false.
bool ChatModel::open_checks()
{
    db::Connection *c = m_base.dbConnect();
    if (!c || !m_http.auth(*c)) {
        m_prompts.show_message(QStringLiteral("Не удалось авторизоваться повторите попытку!"));
        return false;
    }
    if (!m_http.check_internet_connection()) {
        m_prompts.show_message(QStringLiteral("Отсутствует интеренет соединение..."));
        return false;
    }
    return true;
}

QString ChatModel::session_caption()
{
    // With no connection or no matching row, the caption is still returned, with an empty name.
    db::Connection *c = m_base.dbConnect();
    const QString name =
        c ? c->query(QStringLiteral("SELECT name FROM s_automated_point WHERE id=?"), {m_base.idap()}).first_text()
          : QString();
    return QStringLiteral("Сеанс: ") + name;
}

// The SQL must have two placeholders, the peer first and this point's id second. Returns 0 with no
// connection, and also when the first value is not a number.
qint64 ChatModel::unread_count(const QString &sql, qint64 peer)
{
    db::Connection *c = m_base.dbConnect();
    return c ? c->query(sql, {peer, m_base.idap()}).first_text().toLongLong() : 0;
}

std::optional<std::vector<ChatNode>> ChatModel::build_tree_ap(QString *error)
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return std::nullopt;
    // The display text adds the unread count only when it is positive. For example, a peer named
    // "Bar" with 3 unread messages becomes "Bar(3)", and with 0 just "Bar".
    const auto add_child = [](ChatNode &root, qint64 id, const QString &name, qint64 count) {
        ChatNode node;
        node.name = name;
        node.data = id;
        node.unread = int(count);
        node.text = count > 0 ? name + u'(' + QString::number(count) + u')' : name;
        root.children.push_back(std::move(node));
    };

    // Point children count unread messages sent from that point to this one. The list also
    // includes this point itself.
    ChatNode points{QStringLiteral("Торговые точки"), QStringLiteral("Торговые точки"), points_root, 0, {}};
    const db::Result ap = c->query(QStringLiteral("SELECT id,name FROM s_automated_point ORDER BY id"));
    if (!ap.ok) {
        if (error)
            *error = ap.error;
        return std::nullopt;
    }
    for (qsizetype i = 0; i < qsizetype(ap.rows.size()); ++i) {
        const qint64 id = ap.value(i, u"id").toLongLong();
        add_child(points, id, ap.value(i, u"name").toString(),
                  unread_count(QStringLiteral("SELECT count(id) FROM chat as c  WHERE (c.from_ap=? and c.to_ap=?) "
                                              "and (c.viewed=0 OR c.viewed IS NULL)"),
                               id));
    }

    ChatNode employees{QStringLiteral("Сотрудники"), QStringLiteral("Сотрудники"), employees_root, 0, {}};
    // The account entry is always the first child under employees and carries account_node as its
    // data.
    employees.children.push_back({QStringLiteral("[Аккаунт]"), QString(), account_node, 0, {}});
    const db::Result emp =
        c->query(QStringLiteral("SELECT id,name FROM s_employee WHERE isuser=1 and mark_deleted=0 ORDER BY id"));
    if (!emp.ok) {
        if (error)
            *error = emp.error;
        return std::nullopt;
    }
    // If either list query fails, the method returns nullopt with that query's error, so a partial
    // tree is never returned. A failing unread count only shows as 0.
    for (qsizetype i = 0; i < qsizetype(emp.rows.size()); ++i) {
        const qint64 id = emp.value(i, u"id").toLongLong();
        add_child(employees, id, emp.value(i, u"name").toString(),
                  unread_count(QStringLiteral("SELECT count(id) FROM chat as c  WHERE (c.from_employee=? and "
                                              "c.to_ap=?) and (c.viewed=0 OR c.viewed IS NULL)"),
                               id));
    }
    std::vector<ChatNode> tree;
    tree.push_back(std::move(points));
    tree.push_back(std::move(employees));
    return tree;
}

std::optional<Conversation> ChatModel::get_messages(qint64 parent, qint64 node, bool mark_read, QString *error)
{
    // Only a nonzero node under one of the two roots is accepted.
    if (node == 0 || (parent != points_root && parent != employees_root))
        return std::nullopt;
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return std::nullopt;
    const qint64 point = m_base.idap();
    const bool to_point = parent == points_root;
    // Both directions of the conversation are read. Sorting by dt and then id keeps messages with
    // equal times in insertion order.
    const db::Result r =
        to_point ? c->query(QStringLiteral("SELECT c.id,c.msg,c.dt,(c.to_ap) as income FROM chat as c  WHERE "
                                           "(c.from_ap=? and c.to_ap=?) OR (c.from_ap=? and c.to_ap=?) ORDER BY c.dt, "
                                           "c.id"),
                            {node, point, point, node})
                 : c->query(QStringLiteral("SELECT c.id,c.msg,c.dt,(c.to_ap) as income FROM chat as c  WHERE "
                                           "(c.from_employee=? and c.to_ap=?) OR (c.to_employee=? and c.from_ap=?) "
                                           "ORDER BY c.dt, c.id"),
                            {node, point, node, point});
    if (!r.ok) {
        if (error)
            *error = r.error;
        return std::nullopt;
    }
    Conversation out;
    out.parent = parent;
    out.node = node;
    // No name is looked up for the account node, so its incoming headers read "[]  [time]".
    if (node != account_node)
        out.peer_name = c->query(to_point ? QStringLiteral("SELECT name FROM s_automated_point WHERE id=?")
                                          : QStringLiteral("SELECT name FROM s_employee WHERE id=?"),
                                 {node})
                            .first_text();
    for (qsizetype i = 0; i < qsizetype(r.rows.size()); ++i) {
        const QString dt = datetime_text(r.value(i, u"dt"));
        const QVariant income = r.value(i, u"income");
        // A message counts as incoming only when its to_ap is this point. A NULL to_ap, as on
        // messages sent to an employee, counts as outgoing.
        if (!income.isNull() && income.toLongLong() == point)
            out.lines.push_back({ChatLine::Style::incoming, u'[' + out.peer_name + QStringLiteral("]  [") + dt + u']'});
        else
            out.lines.push_back({ChatLine::Style::outgoing, u'[' + dt + u']'});
        // Every message becomes three lines: a header, the text and a blank separator.
        out.lines.push_back({ChatLine::Style::text, r.value(i, u"msg").toString()});
        out.lines.push_back({ChatLine::Style::blank, QString()});
    }
    // One UPDATE is run per fetched row, this point's own messages included. The condition skips
    // rows already viewed, and UPDATE results are not checked.
    if (mark_read)
        for (qsizetype i = 0; i < qsizetype(r.rows.size()); ++i)
            c->query(QStringLiteral("UPDATE chat SET viewed=1 WHERE id=? AND (viewed=0 OR viewed IS NULL)"),
                     {r.value(i, u"id")});
    return out;
}

bool ChatModel::get_rec_count()
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return false;
    const db::Result r = c->query(QStringLiteral("SELECT count(id) as c FROM chat"));
    if (!r.ok || r.empty())
        return false;
    const qint64 count = r.value(0, u"c").toLongLong();
    // Returns true only when the total row count differs from the previous call's, or from the
    // starting value of m_rec_count on the first call.
    if (count == m_rec_count)
        return false;
    m_rec_count = count;
    return true;
}

SendResult ChatModel::send_msg(qint64 parent, qint64 node, const QString &text)
{
    SendResult result;
    // Blank text or an invalid address returns the result untouched, and nothing is sent.
    if (text.trimmed().isEmpty() || node == 0 || (parent != points_root && parent != employees_root))
        return result;
    const qint64 point = m_base.idap();
    const bool to_point = parent == points_root;
    // The text is converted to CRLF once and used both for posting and for the local row, so the
    // duplicate check below compares the same text.
    const QString msg = crlf_lines(text);
    FormFields fields;
    fields.append({QStringLiteral("opearation"), QStringLiteral("send")});
    fields.append({QStringLiteral("ap_from"), QString::number(point)});
    // The recipient's field name tells the back office whether node is a point or an employee.
    fields.append({to_point ? QStringLiteral("ap_to") : QStringLiteral("emp_to"), QString::number(node)});
    fields.append({QStringLiteral("msg"), msg});
    const QString answer = m_http.postQuery(chat_path, fields, {}, send_timeout_ms);

    // Non-JSON or malformed answers are shown in full after not_sent_text.
    const auto failed = [&result](const QString &why) {
        result.error_line = not_sent_text + u' ' + why;
        return result;
    };
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(answer.toUtf8(), &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject())
        return failed(answer);
    const QJsonObject object = document.object();
    // An answer of type "error" gives not_sent_text alone, without the answer's details.
    if (object.value(QStringLiteral("type")).toString() == u"error") {
        result.error_line = not_sent_text;
        return result;
    }
    const std::optional<qint64> id = message_id(object.value(QStringLiteral("id")));
    if (!id)
        return failed(answer);
    QString dt = object.value(QStringLiteral("dt")).toString();
    // The back office's time is kept when it parses in the shared format; otherwise the local
    // clock's time is stored.
    if (!QDateTime::fromString(dt, datetime_format).isValid())
        dt = m_clock.now().toString(datetime_format);

    db::Connection *c = m_base.dbConnect();
    if (!c)
        return failed(QStringLiteral("Нет подключения к базе данных"));
    const db::Result r =
        c->query(to_point ? QStringLiteral("INSERT INTO chat (id,from_ap,to_ap,msg,dt)VALUES(?,?,?,?,?)")
                          : QStringLiteral("INSERT INTO chat (id,from_ap,to_employee,msg,dt)VALUES(?,?,?,?,?)"),
                 {*id, point, node, msg, dt});
    // A download may have brought the same message in first; another row under its id is a failure.
    if (!r.ok && c->query(QStringLiteral("SELECT id FROM chat WHERE id=? AND msg=?"), {*id, msg}).empty())
        return failed(r.error);
    // sent is set only after the row is stored, or after a row with the same id and text is found.
    result.sent = true;
    return result;
}

} // namespace velmora::chat
