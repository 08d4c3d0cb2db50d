#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fileserver {

// An IPv4 network: address and mask in host byte order.
struct Ipv4Subnet
{
    std::uint32_t address = 0;
    std::uint32_t mask = 0;
};

// The IPv4 networks of the host's interfaces (loopback included).
std::vector<Ipv4Subnet> hostSubnets();

// True for a loopback address ("127.x.x.x", "::1") and for an IPv4
// address (also IPv4-mapped IPv6) inside one of subnets; false for anything
// else, names included (nothing is looked up).
bool isLocalPeer(const std::string& address, const std::vector<Ipv4Subnet>& subnets);

} // namespace fileserver
