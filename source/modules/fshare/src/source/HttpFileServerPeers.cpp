/*
 * Decides by address whether a peer is on this host or on a directly attached IPv4 network. The
 * interface list is turned into address and mask pairs in host byte order, and a peer matches when
 * both agree in the masked bits.
 */
#include "HttpFileServerPeers.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

std::vector<HttpFileServerPeers::Subnet> HttpFileServerPeers::localSubnets()
{
    std::vector<Subnet> subnets;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        // With no subnets to compare, isAllowed admits loopback addresses only.
        return subnets;
    }
    for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        if (it->ifa_addr == nullptr || it->ifa_netmask == nullptr || it->ifa_addr->sa_family != AF_INET
            || (it->ifa_flags & IFF_UP) == 0) {
            continue;
        }
        Subnet s;
        s.address = ntohl(reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr);
        s.mask = ntohl(reinterpret_cast<const sockaddr_in*>(it->ifa_netmask)->sin_addr.s_addr);
        subnets.push_back(s);
    }
    freeifaddrs(list);
    return subnets;
}

bool HttpFileServerPeers::isAllowed(const std::string& address, const std::vector<Subnet>& subnets)
{
    std::string text = address;
    static const std::string mapped = "::ffff:";
    if (text.size() > mapped.size() && text.compare(0, mapped.size(), mapped) == 0) {
        text = text.substr(mapped.size());
    }
    in_addr parsed{};
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) {
        // Of the addresses that are not IPv4, only the IPv6 loopback passes; malformed or empty
        // text is refused.
        return text == "::1";
    }
    const std::uint32_t peer = ntohl(parsed.s_addr);
    if ((peer >> 24) == 127) {
        return true;
    }
    for (const Subnet& s : subnets) {
        // A host route (mask 255.255.255.255) admits only the host itself.
        if (s.mask != 0 && (peer & s.mask) == (s.address & s.mask)) {
            return true;
        }
    }
    return false;
}

bool HttpFileServerPeers::isAllowedNow(const std::string& address)
{
    // Reads the interfaces again at each call, so an address gained or lost since the last call
    // counts at once.
    return isAllowed(address, localSubnets());
}
