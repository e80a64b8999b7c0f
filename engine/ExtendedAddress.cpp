#include "engine/ExtendedAddress.h"

#include "platform/AddressText.h"

#include <vector>

namespace {

constexpr char FIRST_DELIMITER = 33; // '!'
constexpr char LAST_DELIMITER = 126; // '~'
constexpr int FIELD_COUNT = 3;
constexpr int MAX_PORT = 65535;

bool ParseNumber(const std::string& strText, int nMax, int& nValue)
{
    if (strText.empty() || strText.size() > 5)
        return false;
    nValue = 0;
    for (char c : strText) {
        if (c < '0' || c > '9')
            return false;
        nValue = nValue * 10 + (c - '0');
    }
    return nValue <= nMax;
}

} // namespace

// d<protocol>d<address>d<port>d, nothing before or after.
EExtendedAddress ParseExtendedAddress(const std::string& strArgument, SExtendedAddress& address)
{
    if (strArgument.size() < 2 * FIELD_COUNT + 1)
        return EExtendedAddress::BadSyntax;
    const char delimiter = strArgument.front();
    if (delimiter < FIRST_DELIMITER || delimiter > LAST_DELIMITER || strArgument.back() != delimiter)
        return EExtendedAddress::BadSyntax;
    std::vector<std::string> fields;
    size_t nStart = 1;
    for (size_t nEnd = strArgument.find(delimiter, nStart); nEnd != std::string::npos;
         nEnd = strArgument.find(delimiter, nStart)) {
        fields.push_back(strArgument.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    if (fields.size() != FIELD_COUNT)
        return EExtendedAddress::BadSyntax;
    int nProtocol = 0, nPort = 0;
    if (!ParseNumber(fields[0], MAX_PORT, nProtocol))
        return EExtendedAddress::BadSyntax;
    if (nProtocol != NET_PROTOCOL_IPV4 && nProtocol != NET_PROTOCOL_IPV6)
        return EExtendedAddress::UnknownProtocol;
    bool bFits = nProtocol == NET_PROTOCOL_IPV4 ? IsIPv4Address(fields[1]) : IsIPv6Address(fields[1]);
    if (!bFits || !CanonicalAddressText(fields[1], address.strAddress))
        return EExtendedAddress::BadSyntax;
    if (!ParseNumber(fields[2], MAX_PORT, nPort) || nPort == 0)
        return EExtendedAddress::BadSyntax;
    address.nProtocol = nProtocol;
    address.nPort = static_cast<uint16_t>(nPort);
    return EExtendedAddress::Valid;
}
