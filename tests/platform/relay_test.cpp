/*
 * Exercises the two relay implementations. EmulatedRelay is checked against the files it keeps: a
 * state file of channel settings that a second instance on the same folder reads back, a control
 * file whose contents make opening or answering fail, and a log. The serial relay is driven over a
 * pseudo-terminal whose other end stands for the board, so the bytes it writes can be read back
 * and compared.
 */
#include "platform/relay.h"
#include "support/qstring_print.h"

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

namespace velmora {
namespace {

// Returns the trimmed lines of a file, or an empty list when it cannot be opened.
QStringList lines_of(const QString &file)
{
    QFile f(file);
    QStringList lines;
    if (f.open(QIODevice::ReadOnly | QIODevice::Text))
        while (!f.atEnd())
            lines << QString::fromUtf8(f.readLine()).trimmed();
    return lines;
}

TEST(EmulatedRelay, KeepsChannelsInItsStateFileAndFailsAsItsControlFileSays)
{
    QTemporaryDir dir;
    EmulatedRelay relay(dir.filePath(QStringLiteral("relay")));
    EXPECT_FALSE(relay.getPWRStateN(1).has_value()); // the port was never opened
    ASSERT_TRUE(relay.openPortN(QStringLiteral("3")));
    EXPECT_EQ(relay.getPWRStateN(1), std::optional<bool>(false));
    EXPECT_TRUE(relay.setPWRStateN(1, true));
    EXPECT_TRUE(relay.setPWRStateN(4, true));
    EXPECT_TRUE(relay.setPWRStateN(4, false));
    // Only channels that were set appear, each with its last value; channel 4 was set on and then
    // off.
    EXPECT_EQ(lines_of(relay.state_file()), (QStringList{QStringLiteral("1=on"), QStringLiteral("4=off")}));
    // Both values just outside the channels are refused.
    EXPECT_FALSE(relay.setPWRStateN(-1, true));
    EXPECT_FALSE(relay.setPWRStateN(EmulatedRelay::channel_count, true));

    // a second relay on the same folder reads what the first one left
    EmulatedRelay again(dir.filePath(QStringLiteral("relay")));
    ASSERT_TRUE(again.openPortN(QStringLiteral("3")));
    EXPECT_EQ(again.getPWRStateN(1), std::optional<bool>(true));

    struct Case
    {
        const char *control;
        bool opens;
        bool answers;
    };
    // Each control text is written to the first relay's control file before its calls. unplugged
    // stops the port from opening, garbage lets it open but not answer and sets last_error, and
    // the empty text restores normal answers.
    for (const Case &c : {Case{"unplugged", false, false}, Case{"garbage", true, false}, Case{"", true, true}}) {
        SCOPED_TRACE(c.control);
        QFile control(relay.control_file());
        ASSERT_TRUE(control.open(QIODevice::WriteOnly | QIODevice::Truncate));
        control.write(c.control);
        control.close();
        EXPECT_EQ(relay.openPortN(QStringLiteral("3")), c.opens);
        EXPECT_EQ(relay.getPWRStateN(1).has_value(), c.answers);
        EXPECT_EQ(relay.setPWRStateN(1, false), c.answers);
        EXPECT_EQ(relay.last_error().isEmpty(), c.answers);
    }
    const QStringList log = lines_of(relay.log_file());
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.front().endsWith(QStringLiteral(" get 1")));
}

TEST(SerialRelay, SendsTheBoardsFourByteCommands)
{
    // The board is the other end of a pseudo-terminal.
    const int board = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(board, 0);
    ASSERT_EQ(grantpt(board), 0);
    ASSERT_EQ(unlockpt(board), 0);
    // ptsname gives the path of the other end, which the relay opens as its port.
    const QString port = QString::fromLocal8Bit(ptsname(board));
    auto relay = make_serial_relay();
    ASSERT_TRUE(relay);
    EXPECT_FALSE(relay->setPWRStateN(2, true)); // not opened yet
    ASSERT_TRUE(relay->openPortN(port)) << relay->last_error().toStdString();
    ASSERT_TRUE(relay->setPWRStateN(2, true));
    ASSERT_TRUE(relay->setPWRStateN(0, false));
    unsigned char sent[8] = {};
    ssize_t got = 0;
    // read may return fewer bytes than asked, so it loops until both four-byte commands, eight
    // bytes, have arrived in the order they were sent.
    while (got < 8) {
        const ssize_t n = read(board, sent + got, sizeof sent - static_cast<size_t>(got));
        ASSERT_GT(n, 0);
        got += n;
    }
    const unsigned char expected[8] = {0xA0, 0x03, 0x01, 0xA4, 0xA0, 0x01, 0x00, 0xA1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(sent[i], expected[i]) << "byte " << i;
    // Nothing is written back from the board's end, yet the relay reports channel 2 as set.
    EXPECT_EQ(relay->getPWRStateN(2), std::optional<bool>(true));
    EXPECT_FALSE(relay->setPWRStateN(-1, true)); // no outlet is never sent
    EXPECT_FALSE(relay->openPortN(QStringLiteral("/nonexistent/tty")));
    close(board);
}

} // namespace
} // namespace velmora
