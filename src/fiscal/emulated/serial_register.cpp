/*
 * Emulates a fiscal register on a pseudo-terminal over the shared RegisterModel. start opens a raw
 * pty pair and a wake pipe and runs run on its own thread; run hands each chunk read from the
 * master side to received under m_mutex. received splits the bytes into frames with FrameReader,
 * answers ACK or NAK, repeats the last answer for a repeated sequence number, and otherwise runs
 * execute, which applies an injected code and the password check before perform maps the command
 * onto RegisterModel. The control file can drop, delay, silence, mute or corrupt the traffic.
 * m_commands and m_display are shared with the test side under the mutex; link_as needs start
 * first, since the device name comes from openpty.
 */
#include "fiscal/emulated/serial_register.h"

#include "base/number_text.h"
#include "fiscal/emulated/emulated_drvfr.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace velmora::emulated {

using namespace port_wire;

namespace {

// Result codes of the serial register besides those of the Shtrih-M driver.
constexpr int code_bad_password = 79;
// Answered for unknown commands, for register_purchase, and for a line whose kind differs from the
// kind the receipt was opened with.
constexpr int code_not_supported = 115;
// Answered for an unreadable price or quantity, a close_receipt kind other than P or D, and an
// empty barcode text.
constexpr int code_bad_parameters = 51;

// Commands that change the fiscal memory or print a fiscal document need the operator password.
bool needs_password(const QString &command)
{
    // execute checks these commands against the password only after an injected code has had its
    // turn.
    static const QStringList commands{
        QStringLiteral("open_receipt"),          QStringLiteral("register_sale"),
        QStringLiteral("register_return"),       QStringLiteral("register_purchase"),
        QStringLiteral("close_receipt"),         QStringLiteral("cancel_receipt"),
        QStringLiteral("report_with_clearing"),  QStringLiteral("report_without_clearing"),
        QStringLiteral("report_by_departments"), QStringLiteral("print_operational_registers"),
        QStringLiteral("open_service_receipt"),
    };
    return commands.contains(command);
}

// Only the password code has its own text here; every other code takes the Shtrih-M emulator's
// text, so both emulated drivers describe shared codes alike.
QString description(int code)
{
    if (code == code_bad_password)
        return QStringLiteral("Неверный пароль");
    return EmulatedDrvFR::description_of(code);
}

// The answer's sequence number starts at 0; received sets it to the request's before framing.
Answer answer_of(int code, QMap<QString, QString> fields = {})
{
    return Answer{0, code, description(code), std::move(fields)};
}

// A RegisterError goes through the Shtrih-M driver's code table, so both drivers answer a model
// error with the same number.
Answer answer_of(RegisterError error)
{
    return answer_of(EmulatedDrvFR::code_of(error));
}

// Fields come in QMap key order: fields {kind: P, amount: 150} give "close_receipt(amount=150,
// kind=P) = 0".
QString record_of(const Request &request, int code)
{
    QStringList fields;
    for (auto it = request.fields.cbegin(); it != request.fields.cend(); ++it)
        fields << it.key() + u'=' + it.value();
    return request.command + u'(' + fields.join(QStringLiteral(", ")) + QStringLiteral(") = ") + QString::number(code);
}

} // namespace

// No port is opened here; nothing runs until start.
SerialRegister::SerialRegister(std::shared_ptr<RegisterModel> model) : m_model(std::move(model)) {}

SerialRegister::~SerialRegister()
{
    // Joins the reader thread before the members it uses are destroyed.
    stop();
}

