#pragma once

// THelper: the link pop-up. A small always-on-top window at the mouse with one or more formatted pages; it hides
// itself after a moment, and a touched link opens in the system's browser.

#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace velmora::ui {

class THelper : public QWidget
{
    Q_OBJECT
public:
    static constexpr int display_ms = 2000;
    static constexpr int max_width = 500;
    static constexpr int max_height = 450;

    explicit THelper(QWidget *owner = nullptr);

    // Replaces the pages and shows the first at pos.
    void show_texts(const QStringList &pages, const QPoint &pos);
    void show_page(int index);
    int page() const { return m_page; }
    QLabel *text_label() const { return m_text; }
    QLabel *position_label() const { return m_position; }
    QTimer &hide_timer() { return m_timer; }

    // Only web links (http and https, with a host) open; anything else (files, programs, mail, scripts) is refused.
    static bool may_open(const QUrl &url);
    // How a link is opened; the system's browser unless replaced.
    std::function<void(const QUrl &)> opener;

signals:
    void link_opened(const QUrl &url);

private:
    void open_link(const QString &link);

    QStringList m_pages;
    int m_page = 0;
    QLabel *m_text = nullptr;
    QLabel *m_position = nullptr;
    QPushButton *m_prev = nullptr;
    QPushButton *m_next = nullptr;
    QTimer m_timer;
};

} // namespace velmora::ui
