#pragma once

// The settings password: kept in the settings store as a salted SHA-256 ("sha256$" + salt + "$" + digest, both in
// hex), never in clear. A value written in clear by an older program or by hand still opens the screen once and is
// replaced by its hash at the next start.

#include <QString>

namespace velmora {

class SettingsStore;

inline const QString settings_password_key = QStringLiteral("settings_pwd");

// The stored form of a password, with a fresh random salt unless one is given (tests).
QString settings_password_hash(const QString &password, const QByteArray &salt = {});
bool is_settings_password_hash(const QString &stored);
bool settings_password_matches(const QString &stored, const QString &typed);
// The typed password against the store (the default password while none is stored).
bool check_settings_password(const SettingsStore &settings, const QString &typed);
// Stores a new password; false for an empty one or when the store cannot be written.
bool set_settings_password(SettingsStore &settings, const QString &password);
// At start: the default when none is stored, a clear value replaced by its hash.
void keep_settings_password_hashed(SettingsStore &settings);

} // namespace velmora
