/*
 * Collects the IPv4 networks the host is attached to and tests whether a peer's address lies in
 * one of them. The test works on the list it is handed, so a caller that keeps a list sees an
 * interface change only after fetching it again.
 */
#include "FileServerPeers.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

namespace fileserver {

std::vector<Ipv4Subnet> hostSubnets()
{
    std::vector<Ipv4Subnet> subnets;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        // An empty list leaves only loopback addresses local.
        return subnets;
    }
    for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET || it->ifa_netmask == nullptr) {
            continue;
        }
        Ipv4Subnet net;
        net.address = ntohl(reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr);
        net.mask = ntohl(reinterpret_cast<const sockaddr_in*>(it->ifa_netmask)->sin_addr.s_addr);
        subnets.push_back(net);
    }
    ::freeifaddrs(list);
    return subnets;
}

bool isLocalPeer(const std::string& address, const std::vector<Ipv4Subnet>& subnets)
{
    std::string text = address;
    if (text == "::1") {
        return true;
    }
    const std::string mapped = "::ffff:";
    if (text.compare(0, mapped.size(), mapped) == 0) {
        text = text.substr(mapped.size());
    }
    in_addr parsed{};
    if (::inet_pton(AF_INET, text.c_str(), &parsed) != 1) {
        return false;
    }
    const std::uint32_t value = ntohl(parsed.s_addr);
    if ((value >> 24) == 127) {
        return true;
    }
    for (const Ipv4Subnet& net : subnets) {
        if (net.mask != 0 && (value & net.mask) == (net.address & net.mask)) {
            return true;
        }
    }
    return false;
}

} // namespace fileserver
