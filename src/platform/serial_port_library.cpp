/*
 * Drives a fiscal register over a serial line. The setters only store values in members. Each
 * action then sends one named command whose fields are built from those members through command(),
 * which gives the request the next sequence number, frames it and runs exchange() up to the
 * configured number of attempts. exchange() writes the frame, waits for the register's ACK and
 * then for the answer with the same sequence number, replying ACK or NAK to each frame. The
 * outcome lands in m_result and m_description for port_result_code and port_result_description;
 * port_connect must have opened the port first, or command() throws.
 */
#include "platform/serial_port_library.h"

#include "base/number_text.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSerialPort>

namespace velmora {

using namespace port_wire;

namespace {

// Description stored with result -1 when no attempt of a command got an answer.
const QString no_link = QStringLiteral("Нет связи");

// Field form of a flag: "1" for true, "0" for false.
QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

SerialPortLibrary::SerialPortLibrary(QString program_dir, PortTimings timings)
    : m_program_dir(std::move(program_dir)), m_timings(timings)
{
}

// Closes the port without sending "disconnect"; port_disconnect is the call that sends it.
SerialPortLibrary::~SerialPortLibrary()
{
    if (m_port)
        m_port->close();
}

QString SerialPortLibrary::port_device(const QString &com_number, const QString &program_dir)
{
    const QString text = com_number.trimmed();
    // A text starting with '/' or "COM" in any case is already a device; text that is not a whole
    // number of at least 1, such as "abc" or "0", is returned trimmed as it is.
    if (text.startsWith(u'/') || text.startsWith(QStringLiteral("COM"), Qt::CaseInsensitive))
        return text;
    bool number = false;
    const int n = text.toInt(&number);
    if (!number || n < 1)
        return text;
    // For "3" the link <program_dir>/fiscal/COM3 wins when it exists.
    const QString link = QDir(program_dir).filePath(QStringLiteral("fiscal/COM") + QString::number(n));
    if (QFileInfo(link).exists())
        return link;
#ifdef Q_OS_WIN
    return QStringLiteral("COM") + QString::number(n);
#else
    // Without the link, "3" gives "/dev/ttyS2", since ttyS devices count from zero.
    return QStringLiteral("/dev/ttyS") + QString::number(n - 1);
#endif
}

bool SerialPortLibrary::is_open() const
{
    return m_port && m_port->isOpen();
}

void SerialPortLibrary::write(const QByteArray &bytes)
{
    if (trace)
        trace('>', bytes);
    m_port->write(bytes);
    // Waits up to ack_ms for the block to leave the output buffer.
    m_port->waitForBytesWritten(m_timings.ack_ms);
}

bool SerialPortLibrary::read_some(int ms)
{
    // Bytes already buffered are taken without waiting; otherwise the wait is at most ms, and at
    // least 1 ms. What is read goes to m_reader, whose next() then yields control bytes and
    // frames.
    if (m_port->bytesAvailable() == 0 && !m_port->waitForReadyRead(std::max(ms, 1)))
        return false;
    const QByteArray bytes = m_port->readAll();
    if (bytes.isEmpty())
        return false;
    if (trace)
        trace('<', bytes);
    m_reader.feed(bytes);
    return true;
}

std::optional<Answer> SerialPortLibrary::exchange(const QByteArray &request_frame, quint8 seq)
{
    // What is left of an earlier exchange (a late answer, noise) is not this one's.
    m_port->clear(QSerialPort::Input);
    // Both the port's input buffer and any partial frame held by the reader are dropped before
    // sending.
    m_reader.clear();
    write(request_frame);

    QElapsedTimer clock;
    clock.start();
    bool acknowledged = false;
    // First phase: up to ack_ms from the send for an ACK. When the reader has nothing, it reads
    // for the time left, e.g. 300 ms once 200 of 500 have passed; an empty read ends the exchange
    // only once the whole ack_ms has passed.
    while (!acknowledged) {
        const FrameReader::Item item = m_reader.next();
        if (item.kind == FrameReader::Kind::control && item.byte == ACK) {
            acknowledged = true;
        } else if (item.kind == FrameReader::Kind::control && item.byte == NAK) {
            return std::nullopt; // the register read a damaged request: it is sent again
        } else if (item.kind == FrameReader::Kind::none) {
            const qint64 left = m_timings.ack_ms - clock.elapsed();
            if (left <= 0 || !read_some(static_cast<int>(left)))
                if (clock.elapsed() >= m_timings.ack_ms)
                    return std::nullopt;
        }
        // Noise and frames before the ACK are dropped.
    }

    // Second phase: the answer's clock starts at the ACK and allows answer_ms, 10 s by default,
    // for the whole answer.
    clock.restart();
    // Counts bad frames and undecodable answers together for this exchange: with attempts 3 the
    // first three get a NAK asking for the answer again, and the fourth ends the exchange with
    // nothing.
    int damaged = 0;
    for (;;) {
        const FrameReader::Item item = m_reader.next();
        if (item.kind == FrameReader::Kind::frame) {
            const std::optional<Answer> answer = decode_answer(item.body);
            // Only an answer carrying this request's seq is acknowledged and returned; a decoded
            // answer with another seq is neither acknowledged nor counted, and the wait goes on.
            if (answer && answer->seq == seq) {
                write(QByteArray(1, ACK));
                return answer;
            }
            if (!answer) {
                if (++damaged > m_timings.attempts)
                    return std::nullopt;
                write(QByteArray(1, NAK));
            }
            // An answer to an earlier request (sent again after its time-out) is not this one's.
        } else if (item.kind == FrameReader::Kind::bad_frame) {
            if (++damaged > m_timings.attempts)
                return std::nullopt;
            write(QByteArray(1, NAK));
        } else if (item.kind == FrameReader::Kind::none) {
            // As in the first phase, the exchange ends only when answer_ms has fully passed with
            // nothing read.
            const qint64 left = m_timings.answer_ms - clock.elapsed();
            if ((left <= 0 || !read_some(static_cast<int>(left))) && clock.elapsed() >= m_timings.answer_ms)
                return std::nullopt;
        }
    }
}

QMap<QString, QString> SerialPortLibrary::command(const QString &name, const QMap<QString, QString> &fields)
{
    // A closed port throws instead of setting -1, so a caller that never connected gets an
    // exception, not a result code.
    if (!is_open())
        throw DriverError(QStringLiteral("Порт ФР не открыт"));
    // Sequence numbers run 1 to 255 and wrap to 1, skipping 0: from the initial 0 the first
    // command is 1, and after 255 comes 1. Every attempt of this command keeps the same number, so
    // a late answer to an earlier attempt of it still matches.
    m_seq = static_cast<quint8>(m_seq == 255 ? 1 : m_seq + 1);
    // Encoded and framed once with the current password and fields, then sent unchanged on each
    // attempt.
    const QByteArray request = frame(encode(Request{m_seq, name, m_password, fields}));
    // Each attempt is a full exchange; a register that never acknowledges costs about attempts
    // times ack_ms, 1.5 s with the defaults, before result -1.
    for (int attempt = 0; attempt < m_timings.attempts; ++attempt) {
        if (const std::optional<Answer> answer = exchange(request, m_seq)) {
            // A register's own error code still counts as an answer: no further attempt is made
            // and the code and its description become the result.
            m_result = answer->code;
            m_description = answer->description;
            return answer->fields;
        }
    }
    // Result -1 and an empty field map when no attempt got an answer.
    m_result = -1;
    m_description = no_link;
    return {};
}

// Fields shared by sale, return and purchase positions; the department is m_setting_b, the same
// value open_receipt sends as setting_b, and tax1 to tax4 are the port_set_tax values.
QMap<QString, QString> SerialPortLibrary::position_fields() const
{
    QMap<QString, QString> fields{{QStringLiteral("text"), m_text},
                                  {QStringLiteral("price"), number_text(m_price)},
                                  {QStringLiteral("quantity"), number_text(m_quantity)},
                                  {QStringLiteral("department"), QString::number(m_setting_b)},
                                  {QStringLiteral("discount"), number_text(m_discount)},
                                  {QStringLiteral("absolute_discount"), flag(m_absolute_discount)}};
    for (int i = 0; i < 4; ++i)
        fields.insert(QStringLiteral("tax") + QString::number(i + 1), number_text(m_taxes[i]));
    return fields;
}

// -- the port

void SerialPortLibrary::port_initialise()
{
    // Resets only the stored result; nothing is sent to the register.
    m_result = 0;
    m_description.clear();
}

void SerialPortLibrary::port_connect()
{
    // An open port is reused; only a closed one is made and set to 8 data bits, no parity, one
    // stop bit and no flow control.
    if (!is_open()) {
        bool number = false;
        const int baud = m_baud_rate.trimmed().toInt(&number);
        // The baud rate must be a positive whole number such as "115200"; "abc" or "0" throws
        // before any port is made.
        if (!number || baud <= 0)
            throw DriverError(QStringLiteral("Неверная скорость порта: ") + m_baud_rate);
        const QString device = port_device(m_com_number, m_program_dir);
        if (device.isEmpty())
            throw DriverError(QStringLiteral("Не задан номер COM-порта"));
        m_port = std::make_unique<QSerialPort>();
        m_port->setPortName(device);
        m_port->setBaudRate(baud);
        m_port->setDataBits(QSerialPort::Data8);
        m_port->setParity(QSerialPort::NoParity);
        m_port->setStopBits(QSerialPort::OneStop);
        m_port->setFlowControl(QSerialPort::NoFlowControl);
        if (!m_port->open(QIODevice::ReadWrite)) {
            const QString error = device + QStringLiteral(": ") + m_port->errorString();
            // The failed port object is dropped so is_open() stays false and the next port_connect
            // starts afresh.
            m_port.reset();
            throw DriverError(error);
        }
    }
    // "connect" is sent on every call, also when the port was already open.
    command(QStringLiteral("connect"));
}

void SerialPortLibrary::port_disconnect()
{
    // Nothing is sent when the port is closed.
    if (!is_open())
        return;
    command(QStringLiteral("disconnect"));
    // The port is closed whatever the "disconnect" command's result was.
    m_port->close();
    m_port.reset();
}

void SerialPortLibrary::port_get_state()
{
    const auto fields = command(QStringLiteral("get_state"));
    bool number = false;
    // A missing or non-numeric mode, including the empty map of a failed command, gives -1; date
    // and time then become empty.
    m_mode = fields.value(QStringLiteral("mode")).toInt(&number);
    if (!number)
        m_mode = -1;
    m_date = fields.value(QStringLiteral("date"));
    m_time = fields.value(QStringLiteral("time"));
}

// -- printing

void SerialPortLibrary::port_print_text()
{
    // Style "1"; port_print_text_c sends the same command with style "2".
    command(QStringLiteral("print_text"),
            {{QStringLiteral("text"), m_text}, {QStringLiteral("style"), QStringLiteral("1")}});
}
void SerialPortLibrary::port_print_text_c()
{
    command(QStringLiteral("print_text"),
            {{QStringLiteral("text"), m_text}, {QStringLiteral("style"), QStringLiteral("2")}});
}
void SerialPortLibrary::port_feed()
{
    command(QStringLiteral("feed"), {{QStringLiteral("lines"), QString::number(m_line_count)}});
}
void SerialPortLibrary::port_cut()
{
    command(QStringLiteral("cut"));
}
void SerialPortLibrary::port_open_drawer()
{
    command(QStringLiteral("open_drawer"));
}
void SerialPortLibrary::port_beep()
{
    command(QStringLiteral("beep"));
}
void SerialPortLibrary::port_test_run()
{
    command(QStringLiteral("test_run"));
}
void SerialPortLibrary::port_print_barcode()
{
    command(QStringLiteral("print_barcode"), {{QStringLiteral("text"), m_text}});
}
void SerialPortLibrary::port_print_document_header()
{
    command(QStringLiteral("print_document_header"));
}
void SerialPortLibrary::port_repeat_document()
{
    command(QStringLiteral("repeat_document"));
}
void SerialPortLibrary::port_open_service_receipt()
{
    command(QStringLiteral("open_service_receipt"));
}
void SerialPortLibrary::port_close_service_receipt()
{
    command(QStringLiteral("close_service_receipt"));
}

// -- the receipt

void SerialPortLibrary::port_open_receipt()
{
    // Sale and return receipts share open_receipt and differ only in kind.
    command(QStringLiteral("open_receipt"), {{QStringLiteral("kind"), QStringLiteral("sale")},
                                             {QStringLiteral("setting_a"), QString::number(m_setting_a)},
                                             {QStringLiteral("setting_b"), QString::number(m_setting_b)}});
}
void SerialPortLibrary::port_open_return_receipt()
{
    command(QStringLiteral("open_receipt"), {{QStringLiteral("kind"), QStringLiteral("return")},
                                             {QStringLiteral("setting_a"), QString::number(m_setting_a)},
                                             {QStringLiteral("setting_b"), QString::number(m_setting_b)}});
}
void SerialPortLibrary::port_register_sale()
{
    command(QStringLiteral("register_sale"), position_fields());
}
void SerialPortLibrary::port_register_return()
{
    command(QStringLiteral("register_return"), position_fields());
}
void SerialPortLibrary::port_register_purchase()
{
    command(QStringLiteral("register_purchase"), position_fields());
}
void SerialPortLibrary::port_subtotal()
{
    command(QStringLiteral("subtotal"));
}
void SerialPortLibrary::port_close_receipt(int payment_index, double amount)
{
    // The payment kind comes from port_set_payment_kind, "P" until set, and the text from
    // port_set_text; index and amount are passed with each call.
    command(QStringLiteral("close_receipt"), {{QStringLiteral("kind"), m_payment_kind},
                                              {QStringLiteral("index"), QString::number(payment_index)},
                                              {QStringLiteral("amount"), number_text(amount)},
                                              {QStringLiteral("text"), m_text}});
}
void SerialPortLibrary::port_cancel_receipt()
{
    command(QStringLiteral("cancel_receipt"));
}

// -- reports and reads

void SerialPortLibrary::port_report_with_clearing()
{
    command(QStringLiteral("report_with_clearing"));
}
void SerialPortLibrary::port_report_without_clearing()
{
    command(QStringLiteral("report_without_clearing"));
}
void SerialPortLibrary::port_report_by_departments()
{
    command(QStringLiteral("report_by_departments"));
}
void SerialPortLibrary::port_print_operational_registers()
{
    command(QStringLiteral("print_operational_registers"));
}
void SerialPortLibrary::port_accumulated_sums()
{
    // Only the "sums" field is kept; a failed command leaves it empty.
    m_sums = command(QStringLiteral("accumulated_sums")).value(QStringLiteral("sums"));
}
void SerialPortLibrary::port_tax_rates()
{
    const auto fields = command(QStringLiteral("tax_rates"));
    // Each of tax1 to tax4 is stored as text; a missing one becomes empty.
    for (int i = 0; i < 4; ++i)
        m_tax_values[i] = fields.value(QStringLiteral("tax") + QString::number(i + 1));
}
void SerialPortLibrary::port_read_date(QString &value)
{
    // The date cached by the last port_get_state; no command is sent, and port_read_time works the
    // same way.
    value = m_date;
}
void SerialPortLibrary::port_read_time(QString &value)
{
    value = m_time;
}

qint64 SerialPortLibrary::last_document_number()
{
    const auto fields = command(QStringLiteral("last_document"));
    // -1 for a register error, for no answer (result -1) and for a number field that is missing or
    // not a whole number.
    if (m_result != 0)
        return -1;
    bool number = false;
    const qint64 last = fields.value(QStringLiteral("number")).toLongLong(&number);
    return number ? last : -1;
}

std::optional<FiscalDocumentLookup::Document> SerialPortLibrary::find_document(qint64 number)
{
    const auto fields = command(QStringLiteral("find_document"), {{QStringLiteral("number"), QString::number(number)}});
    // Nothing on a register error or an empty answer; otherwise a missing type, operation or total
    // reads as 0, since toInt and toLongLong give 0 when the text is not a number.
    if (m_result != 0 || fields.isEmpty())
        return std::nullopt;
    return Document{number, fields.value(QStringLiteral("type")).toInt(),
                    fields.value(QStringLiteral("operation")).toInt(),
                    fields.value(QStringLiteral("total")).toLongLong()};
}

// -- the customer display

void SerialPortLibrary::port_display_clear()
{
    command(QStringLiteral("display_clear"));
}
void SerialPortLibrary::port_display_upper()
{
    command(QStringLiteral("display_upper"), {{QStringLiteral("text"), m_text}});
}
void SerialPortLibrary::port_display_lower()
{
    command(QStringLiteral("display_lower"), {{QStringLiteral("text"), m_text}});
}
void SerialPortLibrary::port_display_running()
{
    command(QStringLiteral("display_running"), {{QStringLiteral("text"), m_text}});
}

// -- values for the next command

void SerialPortLibrary::port_set_absolute_discount(bool value)
{
    m_absolute_discount = value;
}
void SerialPortLibrary::port_set_baud_rate(const QString &value)
{
    // Read only by port_connect, and only while the port is closed.
    m_baud_rate = value;
}
void SerialPortLibrary::port_set_com_number(const QString &value)
{
    m_com_number = value;
}
void SerialPortLibrary::port_receipt_setting_a(int value)
{
    m_setting_a = value;
}
void SerialPortLibrary::port_set_password(const QString &value)
{
    // Goes into every following request.
    m_password = value;
}
void SerialPortLibrary::port_receipt_setting_b(int value)
{
    m_setting_b = value;
}
void SerialPortLibrary::port_set_discount(double value)
{
    m_discount = value;
}
void SerialPortLibrary::port_set_payment_kind(const QString &value)
{
    m_payment_kind = value;
}
void SerialPortLibrary::port_set_price(double value)
{
    m_price = value;
}
void SerialPortLibrary::port_set_quantity(double value)
{
    m_quantity = value;
}
void SerialPortLibrary::port_result_code(int &value)
{
    value = m_result;
}
void SerialPortLibrary::port_result_description(QString &value)
{
    value = m_description;
}
void SerialPortLibrary::port_set_text(const QString &value)
{
    m_text = value;
}
void SerialPortLibrary::port_set_line_count(int value)
{
    m_line_count = value;
}
void SerialPortLibrary::port_set_tax(int number, double value)
{
    // Numbers outside 1 to 4 are ignored; tax 1 is m_taxes[0].
    if (number >= 1 && number <= 4)
        m_taxes[number - 1] = value;
}

} // namespace velmora
