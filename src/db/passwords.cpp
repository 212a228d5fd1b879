/*
 * Hashes passwords two ways: MD5 hex chains that match the back office's stored point and employee
 * hashes, and a salted PBKDF2-HMAC-SHA256 record kept as four "$"-separated fields.
 * make_stored_hash writes the record with a fresh 16-byte random salt. verify_stored_hash splits
 * the record, derives again with its salt and iteration count, and compares the results in
 * constant time. Both go through derive, whose empty result marks a failure.
 */
#include "db/passwords.h"

#include <QCryptographicHash>
#include <QStringList>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace velmora::passwords {

namespace {

const QString hash_tag = QStringLiteral("pbkdf2_sha256");
constexpr int hash_bytes = 32;

// Derives 32 bytes from the password's UTF-8 bytes. On an OpenSSL failure it returns an empty
// array, which both callers treat as "no hash".
QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    const QByteArray secret = password.toUtf8();
    QByteArray out(hash_bytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), iterations,
                          EVP_sha256(), hash_bytes, reinterpret_cast<unsigned char *>(out.data())) != 1)
        return {};
    return out;
}

} // namespace

QString md5hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString point_password_hash(const QString &password, const QString &salt)
{
    // For salt "s" this hashes "s" followed by the 32 hex characters of the password's MD5.
    return md5hex(salt + md5hex(password));
}

QString employee_code_key(const QString &code, const QString &point_salt, const QString &key_salt)
{
    // The result is key_salt followed by 32 hex characters, so its length is key_salt's length
    // plus 32.
    return key_salt + md5hex(point_password_hash(code, point_salt));
}

QString make_stored_hash(const QString &password, int iterations)
{
    QByteArray salt(16, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), int(salt.size())) != 1)
        return {};
    const QByteArray hash = derive(password, salt, iterations);
    if (hash.isEmpty())
        return {};
    // With 100000 iterations, the record is "pbkdf2_sha256$100000$" followed by a 24-character
    // base64 salt, "$" and a 44-character base64 hash. Base64 never contains "$", so a split
    // yields exactly four parts.
    return hash_tag + u'$' + QString::number(iterations) + u'$' + QString::fromLatin1(salt.toBase64()) + u'$' +
           QString::fromLatin1(hash.toBase64());
}

bool is_stored_hash(const QString &stored)
{
    // The tag must be followed by "$", so a plain value that only begins with the tag word is not
    // taken for a hash.
    return stored.startsWith(hash_tag + u'$');
}

bool verify_stored_hash(const QString &password, const QString &stored)
{
    if (!is_stored_hash(stored))
        return !stored.isEmpty() && password == stored;
    const QStringList parts = stored.split(u'$');
    if (parts.size() != 4)
        return false;
    bool ok = false;
    const int iterations = parts.at(1).toInt(&ok);
    // The upper bound caps the work a stored row can demand from a single check.
    if (!ok || iterations <= 0 || iterations > 10'000'000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts.at(2).toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts.at(3).toLatin1());
    const QByteArray got = derive(password, salt, iterations);
    // CRYPTO_memcmp reads got.size() bytes from both arrays, so the sizes must match first. An
    // empty result from a failed derive never matches, even against an expected hash that decodes
    // empty.
    return got.size() == expected.size() && !got.isEmpty() &&
           CRYPTO_memcmp(got.constData(), expected.constData(), size_t(got.size())) == 0;
}

} // namespace velmora::passwords
