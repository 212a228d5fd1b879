/*
 * Implements the relay controllers. EmulatedRelay is backed by text files in a folder.
 * LibraryRelay wraps RelayLibrary and turns its message boxes into error text. On POSIX,
 * SerialRelay writes four-byte commands to a tty. Each controller stores the reason for a failed
 * call so last_error() can return it, and clears it after a successful call. The factories at the
 * end create the library and serial variants; make_serial_relay gives null on systems other than
 * Unix, so callers must check for it.
 */
#include "platform/relay.h"

#include "base/prompts.h"
#include "platform/relay_library.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTextStream>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace velmora {

namespace {

QString on_off(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

// A missing file gives an empty map, so every channel reads off. Lines without '=' or with a
// non-numeric channel are skipped, any value other than exactly "on" counts as off, and a channel
// listed twice keeps its last line.
QMap<int, bool> read_states(const QString &file)
{
    QMap<int, bool> states;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return states;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        const qsizetype eq = line.indexOf(u'=');
        bool ok = false;
        const int channel = line.left(eq).toInt(&ok);
        if (eq > 0 && ok)
            states.insert(channel, line.mid(eq + 1) == u"on");
    }
    return states;
}

} // namespace

EmulatedRelay::EmulatedRelay(QString folder) : m_folder(std::move(folder))
{
    // The folder is created up front so that the first log or state write can succeed.
    QDir().mkpath(m_folder);
}

QString EmulatedRelay::state_file() const
{
    return QDir(m_folder).filePath(QStringLiteral("relay_state.txt"));
}

QString EmulatedRelay::log_file() const
{
    return QDir(m_folder).filePath(QStringLiteral("relay_log.txt"));
}

QString EmulatedRelay::control_file() const
{
    return QDir(m_folder).filePath(QStringLiteral("relay_control.txt"));
}

QString EmulatedRelay::control() const
{
    QFile f(control_file());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // A missing file gives an empty string, meaning no failure is injected. Trimming means a
    // trailing newline left by an editor still matches "unplugged" or "garbage".
    return QString::fromUtf8(f.readAll()).trimmed();
}

