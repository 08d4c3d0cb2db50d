/*
 * Checks the rules the file server applies to input from its peers, without starting a server:
 * Base64 and number parsing, file names, tokens, login locking, local addresses and the stored TLS
 * key pair. Most are calls with a fixed answer, listed in tables. The login guard keeps counts
 * between calls, so its steps depend on their order, and the key pair test works in a folder of
 * its own on disk.
 */
#include "FileServerPeers.h"
#include "FileServerRules.h"
#include "FileServerTls.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

TEST(FileServerRulesTest, Base64DecodeStopsWhereTheAlphabetEnds)
{
    // Four characters carry three bytes. "YWJjZA" gives "abc" from the first group, and the 12
    // bits of "ZA" hold one more byte, "d". A lone "Y" has 6 bits, too few for a byte, so it adds
    // nothing. Bad input shortens the result and isn't reported.
    const struct { const char* in; const char* out; } cases[] = {
        {"MTIzNDoxMjM0", "1234:1234"},
        {"YQ==", "a"},
        {"YWI=", "ab"},
        {"YWJj", "abc"},
        {"YWJjZA", "abcd"},   // group of 2 -> 1 byte
        {"Y", ""},            // single leftover character
        {"YWJj!ZGVm", "abc"}, // stops at a character outside the alphabet
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fileserver::base64Decode(c.in), c.out) << c.in;
    }
}

TEST(FileServerRulesTest, PeerNamesAreCleanedAndConfined)
{
    // Backslashes count as separators and doubled ones merge. "%2e" is taken as a dot when the
    // whole segment comes to "." or "..", while "%2e%2ex" stays as typed. ".nlupload" is reserved
    // as the first segment but allowed deeper down.
    const struct { const char* name; bool ok; const char* relative; } cases[] = {
        {"a/b/c.bin", true, "a/b/c.bin"},
        {"a\\b\\c.bin", true, "a/b/c.bin"},
        {"a\\b/c.bin", true, "a/b/c.bin"},
        {"x?y.bin", true, "x_y.bin"},
        {"c:*\"<>|\x01.bin", true, "c_______.bin"},
        {"a//b", true, "a/b"},
        {"../x", false, ""},
        {"a/../../x", false, ""},
        {"..\\x", false, ""},
        {"%2e%2e/x", false, ""},
        {"%2E./x", false, ""},
        {"a/%2e/x", false, ""},
        {"/etc/passwd", false, ""},
        {"\\etc\\passwd", false, ""},
        {"", false, ""},
        {".", false, ""},
        {".nlupload/abc.part", false, ""},
        {"a/.nlupload", true, "a/.nlupload"},
        {"%2e%2ex/y", true, "%2e%2ex/y"},
    };
    for (const auto& c : cases) {
        std::string relative;
        EXPECT_EQ(fileserver::peerRelativePath(c.name, relative), c.ok) << c.name;
        // After a refusal the output string isn't looked at, so callers have to go by the return
        // value.
        if (c.ok) {
            EXPECT_EQ(relative, c.relative) << c.name;
        }
    }
}

TEST(FileServerRulesTest, NumbersParseAsTheStandardConversionsButRefuseNegatives)
{
    // Leading blanks and trailing text are accepted, as std::stoull does. That function would also
    // turn "-1" into 18446744073709551615, hence the separate refusal of a minus sign, even after
    // a blank.
    EXPECT_EQ(fileserver::parseUnsigned(" 42abc"), 42u);
    EXPECT_EQ(fileserver::parseUnsigned("18446744073709551615"), 18446744073709551615ull);
    EXPECT_THROW(fileserver::parseUnsigned("-1"), std::invalid_argument);
    EXPECT_THROW(fileserver::parseUnsigned(" -1"), std::invalid_argument);
    EXPECT_THROW(fileserver::parseUnsigned(""), std::invalid_argument);
    EXPECT_THROW(fileserver::parseUnsigned("x1"), std::invalid_argument);
    EXPECT_THROW(fileserver::parseUnsigned("18446744073709551616"), std::out_of_range);
    EXPECT_EQ(fileserver::parseInt("0"), 0);
    EXPECT_THROW(fileserver::parseInt("abc"), std::invalid_argument);
}

