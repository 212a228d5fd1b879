#pragma once

// The emulated label scale: one Shtrih-Print-like unit on a UDP port, answering the workstation's datagram protocol
// (docs/label_scales.md). It keeps its PLU table in "plu_table.json" in its folder (across runs), writes every
// request to "labelscale_log.txt", and reads "labelscale_control.txt" before each request, one "key=value" a line:
//   refuse_plu=5,7    the goods records of these PLU numbers are refused ("PLU 5 отклонен весами")
//   silent=1          no answer at all, as a unit switched off or on another network
//   password=30       the password it accepts (the factory password by default)

#include "labels/label_scales_protocol.h"

#include <QString>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace velmora::labelscale {

class LabelScale
{
public:
    explicit LabelScale(QString folder);
    ~LabelScale();
    LabelScale(const LabelScale &) = delete;
    LabelScale &operator=(const LabelScale &) = delete;

    // Listens on host:port (0 picks a free one) on a thread of its own; the port, or -1 when it cannot.
    int start(const QString &host, int port);
    void stop();

    QString folder() const { return m_folder; }
    QString control_file() const;
    QString table_file() const;
    QString log_file() const;
    // The PLU table as kept now (read from its file, so another process's scale can be read too).
    std::map<int, labels::scales_protocol::PluRecord> table() const;
    static std::map<int, labels::scales_protocol::PluRecord> read_table(const QString &file);
    // The table as text lines, for a person: "PLU 12: код 123, Сыр, 450 руб., весовой".
    static QStringList table_lines(const std::map<int, labels::scales_protocol::PluRecord> &table);

private:
    void serve(int socket_port, const QString &host);
    // The answer to one request; nothing when the scale keeps silent.
    std::optional<QByteArray> handle(const QByteArray &datagram);
    QString control(const QString &key) const;
    void write_table() const;
    void log(const QString &line) const;

    QString m_folder;
    mutable std::mutex m_mutex;
    std::map<int, labels::scales_protocol::PluRecord> m_table;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace velmora::labelscale
