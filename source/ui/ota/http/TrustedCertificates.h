#pragma once

#include <QString>

namespace nlnet {

// Adds the PEM certificates of the file named by the SSL_CERT_FILE
// environment variable to the certificate authorities that every TLS
// connection of the program trusts (the default TLS configuration), beside
// the system's own. Call once at start-up, before the first request. Does
// nothing when the variable is unset or empty; logs a warning when the file
// cannot be read or holds no certificate. Returns how many certificates
// were added.
int trustCertificatesFromSslCertFile();

// The same for a given file; used by the function above.
int trustCertificatesFromFile(const QString& path);

} // namespace nlnet
