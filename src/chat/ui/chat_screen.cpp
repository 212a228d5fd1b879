/*
 * Builds the chat window's widgets and passes work between them and ChatModel: the peer tree on
 * the left, and a caption, an HTML view, an input box and two buttons on the right. Picking a
 * child item in the tree loads its conversation through get_messages, which records the open pair
 * in m_parent and m_node. The refresh timer calls get_rec_count, which reloads that conversation
 * and the tree only when the model reports a changed row count. open_chat must run before any of
 * this, because it runs the checks, resets the state, builds the tree and starts the timer.
 */
#include "chat/ui/chat_screen.h"

#include "base/prompts.h"
#include "shell/app_context.h"
#include "ui/accessible_names.h"
#include "ui/touch.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velmora::chat {

namespace {

// Each item keeps the model's node id (negative for the roots and the account) and the peer's name
// under these roles. The displayed text can differ from the name because it may carry an unread
// count.
constexpr int data_role = Qt::UserRole + 1;
constexpr int name_role = Qt::UserRole + 2;

// The text is escaped first, so a "<" in a message shows as text instead of markup. "\r\n" is
// replaced before lone "\n" and "\r" so that a Windows break becomes one <br>, not two: "a\r\nb"
// gives "a<br>b".
QString html_lines(const QString &text)
{
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    escaped.replace(u'\n', QStringLiteral("<br>"));
    escaped.replace(u'\r', QStringLiteral("<br>"));
    return escaped;
}

// pre-wrap keeps runs of spaces in the message as typed.
QString coloured(const QString &text, const char *colour)
{
    return QStringLiteral("<span style=\"color:%1; white-space:pre-wrap\">").arg(QLatin1String(colour)) +
           html_lines(text) + QStringLiteral("</span>");
}

} // namespace

// The window is top-level, non-modal and kept above the others, but it is parented to main so that
// the free open_chat can find it again as a direct child.
TFM_CHAT::TFM_CHAT(AppContext &context, QWidget *main)
    : QDialog(main, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                        Qt::WindowStaysOnTopHint),
      m_context(context), m_model(context.base(), context.http(), context.prompts(), context.clock())
{
    setObjectName(QStringLiteral("TFM_CHAT"));
    setWindowTitle(QStringLiteral("Чат"));
    setModal(false);
    resize(window_width, window_height);
    setFont(ui::sized(font(), 11));

    auto *root = new QHBoxLayout(this);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("tree_peers"));
    m_tree->setAccessibleName(QStringLiteral("Собеседники"));
    m_tree->setFixedWidth(233);
    m_tree->setHeaderHidden(true);
    m_tree->setFont(ui::sized(font(), 12));
    // A long name loses its middle, so the unread count at its end stays in sight.
    m_tree->setTextElideMode(Qt::ElideMiddle);
    // Only the new current item matters here; the previous one is ignored.
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { node_selected(current); });
    root->addWidget(m_tree);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("pnl_conversation"));
    auto *panel = new QVBoxLayout(m_panel);
    panel->setContentsMargins(0, 0, 0, 0);
    m_caption = new QLabel(m_panel);
    m_caption->setObjectName(QStringLiteral("lbl_caption"));
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setFont(ui::sized(font(), 13, true));
    panel->addWidget(m_caption);
    m_view = new QTextBrowser(m_panel);
    m_view->setObjectName(QStringLiteral("memo_chat"));
    m_view->setAccessibleName(QStringLiteral("Переписка"));
    m_view->setOpenLinks(false);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    panel->addWidget(m_view, 1);
    m_input = new QPlainTextEdit(m_panel);
    m_input->setObjectName(QStringLiteral("memo_msg"));
    m_input->setAccessibleName(QStringLiteral("Сообщение"));
    m_input->setFixedHeight(188);
    m_input->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    panel->addWidget(m_input);
    auto *bar = new QHBoxLayout;
    auto *keyboard = ui::big_button(QStringLiteral("Клавиатура"), m_panel, 12, 48);
    keyboard->setObjectName(QStringLiteral("img_keyboard"));
    connect(keyboard, &QPushButton::clicked, this, &TFM_CHAT::keyboardClick);
    auto *send = ui::big_button(QStringLiteral("Отправить"), m_panel, 12, 48);
    send->setObjectName(QStringLiteral("btn_send"));
    connect(send, &QPushButton::clicked, this, &TFM_CHAT::send_msg);
    bar->addWidget(keyboard);
    bar->addStretch();
    bar->addWidget(send);
    panel->addLayout(bar);
    root->addWidget(m_panel, 1);

    // The interval is set here, but the timer runs only once open_chat starts it.
    m_timer.setInterval(refresh_interval_ms);
    connect(&m_timer, &QTimer::timeout, this, &TFM_CHAT::get_rec_count);
    ui::name_controls_by_text(this);
}

bool TFM_CHAT::open_chat()
{
    // Lets pending events be handled before the checks run.
    QApplication::processEvents();
    if (!m_model.open_checks())
        return false;
    asAp = true;
    asEmp = false;
    m_view->clear();
    m_input->clear();
    // Zeroing the open pair before build_tree_ap means no old item is selected again in the new
    // tree.
    m_parent = 0;
    m_node = 0;
    build_tree_ap();
    setWindowTitle(m_model.session_caption());
    m_panel->hide();
    if (QWidget *main = parentWidget())
        move(main->geometry().center() - QPoint(width() / 2, height() / 2));
    show();
    raise();
    activateWindow();
    // After reset the first count always differs from -1, so this call only records a baseline.
    // Its result is ignored, and later ticks refresh only on real changes.
    m_model.reset();
    m_model.get_rec_count();
    m_timer.start();
    return true;
}