// On any failure the error text names the failing call and errno's message.
bool SerialRegister::start(QString *error)
{
    char name[256] = {};
    struct termios raw
    {
    };
    // Raw mode turns off echo, line editing and byte translation, so framed binary data reaches
    // the other side exactly as written.
    cfmakeraw(&raw);
    cfsetispeed(&raw, B115200);
    cfsetospeed(&raw, B115200);
    // name receives the slave device's path, which becomes m_device.
    if (::openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
        if (error)
            *error = QStringLiteral("openpty: ") + QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    // The wake pipe lets stop interrupt poll at once instead of waiting out its 300 ms timeout.
    if (::pipe(m_wake) != 0) {
        if (error)
            *error = QStringLiteral("pipe: ") + QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    m_device = QString::fromLocal8Bit(name);
    m_stop = false;
    // m_stop is reset before the thread starts, so a restarted register does not quit on its first
    // poll.
    m_thread = std::thread([this] { run(); });
    return true;
}

// Safe to call twice (the destructor calls it again): descriptors are set to -1 once closed and a
// joined thread is no longer joinable.
void SerialRegister::stop()
{
    // Only a running thread gets the wake byte; without start, stop just closes whatever
    // descriptors are open.
    if (m_thread.joinable()) {
        m_stop = true;
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &byte, 1);
        m_thread.join();
    }
    // Closing comes after the join, so the thread never polls or reads a closed descriptor.
    for (int *fd : {&m_master, &m_slave, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

// Whatever is at link_path is removed first, since QFile::link fails when the link name exists;
// before start m_device is empty.
bool SerialRegister::link_as(const QString &link_path, QString *error)
{
    QFile::remove(link_path);
    if (!QFile::link(m_device, link_path)) {
        if (error)
            *error = QStringLiteral("Не удалось создать ссылку ") + link_path;
        return false;
    }
    return true;
}

// Locked because the reader thread reads and rewrites control keys while it handles a request.
void SerialRegister::set_control(const QString &key, const QString &value)
{
    const std::lock_guard lock(m_mutex);
    m_model->set_control(key, value);
}

// Returns a copy, so the caller can use it while the reader thread goes on appending.
QStringList SerialRegister::commands() const
{
    const std::lock_guard lock(m_mutex);
    return m_commands;
}

void SerialRegister::clear_commands()
{
    const std::lock_guard lock(m_mutex);
    m_commands.clear();
}

QStringList SerialRegister::display() const
{
    const std::lock_guard lock(m_mutex);
    return m_display;
}

// Runs on the thread made by start until m_stop is set or poll fails with anything but EINTR.
void SerialRegister::run()
{
    char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // A frame whose bytes stop coming is given up after a pause, so the next one is read from its start.
        const int ready = ::poll(fds, 2, 300);
        if (m_stop)
            return;
        // 300 ms without bytes: a half-read frame is thrown away and the next byte is taken as a
        // frame's start.
        if (ready == 0) {
            m_reader.clear();
            continue;
        }
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Hang-up or error without data: the short sleep keeps the loop from spinning while the
        // descriptor keeps reporting it.
        if (!(fds[0].revents & POLLIN)) {
            if (fds[0].revents & (POLLHUP | POLLERR))
                QThread::msleep(20);
            continue;
        }
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        // The lock is held for the whole of received, stalls included, so commands, display and
        // set_control wait until the chunk is handled.
        const std::lock_guard lock(m_mutex);
        received(QByteArray(buffer, static_cast<qsizetype>(n)));
    }
}

// Writes every byte, retrying after 1 ms on EINTR or EAGAIN; any other write error drops the rest
// silently.
void SerialRegister::send(QByteArray bytes)
{
    if (m_model->control_value(serial_control::noise) == u"on")
        bytes.prepend(QByteArray("\xFF\x00\x13\x02\xFF\xFF", 6));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                QThread::msleep(1);
                continue;
            }
            return;
        }
        done += n;
    }
}

