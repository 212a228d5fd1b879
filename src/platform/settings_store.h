#pragma once

// The per-user local settings store (the registry keys "Software\Velmora" and "Software\Velmora_launcher" of the
// Windows build). On Linux each key is a file in the user's configuration folder; see docs/settings-store.md.

#include <QMutex>
#include <QString>
#include <optional>

namespace velmora {

inline const QString default_setting_key = QStringLiteral("qazwsxplmokntgbrvhycud");

// Character-by-character shift of 16-bit characters; position i (1-based) uses key[i mod length(key)].
QString setting_cipher(const QString &text, const QString &key, bool decipher);

class SettingsStore
{
public:
    // folder holds the two key files; it is created on the first write.
    explicit SettingsStore(QString folder, QString cipher_key = default_setting_key);

    // The folder chosen for this run (the program entries pass $VELMORA_SETTINGS_DIR: tests and the demo use their
    // own), else the user's configuration folder.
    static QString default_folder(const QString &chosen = {});

    // Reads and deciphers (unless the name is plain); a read error gives the empty text, and empty gives def.
    QString get_setting(const QString &name, const QString &def = {}) const;
    // Writes, enciphered unless the name is plain; false when the file could not be written (the old one stays).
    bool set_setting(const QString &name, const QString &value);

    static bool is_plain(const QString &name);
    static bool is_launcher_value(const QString &name);

    QString folder() const { return m_folder; }
    QString file_for(const QString &name) const;

private:
    QString m_folder;
    QString m_key;
    mutable QMutex m_mutex;
};

// The file form of a key: exact 16-bit values survive, as escapes where UTF-8 could not hold them.
namespace settings_file {
QString escape_value(const QString &value);
// Nothing when the text is not a well-formed escaped value.
std::optional<QString> unescape_value(QStringView text);
} // namespace settings_file

} // namespace velmora
