#pragma once

// Non-modal notices: the "please wait" box and the self-closing toast.

#include <QWidget>

namespace velmora {

class WaitNotice : public QWidget
{
    Q_OBJECT
public:
    explicit WaitNotice(const QString &text, QWidget *parent = nullptr);
};

class Toast : public QWidget
{
    Q_OBJECT
public:
    static constexpr int shown_ms = 1800; // between the 1.5 s and 2 s a notice must stay

    Toast(const QString &text, int font_size, unsigned int colour, QWidget *parent = nullptr);
};

} // namespace velmora
