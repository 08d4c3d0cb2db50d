// Certificates named by SSL_CERT_FILE join the trusted authorities, so a
// loopback service is verified as the real one is.
#include "DownloadManager.h"
#include "LoopbackHttpsServer.h"
#include "TestSupport.h"
#include "TrustedCertificates.h"

#include <QSignalSpy>
#include <QSslConfiguration>
#include <gtest/gtest.h>

namespace {

// The default TLS configuration and SSL_CERT_FILE as they were, restored at
// the end of the test.
class TrustedCertificatesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = QSslConfiguration::defaultConfiguration();
        m_hadVariable = qEnvironmentVariableIsSet("SSL_CERT_FILE");
        m_variable = qgetenv("SSL_CERT_FILE");
    }
    void TearDown() override
    {
        QSslConfiguration::setDefaultConfiguration(m_saved);
        if (m_hadVariable) {
            qputenv("SSL_CERT_FILE", m_variable);
        } else {
            qunsetenv("SSL_CERT_FILE");
        }
    }

    static bool postAnswered(const QUrl& url)
    {
        DownloadManager manager;
        QSignalSpy spy(&manager, &DownloadManager::sigPostReply);
        EXPECT_TRUE(manager.post(url, "{}"));
        EXPECT_TRUE(nltest::waitUntil([&] { return spy.count() > 0; }, 10000));
        return !spy.isEmpty() && !spy.first().first().toJsonObject().isEmpty();
    }

    QSslConfiguration m_saved;
    bool m_hadVariable = false;
    QByteArray m_variable;
};

TEST_F(TrustedCertificatesTest, ASelfSignedServiceIsAcceptedOnlyOnceTheFileNamesItsCertificate)
{
    // A certificate of this test alone: no other test trusts it.
    const httptest::TestCertificate own = httptest::makeLoopbackCertificate();
    ASSERT_TRUE(own.isValid());
    httptest::LoopbackHttpsServer server(own);
    server.setJsonReply(200, R"({"code":1000})");
    const QUrl url(server.url());

    qunsetenv("SSL_CERT_FILE");
    EXPECT_EQ(nlnet::trustCertificatesFromSslCertFile(), 0);
    EXPECT_FALSE(postAnswered(url));

    nltest::TempDir dir;
    // Neither a missing file nor one without a certificate changes anything.
    for (const QString& path : {dir.file(QStringLiteral("missing.pem")), dir.file(QStringLiteral("empty.pem"))}) {
        if (path.endsWith(QStringLiteral("empty.pem"))) {
            ASSERT_TRUE(nltest::writeAll(path, "no certificate here\n"));
        }
        qputenv("SSL_CERT_FILE", path.toLocal8Bit());
        EXPECT_EQ(nlnet::trustCertificatesFromSslCertFile(), 0) << path.toStdString();
    }
    EXPECT_FALSE(postAnswered(url));

    const QString pem = dir.file(QStringLiteral("ca.pem"));
    ASSERT_TRUE(nltest::writeAll(pem, own.certificate.toPem()));
    qputenv("SSL_CERT_FILE", pem.toLocal8Bit());
    EXPECT_EQ(nlnet::trustCertificatesFromSslCertFile(), 1);
    EXPECT_TRUE(postAnswered(url));

    // The system's authorities stay trusted beside it.
    const QList<QSslCertificate> trusted = QSslConfiguration::defaultConfiguration().caCertificates();
    for (const QSslCertificate& system : QSslConfiguration::systemCaCertificates()) {
        ASSERT_TRUE(trusted.contains(system)) << system.subjectDisplayName().toStdString();
    }
}

} // namespace
