/*
 * Creates a self-signed RSA-2048 certificate and its key as PEM files, but only when either file
 * is missing. The steps run in order: generate the key, then set the serial, validity period,
 * subject and issuer, then add the extensions, sign with SHA-256, write the key and certificate,
 * and restrict the key file to its owner. The OpenSSL objects are held by unique_ptrs with custom
 * deleters, so every early return frees them. Each failure sets error and returns false.
 */
#include "backoffice/tls_certificate.h"

#include <QFile>
#include <functional>
#include <memory>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace velmora::backoffice {

namespace {

// Binding the free function as a template argument keeps each unique_ptr the size of a plain
// pointer.
template <typename T, void (*Free)(T *)> struct Deleter
{
    void operator()(T *p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

// Pops the earliest queued OpenSSL error; if the queue is empty, the code is 0 and the text is
// OpenSSL's generic message for it.
QString openssl_error(const char *what)
{
    char text[256] = {};
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLatin1(text);
}

bool add_extension(X509 *certificate, int nid, const char *value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is both issuer and subject; the "hash" subject key identifier is computed
    // from the subject certificate's public key set here.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    // X509_add_ext stores its own copy, so the Extension still frees the original; -1 appends at
    // the end.
    Extension extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    return extension && X509_add_ext(certificate, extension.get(), -1) == 1;
}

bool write_pem(const QString &file, const std::function<int(BIO *)> &write)
{
    BIO *bio = BIO_new_file(QFile::encodeName(file).constData(), "w");
    if (!bio)
        return false;
    // The PEM writers used here return 1 on success; the BIO is freed on both paths.
    const bool ok = write(bio) == 1;
    BIO_free(bio);
    return ok;
}

} // namespace

bool ensure_tls_certificate(const QString &certificate_file, const QString &key_file, QString *error)
{
    // Both files must exist; if only one exists, both are created again and overwritten.
    if (QFile::exists(certificate_file) && QFile::exists(key_file))
        return true;

    Key key(EVP_RSA_gen(2048));
    Certificate certificate(X509_new());
    if (!key || !certificate) {
        *error = openssl_error("key");
        return false;
    }
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the 64-bit serial positive when encoded as a DER INTEGER.
    serial[0] &= 0x7f;
    BIGNUM *number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
    BN_free(number);
    // The value 2 means X.509 version 3 (versions count from 0), which the extensions below need.
    X509_set_version(certificate.get(), 2);
    // Starting one hour in the past tolerates a clock that runs slightly behind; 5 × 365 × 24 ×
    // 3600 = 157,680,000 seconds is about five years.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 5L * 365 * 24 * 3600);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME *name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("Velmora back-office emulator"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1,
                               0);
    // Issuer equal to subject makes the certificate self-issued, so it verifies against itself
    // when used as the CA file.
    X509_set_issuer_name(certificate.get(), name);
    if (!add_extension(certificate.get(), NID_basic_constraints, "critical,CA:TRUE") ||
        !add_extension(certificate.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment,keyCertSign") ||
        !add_extension(certificate.get(), NID_ext_key_usage, "serverAuth") ||
        !add_extension(certificate.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") ||
        !add_extension(certificate.get(), NID_subject_key_identifier, "hash")) {
        *error = openssl_error("extensions");
        return false;
    }
    if (X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0) {
        *error = openssl_error("sign");
        return false;
    }
    if (!write_pem(key_file,
                   [&](BIO *bio) {
                       return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
                   }) ||
        !write_pem(certificate_file, [&](BIO *bio) { return PEM_write_bio_X509(bio, certificate.get()); })) {
        *error = QStringLiteral("cannot write ") + certificate_file + QStringLiteral(" or ") + key_file;
        return false;
    }
    // Applied only after both files are written: owner read and write, no access for anyone else.
    QFile::setPermissions(key_file, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

} // namespace velmora::backoffice
