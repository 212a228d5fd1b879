/*
 * Builds ESC/POS bytes from a prepared report and delivers them over TCP. Each page is rendered to
 * an image and cut to the printable width of the head. It is then sent as 1-bit GS v 0 raster
 * stripes, followed by a feed and a partial cut. Sending checks the paper sensor first, and one
 * deadline covers connecting, the status answer and writing the job.
 */
#include "print/escpos.h"

#include "print/render.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

namespace velmora::print {

namespace {

void append_raster(QByteArray &out, const QImage &image)
{
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // Eight pixels per byte, rounded up: a 576-dot line takes 72 bytes, and a 570-dot line also
    // takes 72, with its last six bits left clear.
    const int width_bytes = (gray.width() + 7) / 8;
    constexpr int stripe = 256; // rows per command, well within every printer's buffer
    for (int top = 0; top < gray.height(); top += stripe) {
        // A 600-row page goes out as stripes of 256, 256 and 88 rows, each with its own header.
        const int rows = std::min(stripe, gray.height() - top);
        out.append("\x1d\x76\x30\x00", 4);
        out.append(char(width_bytes & 0xff)).append(char(width_bytes >> 8));
        out.append(char(rows & 0xff)).append(char(rows >> 8));
        for (int y = top; y < top + rows; ++y) {
            const uchar *line = gray.constScanLine(y);
            for (int byte = 0; byte < width_bytes; ++byte) {
                unsigned char bits = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const int x = byte * 8 + bit;
                    // Pixels darker than mid-grey print, and the leftmost pixel of each group is
                    // the byte's highest bit.
                    if (x < gray.width() && line[x] < 128)
                        bits |= static_cast<unsigned char>(0x80 >> bit);
                }
                out.append(char(bits));
            }
        }
    }
}

} // namespace

QByteArray escpos_job(const PreparedReport &report)
{
    QByteArray out("\x1b\x40", 2); // ESC @: initialise
    for (const auto &page : report.pages) {
        const QImage image = page_image(page);
        // Millimetres become dots: a 4 mm margin and 72 mm of head give a left of 32 and a width
        // of 576. The min below keeps the copy inside the image.
        const int left = int(report.printable_left_mm * dots_per_mm);
        const int width = int(report.printable_width_mm * dots_per_mm);
        append_raster(out, image.copy(left, 0, std::min(width, image.width() - left), image.height()));
        out.append("\x1b\x64\x04", 3);     // ESC d 4: feed past the cutter
        out.append("\x1d\x56\x42\x00", 4); // GS V 66 0: partial cut
    }
    return out;
}

QString send_escpos(const QString &host, quint16 port, const QByteArray &job, int timeout_ms)
{
    const QDeadlineTimer deadline(timeout_ms);
    const QString where = host + u':' + QString::number(port);
    QTcpSocket socket;
    socket.connectToHost(host, port);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return QStringLiteral("Принтер %1 недоступен: %2").arg(where, socket.errorString());

    // The status is asked before the job is sent, so an empty roll is reported and the job is
    // never written.
    socket.write(escpos_paper_status_request);
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())) ||
        (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(deadline.remainingTime()))))
        return QStringLiteral("Принтер %1 не отвечает").arg(where);
    const QByteArray status = socket.read(1);
    if (status.isEmpty())
        return QStringLiteral("Принтер %1 не отвечает").arg(where);
    if (static_cast<unsigned char>(status.at(0)) & escpos_paper_end_bits)
        return QStringLiteral("В принтере %1 закончилась бумага").arg(where);

    socket.write(job);
    // A single wait may flush only part of a large raster job, so the loop keeps waiting until
    // nothing is left or the shared deadline runs out.
    while (socket.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !socket.waitForBytesWritten(int(deadline.remainingTime())))
            return QStringLiteral("Принтер %1 не принял задание: %2").arg(where, socket.errorString());
    }
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(int(std::max<qint64>(0, deadline.remainingTime())));
    return {};
}

} // namespace velmora::print
