#include "platform/LocalAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace {

std::vector<SInterfaceAddress> ListInterfaceAddresses()
{
    std::vector<SInterfaceAddress> interfaces;
    ifaddrs* pList = nullptr;
    if (::getifaddrs(&pList) != 0)
        return interfaces;
    for (const ifaddrs* pEntry = pList; pEntry != nullptr; pEntry = pEntry->ifa_next) {
        if (pEntry->ifa_addr == nullptr || pEntry->ifa_addr->sa_family != AF_INET)
            continue;
        const auto* pAddress = reinterpret_cast<const sockaddr_in*>(pEntry->ifa_addr);
        char szText[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &pAddress->sin_addr, szText, sizeof szText) == nullptr)
            continue;
        interfaces.push_back({szText, (pEntry->ifa_flags & IFF_UP) != 0, (pEntry->ifa_flags & IFF_LOOPBACK) != 0});
    }
    ::freeifaddrs(pList);
    return interfaces;
}

} // namespace

std::vector<std::string> SelectLocalAddresses(const std::vector<SInterfaceAddress>& interfaces, size_t nMax)
{
    std::vector<std::string> network, loopback;
    for (const SInterfaceAddress& entry : interfaces) {
        if (entry.m_bUp)
            (entry.m_bLoopback ? loopback : network).push_back(entry.m_strAddress);
    }
    std::vector<std::string>& chosen = network.empty() ? loopback : network;
    if (chosen.size() > nMax)
        chosen.resize(nMax);
    return chosen;
}

std::vector<std::string> GetLocalAddresses(size_t nMax)
{
    return SelectLocalAddresses(ListInterfaceAddresses(), nMax);
}
