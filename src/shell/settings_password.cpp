/*
 * Keeps the settings password as a salted SHA-256 record and checks typed passwords against it.
 * settings_password_hash builds the record and is_settings_password_hash recognises its shape.
 * settings_password_matches either recomputes the digest with the record's own salt or, for a
 * value not in that shape, compares the clear text byte by byte. The store-facing functions read
 * and write the record under settings_password_key.
 */
#include "shell/settings_password.h"

#include "base/start_values.h"
#include "platform/settings_store.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringList>

namespace velmora {

namespace {

const QString hash_prefix = QStringLiteral("sha256$");

// Salt bytes go in before the UTF-8 password, and the result is lowercase hex: 64 characters for
// the 32-byte SHA-256 digest.
QByteArray digest(const QByteArray &salt, const QString &password)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(salt);
    hash.addData(password.toUtf8());
    return hash.result().toHex();
}

// Equal length and content, compared without stopping at the first difference.
bool same_bytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

} // namespace

QString settings_password_hash(const QString &password, const QByteArray &salt)
{
    QByteArray used = salt;
    if (used.isEmpty()) {
        used.resize(16);
        // Sixteen bytes are filled as 16 / 4 = 4 random 32-bit words, giving 32 hex characters of
        // salt in the record.
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(used.data()), used.size() / 4);
    }
    return hash_prefix + QString::fromLatin1(used.toHex()) + u'$' + QString::fromLatin1(digest(used, password));
}

bool is_settings_password_hash(const QString &stored)
{
    if (!stored.startsWith(hash_prefix))
        return false;
    const QStringList parts = stored.mid(hash_prefix.size()).split(u'$');
    // Accepts "sha256$" followed by a non-empty salt, one '$' and exactly 64 characters; the
    // digest's characters are not checked to be hex.
    return parts.size() == 2 && !parts.at(0).isEmpty() && parts.at(1).size() == 64;
}

bool settings_password_matches(const QString &stored, const QString &typed)
{
    if (!is_settings_password_hash(stored))
        return !stored.isEmpty() && same_bytes(stored.toUtf8(), typed.toUtf8());
    const QStringList parts = stored.mid(hash_prefix.size()).split(u'$');
    const QByteArray salt = QByteArray::fromHex(parts.at(0).toLatin1());
    return same_bytes(digest(salt, typed), parts.at(1).toLatin1());
}

bool check_settings_password(const SettingsStore &settings, const QString &typed)
{
    // While the store holds nothing under the key, the typed password is compared with
    // default_settings_pwd in clear.
    return settings_password_matches(settings.get_setting(settings_password_key, default_settings_pwd), typed);
}

bool set_settings_password(SettingsStore &settings, const QString &password)
{
    if (password.isEmpty())
        return false;
    return settings.set_setting(settings_password_key, settings_password_hash(password));
}

void keep_settings_password_hashed(SettingsStore &settings)
{
    const QString stored = settings.get_setting(settings_password_key);
    // An empty value is replaced by the hashed default; a clear value is replaced by its own hash,
    // so the same password keeps working.
    if (stored.isEmpty())
        set_settings_password(settings, default_settings_pwd);
    else if (!is_settings_password_hash(stored))
        set_settings_password(settings, stored);
}

} // namespace velmora