// A linear search: the first root whose id equals parent, then that root's first child whose id
// equals node. A parent of 0 matches no root, so it returns null.
QTreeWidgetItem *TFM_CHAT::node_item(qint64 parent, qint64 node) const
{
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *root = m_tree->topLevelItem(i);
        if (root->data(0, data_role).toLongLong() != parent)
            continue;
        for (int j = 0; j < root->childCount(); ++j)
            if (root->child(j)->data(0, data_role).toLongLong() == node)
                return root->child(j);
    }
    return nullptr;
}

void TFM_CHAT::build_tree_ap()
{
    QString error;
    const auto tree = m_model.build_tree_ap(&error);
    // On a database error the message is shown and the previous tree stays as it was.
    if (!tree) {
        m_context.prompts().show_message(error, {}, false, sound_error);
        return;
    }
    // Without the blocker, clear() and setCurrentItem would fire currentItemChanged. node_selected
    // would then zero the open pair and hide the panel. The blocker lives until the function
    // returns, so reselecting also reloads nothing.
    const QSignalBlocker block(m_tree);
    m_tree->clear();
    for (const ChatNode &root : *tree) {
        auto *root_item = new QTreeWidgetItem(m_tree, {root.text});
        root_item->setData(0, data_role, root.data);
        for (const ChatNode &child : root.children) {
            auto *item = new QTreeWidgetItem(root_item, {child.text});
            item->setData(0, data_role, child.data);
            // For the account the item's own text is stored; for every other peer, the model's
            // name.
            item->setData(0, name_role, child.data == account_node ? child.text : child.name);
        }
    }
    m_tree->expandAll();
    // The open conversation stays selected.
    if (QTreeWidgetItem *current = node_item(m_parent, m_node))
        m_tree->setCurrentItem(current);
}

void TFM_CHAT::node_selected(QTreeWidgetItem *item)
{
    m_caption->clear();
    m_parent = 0;
    m_node = 0;
    // Roots and an empty selection hide the panel; the open pair has already been zeroed.
    if (!item || !item->parent()) {
        m_panel->hide();
        return;
    }
    get_messages(item->parent()->data(0, data_role).toLongLong(), item->data(0, data_role).toLongLong());
}

void TFM_CHAT::get_messages(qint64 parent, qint64 node)
{
    // Node 0 means nothing is open.
    if (node == 0)
        return;
    m_panel->show();
    // The pair is recorded before loading, so the timer retries this conversation even when the
    // load fails.
    m_parent = parent;
    m_node = node;
    QTreeWidgetItem *item = node_item(parent, node);
    if (item)
        m_caption->setText(item->text(0));
    // Read only while the person can see it.
    const bool seen = isVisible() && !isMinimized();
    QString error;
    const auto conversation = m_model.get_messages(parent, node, seen, &error);
    if (!conversation) {
        // The model may return nothing without an error text, and then nothing is shown.
        if (!error.isEmpty())
            m_context.prompts().show_message(error, {}, false, sound_error);
        return;
    }
    show_conversation(*conversation);
    // Only a read conversation loses its unread count from the tree text.
    if (item && seen)
        item->setText(0, node == account_node ? QStringLiteral("[Аккаунт]") : conversation->peer_name);
    m_caption->setText(node == account_node ? QStringLiteral("[Аккаунт]") : conversation->peer_name);
    m_input->setFocus();
}

void TFM_CHAT::show_conversation(const Conversation &conversation)
{
    QString html;
    // The view is rebuilt on every load. Each line ends in <br>, so a blank line gives an empty
    // row.
    for (const ChatLine &line : conversation.lines) {
        switch (line.style) {
        case ChatLine::Style::incoming:
            html += coloured(line.text, "#0000ff");
            break;
        case ChatLine::Style::outgoing:
            html += coloured(line.text, "#808080");
            break;
        case ChatLine::Style::text:
            html += coloured(line.text, "#000000");
            break;
        case ChatLine::Style::blank:
            break;
        }
        html += QStringLiteral("<br>");
    }
    m_view->setHtml(html);
    // Both the cursor and the scroll bar go to the end, so the newest message is in sight.
    m_view->moveCursor(QTextCursor::End);
    m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
}

void TFM_CHAT::get_rec_count()
{
    if (!m_model.get_rec_count())
        return;
    // The conversation is reloaded before the tree is rebuilt; the rebuild then reselects its item
    // under the signal blocker.
    if (m_node != 0)
        get_messages(m_parent, m_node);
    build_tree_ap();
}

void TFM_CHAT::send_msg()
{
    const QString text = m_input->toPlainText();
    // Whitespace-only input sends nothing, but a real message is sent untrimmed.
    if (text.trimmed().isEmpty())
        return;
    const SendResult result = m_model.send_msg(m_parent, m_node, text);
    if (!result.sent) {
        // The red line exists only in the view until the next reload rebuilds it. The input is
        // kept so the operator can try again.
        if (!result.error_line.isEmpty())
            m_view->append(coloured(result.error_line, "#c00000"));
        return;
    }
    m_input->clear();
    get_messages(m_parent, m_node);
}

void TFM_CHAT::keyboardClick()
{
    const std::optional<QString> typed = m_context.prompts().ask_text(QStringLiteral("Сообщение"));
    // appendPlainText adds the typed text as a new paragraph after what is already there.
    if (typed && !typed->isEmpty())
        m_input->appendPlainText(*typed);
}

TFM_CHAT *open_chat(AppContext &context, QWidget *main)
{
    // One window is kept per main widget. With a null main, every call creates a new window.
    auto *window = main ? main->findChild<TFM_CHAT *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!window)
        window = new TFM_CHAT(context, main);
    window->open_chat();
    return window;
}

} // namespace velmora::chat
