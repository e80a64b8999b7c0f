/*
 * Turns an address text into one key, so that texts naming the same group compare equal. A single
 * parser tries IPv4 first and then IPv6. Both public functions run it: one takes the key, the
 * other only whether parsing succeeded.
 */
#include "platform/AddressGroup.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

namespace {

const char GROUP_SUFFIX[] = "/64";
constexpr size_t GROUP_BYTES = 8;

bool GroupOf(const std::string& strAddress, std::string& strGroup)
{
    in_addr ipv4{};
    char text[INET6_ADDRSTRLEN];
    if (::inet_pton(AF_INET, strAddress.c_str(), &ipv4) == 1) {
        strGroup = ::inet_ntop(AF_INET, &ipv4, text, sizeof text);
        return true;
    }
    std::string strIPv6 = strAddress;
    const size_t nSuffix = sizeof GROUP_SUFFIX - 1;
    // The suffix goes because inet_pton takes no prefix length. Any other length, as in
    // "2001:db8::/48", stays and fails the parse.
    if (strIPv6.size() > nSuffix && strIPv6.compare(strIPv6.size() - nSuffix, nSuffix, GROUP_SUFFIX) == 0)
        strIPv6.erase(strIPv6.size() - nSuffix);
    in6_addr ipv6{};
    if (::inet_pton(AF_INET6, strIPv6.c_str(), &ipv6) != 1)
        return false;
    // Must precede the clearing below, which would wipe the IPv4 part in bytes 12 to 15.
    if (IN6_IS_ADDR_V4MAPPED(&ipv6)) {
        strGroup = ::inet_ntop(AF_INET, &ipv6.s6_addr[12], text, sizeof text);
        return true;
    }
    std::memset(&ipv6.s6_addr[GROUP_BYTES], 0, sizeof ipv6.s6_addr - GROUP_BYTES);
    strGroup = std::string(::inet_ntop(AF_INET6, &ipv6, text, sizeof text)) + GROUP_SUFFIX;
    return true;
}

} // namespace

std::string AddressGroupOf(const std::string& strAddress)
{
    std::string strGroup;
    return GroupOf(strAddress, strGroup) ? strGroup : strAddress;
}

bool IsAddressOrGroup(const std::string& strText)
{
    std::string strGroup;
    return GroupOf(strText, strGroup);
}
