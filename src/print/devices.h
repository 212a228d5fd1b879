#pragma once

// Devices the printing module drives besides printers: an ATOL register used as a plain line printer, and the
// customer display. Interfaces with the drivers' own names, and emulated implementations that keep what they were
// given (and write it to a tape file when told where) so the demo and the tests can see it.

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

namespace velmora::print {

inline const QString atol_status_ok = QStringLiteral("checkFR_OK");

// The ATOL driver's text printing: Caption + PrintString per line, FullCut at the end.
class TextRegister
{
public:
    virtual ~TextRegister() = default;
    // "checkFR_OK" when the register is ready; anything else has already been reported by the register module.
    virtual QString check_status() = 0;
    virtual void set_device_enabled(bool enabled) = 0;
    virtual bool print_string(const QString &caption) = 0;
    virtual void full_cut() = 0;
};

class EmulatedTextRegister final : public TextRegister
{
public:
    explicit EmulatedTextRegister(QString tape_file = {}) : m_tape_file(std::move(tape_file)) {}

    QString check_status() override { return status; }
    void set_device_enabled(bool enabled) override { device_enabled = enabled; }
    bool print_string(const QString &caption) override;
    void full_cut() override;

    QString status = atol_status_ok;
    bool device_enabled = false;
    QStringList lines; // everything printed, a cut as "<cut>"
    int cuts = 0;

private:
    void tape(const QString &line);
    QString m_tape_file;
};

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
