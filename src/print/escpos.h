#pragma once

// Network thermal printers: the ESC/POS raster of a prepared report and its delivery over raw TCP (port 9100).

#include "print/prepared_report.h"

#include <QByteArray>
#include <QString>

namespace velmora::print {

// The bytes of a whole job: initialise, each page as "GS v 0" raster stripes, feed and cut after each page.
QByteArray escpos_job(const PreparedReport &report);

// ESC/POS real-time status request for the paper sensor (DLE EOT 4) and the bits of its answer that mean "no paper".
inline const QByteArray escpos_paper_status_request("\x10\x04\x04", 3);
inline constexpr unsigned char escpos_paper_end_bits = 0x60;

// Sends a job to host:port: asks the paper status first, then writes the bytes. Gives up when the printer does not
// answer within timeout_ms in all. Empty on success, the reason otherwise.
QString send_escpos(const QString &host, quint16 port, const QByteArray &job, int timeout_ms);

} // namespace velmora::print
