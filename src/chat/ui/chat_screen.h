#pragma once

// TFM_CHAT: the chat window of the main screen, one a main screen, shown beside whatever runs and kept on top. The
// tree of peers on the left, the conversation on the right; it refreshes every 10 s from the first opening on, and
// marks a conversation read only while it is on screen.

#include "chat/chat_model.h"

#include <QDialog>
#include <QTimer>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace velmora {

class AppContext;

namespace chat {

class TFM_CHAT : public QDialog
{
    Q_OBJECT
public:
    static constexpr int window_width = 792;
    static constexpr int window_height = 573;

    TFM_CHAT(AppContext &context, QWidget *main);

    // The checks, the contents reset, the tree, then the window shown and the refresh started. False (message
    // shown) when the account or the internet cannot be reached.
    bool open_chat();
    void build_tree_ap();
    void get_messages(qint64 parent, qint64 node);
    void get_rec_count();
    void send_msg();
    void keyboardClick();

    // A flag of the identity: the window speaks for the point.
    bool asAp = true;
    bool asEmp = false;

    ChatModel &model() { return m_model; }
    QTreeWidget *tree() const { return m_tree; }
    QTextBrowser *view() const { return m_view; }
    QPlainTextEdit *input() const { return m_input; }
    QLabel *caption_line() const { return m_caption; }
    QWidget *conversation_panel() const { return m_panel; }
    QTimer &refresh_timer() { return m_timer; }
    qint64 current_parent() const { return m_parent; }
    qint64 current_node() const { return m_node; }
    // The tree's item for a node under a root; null when there is none.
    QTreeWidgetItem *node_item(qint64 parent, qint64 node) const;

private:
    void node_selected(QTreeWidgetItem *item);
    void show_conversation(const Conversation &conversation);

    AppContext &m_context;
    ChatModel m_model;
    QTreeWidget *m_tree = nullptr;
    QWidget *m_panel = nullptr;
    QLabel *m_caption = nullptr;
    QTextBrowser *m_view = nullptr;
    QPlainTextEdit *m_input = nullptr;
    QTimer m_timer;
    qint64 m_parent = 0;
    qint64 m_node = 0;
};

// The main screen's chat window (created with it on first use), opened.
TFM_CHAT *open_chat(AppContext &context, QWidget *main);

} // namespace chat
} // namespace velmora