TEST(FileServerRulesTest, TokensAreRandomNonZero63BitNumbers)
{
    const std::string a = fileserver::randomToken();
    const std::string b = fileserver::randomToken();
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    for (const std::string& t : {a, b}) {
        EXPECT_EQ(t.find_first_not_of("0123456789"), std::string::npos);
        const unsigned long long v = std::stoull(t);
        // The upper bound keeps the top bit clear, so a token also fits a signed 64-bit integer.
        EXPECT_GT(v, 0u);
        EXPECT_LE(v, 0x7FFFFFFFFFFFFFFFull);
    }
    EXPECT_TRUE(fileserver::constantTimeEquals("1234", "1234"));
    EXPECT_FALSE(fileserver::constantTimeEquals("1234", "1235"));
    EXPECT_FALSE(fileserver::constantTimeEquals("1234", "12345"));
}

TEST(FileServerRulesTest, LoginGuardLocksPerPeerAndInAll)
{
    fileserver::LoginGuard guard;
    for (int i = 0; i < fileserver::LoginGuard::kPeerLimit - 1; ++i) {
        guard.recordFailure("10.0.0.1");
    }
    // One failure short of the limit must still let the peer in; the next one locks it.
    EXPECT_FALSE(guard.isLocked("10.0.0.1"));
    guard.recordFailure("10.0.0.1");
    EXPECT_TRUE(guard.isLocked("10.0.0.1"));
    EXPECT_FALSE(guard.isLocked("10.0.0.2"));
    // Spread over many peers: the total locks everyone.
    for (int i = 0; i < fileserver::LoginGuard::kTotalLimit; ++i) {
        guard.recordFailure("10.0.1." + std::to_string(i));
    }
    EXPECT_TRUE(guard.isLocked("10.0.0.99"));
    guard.reset();
    EXPECT_FALSE(guard.isLocked("10.0.0.1"));
}

TEST(FileServerRulesTest, OnlyLoopbackAndHostSubnetsAreLocalPeers)
{
    const std::vector<fileserver::Ipv4Subnet> subnets = {{0xC0A80107u, 0xFFFFFF00u}}; // 192.168.1.7/24
    const struct { const char* address; bool local; } cases[] = {
        {"127.0.0.1", true}, {"127.5.6.7", true}, {"::1", true},
        {"192.168.1.200", true}, {"::ffff:192.168.1.3", true},
        {"192.168.2.1", false}, {"8.8.8.8", false}, {"fe80::1", false},
        {"localhost", false}, {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fileserver::isLocalPeer(c.address, subnets), c.local) << c.address;
    }
}

TEST(FileServerRulesTest, KeyPairIsMadeOncePrivatelyAndRemadeWhenBroken)
{
    // The process id keeps parallel runs apart, and removing leftovers makes the first call create
    // the pair.
    const std::string folder = testing::TempDir() + "/fileserver-tls-" + std::to_string(::getpid());
    std::filesystem::remove_all(folder);
    fileserver::TlsKeyPair first;
    std::string error;
    ASSERT_TRUE(fileserver::loadOrCreateKeyPair(folder, first, error)) << error;
    struct stat st{};
    ASSERT_EQ(::stat(fileserver::privateKeyFile(folder).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    fileserver::TlsKeyPair again;
    ASSERT_TRUE(fileserver::loadOrCreateKeyPair(folder, again, error));
    EXPECT_EQ(again.certificatePem, first.certificatePem);
    EXPECT_EQ(again.privateKeyPem, first.privateKeyPem);

    // The temporary stream closes at the end of this statement, so the broken text is on disk
    // before the next load.
    std::ofstream(fileserver::privateKeyFile(folder), std::ios::trunc) << "broken";
    fileserver::TlsKeyPair remade;
    ASSERT_TRUE(fileserver::loadOrCreateKeyPair(folder, remade, error));
    EXPECT_NE(remade.privateKeyPem, first.privateKeyPem);
    // A certificate belongs to its key, so a new key needs a new certificate too.
    EXPECT_NE(remade.certificatePem, first.certificatePem);
    std::filesystem::remove_all(folder);
}

} // namespace
