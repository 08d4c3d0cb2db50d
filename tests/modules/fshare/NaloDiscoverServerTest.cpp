/*
 * Starts and stops the discovery server on a real UDP port and checks the list of local addresses.
 * The port reaches the server through the NaloSharePorts override, which has to be set before
 * start and reset afterwards because it outlives the test. The same start call is made twice: it
 * fails while the test's socket holds the port and succeeds once that is closed.
 */
#include "NaloDiscoverServer.h"

#include "DeviceDiscoverServer.h"
#include "NaloFShareResult.h"
#include "NaloSharePorts.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

TEST(NaloDiscoverServer, StartStopAndResultCodes)
{
    // A free port, held while the first start is tried.
    const int taken = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    socklen_t length = sizeof local;
    getsockname(taken, reinterpret_cast<sockaddr*>(&local), &length);
    nl::NaloSharePorts ports;
    ports.discoveryUdp = ntohs(local.sin_port);
    nl::NaloSharePorts::overrideWith(ports);

    EXPECT_EQ(NaloDiscoverServer::stop(), 0); // nothing runs
    EXPECT_EQ(NaloDiscoverServer::start(9707, "1234"), nl::NaloFShareStartFailed);
    EXPECT_FALSE(DeviceDiscoverServer::isRunning());
    close(taken);

    EXPECT_EQ(NaloDiscoverServer::start(9707, "1234"), 0);
    // A start while the server already runs also returns 0, and a single stop below is enough to
    // end it.
    EXPECT_EQ(NaloDiscoverServer::start(9708, "5678"), 0);
    NaloDiscoverServer::setVerifyCode("9999");
    EXPECT_TRUE(DeviceDiscoverServer::isRunning());
    EXPECT_EQ(NaloDiscoverServer::stop(), 0);
    EXPECT_FALSE(DeviceDiscoverServer::isRunning());
    EXPECT_EQ(NaloDiscoverServer::stop(), 0);
    nl::NaloSharePorts::reset();
}

TEST(NaloDiscoverServer, NetListHoldsDottedAddresses)
{
    // The old entry must be gone afterwards: "stale" isn't a dotted address, so inet_pton would
    // reject it in the loop.
    std::vector<std::string> list = {"stale"};
    const int count = NaloDiscoverServer::getNetList(list);
    EXPECT_EQ(count, static_cast<int>(list.size()));
    for (const std::string& address : list) {
        in_addr parsed{};
        EXPECT_EQ(inet_pton(AF_INET, address.c_str(), &parsed), 1) << address;
    }
}

} // namespace
