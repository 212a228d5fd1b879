#pragma once

// The customer display, the device the printing module drives besides printers: an interface with the driver's own
// names, and an emulated display that keeps what it was given so the demo and the tests can see it. (The ATOL
// register as a plain printer is the fiscal module's: FiscalRegisters::print_text_on_ATOL.)

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

namespace velmora::print {

// The customer display driver ("DrvDspl.v1_2"): two rows of 20 characters.
class CustomerDisplay
{
public:
    virtual ~CustomerDisplay() = default;
    virtual bool set_enable(bool enable) = 0;
    virtual void ClearDispl() = 0;
    virtual void FRunStr(const QString &text, int row) = 0;
    // 40 characters: the first 20 on the top row, the rest below.
    virtual void EnterStr(const QString &text) = 0;
};

// Shows its two rows to whoever listens (the demo's small window) and keeps them for the log and the tests.
class EmulatedCustomerDisplay final : public QObject, public CustomerDisplay
{
    Q_OBJECT
public:
    bool set_enable(bool enable) override;
    void ClearDispl() override;
    void FRunStr(const QString &text, int row) override;
    void EnterStr(const QString &text) override;

    QString row(int n) const;
    bool enabled() const;

signals:
    // Queued to the window when the display is driven from another thread.
    void rows_changed(const QString &top, const QString &bottom);

private:
    mutable QMutex m_mutex;
    QString m_rows[2];
    bool m_enabled = false;
};

} // namespace velmora::print
