/*
 * Tests SingleInstance, which takes a name and a lock folder. acquire() returns acquired for the
 * first holder of a name, already_running for any other holder of that name in that folder, and
 * cannot_create when the folder is missing. The last test starts the built program twice as child
 * processes. Both children get one environment that points their settings, program and runtime
 * folders into a temporary folder. It checks that the second child reports it is already running
 * and exits, while the first keeps running.
 */
#include "platform/single_instance.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmora;

TEST(SingleInstance, SecondLockOfTheSameNameIsRefusedOtherNamesRun)
{
    QTemporaryDir dir;
    SingleInstance first(QStringLiteral("velmora_frontoffice"), dir.path());
    // The lock is refused even to a second object in the same process, while a different name is
    // free.
    SingleInstance second(QStringLiteral("velmora_frontoffice"), dir.path());
    SingleInstance other(QStringLiteral("velmora_copy"), dir.path());
    EXPECT_EQ(first.acquire(), SingleInstance::Result::acquired);
    EXPECT_EQ(second.acquire(), SingleInstance::Result::already_running);
    EXPECT_EQ(other.acquire(), SingleInstance::Result::acquired);
}

TEST(SingleInstance, UnusableLockFolderCannotCreate)
{
    QTemporaryDir dir;
    // acquire does not make missing folders, so it cannot create its lock here.
    SingleInstance instance(QStringLiteral("velmora"), dir.filePath(QStringLiteral("missing/folder")));
    EXPECT_EQ(instance.acquire(), SingleInstance::Result::cannot_create);
}

TEST(SingleInstance, SecondStartOfTheProgramSaysItIsAlreadyRunning)
{
    // given: the workstation running on its own settings and program folders
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program start without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VELMORA_HEADLESS_MESSAGES"), QStringLiteral("1"));
    env.insert(QStringLiteral("VELMORA_SETTINGS_DIR"), dir.filePath(QStringLiteral("settings")));
    env.insert(QStringLiteral("VELMORA_PROGRAM_DIR"), dir.path());
    // Both children get this environment, so they share the same settings and runtime folders,
    // kept apart from the real session.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(VELMORA_APP_PATH), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    // the first copy holds its lock once it has written its start settings
    const QString launcher_file = dir.filePath(QStringLiteral("settings/Velmora_launcher.conf"));
    // Polls up to 200 times for 50 ms, about 10 s, and stops early if the first copy exits.
    for (int i = 0; i < 200 && !QFile::exists(launcher_file); ++i)
        first.waitForFinished(50);
    // On failure, prints the first copy's standard error.
    ASSERT_TRUE(QFile::exists(launcher_file)) << first.readAllStandardError().constData();

    // when: a second copy starts
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(VELMORA_APP_PATH), {});
    ASSERT_TRUE(second.waitForFinished(20000));

    // then: it says so and ends, while the first goes on
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError()).contains(QStringLiteral("Программа уже запущена")));
    // The first copy must still be running after the second one has ended.
    EXPECT_EQ(first.state(), QProcess::Running);
    // Kill the first copy so it does not outlive the test.
    first.kill();
    first.waitForFinished(5000);
}
