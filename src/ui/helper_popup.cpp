/*
 * A frameless, always-on-top tool window shows a list of rich-text pages one at a time, with back
 * and forward buttons and an "n of m" counter. show_texts replaces the pages, shows the first,
 * sizes and places the window, then starts a single-shot timer that hides it. Each page change
 * restarts that timer. A clicked link hides the window and must pass may_open before link_opened
 * is emitted and opener is called.
 */
#include "ui/helper_popup.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace velmora::ui {

THelper::THelper(QWidget *owner) : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("THelper"));
    setStyleSheet(
        QStringLiteral("QWidget#THelper { background: rgb(236,236,236); border: 1px solid rgb(160,160,160); }"));
    QFont font(QStringLiteral("Trebuchet MS"), 10);
    setFont(font);
    setMaximumSize(max_width, max_height);
    auto *layout = new QVBoxLayout(this);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("lbl_text"));
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::RichText);
    m_text->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // The label does not open links itself; activation goes to open_link so may_open can filter
    // each one.
    m_text->setOpenExternalLinks(false);
    connect(m_text, &QLabel::linkActivated, this, &THelper::open_link);
    layout->addWidget(m_text);
    auto *row = new QHBoxLayout;
    m_prev = new QPushButton(QStringLiteral("<"), this);
    m_prev->setToolTip(QStringLiteral("Назад"));
    m_next = new QPushButton(QStringLiteral(">"), this);
    m_next->setToolTip(QStringLiteral("Вперед"));
    m_position = new QLabel(this);
    m_position->setObjectName(QStringLiteral("lbl_position"));
    connect(m_prev, &QPushButton::clicked, this, [this] { show_page(m_page - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { show_page(m_page + 1); });
    row->addWidget(m_prev);
    row->addWidget(m_position, 1, Qt::AlignCenter);
    row->addWidget(m_next);
    layout->addLayout(row);
    m_prev->setAccessibleName(m_prev->text());
    m_next->setAccessibleName(m_next->text());
    // The default opener is the system's URL handler; the public member can replace it, and
    // open_link skips the call when it is empty.
    opener = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    m_timer.setSingleShot(true);
    m_timer.setInterval(display_ms);
    connect(&m_timer, &QTimer::timeout, this, &QWidget::hide);
}

void THelper::show_texts(const QStringList &pages, const QPoint &pos)
{
    m_pages = pages;
    show_page(0);
    // Sized after the first page's text is set, so the window fits it within max_width by
    // max_height.
    adjustSize();
    move(pos);
    show();
    raise();
    m_timer.start();
}

void THelper::show_page(int index)
{
    if (m_pages.isEmpty()) {
        m_page = 0;
        m_text->clear();
        m_position->clear();
        return;
    }
    // With 3 pages, an index of -1 becomes 0 and 5 becomes 2, so the buttons can never step
    // outside the list.
    m_page = std::clamp(index, 0, static_cast<int>(m_pages.size()) - 1);
    m_text->setText(m_pages[m_page]);
    m_position->setText(QStringLiteral("%1 of %2").arg(m_page + 1).arg(m_pages.size()));
    m_prev->setEnabled(m_page > 0);
    m_next->setEnabled(m_page + 1 < m_pages.size());
    m_timer.start();
}

bool THelper::may_open(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // The scheme is lowercased, so "HTTPS" matches. An https link with a host passes, while a file
    // link without a host or a mail link fails.
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

void THelper::open_link(const QString &link)
{
    // Hides before checking, so even a refused link closes the pop-up.
    hide();
    const QUrl url(link);
    if (!may_open(url))
        return;
    emit link_opened(url);
    if (opener)
        opener(url);
}

} // namespace velmora::ui
