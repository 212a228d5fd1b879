// HTTPS: the emulator serves with its own certificate, which a client trusts only when given it as a CA file.

#include "backoffice/backoffice_server.h"
#include "backoffice/backoffice_store.h"
#include "backoffice/demo_venue.h"
#include "backoffice/tls_certificate.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmora::backoffice;

namespace {

// The outcome of one request: the network error code and the body decoded as UTF-8.
struct Fetched
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString body;
};

// Sends one GET and blocks until it finishes; with an empty `ca` the default TLS configuration is
// used, otherwise the CA list is replaced by exactly the given certificates.
Fetched fetch(const QString &url, const QList<QSslCertificate> &ca)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    if (!ca.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(ca);
        request.setSslConfiguration(tls);
    }
    QNetworkReply *reply = manager.get(request);
    // The spy is attached after `get` returns, which is early enough because `finished` is only
    // emitted once `wait` runs the event loop.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // A timeout only marks the test failed; the reply's current error and body are still returned.
    EXPECT_TRUE(finished.wait(10000));
    Fetched result{reply->error(), QString::fromUtf8(reply->readAll())};
    reply->deleteLater();
    return result;
}

TEST(BackOfficeTls, VerifiedWithItsCertificateAsCaFileRefusedWithout)
{
    QTemporaryDir dir;
    // `TlsFiles` takes the certificate path first and the key path second.
    const TlsFiles files{dir.filePath(QStringLiteral("cert.pem")), dir.filePath(QStringLiteral("key.pem"))};
    QString error;
    // Both files are created here, since neither exists in the new temporary directory.
    ASSERT_TRUE(ensure_tls_certificate(files.certificate, files.key, &error)) << error.toStdString();
    // The written PEM must hold exactly one certificate, which then serves as the whole CA list.
    const QList<QSslCertificate> ca = QSslCertificate::fromPath(files.certificate);
    ASSERT_EQ(ca.size(), 1);
    EXPECT_TRUE(QFile::permissions(files.key) & QFile::ReadOwner);
    EXPECT_FALSE(QFile::permissions(files.key) & QFile::ReadOther) << "the key is the owner's only";

    BackOfficeStore store(dir.filePath(QStringLiteral("store")));
    seed_demo_venue(store);
    BackOfficeServer server(store, files);
    // `start` answers the bound port, so with port 0 any positive number means it listens; 149
    // shows -1 on failure.
    ASSERT_GT(server.start(QStringLiteral("127.0.0.1"), 0), 0);
    ASSERT_TRUE(server.base_url().startsWith(QStringLiteral("https://")));
    const QString url = server.base_url() + QStringLiteral("/front/php_local/inet_status.php");

    // The same URL is fetched twice, with and without the certificate as CA, so the only
    // difference between the outcomes is trust.
    const Fetched trusted = fetch(url, ca);
    EXPECT_EQ(trusted.error, QNetworkReply::NoError);
    EXPECT_EQ(trusted.body, QStringLiteral("ok"));
    // Without the CA file the system's trust store knows no such issuer.
    EXPECT_EQ(fetch(url, {}).error, QNetworkReply::SslHandshakeFailedError);
}

// A second call must leave an existing certificate byte for byte as it was, and a server given a
// certificate path that does not exist refuses to start.
TEST(BackOfficeTls, CertificateIsKeptAcrossStartsAndServerRefusesMissingFiles)
{
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    QString error;
    ASSERT_TRUE(ensure_tls_certificate(cert, key, &error));
    QFile file(cert);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray first = file.readAll();
    file.close();
    // The same paths are reused so that the second call finds both files already present.
    ASSERT_TRUE(ensure_tls_certificate(cert, key, &error));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), first) << "a workstation's CA file must stay valid";

    BackOfficeStore store(dir.filePath(QStringLiteral("store")));
    // Only the certificate path is missing; the key was written above, so the refusal comes from
    // the certificate alone.
    BackOfficeServer server(store, TlsFiles{dir.filePath(QStringLiteral("none.pem")), key});
    EXPECT_EQ(server.start(QStringLiteral("127.0.0.1"), 0), -1);
}

} // namespace
