#pragma once

// The chat between points, the account's employees and the back-office account, without widgets: the tree of peers
// with their unread counts, a conversation's lines (marked read only when the person can see them), the count that
// tells the window to refresh, and sending through the back office's chat.php. The window speaks for the
// workstation's own point. Texts and ids reach SQL bound; a message counts as sent only when the back office
// answered with a numeric id.

#include <QString>
#include <optional>
#include <vector>

namespace velmora {

class Clock;
class Prompts;
class TDM_BASE;
class TDM_HTTP;

namespace chat {

inline const QString chat_path = QStringLiteral("/front/php_local/chat.php");
inline constexpr int send_timeout_ms = 10000;
inline constexpr int refresh_interval_ms = 10000;

// The tree's node data: the two roots and the account; any other value is the peer's id.
inline constexpr qint64 points_root = -1;
inline constexpr qint64 employees_root = -2;
inline constexpr qint64 account_node = -3;

inline const QString not_sent_text = QStringLiteral("Сообщение не было отправлено...");

struct ChatNode
{
    QString text; // the name, then "(2)" while two messages wait unread
    QString name;
    qint64 data = 0;
    int unread = 0;
    std::vector<ChatNode> children;
};

struct ChatLine
{
    enum class Style { incoming, outgoing, text, blank };
    Style style = Style::text;
    QString text;
};

struct Conversation
{
    qint64 parent = 0;
    qint64 node = 0;
    QString peer_name; // empty for the account
    std::vector<ChatLine> lines;
};

struct SendResult
{
    bool sent = false;
    QString error_line; // what the conversation view adds when it was not
};

class ChatModel
{
public:
    ChatModel(TDM_BASE &base, TDM_HTTP &http, Prompts &prompts, const Clock &clock);

    // open_chat's checks: the account's login, then the internet; false with the message shown.
    bool open_checks();
    // "Сеанс: " + the point's name.
    QString session_caption();

    // The roots "Торговые точки" (the points) and "Сотрудники" ("[Аккаунт]" first, then the employees), each peer
    // with the count of its unread messages to this point. Nothing on a database error.
    std::optional<std::vector<ChatNode>> build_tree_ap(QString *error = nullptr);

    // The conversation with the node under parent (-1 a point, -2 an employee or the account); its rows are marked
    // read only when mark_read (the window is on screen). Nothing for node 0 or on a database error.
    std::optional<Conversation> get_messages(qint64 parent, qint64 node, bool mark_read, QString *error = nullptr);

    // The chat table's row count against the one seen last; true when it changed (the window refreshes).
    // A failed read changes nothing.
    bool get_rec_count();
    qint64 rec_count() const { return m_rec_count; }
    void reset() { m_rec_count = -1; }

    // Sends the text to the node under parent and copies it into the local table. Empty text sends nothing.
    SendResult send_msg(qint64 parent, qint64 node, const QString &text);

private:
    qint64 unread_count(const QString &sql, qint64 peer);

    TDM_BASE &m_base;
    TDM_HTTP &m_http;
    Prompts &m_prompts;
    const Clock &m_clock;
    qint64 m_rec_count = -1;
};

} // namespace chat
} // namespace velmora
