#pragma once

// The table-light relay controller behind the three calls the games make: open the controller's port, read a
// channel, switch a channel. The vendor's library, the emulated relay (files a person and a test can read and
// steer) and a serial board each implement it; a failed call keeps its reason in last_error().

#include <QString>
#include <memory>
#include <optional>

namespace velmora {

class RelayController
{
public:
    virtual ~RelayController() = default;

    // Opens the controller on the port the settings name (a COM number or a device path).
    virtual bool openPortN(const QString &port) = 0;
    // The channel's state; nothing when the controller gave no sensible answer.
    virtual std::optional<bool> getPWRStateN(int channel) = 0;
    virtual bool setPWRStateN(int channel, bool on) = 0;
    virtual QString last_error() const = 0;
};

// A relay that keeps its channels in the folder: "relay_state.txt" (one "channel=on|off" line per channel that was
// switched), "relay_log.txt" (every call with its time) and "relay_control.txt", which a test or a person writes to
// make it fail: "unplugged" (the port does not open, nothing answers) or "garbage" (the port opens, answers make no
// sense). Eight channels, 0 to 7.
class EmulatedRelay final : public RelayController
{
public:
    static constexpr int channel_count = 8;
    explicit EmulatedRelay(QString folder);

    bool openPortN(const QString &port) override;
    std::optional<bool> getPWRStateN(int channel) override;
    bool setPWRStateN(int channel, bool on) override;
    QString last_error() const override { return m_error; }

    QString state_file() const;
    QString log_file() const;
    QString control_file() const;

private:
    QString control() const;
    void log(const QString &line) const;
    bool fail(const QString &error);

    QString m_folder;
    QString m_error;
    bool m_open = false;
};

class Prompts;

// The vendor's library from the program folder (platform/relay_library.h). Its messages become last_error(), so
// the caller decides how often a person is told.
std::unique_ptr<RelayController> make_library_relay(const QString &program_dir);

// A relay board on a serial line (POSIX only): four-byte commands 0xA0, channel + 1, state, checksum at 9600 baud,
// the form the common USB relay boards take. Such boards do not report their state: the state read back is the one
// last set through this object.
std::unique_ptr<RelayController> make_serial_relay();

} // namespace velmora
