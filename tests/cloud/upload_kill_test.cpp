// A workstation killed in the middle of its upload (a real child process, SIGKILL) and started again: every order
// reaches the emulator, none is missing and none is stored twice.

#include "emulator/emulator_fixture.h"

#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <map>

using velmora::testing::EmulatorFixture;

namespace {

int run_child(const QStringList &args)
{
    QProcess child;
    child.start(QStringLiteral(VELMORA_UPLOAD_CHILD), args);
    if (!child.waitForFinished(300000))
        return -1;
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

} // namespace

TEST(UploadKill, AKilledUploadIsFinishedByTheNextStartWithoutDuplicatesOrGaps)
{
    constexpr int orders = 1500;
    EmulatorFixture emulator;
    QTemporaryDir folder;
    const QString url = QStringLiteral("http://127.0.0.1:") + QString::number(emulator.port());
    ASSERT_EQ(run_child({folder.path(), url, QStringLiteral("fill"), QString::number(orders)}), 0);

    QProcess child;
    child.start(QStringLiteral(VELMORA_UPLOAD_CHILD), {folder.path(), url, QStringLiteral("upload")});
    ASSERT_TRUE(child.waitForStarted());
    // Killed once the back office holds a part of the backlog.
    qsizetype stored = 0;
    while (child.state() == QProcess::Running &&
           (stored = emulator.store().documents(QStringLiteral("d_order")).size()) < 200)
        QThread::msleep(2);
    ASSERT_EQ(child.state(), QProcess::Running) << "the upload ended before it could be killed";
    child.kill();
    ASSERT_TRUE(child.waitForFinished());
    const qsizetype at_kill = emulator.store().documents(QStringLiteral("d_order")).size();
    EXPECT_LT(at_kill, orders);

    ASSERT_EQ(run_child({folder.path(), url, QStringLiteral("upload")}), 0);

    const QJsonArray documents = emulator.store().documents(QStringLiteral("d_order"));
    ASSERT_EQ(documents.size(), orders); // no gap, no second copy
    qint64 repeats = 0;
    for (const QJsonValue &doc : documents)
        repeats += doc.toObject().value(QStringLiteral("times")).toInteger() - 1;
    // only an order whose answer the kill swallowed can have been offered twice
    EXPECT_LE(repeats, 1);
}
