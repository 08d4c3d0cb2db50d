#pragma once

#include <cstdint>
#include <vector>

// Which peers the discovery responder answers: loopback and the subnets of
// this computer's own IPv4 interfaces. Addresses and masks are in network
// byte order.
struct DiscoverSubnet
{
    std::uint32_t address = 0;
    std::uint32_t mask = 0;
};

// The subnets of the interfaces that are up now (loopback included).
std::vector<DiscoverSubnet> discoverHostSubnets();

// True when a datagram from peer may be answered: a loopback address
// (127.0.0.0/8), or a unicast address inside one of subnets that is neither
// its network nor its broadcast address. 0.0.0.0, 255.255.255.255 and
// multicast sources never are.
bool isDiscoverPeerAllowed(std::uint32_t peer, const std::vector<DiscoverSubnet>& subnets);
