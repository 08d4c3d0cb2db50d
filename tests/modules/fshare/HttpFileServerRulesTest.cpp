/*
 * Checks the two rules by which a peer is let in: the verify code with its count of wrong tries,
 * and the peer's address. The classes are called directly, with no server started. The first test
 * takes one gate through a sequence, so the outcome of a check there depends on the wrong codes
 * counted before it.
 */
#include "HttpFileServerCodeGate.h"
#include "HttpFileServerPeers.h"

#include <gtest/gtest.h>

#include <string>

TEST(HttpFileServerCodeGateTest, CountsWrongCodesPerPeerAndInAll)
{
    using V = HttpFileServerCodeGate::Verdict;
    HttpFileServerCodeGate gate(5, 20);
    gate.setCode("0815");
    EXPECT_EQ(gate.check("10.0.0.1", "0815"), V::Open);
    EXPECT_EQ(gate.check("10.0.0.1", ""), V::Wrong);
    EXPECT_EQ(gate.check("10.0.0.1", "08150"), V::Wrong);
    EXPECT_EQ(gate.check("10.0.0.1", "081"), V::Wrong);
    EXPECT_EQ(gate.check("10.0.0.1", "0816"), V::Wrong);
    EXPECT_EQ(gate.check("10.0.0.1", "9815"), V::Wrong);
    EXPECT_EQ(gate.check("10.0.0.1", "0815"), V::Locked) << "five wrong codes lock that peer";
    EXPECT_EQ(gate.check("10.0.0.2", "0815"), V::Open) << "others go on";
    // Twenty in all lock everyone.
    for (int peer = 3; peer < 6; ++peer) {
        // Five wrong codes from peer 1 and five each from peers 3, 4 and 5 make 20. The twentieth
        // is still answered Wrong; the lock shows at the next check, even for a new peer with the
        // right code.
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(gate.check("10.0.0." + std::to_string(peer), "1"), V::Wrong);
        }
    }
    EXPECT_EQ(gate.check("10.0.0.9", "0815"), V::Locked);
    // A new code clears the count for all and that of peer 1, so the old code is Wrong again, not
    // Locked.
    gate.setCode("4242");
    EXPECT_EQ(gate.check("10.0.0.1", "0815"), V::Wrong);
    EXPECT_EQ(gate.check("10.0.0.1", "4242"), V::Open);

    HttpFileServerCodeGate empty(5, 20);
    empty.setCode("");
    EXPECT_EQ(empty.check("10.0.0.1", ""), V::Wrong) << "an empty code opens nothing";
}

TEST(HttpFileServerCodeGateTest, SameCode)
{
    EXPECT_TRUE(HttpFileServerCodeGate::sameCode("1234", "1234"));
    EXPECT_TRUE(HttpFileServerCodeGate::sameCode("", ""));
    EXPECT_FALSE(HttpFileServerCodeGate::sameCode("1234", "1235"));
    EXPECT_FALSE(HttpFileServerCodeGate::sameCode("1234", "12345"));
    // The full lengths count: a compare that stopped at the zero byte would call these equal.
    EXPECT_FALSE(HttpFileServerCodeGate::sameCode(std::string("12\0", 3), "12"));
}

TEST(HttpFileServerPeersTest, LoopbackAndLocalSubnetsOnly)
{
    const std::vector<HttpFileServerPeers::Subnet> subnets = {
        {0xC0A80107u, 0xFFFFFF00u}, // 192.168.1.7/24
        {0x0A000005u, 0xFF000000u}, // 10.0.0.5/8
        {0x64400001u, 0xFFFFFFFFu}, // a host route
        {0x01020304u, 0x00000000u}, // an interface with no mask admits nothing more
    };
    struct Case
    {
        const char* address;
        bool allowed;
    };
    const Case cases[] = {
        {"127.0.0.1", true},     {"127.8.9.10", true},      {"::ffff:127.0.0.1", true},
        {"192.168.1.200", true}, {"::ffff:192.168.1.9", true}, {"192.168.2.1", false},
        {"10.200.3.4", true},    {"100.64.0.1", true},      {"100.64.0.2", false},
        {"8.8.8.8", false},      {"not an address", false}, {"", false},
        {"::1", true},           {"fe80::1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HttpFileServerPeers::isAllowed(c.address, subnets), c.allowed) << c.address;
    }
    EXPECT_TRUE(HttpFileServerPeers::isAllowedNow("127.0.0.1"));
}
