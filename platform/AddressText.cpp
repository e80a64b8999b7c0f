/*
 * Checks and rewrites address texts, leaving the parsing to inet_pton. The private-network test
 * compares 32-bit numbers in host order, while the rest work on bytes in network order or on
 * finished text. No state is kept between calls.
 */
#include "platform/AddressText.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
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
    // A text shorter than the prefix simply compares unequal.
    if (strIPv4.compare(0, sizeof MAPPED_PREFIX - 1, MAPPED_PREFIX) == 0)
        strIPv4.erase(0, sizeof MAPPED_PREFIX - 1);
    uint32_t nAddress = 0;
    if (!ParseIPv4(strIPv4, nAddress))
        return false;
    return InNetwork(nAddress, 0x0A000000, 8) || InNetwork(nAddress, 0xAC100000, 12) ||
           InNetwork(nAddress, 0xC0A80000, 16) || InNetwork(nAddress, 0x7F000000, 8) ||
           InNetwork(nAddress, 0xA9FE0000, 16);
}

bool IsUnspecifiedAddress(const std::string& strText)
{
    std::string strCanonical;
    // Canonical text first, so that "0:0:0:0:0:0:0:0" is matched as "::".
    return CanonicalAddressText(strText, strCanonical) && (strCanonical == "0.0.0.0" || strCanonical == "::");
}

bool CanonicalAddressText(const std::string& strText, std::string& strCanonical)
{
    // Sized for IPv6; an IPv4 parse fills only the first four bytes.
    unsigned char bytes[sizeof(in6_addr)];
    char text[INET6_ADDRSTRLEN];
    for (int nFamily : {AF_INET, AF_INET6}) {
        if (::inet_pton(nFamily, strText.c_str(), bytes) == 1 && ::inet_ntop(nFamily, bytes, text, sizeof text)) {
            strCanonical = text;
            return true;
        }
    }
    return false;
}

namespace {

// The eight groups of an IPv6 address, each "%x" or "%04x", joined by ":".
std::string IPv6Groups(const in6_addr& address, const char* pGroupFormat)
{
    std::string strText;
    for (size_t nGroup = 0; nGroup < 8; ++nGroup) {
        char group[8];
        // Joins two bytes, high one first: 0x0d and 0xb8 give 0xdb8, printed as "db8" or "0db8".
        unsigned nValue = (unsigned{address.s6_addr[2 * nGroup]} << 8) | address.s6_addr[2 * nGroup + 1];
        std::snprintf(group, sizeof group, pGroupFormat, nValue);
        strText += (nGroup == 0 ? "" : ":") + std::string(group);
    }
    return strText;
}

} // namespace

std::vector<std::string> AddressTextForms(const std::string& strAddress)
{
    std::vector<std::string> forms{strAddress};
    in6_addr address{};
    if (::inet_pton(AF_INET6, strAddress.c_str(), &address) != 1)
        return forms;
    // Entries can repeat: an address already given with every group written out equals one of
    // these.
    forms.push_back(IPv6Groups(address, "%x"));
    forms.push_back(IPv6Groups(address, "%04x"));
    if (IN6_IS_ADDR_V4MAPPED(&address)) {
        char text[INET_ADDRSTRLEN];
        if (::inet_ntop(AF_INET, &address.s6_addr[12], text, sizeof text))
            forms.emplace_back(text);
    }
    return forms;
}

std::string IPv4AddressText(const unsigned char* pBytes)
{
    // The zero fill makes the result an empty text if inet_ntop fails.
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, pBytes, text, sizeof text);
    return text;
}

std::string IPv6AddressText(const unsigned char* pBytes)
{
    // Zero-filled for the same reason, with room for the longest IPv6 text.
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET6, pBytes, text, sizeof text);
    return text;
}