void SerialRegister::received(const QByteArray &incoming)
{
    // The control file is read once here and held for the rest of this chunk's handling.
    const RegisterModel::ControlHold hold(*m_model);
    QByteArray bytes = incoming;
    // Bytes lost on the line.
    if (const int drop = m_model->control_value(serial_control::drop_once).toInt(); drop > 0) {
        const int lost = std::min<int>(drop, static_cast<int>(bytes.size()));
        bytes.remove(0, lost);
        m_model->set_control(serial_control::drop_once, drop - lost > 0 ? QString::number(drop - lost) : QString());
    }
    m_reader.feed(bytes);
    for (;;) {
        const FrameReader::Item item = m_reader.next();
        if (item.kind == FrameReader::Kind::none)
            return;
        // Frames are still consumed while the link is off, so nothing queued is answered once it
        // comes back on.
        if (m_model->link() != RegisterError::none)
            continue; // a register that does not answer hears nothing either
        if (item.kind == FrameReader::Kind::control) {
            // The workstation could not read the last answer: it goes again, a few times at most.
            if (item.byte == NAK && m_has_last && !m_muted && m_resent++ < 5)
                send(m_last_answer);
            continue;
        }
        // A damaged frame gets NAK, asking the workstation to send it again.
        if (item.kind == FrameReader::Kind::bad_frame) {
            send(QByteArray(1, NAK));
            continue;
        }
        const std::optional<Request> request = decode_request(item.body);
        if (!request) {
            send(QByteArray(1, NAK));
            continue;
        }
        // ACK is sent before the repeat check, so a repeated request is acknowledged like a new
        // one.
        send(QByteArray(1, ACK));
        // A request sent again because its answer was lost is answered again, never carried out twice. A new
        // connection starts its own numbering.
        if (m_has_last && request->seq == m_last_seq && request->command != u"connect") {
            m_resent = 0;
            if (!m_muted)
                send(m_last_answer);
            continue;
        }
        Answer answer = execute(*request);
        answer.seq = request->seq;
        m_commands << record_of(*request, answer.code);
        QByteArray out = frame(encode(answer));
        // The answer is stored before the faults below, so a dropped answer can still be sent
        // again on NAK or on the repeated request.
        m_has_last = true;
        m_last_seq = request->seq;
        m_last_answer = out;
        m_resent = 0;
        m_muted = false;
        // The stall is capped at 60 seconds and happens after the command has already changed the
        // model.
        if (const int ms = m_model->control_value(control::stall_prefix + request->command).toInt(); ms > 0)
            QThread::msleep(static_cast<unsigned long>(std::min(ms, 60000)));
        // Setting link off makes every later frame fail the link check above until the key is
        // cleared.
        if (!m_model->control_value(serial_control::silent_prefix + request->command).isEmpty()) {
            // Done, and the register falls silent: no answer to this or anything after it.
            m_model->set_control(control::link, QStringLiteral("off"));
            continue;
        }
        // A one-time silence: the key is cleared and this answer is withheld, but a NAK or
        // repeated request still gets it.
        if (!m_model->control_value(serial_control::silent_once_prefix + request->command).isEmpty()) {
            m_model->set_control(serial_control::silent_once_prefix + request->command, {});
            continue;
        }
        // m_muted also blocks the resends on NAK and on a repeated request, until the next
        // executed request clears it.
        if (!m_model->control_value(serial_control::mute_prefix + request->command).isEmpty()) {
            m_model->set_control(serial_control::mute_prefix + request->command, {});
            m_muted = true;
            continue;
        }
        // m_last_answer was copied from out before this, and QByteArray detaches on write, so a
        // later resend carries the intact answer.
        if (m_model->control_value(serial_control::corrupt_once) == u"1") {
            m_model->set_control(serial_control::corrupt_once, {});
            out[out.size() - 1] = static_cast<char>(out[out.size() - 1] ^ 0x5A);
        }
        send(out);
    }
}

// An injected code comes first and is used up even for a command that would fail the password; an
// empty password key falls back to serial_default_password.
Answer SerialRegister::execute(const Request &request)
{
    if (const std::optional<int> code = m_model->injected_code(request.command))
        return answer_of(*code);
    if (needs_password(request.command)) {
        QString password = m_model->control_value(serial_control::password);
        if (password.isEmpty())
            password = serial_default_password;
        if (request.password != password)
            return answer_of(code_bad_password);
    }
    return perform(request);
}

