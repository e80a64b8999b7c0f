#include "platform/AddressText.h"

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>

namespace {

const char MAPPED_PREFIX[] = "::ffff:";

bool ParseIPv4(const std::string& strText, uint32_t& nAddress)
{
    in_addr address{};
    if (::inet_pton(AF_INET, strText.c_str(), &address) != 1)
        return false;
    nAddress = ntohl(address.s_addr);
    return true;
}

bool InNetwork(uint32_t nAddress, uint32_t nNetwork, int nPrefixLength)
{
    uint32_t nMask = nPrefixLength == 0 ? 0 : ~uint32_t{0} << (32 - nPrefixLength);
    return (nAddress & nMask) == nNetwork;
}

} // namespace

bool IsIPv4Address(const std::string& strText)
{
    uint32_t nAddress = 0;
    return ParseIPv4(strText, nAddress);
}

bool IsIPv6Address(const std::string& strText)
{
    in6_addr address{};
    return ::inet_pton(AF_INET6, strText.c_str(), &address) == 1;
}

bool IsPrivateIPv4Address(const std::string& strText)
{
    std::string strIPv4 = strText;
    if (strIPv4.compare(0, sizeof MAPPED_PREFIX - 1, MAPPED_PREFIX) == 0)
        strIPv4.erase(0, sizeof MAPPED_PREFIX - 1);
    uint32_t nAddress = 0;
    if (!ParseIPv4(strIPv4, nAddress))
        return false;
    return InNetwork(nAddress, 0x0A000000, 8) || InNetwork(nAddress, 0xAC100000, 12) ||
           InNetwork(nAddress, 0xC0A80000, 16) || InNetwork(nAddress, 0x7F000000, 8) ||
           InNetwork(nAddress, 0xA9FE0000, 16);
}