void EmulatedRelay::log(const QString &line) const
{
    QFile f(log_file());
    // The log opens afresh in append mode on each call, and a failed open just skips the entry, so
    // logging never fails a relay call.
    if (!f.open(QIODevice::Append | QIODevice::Text))
        return;
    f.write((QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")) + line + u'\n').toUtf8());
}

// It always returns false so callers can write return fail(...).
bool EmulatedRelay::fail(const QString &error)
{
    m_error = error;
    log(QStringLiteral("error: ") + error);
    return false;
}

bool EmulatedRelay::openPortN(const QString &port)
{
    log(QStringLiteral("open ") + port);
    // The port name is only logged; any name opens unless the control file says "unplugged".
    if (control() == u"unplugged") {
        m_open = false;
        return fail(QStringLiteral("Реле не отвечает на порту ") + port);
    }
    m_open = true;
    m_error.clear();
    return true;
}

std::optional<bool> EmulatedRelay::getPWRStateN(int channel)
{
    log(QStringLiteral("get ") + QString::number(channel));
    const QString how = control();
    // The control file is reread on every call, so a test can unplug the relay after it was opened
    // and the next call fails.
    if (!m_open || how == u"unplugged") {
        fail(QStringLiteral("Порт реле не открыт"));
        return std::nullopt;
    }
    if (how == u"garbage") {
        fail(QStringLiteral("Реле ответило непонятно"));
        return std::nullopt;
    }
    // The channel range is checked after the injected failures, so "unplugged" or "garbage" wins
    // over a bad channel number.
    if (channel < 0 || channel >= channel_count) {
        fail(QStringLiteral("Нет канала реле ") + QString::number(channel));
        return std::nullopt;
    }
    return read_states(state_file()).value(channel, false);
}

bool EmulatedRelay::setPWRStateN(int channel, bool on)
{
    log(QStringLiteral("set ") + QString::number(channel) + u' ' + on_off(on));
    const QString how = control();
    if (!m_open || how == u"unplugged")
        return fail(QStringLiteral("Порт реле не открыт"));
    if (how == u"garbage")
        return fail(QStringLiteral("Реле ответило непонятно"));
    if (channel < 0 || channel >= channel_count)
        return fail(QStringLiteral("Нет канала реле ") + QString::number(channel));
    // The whole file is read, changed and rewritten in channel order. For example, switching 2 on
    // over "0=off" and "5=on" writes 0, 2 and 5 in that order.
    QMap<int, bool> states = read_states(state_file());
    states.insert(channel, on);
    QFile f(state_file());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return fail(f.errorString());
    for (auto it = states.cbegin(); it != states.cend(); ++it)
        f.write((QString::number(it.key()) + u'=' + on_off(it.value()) + u'\n').toUtf8());
    m_error.clear();
    return true;
}

namespace {

// Prompts that only remember the last message, so the library's boxes become the relay's error text.
class NoticeKeeper final : public Prompts
{
public:
    // Only the latest text is kept, so if the library shows several boxes during one call, the
    // last one becomes the error.
    bool show_message(const QString &text, const QString &, bool, int, int) override
    {
        last = text;
        return false;
    }
    void show_wait_notice(const QString &) override {}
    void close_wait_notice() override {}
    void show_toast(const QString &, int, unsigned int) override {}
    std::optional<QString> ask_text(const QString &, const QString &, bool) override { return std::nullopt; }
    QString last;

protected:
    std::optional<QString> pad_value(const QString &, bool, const QString &, bool) override { return std::nullopt; }
    std::optional<int> pick_row(const RowChoice &) override { return std::nullopt; }
};

class LibraryRelay final : public RelayController
{
public:
    // m_notices is declared before m_library, so it is built first and the Prompts reference
    // passed to RelayLibrary points at a live object.
    explicit LibraryRelay(const QString &program_dir) : m_library(program_dir, m_notices) {}

    bool openPortN(const QString &port) override
    {
        return done(m_library.relay_call(RelayOperation::open_port, port, 0, 0));
    }
    std::optional<bool> getPWRStateN(int channel) override
    {
        // The notice is cleared first so that a message left from an earlier call is not taken as
        // this call's failure.
        m_notices.last.clear();
        const bool on = m_library.relay_call(RelayOperation::get_state, {}, channel, 0);
        // A false result is a valid "off" state here, so failure is judged only by whether the
        // library showed a message.
        m_error = m_notices.last;
        if (!m_error.isEmpty())
            return std::nullopt;
        return on;
    }
    bool setPWRStateN(int channel, bool on) override
    {
        m_notices.last.clear();
        const bool ok = m_library.relay_call(RelayOperation::set_state, {}, channel, on ? 1 : 0);
        // A set can fail with no message when the function itself returns 0; the fallback text
        // keeps last_error() from being empty.
        if (!ok && m_notices.last.isEmpty())
            m_notices.last = QStringLiteral("Реле не переключилось");
        return done(ok);
    }
    QString last_error() const override { return m_error; }

private:
    bool done(bool ok)
    {
        // The notice is cleared on success as well, so it never carries over into the next call.
        m_error = ok ? QString() : m_notices.last;
        m_notices.last.clear();
        return ok;
    }
    NoticeKeeper m_notices;
    RelayLibrary m_library;
    QString m_error;
};

#ifdef Q_OS_UNIX
class SerialRelay final : public RelayController
{
public:
    ~SerialRelay() override { close_port(); }

    bool openPortN(const QString &port) override
    {
        // A number names the n-th USB serial adapter (COM1 is the first), anything else is a device path.
        bool numeric = false;
        const int n = port.toInt(&numeric);
        // "3" opens /dev/ttyUSB2. "0" and negative numbers are clamped to /dev/ttyUSB0.
        const QString path = numeric ? QStringLiteral("/dev/ttyUSB") + QString::number(std::max(0, n - 1)) : port;
        // Reopening the path that is already open does nothing and keeps the descriptor.
        if (path == m_path && m_fd >= 0)
            return true;
        close_port();
        // O_NOCTTY stops the port from becoming the process's controlling terminal, and O_NONBLOCK
        // stops open from waiting on modem lines.
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0) {
            m_error = QStringLiteral("Не удалось открыть порт реле ") + path;
            return false;
        }
        termios tty{};
        if (tcgetattr(m_fd, &tty) != 0) {
            m_error = QStringLiteral("Порт реле не настраивается: ") + path;
            close_port();
            return false;
        }
        // Raw mode at 9600 baud in both directions, with no line editing or translation of the
        // command bytes.
        cfmakeraw(&tty);
        cfsetispeed(&tty, B9600);
        cfsetospeed(&tty, B9600);
        tcsetattr(m_fd, TCSANOW, &tty);
        m_path = path;
        m_error.clear();
        return true;
    }
    std::optional<bool> getPWRStateN(int channel) override
    {
        // The 254 limit keeps channel + 1 within one byte. A bad channel gets the same "not open"
        // text as a closed port.
        if (m_fd < 0 || channel < 0 || channel > 254) {
            m_error = QStringLiteral("Порт реле не открыт");
            return std::nullopt;
        }
        // The state comes from m_states, which only records switches made through this object; a
        // channel never set reads off.
        return m_states.value(channel, false);
    }
    bool setPWRStateN(int channel, bool on) override
    {
        if (m_fd < 0 || channel < 0 || channel > 254) {
            m_error = QStringLiteral("Порт реле не открыт");
            return false;
        }
        // Channel 2 on sends A0 03 01 A4. The last byte is the sum of the first three truncated to
        // 8 bits, so channel 254 on sends A0 FF 01 A0.
        const unsigned char command[4] = {0xA0, static_cast<unsigned char>(channel + 1),
                                          static_cast<unsigned char>(on ? 1 : 0),
                                          static_cast<unsigned char>(0xA0 + channel + 1 + (on ? 1 : 0))};
        if (::write(m_fd, command, sizeof command) != static_cast<ssize_t>(sizeof command)) {
            m_error = QStringLiteral("Реле не принимает команды: ") + m_path;
            // After a short write the port is closed, so later calls fail until openPortN succeeds
            // again.
            close_port();
            return false;
        }
        // tcdrain waits until the bytes have gone out before the state is recorded.
        tcdrain(m_fd);
        m_states.insert(channel, on);
        m_error.clear();
        return true;
    }
    QString last_error() const override { return m_error; }

private:
    void close_port()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        // Clearing the path makes the next openPortN open the device again, even when it names the
        // same path.
        m_path.clear();
    }
    int m_fd = -1;
    QString m_path;
    QString m_error;
    QMap<int, bool> m_states;
};
#endif

} // namespace

std::unique_ptr<RelayController> make_library_relay(const QString &program_dir)
{
    return std::make_unique<LibraryRelay>(program_dir);
}

std::unique_ptr<RelayController> make_serial_relay()
{
#ifdef Q_OS_UNIX
    return std::make_unique<SerialRelay>();
#else
    // On systems other than Unix there is no serial relay, and callers get null.
    return nullptr;
#endif
}

} // namespace velmora
