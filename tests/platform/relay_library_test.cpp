/*
 * Checks that RelayLibrary finds its library under library_file_name() in the folder it is given
 * and passes each RelayOperation to it through relay_call. Failures show up as a prompt message
 * and a false result. The fake libraries come from build-time paths: FAKE_PWR8_PATH, and
 * FAKE_PWR8_PARTIAL_PATH, which lacks the state functions.
 */
#include "fakes/scripted_prompts.h"
#include "platform/relay_library.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmora;
using velmora::testing::ScriptedPrompts;

namespace {

// A fatal assertion here returns only from this helper, so the test goes on with no library in the
// folder.
void install(const QTemporaryDir &dir, const char *library)
{
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(library), dir.filePath(RelayLibrary::library_file_name())));
}

} // namespace

TEST(RelayLibrary, SwitchesRelaysThroughTheProgramFoldersLibrary)
{
    QTemporaryDir dir;
    install(dir, FAKE_PWR8_PATH);
    ScriptedPrompts prompts;
    RelayLibrary relay(dir.path(), prompts);

    EXPECT_TRUE(relay.relay_call(RelayOperation::open_port, QStringLiteral("/dev/ttyUSB0"), 0, 0));
    // Channel 3 reads false before it is set and true after, while channel 4 stays false, so for
    // get_state the channel's state is the call's result.
    EXPECT_FALSE(relay.relay_call(RelayOperation::get_state, {}, 3, 0));
    EXPECT_TRUE(relay.relay_call(RelayOperation::set_state, {}, 3, 1));
    EXPECT_TRUE(relay.relay_call(RelayOperation::get_state, {}, 3, 0));
    EXPECT_FALSE(relay.relay_call(RelayOperation::get_state, {}, 4, 0));
    EXPECT_TRUE(relay.is_loaded());
    EXPECT_TRUE(prompts.messages.empty());
}

TEST(RelayLibrary, MissingLibraryOrFunctionSaysSoAndGivesFalse)
{
    QTemporaryDir empty;
    ScriptedPrompts prompts;
    RelayLibrary missing(empty.path(), prompts);
    EXPECT_FALSE(missing.relay_call(RelayOperation::open_port, QStringLiteral("COM3"), 0, 0));
    EXPECT_EQ(prompts.message_texts(), QStringList{QStringLiteral("pwr8.dll не найдена...")});

    QTemporaryDir dir;
    install(dir, FAKE_PWR8_PARTIAL_PATH);
    ScriptedPrompts partial_prompts;
    RelayLibrary partial(dir.path(), partial_prompts);
    // Opening works, while each state call fails with its own message naming the missing function,
    // in call order.
    EXPECT_TRUE(partial.relay_call(RelayOperation::open_port, QStringLiteral("COM3"), 0, 0));
    EXPECT_FALSE(partial.relay_call(RelayOperation::set_state, {}, 1, 1));
    EXPECT_FALSE(partial.relay_call(RelayOperation::get_state, {}, 1, 0));
    EXPECT_EQ(partial_prompts.message_texts(), (QStringList{QStringLiteral("Функция не найдена... setPWRStateN"),
                                                            QStringLiteral("Функция не найдена... getPWRStateN")}));
}
