/*
 * Tests the start-up helpers without a back office. apply_url_settings and choose_region turn
 * stored settings into the base URL, write_start_settings stores the settings password hashed
 * along with the version, and read_off_sync parses a number. resolve_db_file_name picks the
 * database file for a login and moves older files to it, check_disk_space warns about free space,
 * and check_clock compares the computer's clock with the last saved dates. Each case builds its
 * own temporary folder and SettingsStore, so no setting or file carries over from one case to the
 * next.
 */
#include "base/diagnostic_log.h"
#include "fakes/fake_services.h"
#include "fakes/scripted_prompts.h"
#include "platform/settings_store.h"
#include "shell/settings_password.h"
#include "shell/start_values.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmora;
using velmora::testing::FakeServices;
using velmora::testing::ScriptedPrompts;

namespace {

// Writes a small file into the case's folder. The ASSERT_TRUE only returns from this helper on
// failure, so the calling test goes on and reports its own failures.
void touch(const QDir &dir, const QString &name, const QByteArray &content = "x")
{
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Returns "<missing>" for a file that cannot be opened, so a missing file never compares equal to
// an empty expected content.
QByteArray content_of(const QDir &dir, const QString &name)
{
    QFile file(dir.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(StartValues, RegionHttpsDevelopAndProxyPrecedence)
{
    // One row of stored settings and the prefix, suffix and HTTPS flag that apply_url_settings
    // must produce from them.
    struct Case
    {
        const char *no_use_https, *cluster, *develop_url, *proxy_url;
        const char *prefix, *suffix;
        bool https;
    };
    const Case cases[] = {
        {"", "", "", "", "https://cloud.velmora.", "com", true},
        {"1", "", "", "", "http://cloud.velmora.", "com", false},
        {"0", "kz", "", "", "https://cloud.velmora.", "com", true}, // "kz" still ends in "com"
        {"0", "ru", "", "", "https://ru.cloud.velmora.", "com", true},
        {"1", "ru", "", "", "http://ru.cloud.velmora.", "com", false},
        {"0", "kz", "http://test.velmora.", "", "http://test.velmora.", "kz:81", false},
        {"0", "kz", "", "https://proxy.example.com", "https://proxy.example.", "com", true},
        {"1", "kz", "http://test.velmora.", "https://proxy.example.com", "https://proxy.example.", "com", true},
        {"0", "kz", "", "http://127.0.0.1:18080", "http://127.0.0.1:18", "080", false},
    };
    // A fresh folder per case keeps one row's settings from leaking into the next row's result.
    for (const Case &c : cases) {
        QTemporaryDir dir;
        SettingsStore settings(dir.path());
        settings.set_setting(QStringLiteral("NoUseHTTPS"), QString::fromUtf8(c.no_use_https));
        settings.set_setting(QStringLiteral("cluster"), QString::fromUtf8(c.cluster));
        settings.set_setting(QStringLiteral("develop_url"), QString::fromUtf8(c.develop_url));
        settings.set_setting(QStringLiteral("proxy_url"), QString::fromUtf8(c.proxy_url));
        StartValues values;
        apply_url_settings(settings, values);
        // Labels each failure with the cluster, develop and proxy values so the failing row can be
        // found.
        const std::string label = std::string(c.cluster) + "/" + c.develop_url + "/" + c.proxy_url;
        EXPECT_EQ(values.base_url_prefix, QString::fromUtf8(c.prefix)) << label;
        EXPECT_EQ(values.base_url_suffix, QString::fromUtf8(c.suffix)) << label;
        EXPECT_EQ(values.use_https, c.https) << label;
    }
}

TEST(StartValues, MissingClusterIsWrittenAsKzAndHostPrefixesAreSettings)
{
    QTemporaryDir dir;
    SettingsStore settings(dir.path());
    settings.set_setting(setting_host_prefix, QStringLiteral("http://backoffice.private."));
    StartValues values;
    apply_url_settings(settings, values);
    EXPECT_EQ(settings.get_setting(QStringLiteral("cluster")), QStringLiteral("kz"));
    EXPECT_EQ(values.base_url(), QStringLiteral("https://backoffice.private.com"));

    choose_region(settings, values, QStringLiteral("ru"));
    EXPECT_EQ(values.base_url(), QStringLiteral("https://ru.cloud.velmora.com"));
}

TEST(StartValues, StartSettingsAndOffSync)
{
    QTemporaryDir dir;
    SettingsStore settings(dir.path());
    // On a new folder this stores the default settings password and the local version.
    write_start_settings(settings);
    // The default password is stored hashed; a clear one (written by hand or an older program) is hashed at the
    // next start and still opens the screen; a password changed on the screen survives a start.
    const QString stored_default = settings.get_setting(QStringLiteral("settings_pwd"));
    // The stored default must be a hash and must not contain the default digits in clear.
    EXPECT_TRUE(is_settings_password_hash(stored_default)) << stored_default.toStdString();
    EXPECT_FALSE(stored_default.contains(u"90517"));
    EXPECT_TRUE(check_settings_password(settings, QStringLiteral("90517")));
    EXPECT_FALSE(check_settings_password(settings, QStringLiteral("9051")));
    EXPECT_EQ(settings.get_setting(QStringLiteral("local_version")), QStringLiteral("1,93"));
    // A password written in clear is still accepted by check_settings_password before any start
    // has run.
    settings.set_setting(QStringLiteral("settings_pwd"), QStringLiteral("1234"));
    EXPECT_TRUE(check_settings_password(settings, QStringLiteral("1234")));
    // The next start hashes the clear "1234" in place rather than restoring the default, so the
    // old default no longer opens the screen.
    write_start_settings(settings);
    EXPECT_TRUE(is_settings_password_hash(settings.get_setting(QStringLiteral("settings_pwd"))));
    EXPECT_TRUE(check_settings_password(settings, QStringLiteral("1234")));
    EXPECT_FALSE(check_settings_password(settings, QStringLiteral("90517")));
    // Passwords with non-ASCII letters and quotes are accepted. The empty one is refused, and the
    // check after the next start shows it left the stored password unchanged.
    ASSERT_TRUE(set_settings_password(settings, QStringLiteral("пароль \"7\"")));
    EXPECT_FALSE(set_settings_password(settings, QString()));
    write_start_settings(settings);
    EXPECT_TRUE(check_settings_password(settings, QStringLiteral("пароль \"7\"")));
    // Two hashes of one password differ by their salt and both match it.
    const QString a = settings_password_hash(QStringLiteral("1234"));
    const QString b = settings_password_hash(QStringLiteral("1234"));
    // Two hashes of the same text differ, so comparison must go through settings_password_matches,
    // never through string equality.
    EXPECT_NE(a, b);
    EXPECT_TRUE(settings_password_matches(a, QStringLiteral("1234")));
    EXPECT_TRUE(settings_password_matches(b, QStringLiteral("1234")));

    // Empty or non-numeric text reads as 0, and surrounding spaces are ignored, so " 2 " gives 2.
    for (const auto &[text, expected] : {std::pair{"", 0}, {"1", 1}, {"abc", 0}, {" 2 ", 2}}) {
        settings.set_setting(QStringLiteral("off_sync"), QString::fromUtf8(text));
        EXPECT_EQ(read_off_sync(settings), expected) << text;
    }
}

// The part of the login after its first dot names the account's database file. In the rows below,
// "kassa1.myaccount" uses "myaccount" only when that file exists or the default "velmora_DB" can
// be moved to it. With no files it stays on the default. When both files exist nothing moves and
// the default stays in use. A bare "log" file is renamed after whichever name is chosen. Logins
// containing "..", "/" or a leading dot fall back to the default.
TEST(DatabaseFileName, ResolvesAndMovesOlderFiles)
{
    struct Case
    {
        const char *base_name;
        QStringList existing;
        const char *expected;
        QStringList after; // files that must exist afterwards
        QStringList gone;  // files that must no longer exist
    };
    const QString db = QStringLiteral("velmora_DB");
    const Case cases[] = {
        {"", {}, "velmora_DB", {}, {}},
        {"kassa1.myaccount",
         {db, db + QStringLiteral("log")},
         "myaccount",
         {QStringLiteral("myaccount"), QStringLiteral("myaccountlog")},
         {db, db + QStringLiteral("log")}},
        {"kassa1.myaccount", {}, "velmora_DB", {}, {}},
        {"kassa1.myaccount", {QStringLiteral("myaccount")}, "myaccount", {QStringLiteral("myaccount")}, {}},
        // the account's file already exists: the old file cannot be moved over it and stays in use
        {"kassa1.myaccount", {db, QStringLiteral("myaccount")}, "velmora_DB", {db, QStringLiteral("myaccount")}, {}},
        {"myaccount", {QStringLiteral("myaccount")}, "myaccount", {}, {}},
        {"kassa1.myaccount",
         {QStringLiteral("myaccount"), QStringLiteral("log")},
         "myaccount",
         {QStringLiteral("myaccountlog")},
         {QStringLiteral("log")}},
        {"", {QStringLiteral("log")}, "velmora_DB", {QStringLiteral("velmora_DBlog")}, {QStringLiteral("log")}},
        // logins that would reach outside the program folder are not used as file names
        {"kassa1.../../etc/passwd", {}, "velmora_DB", {}, {}},
        {"kassa1.a/b", {}, "velmora_DB", {}, {}},
        {"kassa1..hidden", {}, "velmora_DB", {}, {}},
    };
    for (const Case &c : cases) {
        QTemporaryDir tmp;
        const QDir dir(tmp.path());
        // Each file's content is its own name.
        for (const QString &name : c.existing)
            touch(dir, name, name.toUtf8());
        // The log is passed by pointer; the next test passes nullptr, so logging is optional.
        DiagnosticLog log;
        EXPECT_EQ(resolve_db_file_name(tmp.path(), QString::fromUtf8(c.base_name), &log), QString::fromUtf8(c.expected))
            << c.base_name << " with " << c.existing.join(u',').toStdString();
        for (const QString &name : c.after)
            EXPECT_TRUE(dir.exists(name)) << c.base_name << ": " << name.toStdString();
        for (const QString &name : c.gone)
            EXPECT_FALSE(dir.exists(name)) << c.base_name << ": " << name.toStdString();
    }
}

// The "-wal" and "-clean" companions are renamed together with the main file and keep their
// contents, so a move never separates a database from its write-ahead log or its clean-close note.
TEST(DatabaseFileName, WriteAheadLogAndCleanCloseNoteMoveWithTheirDatabase)
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    touch(dir, QStringLiteral("velmora_DB"), "main");
    touch(dir, QStringLiteral("velmora_DB-wal"), "committed pages");
    touch(dir, QStringLiteral("velmora_DB-clean"), "4 1797282874447");
    EXPECT_EQ(resolve_db_file_name(tmp.path(), QStringLiteral("k.acc"), nullptr), QStringLiteral("acc"));
    EXPECT_EQ(content_of(dir, QStringLiteral("acc")), QByteArray("main"));
    EXPECT_EQ(content_of(dir, QStringLiteral("acc-wal")), QByteArray("committed pages"));
    EXPECT_EQ(content_of(dir, QStringLiteral("acc-clean")), QByteArray("4 1797282874447"));
    EXPECT_FALSE(dir.exists(QStringLiteral("velmora_DB-wal")));
    EXPECT_FALSE(dir.exists(QStringLiteral("velmora_DB-clean")));
}

// The limit is inclusive: 3 000 000 000 free bytes warns and one byte more does not. -1 (unknown)
// and 0 also warn. Every call writes exactly one log line, warning or not.
TEST(DiskSpace, WarnsAtThreeGigabytesOrLessAndWhenUnknown)
{
    struct Case
    {
        qint64 free;
        bool warns;
    };
    const Case cases[] = {
        {3'000'000'000, true}, {3'000'000'001, false}, {-1, true}, {0, true}, {50'000'000'000, false}};
    for (const Case &c : cases) {
        ScriptedPrompts prompts;
        FakeServices services;
        services.free_bytes = c.free;
        DiagnosticLog log;
        const QString warning = check_disk_space(services, QStringLiteral("/opt/velmora"), log);
        EXPECT_EQ(!warning.isEmpty(), c.warns) << c.free;
        if (c.warns) {
            EXPECT_EQ(warning, QStringLiteral("Места на диске / осталось меньше 3 гб. Рекомендуется скопировать "
                                              "программу на другой диск!"));
        }
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().front().startsWith(QStringLiteral("0) / : ")));
    }
    DiagnosticLog log;
    FakeServices services;
    services.free_bytes = 3'000'000'001;
    check_disk_space(services, QStringLiteral("/"), log);
    // The free-byte count is logged with spaces between groups of thousands: 3000000001 becomes "3
    // 000 000 001".
    EXPECT_EQ(log.lines().front(), QStringLiteral("0) / : 3 000 000 001"));
}

// The clock is stopped only when it is six whole minutes or more behind: 359 seconds behind passes
// and 360 fails. A clock ahead of the last date always passes here. The warning text appears only
// in the failing cases.
TEST(ClockCheck, StopsSixWholeMinutesBehindTheLastBackOfficeDate)
{
    const QDateTime reference(QDate(2026, 12, 14), QTime(12, 0, 0));
    const QString ref_text = QStringLiteral("2026-12-14 12:00:00");
    struct Case
    {
        qint64 offset_seconds;
        bool passes;
    };
    const Case cases[] = {{-359, true}, {-360, false}, {-3600, false}, {0, true}, {3600, true}};
    for (const Case &c : cases) {
        ScriptedPrompts prompts;
        EXPECT_EQ(check_clock(ref_text, QString(), reference.addSecs(c.offset_seconds), prompts), c.passes)
            << c.offset_seconds;
        EXPECT_EQ(prompts.saw(QStringLiteral("меньше чем дата последнего сохранненого счета")), !c.passes);
    }
}

TEST(ClockCheck, FallsBackToLastOrderThenToNowWithAWarning)
{
    const QDateTime now(QDate(2026, 12, 14), QTime(12, 0, 0));
    ScriptedPrompts prompts;
    // The first date does not parse, so the last order's 12:10 is used, and a clock at 12:00 is
    // ten minutes behind it.
    EXPECT_FALSE(check_clock(QStringLiteral("bad"), QStringLiteral("2026-12-14 12:10:00"), now, prompts));

    ScriptedPrompts second;
    // With no dates at all the start goes on, but exactly one message shows the computer's time as
    // dd.MM.yyyy hh:mm:ss for the user to confirm.
    EXPECT_TRUE(check_clock(QString(), QString(), now, second));
    ASSERT_EQ(second.messages.size(), 1u);
    EXPECT_EQ(second.messages[0].text, QStringLiteral("Получить корректную дату не удалось! Текущее время компьютера "
                                                      "\"14.12.2026 12:00:00\", проверьте правильность этой даты!"));

    ScriptedPrompts third;
    // An empty first date with an unparsable second one is an error and stops the start.
    EXPECT_FALSE(check_clock(QString(), QStringLiteral("not a date"), now, third));
    EXPECT_TRUE(third.saw(QStringLiteral("Произошла ошибка при проверке даты компьютера... ")));
}
