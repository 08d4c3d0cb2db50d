#pragma once

#include <string>

namespace nltest {

// A fresh self-signed certificate for 127.0.0.1 and localhost (it may sign
// itself as an authority, so a client can trust it as its CA file) and its
// private key (EC P-256), both PEM.
struct TestCertificate
{
    std::string certificatePem;
    std::string privateKeyPem;
};
TestCertificate makeTestCertificate();

} // namespace nltest
