/*
 * Builds and parses the serial wire format. A body is one sequence byte followed by fields split
 * by the 0x1C separator: the first two are fixed (command and password in a request, code and
 * description in an answer) and the rest are key=value pairs. frame wraps a body in STX, a
 * two-byte length and a CRC-16 taken over the length and the body. FrameReader reverses this on a
 * raw byte stream, handing back stray bytes one at a time and flagging checksum mismatches. To
 * send, call encode and then frame; to receive, call FrameReader::next and then decode_request or
 * decode_answer.
 */
#include "platform/port_protocol.h"

namespace velmora::port_wire {

namespace {

// The head strings come first, then the fields in QMap key order, which is sorted, so the same map
// always encodes to the same bytes.
QByteArray join_fields(const QStringList &head, const QMap<QString, QString> &fields)
{
    QByteArrayList parts;
    for (const QString &text : head)
        parts << text.toUtf8();
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        parts << (it.key() + u'=' + it.value()).toUtf8();
    return parts.join(field_separator);
}

// The fields after the head; a field without '=' makes the body unreadable.
std::optional<QMap<QString, QString>> split_fields(const QByteArrayList &parts, int head)
{
    QMap<QString, QString> fields;
    for (qsizetype i = head; i < parts.size(); ++i) {
        const QString text = QString::fromUtf8(parts[i]);
        const qsizetype eq = text.indexOf(u'=');
        // eq is -1 when there is no '=' and 0 when the key is empty; both reject the whole body.
        // Only the first '=' splits, so "a=b=c" reads as key "a" with value "b=c".
        if (eq <= 0)
            return std::nullopt;
        fields.insert(text.left(eq), text.mid(eq + 1));
    }
    return fields;
}

} // namespace

// Most-significant bit first: each byte is XORed into the high byte and then shifted through eight
// steps. Under this standard the nine ASCII digits "123456789" give 0x29B1.
quint16 crc16(const QByteArray &data)
{
    quint16 crc = 0xFFFF;
    for (const char c : data) {
        crc ^= static_cast<quint16>(static_cast<quint8>(c)) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<quint16>((crc << 1) ^ 0x1021) : static_cast<quint16>(crc << 1);
    }
    return crc;
}

// A 3-byte body becomes 8 bytes: 02, 00 03, the three body bytes, then the CRC high and low bytes.
// That is always 5 + length.
QByteArray frame(const QByteArray &body)
{
    QByteArray checked;
    checked.append(static_cast<char>((body.size() >> 8) & 0xFF));
    checked.append(static_cast<char>(body.size() & 0xFF));
    checked.append(body);
    const quint16 crc = crc16(checked);
    QByteArray out;
    out.append(STX);
    out.append(checked);
    out.append(static_cast<char>(crc >> 8));
    out.append(static_cast<char>(crc & 0xFF));
    return out;
}

QByteArray encode(const Request &request)
{
    return QByteArray(1, static_cast<char>(request.seq)) +
           join_fields({request.command, request.password}, request.fields);
}

QByteArray encode(const Answer &answer)
{
    return QByteArray(1, static_cast<char>(answer.seq)) +
           join_fields({QString::number(answer.code), answer.description}, answer.fields);
}

std::optional<Request> decode_request(const QByteArray &body)
{
    // The body needs the sequence byte and at least one more byte.
    if (body.size() < 2)
        return std::nullopt;
    const QByteArrayList parts = body.mid(1).split(field_separator);
    // The command must not be empty, but the password may be: "X\x1C" splits into two parts with
    // an empty password, while "X" alone yields one part and is rejected.
    if (parts.size() < 2 || parts[0].isEmpty())
        return std::nullopt;
    const auto fields = split_fields(parts, 2);
    if (!fields)
        return std::nullopt;
    return Request{static_cast<quint8>(body[0]), QString::fromUtf8(parts[0]), QString::fromUtf8(parts[1]), *fields};
}

std::optional<Answer> decode_answer(const QByteArray &body)
{
    if (body.size() < 2)
        return std::nullopt;
    const QByteArrayList parts = body.mid(1).split(field_separator);
    if (parts.size() < 2)
        return std::nullopt;
    bool number = false;
    // A code that does not parse as an integer rejects the answer, and that includes an empty code
    // field.
    const int code = parts[0].toInt(&number);
    if (!number)
        return std::nullopt;
    const auto fields = split_fields(parts, 2);
    if (!fields)
        return std::nullopt;
    return Answer{static_cast<quint8>(body[0]), code, QString::fromUtf8(parts[1]), *fields};
}

FrameReader::Item FrameReader::next()
{
    // Each call returns at most one item, so a caller loops until it gets Kind::none.
    while (!m_buffer.isEmpty()) {
        // Any byte that is not STX, such as an ACK or NAK from the peer, comes back as a control
        // item.
        if (m_buffer[0] != STX) {
            const char byte = m_buffer[0];
            m_buffer.remove(0, 1);
            return {Kind::control, byte, {}};
        }
        // STX and both length bytes must be present before the length can be read.
        if (m_buffer.size() < 3)
            return {};
        const int length = (static_cast<quint8>(m_buffer[1]) << 8) | static_cast<quint8>(m_buffer[2]);
        // Only the STX is dropped, so a real frame that starts inside the rejected bytes is still
        // found on the next pass.
        if (length > max_body) {
            // Not a frame's start: the STX was noise.
            m_buffer.remove(0, 1);
            continue;
        }
        // A whole frame is 1 + 2 + length + 2 bytes.
        if (m_buffer.size() < 3 + length + 2)
            return {};
        const QByteArray checked = m_buffer.mid(1, 2 + length);
        const quint16 sent = static_cast<quint16>((static_cast<quint8>(m_buffer[3 + length]) << 8) |
                                                  static_cast<quint8>(m_buffer[4 + length]));
        const QByteArray body = m_buffer.mid(3, length);
        // The frame is removed before its checksum is checked, so a bad frame is consumed and
        // scanning resumes at the byte after it.
        m_buffer.remove(0, 5 + length);
        if (crc16(checked) != sent)
            return {Kind::bad_frame, 0, {}};
        return {Kind::frame, 0, body};
    }
    return {};
}

} // namespace velmora::port_wire
