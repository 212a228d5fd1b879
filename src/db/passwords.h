#pragma once

// Password hashes. The point passwords and employee codes are MD5-based because the back office stores them that
// way; the workplace's own cloud password, which only this workstation compares, is kept as a salted PBKDF2 hash.

#include <QString>

namespace velmora::passwords {

// Lower-case hex MD5 of the text's UTF-8 bytes: an ASCII text (codes, hex texts) gives one byte a character, as
// the back office's stored hashes were made; other letters keep their identity (Cyrillic passwords included).
QString md5hex(const QString &text);

// md5hex(salt + md5hex(password)).
QString point_password_hash(const QString &password, const QString &salt);

// key_salt + md5hex(point_password_hash(code)).
QString employee_code_key(const QString &code, const QString &point_salt, const QString &key_salt);

// "pbkdf2_sha256$iterations$salt$hash" (salt and hash in base64) with a fresh random salt.
QString make_stored_hash(const QString &password, int iterations = 100000);

// True when the password gives the stored hash; a value not in the hash form is compared as plain text (rows
// written before hashing; the caller re-stores them hashed).
bool verify_stored_hash(const QString &password, const QString &stored);
bool is_stored_hash(const QString &stored);

} // namespace velmora::passwords
