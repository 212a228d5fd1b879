// The workstation verifies the back office's certificate; a private back office is trusted through the ca_file
// setting only.

#include "backoffice/backoffice_server.h"
#include "backoffice/backoffice_store.h"
#include "backoffice/demo_venue.h"
#include "backoffice/tls_certificate.h"
#include "cloud/cookie_store.h"
#include "cloud/http_transport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::backoffice;

TEST(WorkstationTls, UnknownCertificateIsRefusedUnlessItsAuthorityIsGiven)
{
    QTemporaryDir dir;
    const TlsFiles files{dir.filePath(QStringLiteral("cert.pem")), dir.filePath(QStringLiteral("key.pem"))};
    QString error;
    ASSERT_TRUE(ensure_tls_certificate(files.certificate, files.key, &error)) << error.toStdString();
    BackOfficeStore store(dir.filePath(QStringLiteral("store")));
    seed_demo_venue(store);
    BackOfficeServer server(store, files);
    ASSERT_GT(server.start(QStringLiteral("127.0.0.1"), 0), 0);
    const QUrl probe(server.base_url() + QStringLiteral("/front/php_local/inet_status.php"));

    CookieStore cookies;
    HttpTransport unverified(cookies);
    const HttpResult refused = unverified.get(probe, 5000, 5000);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.error.isEmpty());
    EXPECT_TRUE(refused.body.isEmpty());

    HttpTransport with_authority(cookies, files.certificate);
    const HttpResult accepted = with_authority.get(probe, 5000, 5000);
    EXPECT_TRUE(accepted.ok) << accepted.error.toStdString();
    EXPECT_EQ(accepted.body, QStringLiteral("ok"));
}
