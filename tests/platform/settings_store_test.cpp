/*
 * Tests the settings store and its helpers. setting_cipher adds a key character to each code unit
 * when enciphering and subtracts it when deciphering. SettingsStore writes each setting into one
 * of two files in its folder: launcher names go to the launcher file, and every other name goes to
 * the main file, some enciphered and some plain. A second store opened on the same folder reads
 * the values back from those files. Other tests cover defaults for missing and empty values,
 * keeping unreadable lines byte for byte, failure in an unusable folder, value escaping, and
 * narrowing permissions to the owner at each write.
 */
#include "platform/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

// A file that cannot be opened reads as an empty array, so a later contains() check fails cleanly
// instead of the helper throwing.
QByteArray read_file(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE in a void helper returns only from the helper, not from the test that called it.
void write_file(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The counter is unsigned rather than char16_t because with to = 0xFFFF a char16_t would wrap to 0
// and `u <= to` would never turn false; from 0 to 0xFFFF yields 65536 units.
QString every_code_unit(char16_t from, char16_t to)
{
    QString text;
    for (unsigned u = from; u <= to; ++u)
        text.append(QChar(static_cast<char16_t>(u)));
    return text;
}

} // namespace

TEST(SettingCipher, ShiftsByTheKeyFromItsSecondCharacter)
{
    // Position 1 uses key[1] = 'a'; position 2 uses key[2] = 'z'; position 22 wraps to key[0] = 'q'.
    const QString key = default_setting_key;
    const QString enciphered = setting_cipher(QStringLiteral("AB"), key, false);
    // The shift is a plain sum of code units: 'A' (0x41) plus 'a' (0x61) gives 0xA2.
    EXPECT_EQ(enciphered.at(0).unicode(), u'A' + u'a');
    EXPECT_EQ(enciphered.at(1).unicode(), u'B' + u'z');
    const QString long_text(22, QChar(u'\0'));
    // A zero code unit plus the key character is the key character itself, so the output at index
    // 21 shows which key position that index uses.
    EXPECT_EQ(setting_cipher(long_text, key, false).at(21).unicode(), u'q');
    // With an empty key the text comes back unchanged.
    EXPECT_EQ(setting_cipher(QStringLiteral("x"), QString(), false), QStringLiteral("x"));
}

TEST(SettingCipher, RoundTripsEverySixteenBitValue)
{
    // All 65536 values include surrogates and values near 0xFFFF, where adding a key character
    // passes 16 bits, so deciphering (true) has to undo that wrap exactly.
    const QString all = every_code_unit(0x0000, 0xFFFF);
    const QString enciphered = setting_cipher(all, default_setting_key, false);
    // Guards against a cipher that returns its input.
    EXPECT_NE(enciphered, all);
    EXPECT_EQ(setting_cipher(enciphered, default_setting_key, true), all);
}

TEST(SettingsStore, EncipheredAndPlainValuesRoundTripThroughTheFile)
{
    QTemporaryDir dir;
    SettingsStore store(dir.path());
    // Quotes, a literal backslash-n, and real newline, CR and tab test the file's escaping on top
    // of the cipher.
    const QString cyrillic = QStringLiteral("Пароль \"кассы\" = 'x'\\n\n\r\t");
    // every code unit, surrogates and controls included, must come back from the stored file exactly
    const QString all = every_code_unit(0x0000, 0xFFFF);

    ASSERT_TRUE(store.set_setting(QStringLiteral("pass"), cyrillic));
    ASSERT_TRUE(store.set_setting(QStringLiteral("login"), all));
    ASSERT_TRUE(store.set_setting(QStringLiteral("proxy_url"), QStringLiteral("https://proxy.example.com")));

    // A new store on the same folder can only get these values from the files.
    SettingsStore reopened(dir.path());
    EXPECT_EQ(reopened.get_setting(QStringLiteral("pass")), cyrillic);
    EXPECT_EQ(reopened.get_setting(QStringLiteral("login")), all);
    EXPECT_EQ(reopened.get_setting(QStringLiteral("proxy_url")), QStringLiteral("https://proxy.example.com"));

    // Plain names are readable in the file; the others are not.
    const QByteArray content = read_file(dir.filePath(QStringLiteral("Velmora.conf")));
    // A plain setting is stored as a readable name=value line.
    EXPECT_TRUE(content.contains("proxy_url=https://proxy.example.com"));
    // The enciphered value must not show its text in the file.
    EXPECT_FALSE(QString::fromUtf8(content).contains(QStringLiteral("кассы")));
}

TEST(SettingsStore, LauncherValuesLiveInTheLauncherKey)
{
    QTemporaryDir dir;
    SettingsStore store(dir.path());
    ASSERT_TRUE(store.set_setting(QStringLiteral("local_version"), QStringLiteral("1,93")));
    ASSERT_TRUE(store.set_setting(QStringLiteral("server_version"), QStringLiteral("1,94")));
    EXPECT_TRUE(read_file(dir.filePath(QStringLiteral("Velmora_launcher.conf"))).contains("local_version=1,93"));
    // The main file is only created by a write that goes to it, so launcher values alone leave it
    // absent.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Velmora.conf"))));
    EXPECT_EQ(store.get_setting(QStringLiteral("server_version")), QStringLiteral("1,94"));
}

TEST(SettingsStore, DefaultsForMissingAndEmptyValues)
{
    QTemporaryDir dir;
    SettingsStore store(dir.path());
    // A name never written returns the default passed in.
    EXPECT_EQ(store.get_setting(QStringLiteral("NoUseHTTPS"), QStringLiteral("0")), QStringLiteral("0"));
    ASSERT_TRUE(store.set_setting(QStringLiteral("cookie_0"), QStringLiteral("abc")));
    // An empty value keeps its name=empty line in the file, but get_setting treats it like a
    // missing value and returns the default.
    ASSERT_TRUE(store.set_setting(QStringLiteral("cookie_0"), QString()));
    EXPECT_EQ(store.get_setting(QStringLiteral("cookie_0"), QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_TRUE(read_file(dir.filePath(QStringLiteral("Velmora.conf"))).contains("cookie_0=\n"));
}

TEST(SettingsStore, GarbledFileGivesDefaultsAndIsNeverMadeWorse)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Velmora.conf"));
    SettingsStore store(dir.path());
    ASSERT_TRUE(store.set_setting(QStringLiteral("windowed"), QStringLiteral("1")));
    // The file after one write; its second line is the good windowed line that is copied into the
    // garbled file.
    const QByteArray good = read_file(path);

    // A truncated escape, binary garbage and a line without "=" around one good value.
    const QByteArray garbled =
        "windowed=\\u00\n\xff\xfe\x01garbage\nno separator here\n" + good.split('\n').at(1) + "\nhalf=\\";
    write_file(path, garbled);
    EXPECT_EQ(store.get_setting(QStringLiteral("windowed")), QStringLiteral("1"));
    // A value ending in a lone backslash cannot be unescaped, so it reads as missing.
    EXPECT_EQ(store.get_setting(QStringLiteral("half"), QStringLiteral("def")), QStringLiteral("def"));

    // Writing another value keeps every line it could not read, byte for byte.
    ASSERT_TRUE(store.set_setting(QStringLiteral("cluster"), QStringLiteral("ru")));
    const QByteArray after = read_file(path);
    // Every garbled line, binary bytes included, must survive the rewrite; on failure the line is
    // printed in hex so the bytes are readable.
    for (const QByteArray &line : garbled.split('\n'))
        EXPECT_TRUE(after.contains(line)) << line.toHex().constData();
    EXPECT_EQ(store.get_setting(QStringLiteral("cluster")), QStringLiteral("ru"));
}

TEST(SettingsStore, UnwritableFolderFailsWithoutCrashing)
{
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("not_a_folder"));
    write_file(blocker, "x");
    // The store's folder would sit under a regular file, so it can never be created.
    SettingsStore store(blocker + QStringLiteral("/inner"));
    // The write reports false instead of throwing, and reads still fall back to the default.
    EXPECT_FALSE(store.set_setting(QStringLiteral("cluster"), QStringLiteral("kz")));
    EXPECT_EQ(store.get_setting(QStringLiteral("cluster"), QStringLiteral("kz")), QStringLiteral("kz"));
}

TEST(SettingsFile, EscapesOnlyWhatUtf8CannotCarry)
{
    // Cyrillic letters and '=' pass through unchanged.
    EXPECT_EQ(settings_file::escape_value(QStringLiteral("абв=1")), QStringLiteral("абв=1"));
    EXPECT_EQ(settings_file::escape_value(QStringLiteral("a\\b\n")), QStringLiteral("a\\\\b\\u000a"));
    EXPECT_EQ(settings_file::escape_value(QString(QChar(0xD800))), QStringLiteral("\\ud800"));
    // Rejected cases: a lone backslash, an unknown escape letter, too few hex digits, and non-hex
    // digits.
    for (const char *bad : {"\\", "\\q", "\\u12", "\\u12zz"})
        EXPECT_FALSE(settings_file::unescape_value(QString::fromUtf8(bad)).has_value()) << bad;
}

TEST(SettingsStore, FolderAndFilesAreTheOwnersAlone)
{
    using P = QFileDevice;
    const auto mode = [](const QString &path) {
        // Masks to the nine owner, group and other bits, because Qt also reports the current
        // user's bits in permissions(), which would spoil the comparison.
        return QFileInfo(path).permissions() &
               (P::ReadGroup | P::WriteGroup | P::ExeGroup | P::ReadOther | P::WriteOther | P::ExeOther | P::ReadOwner |
                P::WriteOwner | P::ExeOwner);
    };
    // 0700 for the folder and 0600 for each file.
    const P::Permissions folder_mode = P::ReadOwner | P::WriteOwner | P::ExeOwner;
    const P::Permissions file_mode = P::ReadOwner | P::WriteOwner;
    QTemporaryDir dir;

    // A new store: its folder (with the folders above it) is made at the first write.
    const QString fresh = dir.filePath(QStringLiteral("config/Velmora"));
    SettingsStore store(fresh);
    ASSERT_TRUE(store.set_setting(QStringLiteral("pass"), QStringLiteral("demo2026")));
    ASSERT_TRUE(store.set_setting(QStringLiteral("local_version"), QStringLiteral("1.0")));
    EXPECT_EQ(mode(fresh), folder_mode);
    // file_for gives the path of the file that holds a name, here the main file and then the
    // launcher file.
    EXPECT_EQ(mode(store.file_for(QStringLiteral("pass"))), file_mode);
    EXPECT_EQ(mode(store.file_for(QStringLiteral("local_version"))), file_mode);

    // A store an older build left open to everyone: still read as it is, tightened at the next write.
    const QString old = dir.filePath(QStringLiteral("old"));
    {
        SettingsStore before(old);
        ASSERT_TRUE(before.set_setting(QStringLiteral("login"), QStringLiteral("kassa1.demo")));
        ASSERT_TRUE(before.set_setting(QStringLiteral("server_version"), QStringLiteral("7")));
    }
    // Owner read-write plus group read, other read and other write.
    const P::Permissions open_file = file_mode | P::ReadGroup | P::ReadOther | P::WriteOther;
    ASSERT_TRUE(QFile::setPermissions(old, folder_mode | P::ReadGroup | P::ExeGroup | P::ReadOther | P::ExeOther));
    ASSERT_TRUE(QFile::setPermissions(old + QStringLiteral("/Velmora.conf"), open_file));
    ASSERT_TRUE(QFile::setPermissions(old + QStringLiteral("/Velmora_launcher.conf"), open_file));
    SettingsStore reopened(old);
    EXPECT_EQ(reopened.get_setting(QStringLiteral("login")), QStringLiteral("kassa1.demo"));
    // Reading leaves modes as they are; only writing narrows them.
    EXPECT_EQ(mode(old + QStringLiteral("/Velmora.conf")), open_file) << "reading changes nothing";
    ASSERT_TRUE(reopened.set_setting(QStringLiteral("pass"), QStringLiteral("demo2026")));
    // A write narrows the folder and the file it wrote, but the other file keeps its old mode.
    EXPECT_EQ(mode(old), folder_mode);
    EXPECT_EQ(mode(old + QStringLiteral("/Velmora.conf")), file_mode);
    EXPECT_EQ(mode(old + QStringLiteral("/Velmora_launcher.conf")), open_file) << "not written yet";
    EXPECT_EQ(reopened.get_setting(QStringLiteral("login")), QStringLiteral("kassa1.demo"));
    EXPECT_EQ(reopened.get_setting(QStringLiteral("pass")), QStringLiteral("demo2026"));
    ASSERT_TRUE(reopened.set_setting(QStringLiteral("auto_run"), QStringLiteral("1")));
    // Writing any launcher name rewrites the launcher file with the owner-only mode.
    EXPECT_EQ(mode(old + QStringLiteral("/Velmora_launcher.conf")), file_mode);
    // A value written by the older store is still in the rewritten launcher file.
    EXPECT_EQ(reopened.get_setting(QStringLiteral("server_version")), QStringLiteral("7"));
}
