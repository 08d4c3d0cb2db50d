#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Which peers the version 1 file server talks to: loopback and the
// subnets of this host's IPv4 interfaces. Others are closed at accept.
class HttpFileServerPeers
{
public:
    struct Subnet
    {
        std::uint32_t address = 0; // host byte order
        std::uint32_t mask = 0;    // host byte order
    };

    // The subnets of the host's IPv4 interfaces that are up.
    static std::vector<Subnet> localSubnets();
    // True for a loopback address or one inside one of the subnets. The
    // address is dotted IPv4, also in its IPv6-mapped form ("::ffff:a.b.c.d").
    static bool isAllowed(const std::string& address, const std::vector<Subnet>& subnets);
    // isAllowed against the subnets of this moment.
    static bool isAllowedNow(const std::string& address);
};
