/*
 * Collects the IPv4 subnets of the interfaces that are up, then judges a datagram's source address
 * against such a list. The check makes no system call itself, so its answer is only as fresh as
 * the list passed in.
 */
#include "DeviceDiscoverServerNet.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

std::vector<DiscoverSubnet> discoverHostSubnets()
{
    std::vector<DiscoverSubnet> subnets;
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) {
        // With an empty list only loopback peers pass the check.
        return subnets;
    }
    for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
        // An entry can have no address, so the null tests must come before sa_family is read.
        if (entry->ifa_addr == nullptr || entry->ifa_netmask == nullptr
            || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_UP) == 0) {
            continue;
        }
        DiscoverSubnet subnet;
        subnet.address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
        subnet.mask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr;
        subnets.push_back(subnet);
    }
    freeifaddrs(interfaces);
    return subnets;
}

bool isDiscoverPeerAllowed(std::uint32_t peer, const std::vector<DiscoverSubnet>& subnets)
{
    const std::uint32_t host = ntohl(peer);
    if ((host >> 24) == 127) {
        return true;
    }
    if (host == 0 || host == 0xFFFFFFFFu || (host >> 28) == 0xE) {
        return false;
    }
    for (const DiscoverSubnet& subnet : subnets) {
        const std::uint32_t mask = ntohl(subnet.mask);
        const std::uint32_t network = ntohl(subnet.address) & mask;
        if ((host & mask) != network) {
            continue;
        }
        // /31 and /32 have no network or broadcast address of their own.
        if (mask < 0xFFFFFFFEu && (host == network || host == (network | ~mask))) {
            // Not a refusal yet: a later, overlapping subnet may still accept the peer.
            continue;
        }
        return true;
    }
    return false;
}
