/*
 * Extends Qt's default TLS configuration with the PEM certificates of one file. The
 * environment-variable entry point hands its path to the file variant, which merges the file's
 * certificates with the configured and the system authorities, without duplicates, and installs
 * the result. An unreadable file, or one without a certificate, gives 0 before the configuration
 * is touched.
 */
#include "TrustedCertificates.h"

#include "LogRecord.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace nlnet {

int trustCertificatesFromSslCertFile()
{
    const QString path = qEnvironmentVariable("SSL_CERT_FILE");
    if (path.isEmpty()) {
        return 0;
    }
    return trustCertificatesFromFile(path);
}

int trustCertificatesFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        NL_WARN << "Trusted certificates: cannot read " << path << ": " << file.errorString();
        return 0;
    }
    const QList<QSslCertificate> found = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    if (found.isEmpty()) {
        NL_WARN << "Trusted certificates: no PEM certificate in " << path;
        return 0;
    }

    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Naming certificates by hand stops the on-demand loading of the
    // system's authorities, so they are named too.
    QList<QSslCertificate> authorities = config.caCertificates();
    for (const QSslCertificate& certificate : QSslConfiguration::systemCaCertificates()) {
        if (!authorities.contains(certificate)) {
            authorities.append(certificate);
        }
    }
    // Counts only certificates not yet in the list: a file with one system authority and one new
    // certificate given twice counts 1.
    int added = 0;
    for (const QSslCertificate& certificate : found) {
        if (!certificate.isNull() && !authorities.contains(certificate)) {
            authorities.append(certificate);
            ++added;
        }
    }
    config.setCaCertificates(authorities);
    // config is a copy, so nothing changes for the program until this call.
    QSslConfiguration::setDefaultConfiguration(config);
    NL_INFO << "Trusted certificates: " << added << " added from " << path;
    return added;
}

} // namespace nlnet
