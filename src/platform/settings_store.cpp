/*
 * Keeps per-user settings as name=value lines in two key files in one folder, each name going to
 * one file by is_launcher_value. Values of names that are not plain are shifted with
 * setting_cipher, then escaped so that every 16-bit value survives UTF-8. Each get or set reads
 * the whole file again under one process-wide mutex. A set rewrites the whole file through
 * QSaveFile, keeping lines it cannot parse byte for byte and leaving one line for the name it
 * writes.
 */
#include "platform/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <vector>

namespace velmora {

namespace {

const QString main_key_file = QStringLiteral("Velmora.conf");
const QString launcher_key_file = QStringLiteral("Velmora_launcher.conf");
const QByteArray file_header =
    QByteArrayLiteral("# Velmora settings store v1: name=value, values escaped (docs/settings-store.md)");

struct Line
{
    QString name; // empty for a line we could not read; it is written back as it was
    QString value;
    // The bytes read or to be written; an empty raw drops the line on the next write.
    QByteArray raw;
};

std::vector<Line> read_lines(const QString &path, bool *ok)
{
    std::vector<Line> lines;
    QFile file(path);
    // A missing file is an empty, readable store; ok is false only when the file exists and cannot
    // be opened.
    if (!file.exists()) {
        *ok = true;
        return lines;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *ok = false;
        return lines;
    }
    *ok = true;
    const QByteArray content = file.readAll();
    for (const QByteArray &raw : content.split('\n')) {
        // Blank lines and the header are skipped, so the header appears once however often the
        // file is rewritten.
        if (raw.isEmpty() || raw == file_header)
            continue;
        Line line;
        line.raw = raw;
        const int eq = raw.indexOf('=');
        // eq > 0 requires a non-empty name; a line such as "=x", a comment or one whose value
        // fails unescape_value keeps an empty name and only its raw bytes.
        if (eq > 0 && !raw.startsWith('#')) {
            const QString text = QString::fromUtf8(raw);
            // A garbled byte sequence decodes to U+FFFD; such a line is kept verbatim, never reinterpreted.
            if (!text.contains(QChar::ReplacementCharacter)) {
                // Searched again in the decoded text, since byte and character positions differ
                // once a line holds multi-byte characters.
                const int text_eq = text.indexOf(u'=');
                if (auto value = settings_file::unescape_value(QStringView(text).mid(text_eq + 1))) {
                    line.name = text.left(text_eq);
                    line.value = *value;
                }
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

QMutex &process_file_mutex()
{
    // Several stores of one process may share a folder (the sync thread keeps its own); writes must not interleave.
    static QMutex mutex;
    return mutex;
}

} // namespace

QString setting_cipher(const QString &text, const QString &key, bool decipher)
{
    if (key.isEmpty())
        return text;
    QString result = text;
    const qsizetype key_length = key.size();
    // Position i counts from 1, so with a key of length 3 the characters use key[1], key[2],
    // key[0], key[1] and so on; each shift wraps modulo 0x10000, e.g. 0xFFFF plus 2 gives 0x0001,
    // and deciphering subtracts the same key character back.
    for (qsizetype i = 1; i <= result.size(); ++i) {
        const unsigned k = key.at(i % key_length).unicode();
        const unsigned c = result.at(i - 1).unicode();
        const unsigned shifted = decipher ? (c - k) & 0xFFFFu : (c + k) & 0xFFFFu;
        result[i - 1] = QChar(static_cast<char16_t>(shifted));
    }
    return result;
}

namespace settings_file {

QString escape_value(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        const char16_t u = c.unicode();
        if (u == u'\\') {
            out += QStringLiteral("\\\\");
        } else if (u < 0x20 || u == 0x7F || (u >= 0xD800 && u <= 0xDFFF) || u == 0xFFFE || u == 0xFFFF || u == 0xFFFD) {
            out += QStringLiteral("\\u") + QString::number(u, 16).rightJustified(4, u'0');
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<QString> unescape_value(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\\') {
            // A raw control character means the text was not made by escape_value.
            if (c.unicode() < 0x20)
                return std::nullopt;
            out += c;
            continue;
        }
        // A lone trailing backslash is malformed.
        if (i + 1 >= text.size())
            return std::nullopt;
        const QChar next = text.at(i + 1);
        if (next == u'\\') {
            out += u'\\';
            ++i;
        } else if (next == u'u' && i + 5 < text.size()) {
            bool ok = false;
            const uint code = text.mid(i + 2, 4).toUInt(&ok, 16);
            if (!ok)
                return std::nullopt;
            out += QChar(static_cast<char16_t>(code));
            i += 5;
        } else {
            // Any other escape, such as a literal backslash-n, is malformed.
            return std::nullopt;
        }
    }
    return out;
}

} // namespace settings_file

SettingsStore::SettingsStore(QString folder, QString cipher_key)
    : m_folder(std::move(folder)), m_key(std::move(cipher_key))
{
}

QString SettingsStore::default_folder(const QString &chosen)
{
    if (!chosen.isEmpty())
        return chosen;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Velmora");
}

bool SettingsStore::is_plain(const QString &name)
{
    static const QStringList plain = {
        QStringLiteral("proxy_url"),        QStringLiteral("develop_url"),    QStringLiteral("local_version"),
        QStringLiteral("auto_run"),         QStringLiteral("FR_PORT_COM"),    QStringLiteral("FR_PORT_BaudRate"),
        QStringLiteral("launcher_version"), QStringLiteral("server_version"),
    };
    // Plain names are stored unciphered.
    return plain.contains(name);
}

bool SettingsStore::is_launcher_value(const QString &name)
{
    return name == u"local_version" || name == u"auto_run" || name == u"launcher_version" || name == u"server_version";
}

QString SettingsStore::file_for(const QString &name) const
{
    // The four launcher names go to the launcher file, every other name to the main one.
    return m_folder + u'/' + (is_launcher_value(name) ? launcher_key_file : main_key_file);
}

QString SettingsStore::get_setting(const QString &name, const QString &def) const
{
    QMutexLocker lock(&process_file_mutex());
    bool ok = false;
    const auto lines = read_lines(file_for(name), &ok);
    QString value;
    for (const Line &line : lines)
        if (line.name == name)
            value = line.value; // the last one wins, as a rewrite would keep it
    // Empty values are not deciphered, and an empty result, whether missing, unreadable or stored
    // empty, yields def.
    if (!value.isEmpty() && !is_plain(name))
        value = setting_cipher(value, m_key, true);
    return value.isEmpty() ? def : value;
}

bool SettingsStore::set_setting(const QString &name, const QString &value)
{
    // A name holding '=' or a newline could not be read back as the same line, so it is refused.
    if (name.isEmpty() || name.contains(u'=') || name.contains(u'\n'))
        return false;
    QMutexLocker lock(&process_file_mutex());
    const QString path = file_for(name);
    bool ok = false;
    auto lines = read_lines(path, &ok);
    if (!ok)
        return false; // an unreadable file is left as it is rather than replaced by a partial one

    const QString stored = is_plain(name) ? value : setting_cipher(value, m_key, false);
    const QByteArray raw = (name + u'=' + settings_file::escape_value(stored)).toUtf8();
    bool replaced = false;
    // The first line with this name gets the new bytes; later duplicates get an empty raw and
    // vanish on write, so two lines for one name become one.
    for (Line &line : lines) {
        if (line.name == name) {
            line.raw = replaced ? QByteArray() : raw;
            replaced = true;
        }
    }
    if (!replaced)
        lines.push_back(Line{name, stored, raw});

    // The store holds the workplace's login, password and cookies: its folder is its owner's alone (0700), and so
    // is each file (0600). A folder or file made before is tightened at its next write.
    const QFileDevice::Permissions owner_only_folder =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const QFileInfo folder(QDir::cleanPath(m_folder));
    // Only a missing folder is made, with 0700 as it is created; mkpath makes its parents with the
    // default permissions.
    if (!folder.isDir()) {
        const QString parent = folder.absolutePath();
        if (!QDir().mkpath(parent) || !QDir(parent).mkdir(folder.fileName(), owner_only_folder))
            return false;
    }
    if (!QFile::setPermissions(m_folder, owner_only_folder))
        return false;
    // QSaveFile writes to a temporary file and replaces the target only at commit(), so a failure
    // before that leaves the old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    QByteArray content = file_header + '\n';
    for (const Line &line : lines)
        if (!line.raw.isEmpty())
            content += line.raw + '\n';
    // A short write counts as a failure.
    if (file.write(content) != content.size())
        return false;
    return file.commit();
}

} // namespace velmora
