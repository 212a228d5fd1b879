// The program file updater against the back-office emulator's file host over loopback, HTTPS with its own
// certificate beside plain HTTP: the method rotation, the manifest, a missing template fetched and verified, a
// file whose sum is wrong or which arrives cut short refused and not installed, a stalled host, FTP refused.

#include "backoffice/backoffice_server.h"
#include "backoffice/backoffice_store.h"
#include "backoffice/tls_certificate.h"
#include "cloud/cookie_store.h"
#include "cloud/http_transport.h"
#include "cloud/program_files.h"
#include "cloud/ui/check_files_screen.h"
#include "fakes/scripted_prompts.h"
#include "support/qstring_print.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::backoffice;
using namespace Qt::StringLiterals;

namespace {

// Starting from dftp, next_component only alternates between HTTPS and HTTP, so FTP never comes
// back after the first run.
TEST(ProgramFileUpdater, MethodsRotateAsTheyAlwaysDid)
{
    // FTP at the first run, then HTTPS, HTTP, HTTPS, HTTP...
    componentType method = dftp;
    QList<int> seen;
    for (int i = 0; i < 6; ++i) {
        method = next_component(method);
        seen << method;
    }
    EXPECT_EQ(seen, (QList<int>{dhttps, dhttp, dhttps, dhttp, dhttps, dhttp}));
}

TEST(ProgramFileUpdater, ManifestIsAllGoodOrNotUsed)
{
    const QByteArray sum(64, 'a');
    // The sum is 64 hex characters followed by either "  " or " *". Comment and blank lines are
    // skipped, and an upper-case sum is stored in lower case, so the 'B' sum reads back as 'b'.
    const auto good = parse_manifest(sum + "  act.xml\n# comment\n\n" + QByteArray(64, 'B') + " *schet.xml\n");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->size(), 2u);
    EXPECT_EQ(good->at(u"schet.xml"_s), QByteArray(64, 'b'));
    // Any one of these lines rejects the whole manifest: a 63-character sum, a path going up, a
    // subdirectory, a non-hex sum, a dot-led name, and no separator.
    const QList<QByteArray> bad_lines = {sum.left(63) + "  act.xml",        sum + "  ../act.xml", sum + "  sub/act.xml",
                                         QByteArray(64, 'z') + "  act.xml", sum + "  .hidden",    sum + "act.xml"};
    for (const QByteArray &bad : bad_lines)
        EXPECT_FALSE(parse_manifest(bad)) << bad.toStdString();
    // An empty manifest parses to an empty map, not to a failure.
    EXPECT_TRUE(parse_manifest(""));
}

class ProgramFileHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Creates the certificate and key in the temporary directory, or reuses them, and then
        // trusts that same certificate as the authority.
        const TlsFiles tls{m_dir.filePath(u"cert.pem"_s), m_dir.filePath(u"key.pem"_s)};
        QString error;
        ASSERT_TRUE(ensure_tls_certificate(tls.certificate, tls.key, &error)) << error.toStdString();
        m_ca = tls.certificate;
        m_store = std::make_unique<BackOfficeStore>(m_dir.filePath(u"store"_s));
        m_files = m_dir.filePath(u"host_files"_s);
        QDir().mkpath(m_files);
        // Two servers share one store and one files directory, one over TLS and one plain. Port 0
        // lets each take any free port, and start must return it.
        m_https = std::make_unique<BackOfficeServer>(*m_store, tls);
        m_http = std::make_unique<BackOfficeServer>(*m_store);
        for (BackOfficeServer *s : {m_https.get(), m_http.get()}) {
            s->set_program_files(m_files);
            ASSERT_GT(s->start(u"127.0.0.1"_s, 0), 0);
        }
        m_program = m_dir.filePath(u"program"_s);
        // Templates are installed under reports/, while single files and tools go to the program
        // root.
        QDir().mkpath(m_program + u"/reports"_s);
        put(u"act.xml"_s, "<report name=\"act\"/>\n");
        put(u"schet.xml"_s, "<report name=\"schet\">Счет</report>\n");
        put(u"mInstall.sh"_s, "#!/bin/sh\necho install\n");
    }
    void put(const QString &name, const QByteArray &content)
    {
        QFile f(QDir(m_files).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QByteArray host_file(const QString &name)
    {
        QFile f(QDir(m_files).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QByteArray program_file(const QString &relative)
    {
        QFile f(QDir(m_program).filePath(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Both bases serve the same directory, so HTTPS and HTTP return identical bytes. A shorter
    // timeout lets the stall tests finish quickly.
    ProgramFileHost host(int timeout_ms = 5000)
    {
        ProgramFileHost h;
        h.https_base = QUrl(m_https->base_url() + u"/front/local_exe/"_s);
        h.http_base = QUrl(m_http->base_url() + u"/front/local_exe/"_s);
        h.ca_file = m_ca;
        h.timeout_ms = timeout_ms;
        return h;
    }
    struct Outcome
    {
        bool ok = false;
        QString error;
        QStringList statuses;
    };
    // Runs one check (start given as a call on the check) to its end.
    Outcome run(ProgramFileCheck &check, const std::function<void()> &start)
    {
        Outcome outcome;
        QEventLoop loop;
        const auto c1 = QObject::connect(&check, &ProgramFileCheck::status,
                                         [&outcome](const QString &text) { outcome.statuses << text; });
        const auto c2 = QObject::connect(&check, &ProgramFileCheck::finished, [&](bool ok, const QString &error) {
            outcome.ok = ok;
            outcome.error = error;
            loop.quit();
        });
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        start();
        // A start that fails at once, such as the FTP run, finishes before the loop would begin,
        // so the loop only runs while the check is still busy. The 30 s timer caps a check that
        // never finishes.
        if (check.running())
            loop.exec();
        // Disconnecting stops a later run on the same check from writing into this returned
        // outcome.
        QObject::disconnect(c1);
        QObject::disconnect(c2);
        return outcome;
    }
    // A fault for the next request of a path on the HTTPS host.
    void fault(const QString &path, const QString &mode, int delay_ms)
    {
        // Uses its own cookie store and the test certificate. With times=1 only the next request
        // for the path on the HTTPS host is affected.
        CookieStore cookies;
        HttpTransport http(cookies, m_ca);
        const HttpResult r = http.post(
            QUrl(m_https->base_url() + u"/__emulator/fault"_s),
            {{u"path"_s, path}, {u"mode"_s, mode}, {u"delay_ms"_s, QString::number(delay_ms)}, {u"times"_s, u"1"_s}},
            5000, 5000);
        ASSERT_TRUE(r.ok) << r.error.toStdString() << r.body.toStdString();
    }
    // The first list stays empty and the names go in the second.
    ProgramFileList templates(QStringList names) { return ProgramFileList{{}, std::move(names)}; }

    QTemporaryDir m_dir;
    QString m_ca, m_files, m_program;
    std::unique_ptr<BackOfficeStore> m_store;
    std::unique_ptr<BackOfficeServer> m_https, m_http;
};

TEST_F(ProgramFileHostTest, AMissingTemplateIsFetchedVerifiedAndOthersKept)
{
    // A template the venue changed stays as it is; only the missing one is fetched.
    QFile kept(QDir(m_program).filePath(u"reports/act.xml"_s));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("<report name=\"act\">our own</report>\n");
    kept.close();
    ProgramFileCheck check(m_program, host(), templates({u"act.xml"_s, u"schet.xml"_s}));
    // The first run is FTP, which is not offered: it fails at once and says why.
    Outcome first = run(check, [&] { check.check_program_files(); });
    EXPECT_FALSE(first.ok);
    EXPECT_TRUE(first.error.contains(u"FTP"_s)) << first.error.toStdString();
    EXPECT_EQ(program_file(u"reports/schet.xml"_s), QByteArray("<missing>"));

    // repeat moves on to the next method, HTTPS, and fetches the one template that is missing.
    Outcome second = run(check, [&] { check.repeat(); });
    EXPECT_EQ(check.curComponent(), dhttps);
    ASSERT_TRUE(second.ok) << second.error.toStdString();
    EXPECT_EQ(program_file(u"reports/schet.xml"_s), host_file(u"schet.xml"_s));
    EXPECT_EQ(program_file(u"reports/act.xml"_s), QByteArray("<report name=\"act\">our own</report>\n"));
    // installed() lists only files written during this run, so the kept act.xml is absent.
    EXPECT_EQ(check.installed(), QStringList{u"schet.xml"_s});
    EXPECT_TRUE(second.statuses.contains(u"Файл - schet.xml"_s));

    // Everything there: a new check asks the host for nothing and succeeds.
    const qsizetype asked = m_store->requests(0, {}).size();
    Outcome third = run(check, [&] { check.check_program_files(); });
    EXPECT_TRUE(third.ok);
    EXPECT_EQ(m_store->requests(0, {}).size(), asked);
}

TEST_F(ProgramFileHostTest, AFileThatDoesNotMatchItsSumIsNeverInstalled)
{
    // The manifest names a sum the file does not have (a file changed on the way, or a wrong manifest).
    put(u"manifest.sha256"_s,
        QCryptographicHash::hash("other", QCryptographicHash::Sha256).toHex() + "  schet.xml\n" +
            QCryptographicHash::hash(host_file(u"act.xml"_s), QCryptographicHash::Sha256).toHex() + "  act.xml\n");
    ProgramFileCheck check(m_program, host(), templates({u"act.xml"_s, u"schet.xml"_s}));
    check.set_component(dhttps);
    Outcome outcome = run(check, [&] { check.check_program_files(); });
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.error.contains(u"не совпадает с контрольной суммой"_s)) << outcome.error.toStdString();
    EXPECT_EQ(program_file(u"reports/act.xml"_s), host_file(u"act.xml"_s)); // the good one before it stays
    EXPECT_EQ(program_file(u"reports/schet.xml"_s), QByteArray("<missing>"));
    // The failed download leaves no ".part" file behind.
    EXPECT_FALSE(QFile::exists(QDir(m_program).filePath(u"reports/schet.xml.part"_s)));
}

TEST_F(ProgramFileHostTest, ACutShortOrStalledTransferInstallsNothing)
{
    // An 800 ms timeout is well below the 3000 ms stall injected later.
    ProgramFileCheck check(m_program, host(800), templates({u"schet.xml"_s}));
    check.set_component(dhttps);
    // Half the file arrives.
    fault(u"/front/local_exe/schet.xml"_s, u"blank"_s, 0);
    Outcome cut = run(check, [&] { check.check_program_files(); });
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(program_file(u"reports/schet.xml"_s), QByteArray("<missing>"));
    // The host stops answering: the transfer ends after the time-out.
    fault(u"/front/local_exe/schet.xml"_s, u"stall"_s, 3000);
    // Pinned to HTTPS again so the second fault, which only the HTTPS host carries, is hit.
    check.set_component(dhttps);
    Outcome stalled = run(check, [&] { check.check_program_files(); });
    EXPECT_FALSE(stalled.ok);
    EXPECT_TRUE(stalled.error.contains(u"schet.xml"_s)) << stalled.error.toStdString();
    EXPECT_EQ(program_file(u"reports/schet.xml"_s), QByteArray("<missing>"));
    // The next method (plain HTTP) carries it, vouched for by the HTTPS manifest.
    Outcome http = run(check, [&] { check.repeat(); });
    EXPECT_EQ(check.curComponent(), dhttp);
    ASSERT_TRUE(http.ok) << http.error.toStdString();
    EXPECT_EQ(program_file(u"reports/schet.xml"_s), host_file(u"schet.xml"_s));
}

TEST_F(ProgramFileHostTest, PlainHttpAloneVouchesForNothing)
{
    // Without a certificate authority the HTTPS manifest cannot be verified: nothing is taken, even over HTTP.
    ProgramFileHost unverified = host();
    // Without a CA file the HTTPS manifest cannot be checked, so even HTTP delivery is refused and
    // the error names HTTPS.
    unverified.ca_file.clear();
    ProgramFileCheck check(m_program, unverified, templates({u"schet.xml"_s}));
    check.set_component(dhttp);
    Outcome outcome = run(check, [&] { check.check_program_files(); });
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.error.contains(u"HTTPS"_s)) << outcome.error.toStdString();
    EXPECT_EQ(program_file(u"reports/schet.xml"_s), QByteArray("<missing>"));
}

TEST_F(ProgramFileHostTest, SingleFileModeReportsAFailedDownload)
{
    // An empty template list: checkProgramFile handles one named file at the program root.
    ProgramFileCheck check(m_program, host(), {});
    check.set_component(dhttps);
    Outcome missing = run(check, [&] { check.checkProgramFile(u"notthere.sh"_s); });
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(QFile::exists(QDir(m_program).filePath(u"notthere.sh"_s)));
    // A name that climbs out of the program directory fails.
    Outcome bad_name = run(check, [&] { check.checkProgramFile(u"../escape.sh"_s); });
    EXPECT_FALSE(bad_name.ok);
    Outcome fetched = run(check, [&] { check.checkProgramFile(u"mInstall.sh"_s); });
    ASSERT_TRUE(fetched.ok) << fetched.error.toStdString();
    EXPECT_EQ(program_file(u"mInstall.sh"_s), host_file(u"mInstall.sh"_s));
}

} // namespace

namespace {

TEST_F(ProgramFileHostTest, TheWindowTriesTheNextMethodAndClosesWhenAllIsThere)
{
    // exec starts the check itself and repeats it on failure. The dialog is accepted once every
    // template is present.
    TFM_CHECK_FILES screen(m_program, host(), templates({u"act.xml"_s, u"schet.xml"_s}), {});
    EXPECT_EQ(screen.windowTitle(), u"Проверка файлов для работы программы Velmora"_s);
    EXPECT_EQ(screen.status_label()->text(), u"Привет =)"_s);
    EXPECT_FALSE(screen.btn_exit()->isVisibleTo(&screen));
    QStringList statuses;
    QObject::connect(&screen.check(), &ProgramFileCheck::status, [&statuses](const QString &t) { statuses << t; });
    bool buttons_shown = false;
    QObject::connect(&screen.check(), &ProgramFileCheck::finished, [&](bool ok, const QString &) {
        if (!ok)
            QTimer::singleShot(0, [&] { buttons_shown = screen.btn_repeat()->isVisibleTo(&screen); });
    });
    // A safety timer ends with result_exit, so a stuck screen fails the Accepted check instead of
    // hanging.
    QTimer::singleShot(20000, &screen, [&screen] { screen.done(TFM_CHECK_FILES::result_exit); });
    // FTP first (refused at once, the buttons shown, the repeat in a second), then HTTPS fetches both.
    EXPECT_EQ(screen.exec(), int(QDialog::Accepted));
    EXPECT_TRUE(buttons_shown);
    EXPECT_EQ(screen.check().curComponent(), dhttps);
    EXPECT_EQ(program_file(u"reports/act.xml"_s), host_file(u"act.xml"_s));
    EXPECT_EQ(program_file(u"reports/schet.xml"_s), host_file(u"schet.xml"_s));
    EXPECT_TRUE(statuses.contains(u"Файл - act.xml"_s));
}

TEST_F(ProgramFileHostTest, ExitGivesUp)
{
    ProgramFileHost nowhere = host();
    // Sends HTTPS to port 1 on loopback so the HTTPS attempt fails.
    nowhere.https_base = QUrl(u"https://127.0.0.1:1/front/local_exe/"_s);
    TFM_CHECK_FILES screen(m_program, nowhere, templates({u"schet.xml"_s}), {});
    QObject::connect(&screen.check(), &ProgramFileCheck::finished, [&](bool ok, const QString &) {
        // Only the HTTPS failure clicks exit; the earlier FTP failure is left to the screen's own
        // repeat.
        if (!ok && screen.check().curComponent() == dhttps)
            QTimer::singleShot(0, screen.btn_exit(), &QPushButton::click);
    });
    // The fallback closes with Accepted, so a click that never happened shows up as a failure.
    QTimer::singleShot(20000, &screen, [&screen] { screen.done(QDialog::Accepted); });
    EXPECT_EQ(screen.exec(), TFM_CHECK_FILES::result_exit);
    EXPECT_EQ(program_file(u"reports/schet.xml"_s), QByteArray("<missing>"));
}

} // namespace

namespace {

TEST_F(ProgramFileHostTest, AToolIsFetchedUnderTheWaitNoticeAndVerified)
{
    // The literal is split because hex escapes run on greedily and E and F are hex digits. The
    // explicit 21 covers the whole literal.
    put(u"libpwr8.so"_s, QByteArray("\x7f"
                                    "ELF relay library",
                                    21));
    velmora::testing::ScriptedPrompts prompts;
    // An empty string means the tool was fetched and verified. Exactly one wait notice is shown
    // and closed.
    EXPECT_EQ(fetch_tool(m_program, host(), prompts, u"libpwr8.so"_s), QString());
    EXPECT_EQ(program_file(u"libpwr8.so"_s), host_file(u"libpwr8.so"_s));
    EXPECT_EQ(prompts.waits, QStringList{u"Происходит загрузка libpwr8.so. Ожидайте."_s});
    EXPECT_EQ(prompts.closed_waits, 1);
    // There already: nothing asked, nothing shown.
    EXPECT_EQ(fetch_tool(m_program, host(), prompts, u"libpwr8.so"_s), QString());
    EXPECT_EQ(prompts.waits.size(), 1);
    // A tool whose sum the manifest does not vouch for is not installed.
    put(u"manifest.sha256"_s, QByteArray(64, 'a') + "  other.so\n");
    put(u"other.so"_s, "changed on the way");
    EXPECT_FALSE(fetch_tool(m_program, host(), prompts, u"other.so"_s).isEmpty());
    EXPECT_EQ(program_file(u"other.so"_s), QByteArray("<missing>"));
}

} // namespace
