#include "platform/HostIdentity.h"

#include <algorithm>
#include <arpa/inet.h>
#include <climits>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

namespace {

bool IsLinkLocal(const in6_addr& address)
{
    return address.s6_addr[0] == 0xfe && (address.s6_addr[1] & 0xc0) == 0x80;
}

// The text of an interface's address, or empty for one left out.
std::string AddressText(const sockaddr* pAddress)
{
    char szText[INET6_ADDRSTRLEN] = {};
    if (pAddress->sa_family == AF_INET) {
        const auto* pIPv4 = reinterpret_cast<const sockaddr_in*>(pAddress);
        if (::inet_ntop(AF_INET, &pIPv4->sin_addr, szText, sizeof szText) != nullptr)
            return szText;
    } else if (pAddress->sa_family == AF_INET6) {
        const auto* pIPv6 = reinterpret_cast<const sockaddr_in6*>(pAddress);
        if (!IsLinkLocal(pIPv6->sin6_addr) &&
            ::inet_ntop(AF_INET6, &pIPv6->sin6_addr, szText, sizeof szText) != nullptr)
            return szText;
    }
    return std::string();
}

} // namespace

std::string GetHostName()
{
    char szName[HOST_NAME_MAX + 1] = {};
    if (::gethostname(szName, sizeof szName - 1) != 0)
        return std::string();
    return szName;
}

std::string GetFullHostName(const std::string& strHostName)
{
    if (strHostName.empty())
        return std::string();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* pResult = nullptr;
    if (::getaddrinfo(strHostName.c_str(), nullptr, &hints, &pResult) != 0)
        return std::string();
    std::string strFull = pResult && pResult->ai_canonname ? pResult->ai_canonname : "";
    ::freeaddrinfo(pResult);
    return strFull == strHostName ? std::string() : strFull;
}

std::vector<std::string> GetInterfaceAddresses()
{
    std::vector<std::string> addresses;
    ifaddrs* pList = nullptr;
    if (::getifaddrs(&pList) != 0)
        return addresses;
    for (const ifaddrs* pEntry = pList; pEntry != nullptr; pEntry = pEntry->ifa_next) {
        if (pEntry->ifa_addr == nullptr || (pEntry->ifa_flags & IFF_UP) == 0)
            continue;
        const std::string strAddress = AddressText(pEntry->ifa_addr);
        if (!strAddress.empty() && std::find(addresses.begin(), addresses.end(), strAddress) == addresses.end())
            addresses.push_back(strAddress);
    }
    ::freeifaddrs(pList);
    return addresses;
}
