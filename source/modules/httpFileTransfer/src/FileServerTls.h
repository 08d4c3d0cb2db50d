#pragma once

#include <string>

namespace fileserver {

// The install's TLS key pair, PEM texts.
struct TlsKeyPair
{
    std::string certificatePem;
    std::string privateKeyPem;
};

// The certificate and key file names inside the TLS folder.
std::string certificateFile(const std::string& folder);
std::string privateKeyFile(const std::string& folder);

// Reads the key pair from folder; when it is missing or does not load, makes
// a new one (EC P-256, self-signed, valid for 10 years, names "localhost"
// and 127.0.0.1) and stores it there: the folder 0700, the key 0600, each
// file written to a temporary, synced and renamed. False, with the reason in
// error, when neither works. Calls are serialised within the process.
bool loadOrCreateKeyPair(const std::string& folder, TlsKeyPair& pair, std::string& error);

} // namespace fileserver
