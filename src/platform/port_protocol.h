#pragma once

// The wire format between the workstation and a fiscal register on a serial line (docs/serial-register.md): framed
// requests and answers with a CRC-16 checksum, acknowledged byte by byte. Both ends use these helpers: the
// workstation's port library and the emulated register on the other end of a pseudo-terminal.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmora::port_wire {

inline constexpr char STX = 0x02;
inline constexpr char ENQ = 0x05;
inline constexpr char ACK = 0x06;
inline constexpr char NAK = 0x15;
inline constexpr char field_separator = 0x1C;
// A body longer than this is not a frame: the receiver waits for the next STX.
inline constexpr int max_body = 4096;

// CRC-16/CCITT-FALSE (polynomial 0x1021, start 0xFFFF) over the length bytes and the body.
quint16 crc16(const QByteArray &data);

// STX, the body's length (two bytes, high first), the body, the checksum (two bytes, high first).
QByteArray frame(const QByteArray &body);

// A request's body: its sequence number, then the command, the operator password and the key=value fields.
struct Request
{
    quint8 seq = 0;
    QString command;
    QString password;
    QMap<QString, QString> fields;
};
// An answer's body: the sequence number of the request it answers, the result code, its description and the fields
// read back.
struct Answer
{
    quint8 seq = 0;
    int code = 0;
    QString description;
    QMap<QString, QString> fields;
};

QByteArray encode(const Request &request);
QByteArray encode(const Answer &answer);
std::optional<Request> decode_request(const QByteArray &body);
std::optional<Answer> decode_answer(const QByteArray &body);

// Collects frames from the bytes of a line. Bytes outside a frame (noise, a stray acknowledgement) are handed back
// one by one as `control` bytes; a frame whose checksum is wrong is reported as such, so the receiver answers NAK.
class FrameReader
{
public:
    enum class Kind { none, control, frame, bad_frame };
    struct Item
    {
        Kind kind = Kind::none;
        char byte = 0;   // control
        QByteArray body; // frame
    };

    void feed(const QByteArray &bytes) { m_buffer += bytes; }
    // The next complete item, or Kind::none while more bytes are needed.
    Item next();
    void clear() { m_buffer.clear(); }

private:
    QByteArray m_buffer;
};

} // namespace velmora::port_wire