// open_receipt only records a request in m_receipt_requested and m_requested_kind; RegisterModel
// opens the receipt at the first add_item, and the flags persist between calls until close or
// cancel.
Answer SerialRegister::perform(const Request &request)
{
    RegisterModel &model = *m_model;
    const QString &command = request.command;
    const auto field = [&request](const char *name) { return request.fields.value(QLatin1String(name)); };
    const auto amount = [&](const char *name) { return RegisterModel::kopecks(QVariant(field(name))); };
    // Stops at the first failing line; lines printed before it stay on the tape.
    const auto print = [&](const QStringList &lines) -> Answer {
        for (const QString &line : lines)
            if (const RegisterError e = model.print_text(line); e != RegisterError::none)
                return answer_of(e);
        return answer_of(0);
    };

    if (command == u"connect") {
        model.apply_control();
        return answer_of(0);
    }
    if (command == u"disconnect" || command == u"beep")
        return answer_of(0);
    if (command == u"get_state") {
        // Date and time come from the system clock, not the model's Clock.
        const QDateTime now = QDateTime::currentDateTime();
        return answer_of(0, {{QStringLiteral("mode"), QString::number(model.mode())},
                             {QStringLiteral("date"), now.toString(QStringLiteral("dd.MM.yyyy"))},
                             {QStringLiteral("time"), now.toString(QStringLiteral("hh:mm:ss"))},
                             {QStringLiteral("document"), QString::number(model.document_number())},
                             {QStringLiteral("shift"), QString::number(model.shift_number())},
                             {QStringLiteral("serial"), model.serial()}});
    }
    if (command == u"print_text")
        return answer_of(model.print_text(field("text"), field("style") == u"2"));
    if (command == u"feed")
        return answer_of(model.feed(field("lines").toInt()));
    if (command == u"cut")
        return answer_of(model.cut(false));
    if (command == u"open_drawer") {
        model.open_drawer();
        return answer_of(0);
    }
    if (command == u"test_run")
        return print({QStringLiteral("ТЕСТОВЫЙ ПРОГОН"), QStringLiteral("ЗН ККТ ") + model.serial(),
                      QStringLiteral("ТЕСТОВЫЙ ПРОГОН ЗАВЕРШЕН")});
    if (command == u"print_barcode") {
        if (field("text").isEmpty())
            return answer_of(code_bad_parameters);
        return print({QStringLiteral("||| ") + field("text") + QStringLiteral(" |||")});
    }
    if (command == u"print_document_header") {
        const QString header = model.control_value(control::header);
        return print({header.isEmpty() ? QStringLiteral("ЗАГОЛОВОК ДОКУМЕНТА") : header});
    }
    if (command == u"repeat_document")
        return print({QStringLiteral("КОПИЯ ДОКУМЕНТА ФД ") + QString::number(model.document_number())});
    if (command == u"open_service_receipt") {
        // m_service_receipt is set only when the heading printed, so a failed open leaves no
        // service receipt to close.
        if (model.receipt_open() || m_receipt_requested)
            return answer_of(RegisterError::receipt_open);
        const Answer a = print({QStringLiteral("СЛУЖЕБНЫЙ ЧЕК")});
        m_service_receipt = a.code == 0;
        return a;
    }
    if (command == u"close_service_receipt") {
        if (!m_service_receipt)
            return answer_of(RegisterError::no_receipt);
        m_service_receipt = false;
        return answer_of(model.cut(false));
    }

    // Checks mode 3 and the paper key here, because no model call happens until the first line is
    // added.
    if (command == u"open_receipt") {
        if (model.receipt_open() || m_receipt_requested || m_service_receipt)
            return answer_of(RegisterError::receipt_open);
        if (model.mode() == 3)
            return answer_of(RegisterError::shift_expired);
        if (model.control_value(control::paper) == u"out")
            return answer_of(RegisterError::paper_out);
        m_receipt_requested = true;
        m_requested_kind = field("kind") == u"return" ? ReceiptKind::return_sale : ReceiptKind::sale;
        return answer_of(0);
    }
    if (command == u"register_sale" || command == u"register_return") {
        const ReceiptKind kind = command == u"register_sale" ? ReceiptKind::sale : ReceiptKind::return_sale;
        if (!m_receipt_requested && !model.receipt_open())
            return answer_of(RegisterError::no_receipt);
        // Compared even once the model's receipt is open: a receipt requested as a sale refuses
        // register_return with code_not_supported.
        if (kind != m_requested_kind)
            return answer_of(code_not_supported);
        const std::optional<qint64> price = amount("price");
        bool number = false;
        const double quantity = parse_decimal(field("quantity"), &number);
        if (!price || !number)
            return answer_of(code_bad_parameters);
        int tax = 0;
        // Counting down leaves the lowest index with a positive value: tax2=1 and tax4=1 give tax
        // 2; none positive gives 0.
        for (int i = 4; i >= 1; --i)
            if (parse_decimal(request.fields.value(QStringLiteral("tax") + QString::number(i))) > 0)
                tax = i;
        return answer_of(
            model.add_item(kind, field("text"), *price, quantity, std::max(1, field("department").toInt()), tax));
    }
    if (command == u"register_purchase")
        return answer_of(code_not_supported);
    // Needs the model's receipt: after open_receipt but before the first line this answers
    // no_receipt.
    if (command == u"subtotal") {
        if (!model.receipt_open())
            return answer_of(RegisterError::no_receipt);
        return print({QStringLiteral("ПОДИТОГ =") + RegisterModel::money_text(model.receipt_total())});
    }
    // One payment per close: P is cash, D non-cash. The request flag is cleared only on success,
    // so a short payment leaves the receipt to pay again or cancel.
    if (command == u"close_receipt") {
        if (!model.receipt_open())
            return answer_of(RegisterError::no_receipt);
        const std::optional<qint64> paid = amount("amount");
        const QString kind = field("kind");
        if (!paid || (kind != u"P" && kind != u"D"))
            return answer_of(code_bad_parameters);
        const RegisterError e = kind == u"P" ? model.close_receipt(*paid, 0) : model.close_receipt(0, *paid);
        if (e == RegisterError::none)
            m_receipt_requested = false;
        return answer_of(e);
    }
    if (command == u"cancel_receipt") {
        // A receipt only requested has no fiscal document yet, so clearing the flag is the whole
        // cancel.
        if (model.receipt_open()) {
            const RegisterError e = model.cancel_receipt();
            if (e == RegisterError::none)
                m_receipt_requested = false;
            return answer_of(e);
        }
        if (!m_receipt_requested)
            return answer_of(RegisterError::no_receipt);
        m_receipt_requested = false;
        return answer_of(0);
    }

    if (command == u"report_without_clearing")
        return answer_of(model.x_report());
    if (command == u"report_with_clearing")
        return answer_of(model.z_report());
    // Both print the same two totals, all under department 1; only the title differs.
    if (command == u"report_by_departments" || command == u"print_operational_registers") {
        const ShiftCounters &c = model.counters();
        const QString title = command == u"report_by_departments" ? QStringLiteral("ОТЧЕТ ПО ОТДЕЛАМ")
                                                                  : QStringLiteral("ОПЕРАЦИОННЫЕ РЕГИСТРЫ");
        return print({title, QStringLiteral("ОТДЕЛ 1 ПРОДАЖИ =") + RegisterModel::money_text(c.sales_sum),
                      QStringLiteral("ОТДЕЛ 1 ВОЗВРАТЫ =") + RegisterModel::money_text(c.returns_sum)});
    }
    if (command == u"accumulated_sums") {
        const ShiftCounters &c = model.counters();
        return answer_of(0, {{QStringLiteral("sums"),
                              QStringLiteral("Наличность=") + RegisterModel::money_text(model.cash_in_drawer()) +
                                  QStringLiteral("; Продажи=") + RegisterModel::money_text(c.sales_sum) +
                                  QStringLiteral("; Возвраты=") + RegisterModel::money_text(c.returns_sum)}});
    }
    if (command == u"tax_rates")
        return answer_of(0, {{QStringLiteral("tax1"), QStringLiteral("20")},
                             {QStringLiteral("tax2"), QStringLiteral("10")},
                             {QStringLiteral("tax3"), QStringLiteral("0")},
                             {QStringLiteral("tax4"), QStringLiteral("0")}});
    if (command == u"last_document")
        return answer_of(0, {{QStringLiteral("number"), QString::number(model.document_number())}});
    if (command == u"find_document") {
        // An unknown number answers code 0 with no fields, so the caller must check whether type
        // is present.
        const std::optional<FiscalDocumentRecord> d = model.find_document(field("number").toInt());
        if (!d)
            return answer_of(0);
        return answer_of(0, {{QStringLiteral("type"), QString::number(d->type)},
                             {QStringLiteral("operation"), QString::number(d->operation)},
                             {QStringLiteral("total"), QString::number(d->total)}});
    }

    // Clearing sets two empty lines, upper at index 0 and lower at index 1.
    if (command == u"display_clear") {
        m_display = {QString(), QString()};
        return answer_of(0);
    }
    if (command == u"display_upper" || command == u"display_running") {
        m_display[0] = field("text");
        return answer_of(0);
    }
    if (command == u"display_lower") {
        m_display[1] = field("text");
        return answer_of(0);
    }
    return answer_of(code_not_supported);
}

} // namespace velmora::emulated
