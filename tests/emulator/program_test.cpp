// The emulator as a program: started with a data folder and port 0, it tells its port, serves, and stops cleanly.

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>

namespace {

// The data folder is a path inside a temporary directory that does not exist yet, so the passing
// run shows the program creates it and its database there.
TEST(BackOfficeProgram, StartsOnAFreePortPrintsTheCodesAndStopsOnSigterm)
{
    QTemporaryDir dir;
    QProcess program;
    program.setProgram(QStringLiteral(VELMORA_BACKOFFICE_PATH));
    // Port 0 lets the program take any free port, so the test must learn the real one from the
    // program's own output.
    program.setArguments(
        {QStringLiteral("--data"), dir.filePath(QStringLiteral("bo")), QStringLiteral("--port"), QStringLiteral("0")});
    program.start();
    ASSERT_TRUE(program.waitForStarted(5000));

    QString output;
    int port = 0;
    const QRegularExpression listening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)"));
    // Output is gathered across reads because the listening line may arrive in pieces; the loop
    // gives up after 100 waits of up to 200 ms each, about 20 seconds.
    for (int i = 0; i < 100 && port == 0; ++i) {
        program.waitForReadyRead(200);
        output += QString::fromUtf8(program.readAllStandardOutput());
        const auto match = listening.match(output);
        if (match.hasMatch())
            port = match.captured(1).toInt();
    }
    // The gathered output is printed on failure to show what the program said instead.
    ASSERT_GT(port, 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("kassa1.demo")));
    EXPECT_TRUE(output.contains(QStringLiteral("2222  Кассир Иванова Анна")));

    httplib::Client client("127.0.0.1", port);
    const auto status = client.Get("/front/php_local/inet_status.php");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->body, "ok");
    // The demo login and password are posted as a URL-encoded form; success is judged by a
    // `"type":"login"` member in the answer.
    const auto login = client.Post("/login_ajax.php", "login=kassa1.demo&password=demo2026&chk=0",
                                   "application/x-www-form-urlencoded");
    ASSERT_TRUE(login);
    EXPECT_NE(login->body.find("\"type\":\"login\""), std::string::npos);

    // On Unix `terminate` sends SIGTERM, so a normal exit with code 0 shows the signal is handled
    // as a clean stop.
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("bo/backoffice.sqlite"))));
}

// Without `--data` the program must end by itself with exit code 2 and name the missing option on
// standard error.
TEST(BackOfficeProgram, RefusesToStartWithoutADataFolder)
{
    QProcess program;
    program.start(QStringLiteral(VELMORA_BACKOFFICE_PATH), {QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 2);
    EXPECT_TRUE(program.readAllStandardError().contains("--data"));
}

} // namespace
