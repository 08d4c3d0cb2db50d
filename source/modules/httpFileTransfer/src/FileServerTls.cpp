/*
 * Provides the server's certificate and private key, reusing the stored pair while it still works
 * and otherwise making and storing a new one. loadOrCreateKeyPair drives it all under one
 * process-wide mutex: read both files, check that they fit, and only if that fails generate, write
 * the key, then write the certificate. The caller's pair is filled only at the end of a successful
 * path, so a failure leaves it as it was.
 */
#include "FileServerTls.h"

#include <openssl/evp.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace fileserver {
namespace {

std::mutex g_keyPairMutex;

std::string bioToText(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

bool readWhole(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream out;
    out << in.rdbuf();
    text = out.str();
    return !text.empty();
}

// Both texts load and the key belongs to the certificate.
bool pairMatches(const TlsKeyPair& pair)
{
    BIO* certBio = BIO_new_mem_buf(pair.certificatePem.data(), static_cast<int>(pair.certificatePem.size()));
    BIO* keyBio = BIO_new_mem_buf(pair.privateKeyPem.data(), static_cast<int>(pair.privateKeyPem.size()));
    X509* cert = certBio ? PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr) : nullptr;
    EVP_PKEY* key = keyBio ? PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr) : nullptr;
    // An expired certificate fails here as well, so the caller replaces the pair. The OpenSSL free
    // functions below accept null, which lets one exit serve every partial load.
    const bool ok = cert != nullptr && key != nullptr && X509_check_private_key(cert, key) == 1
                    && X509_cmp_current_time(X509_get0_notAfter(cert)) > 0;
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(certBio);
    BIO_free(keyBio);
    return ok;
}

bool addExtension(X509* cert, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext == nullptr) {
        return false;
    }
    // X509_add_ext stores a copy, so ext is freed whether or not the call succeeds.
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

bool makeKeyPair(TlsKeyPair& pair)
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    bool ok = key != nullptr && cert != nullptr;
    if (ok) {
        unsigned char serial[16];
        ok = RAND_bytes(serial, sizeof(serial)) == 1;
        // With the top bit clear, the serial's DER form needs no extra sign byte and stays within
        // 16 bytes.
        serial[0] &= 0x7F;
        BIGNUM* bn = BN_bin2bn(serial, sizeof(serial), nullptr);
        ok = ok && bn != nullptr && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) != nullptr;
        BN_free(bn);
    }
    if (ok) {
        // The value 2 means X.509 version 3, the version that allows extensions.
        X509_set_version(cert, 2);
        // Starting a day back lets a peer whose clock runs slow accept a fresh certificate.
        X509_gmtime_adj(X509_getm_notBefore(cert), -24L * 3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 10L * 365 * 24 * 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("NaloScan file transfer"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        // The subject key identifier is a hash of the public key, so the key has to be set before
        // this. Signing comes last because the signature covers all the fields and extensions
        // above.
        ok = addExtension(cert, NID_basic_constraints, "critical,CA:FALSE")
             && addExtension(cert, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1")
             && addExtension(cert, NID_subject_key_identifier, "hash")
             && X509_sign(cert, key, EVP_sha256()) > 0;
    }
    if (ok) {
        BIO* bio = BIO_new(BIO_s_mem());
        ok = bio != nullptr && PEM_write_bio_X509(bio, cert) == 1;
        if (ok) {
            pair.certificatePem = bioToText(bio);
        }
        BIO_free(bio);
        bio = BIO_new(BIO_s_mem());
        // No cipher is given, so the PEM text of the key is unencrypted and its protection rests
        // on the file mode it is stored with.
        ok = ok && bio != nullptr && PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
        if (ok) {
            pair.privateKeyPem = bioToText(bio);
        }
        BIO_free(bio);
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok && !pair.certificatePem.empty() && !pair.privateKeyPem.empty();
}

// Writes text to path through a temporary beside it (mode given), synced
// and renamed; links are never followed.
bool storePrivately(const std::string& path, const std::string& text, mode_t mode, std::string& error)
{
    // The temporary sits in the same folder so that the rename replaces path in one step. A
    // leftover from an interrupted run is removed first, as O_EXCL would refuse it.
    const std::string temporary = path + ".tmp";
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        error = "cannot create " + temporary + ": " + std::strerror(errno);
        return false;
    }
    // The umask may have trimmed the mode given to open, so it is set again.
    bool ok = ::fchmod(fd, mode) == 0;
    std::size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write may take only part of the text, and the loop goes on from there; a return of
        // zero counts as a failure instead of looping forever.
        ok = n > 0;
        if (ok) {
            done += static_cast<std::size_t>(n);
        }
    }
    // Synced before the rename, so that after a crash path does not name content that never
    // reached the disk.
    ok = ok && ::fsync(fd) == 0;
    // The close stands first in the expression so that the descriptor is released after an earlier
    // failure too.
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
    }
    return ok;
}

} // namespace

std::string certificateFile(const std::string& folder)
{
    return folder + "/certificate.pem";
}

std::string privateKeyFile(const std::string& folder)
{
    return folder + "/private-key.pem";
}

bool loadOrCreateKeyPair(const std::string& folder, TlsKeyPair& pair, std::string& error)
{
    // Held from reading to storing, so that two first calls cannot both make a pair and mix their
    // files; the second finds what the first stored.
    std::lock_guard<std::mutex> lock(g_keyPairMutex);
    TlsKeyPair stored;
    if (readWhole(certificateFile(folder), stored.certificatePem) && readWhole(privateKeyFile(folder), stored.privateKeyPem)
        && pairMatches(stored)) {
        pair = stored;
        return true;
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::u8path(folder), ec);
    if (ec) {
        error = "cannot create " + folder + ": " + ec.message();
        return false;
    }
    ::chmod(folder.c_str(), 0700);
    TlsKeyPair made;
    if (!makeKeyPair(made)) {
        error = "cannot make a key pair";
        return false;
    }
    // The key first: a certificate never stands beside a key it does not fit
    // for longer than the two renames.
    if (!storePrivately(privateKeyFile(folder), made.privateKeyPem, 0600, error)
        || !storePrivately(certificateFile(folder), made.certificatePem, 0644, error)) {
        // When only the key was replaced, it does not fit an older certificate; pairMatches then
        // fails on the next call and a new pair is made.
        return false;
    }
    pair = made;
    return true;
}

} // namespace fileserver
