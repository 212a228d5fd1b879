#pragma once

// TFM_LOGO: the borderless splash with one line of text shown while the workstation starts.

#include <QWidget>

class QLabel;

namespace velmora {

class TFM_LOGO : public QWidget
{
    Q_OBJECT
public:
    explicit TFM_LOGO(QWidget *parent = nullptr);

    void set_text(const QString &text);
    QString text() const;

private:
    QLabel *m_text = nullptr;
};

} // namespace velmora
