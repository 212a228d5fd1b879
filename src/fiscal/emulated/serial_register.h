#pragma once

// The emulated Shtrih-M register on a serial line: it answers the wire format of docs/serial-register.md on the
// master side of a pseudo-terminal, so the workstation's port library talks to it through a real serial device (the
// pseudo-terminal's slave, optionally linked as <program folder>/fiscal/COM<N>). It stands on the same register
// model as the emulated drivers (state, tape and control files), in a thread of its own. Besides the model's
// control keys it can be told to drop bytes, damage an answer, send noise and fall silent (docs/fiscal.md).

#include "fiscal/emulated/register_model.h"
#include "platform/port_protocol.h"

#include <QMap>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace velmora::emulated {

// Control keys the serial register reads besides the model's.
namespace serial_control {
inline const QString password = QStringLiteral("password");         // the operator password, "0030" unless set
inline const QString drop_once = QStringLiteral("drop_once");       // the next N bytes received are lost
inline const QString corrupt_once = QStringLiteral("corrupt_once"); // "1": the next answer's checksum is wrong
inline const QString noise = QStringLiteral("noise");               // "on": stray bytes before every answer
inline const QString silent_prefix = QStringLiteral("silent.");     // silent.<command>=1: done, then no answer
// silent_once.<command>=1: done, its answer lost once; the request sent again is answered (used up)
inline const QString silent_once_prefix = QStringLiteral("silent_once.");
// mute.<command>=1: done, and neither it nor its repeats are answered; the next command is (used up)
inline const QString mute_prefix = QStringLiteral("mute.");
} // namespace serial_control

inline const QString serial_default_password = QStringLiteral("0030");

class SerialRegister
{
public:
    explicit SerialRegister(std::shared_ptr<RegisterModel> model);
    ~SerialRegister();
    SerialRegister(const SerialRegister &) = delete;
    SerialRegister &operator=(const SerialRegister &) = delete;

    // Opens the pseudo-terminal and starts answering; false with the reason when it cannot.
    bool start(QString *error);
    void stop();
    // The serial device the workstation opens.
    QString device() const { return m_device; }
    // Makes link_path a symbolic link to the device (replacing an old link).
    bool link_as(const QString &link_path, QString *error);

    // Writes a control key under the register's lock (an empty value removes it).
    void set_control(const QString &key, const QString &value);
    // "command(key=value, ...) = code" for every command carried out, in order; repeated requests are not listed.
    QStringList commands() const;
    void clear_commands();
    // What the customer display shows: its upper and lower line.
    QStringList display() const;
    // Runs read with the register's memory, under its lock.
    template <typename Read> auto with_model(Read read) const
    {
        const std::lock_guard lock(m_mutex);
        return read(static_cast<const RegisterModel &>(*m_model));
    }

private:
    void run();
    void received(const QByteArray &bytes);
    void send(QByteArray bytes);
    port_wire::Answer execute(const port_wire::Request &request);
    port_wire::Answer perform(const port_wire::Request &request);

    std::shared_ptr<RegisterModel> m_model;
    int m_master = -1;
    int m_slave = -1; // kept open so the line stays up while the workstation closes and opens it
    int m_wake[2] = {-1, -1};
    QString m_device;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;

    port_wire::FrameReader m_reader;
    bool m_has_last = false;
    quint8 m_last_seq = 0;
    QByteArray m_last_answer;
    int m_resent = 0;
    bool m_muted = false; // the last answer is not to be sent, however often it is asked for
    bool m_receipt_requested = false;
    ReceiptKind m_requested_kind = ReceiptKind::sale;
    bool m_service_receipt = false;
    QStringList m_display{QString(), QString()};
    QStringList m_commands;
};

} // namespace velmora::emulated
