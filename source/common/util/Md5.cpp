/*
 * Computes MD5 digests with OpenSSL's EVP interface. Both entry points check their arguments,
 * start a context with newMd5(), feed it the input and let finish() write the result. Smart
 * pointers release the context and the file on every return path.
 */
#include "Md5.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kDigestBytes = 16;

struct CtxDeleter
{
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using Ctx = std::unique_ptr<EVP_MD_CTX, CtxDeleter>;

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Gives an empty pointer when either the allocation or the initialisation fails, so callers have
// one thing to test.
Ctx newMd5()
{
    Ctx ctx(EVP_MD_CTX_new());
    if (ctx && EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) {
        ctx.reset();
    }
    return ctx;
}

// Finishes the digest and writes it in the form outSize asks for.
int finish(EVP_MD_CTX* ctx, char* out, int outSize)
{
    // The digest goes to a local array first, so a failure leaves the caller's buffer untouched.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx, digest, &length) != 1 || length != kDigestBytes) {
        return -1;
    }
    if (outSize >= 2 * kDigestBytes) {
        for (int i = 0; i < kDigestBytes; ++i) {
            // Size 3 is two digits and a zero. The next pair overwrites that zero; the last one,
            // for i = 15, lands at out[32].
            std::snprintf(out + 2 * i, 3, "%02x", digest[i]);
        }
        return 2 * kDigestBytes;
    }
    for (int i = 0; i < kDigestBytes; ++i) {
        out[i] = static_cast<char>(digest[i]);
    }
    return kDigestBytes;
}

} // namespace

int md5OfFile(const char* path, char* out, int outSize)
{
    if (path == nullptr || out == nullptr || outSize < kDigestBytes) {
        return -1;
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file) {
        return -1;
    }
    Ctx ctx = newMd5();
    if (!ctx) {
        return -1;
    }
    char block[1024];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) {
        if (EVP_DigestUpdate(ctx.get(), block, got) != 1) {
            return -1;
        }
    }
    // fread() returns 0 at the end of the file and on an error alike; only ferror() tells them
    // apart.
    if (std::ferror(file.get()) != 0) {
        return -1;
    }
    return finish(ctx.get(), out, outSize);
}

int md5OfString(const char* data, int length, char* out, int outSize)
{
    if (out == nullptr || outSize < kDigestBytes || length < 0 || (data == nullptr && length > 0)) {
        return -1;
    }
    Ctx ctx = newMd5();
    // Length 0 skips the update, so null data with no length yields the digest of empty input.
    if (!ctx || (length > 0 && EVP_DigestUpdate(ctx.get(), data, static_cast<std::size_t>(length)) != 1)) {
        return -1;
    }
    return finish(ctx.get(), out, outSize);
}
