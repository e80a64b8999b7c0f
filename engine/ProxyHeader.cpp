#include "engine/ProxyHeader.h"

#include "platform/AddressText.h"

#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr char V1_PREFIX[] = "PROXY ";
constexpr size_t V1_PREFIX_LENGTH = sizeof V1_PREFIX - 1;
constexpr unsigned char V2_SIGNATURE[] = {0x0D, 0x0A, 0x0D, 0x0A, 0x00, 0x0D, 0x0A, 0x51, 0x55, 0x49, 0x54, 0x0A};
constexpr size_t V2_SIGNATURE_LENGTH = sizeof V2_SIGNATURE;

// The preamble's 13th byte: version 2 in the high half, the command below.
constexpr size_t V2_VERSION_COMMAND = 12;
constexpr size_t V2_FAMILY = 13;
constexpr size_t V2_LENGTH_HIGH = 14;
constexpr unsigned char V2_COMMAND_LOCAL = 0x0;
constexpr unsigned char V2_COMMAND_PROXY = 0x1;
// Family (high half) and transport (low half) that name a TCP client.
constexpr unsigned char V2_TCP_IPV4 = 0x11;
constexpr unsigned char V2_TCP_IPV6 = 0x21;
constexpr unsigned char V2_HIGHEST_FAMILY = 0x3;    // UNIX
constexpr unsigned char V2_HIGHEST_TRANSPORT = 0x2; // DGRAM
// Two addresses and two ports.
constexpr size_t V2_IPV4_BLOCK = 2 * 4 + 2 * 2;
constexpr size_t V2_IPV6_BLOCK = 2 * 16 + 2 * 2;

namespace Fault {
constexpr const char* NOT_A_HEADER = "the connection does not begin with a PROXY header";
constexpr const char* V1_NO_LINE_END = "the PROXY line has no CR LF within 107 bytes";
constexpr const char* V1_BAD_LINE_END = "the PROXY line has a CR or LF that is not its CR LF end";
constexpr const char* V1_BAD_PROTOCOL = "the PROXY line names neither TCP4, TCP6 nor UNKNOWN";
constexpr const char* V1_BAD_FIELDS = "the PROXY line's addresses or ports are malformed";
constexpr const char* V2_BAD_VERSION = "the PROXY header's version is not 2";
constexpr const char* V2_BAD_COMMAND = "the PROXY header's command is neither LOCAL nor PROXY";
constexpr const char* V2_BAD_FAMILY = "the PROXY header's address family or transport is undefined";
constexpr const char* V2_TOO_LONG = "the PROXY header's address block is over 536 bytes";
constexpr const char* V2_SHORT_BLOCK = "the PROXY header's address block is shorter than its addresses";
} // namespace Fault

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A decimal number without leading zeros ("0" itself is one), at most
// nMaximum.
bool ParseDecimal(std::string_view text, uint32_t nMaximum, uint32_t& nValue)
{
    if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0'))
        return false;
    nValue = 0;
    for (char c : text) {
        if (!IsDigit(c))
            return false;
        nValue = nValue * 10 + static_cast<uint32_t>(c - '0');
    }
    return nValue <= nMaximum;
}

// Four decimal parts of 0 to 255 without leading zeros, joined by dots.
bool IsStrictIPv4(std::string_view text)
{
    for (int nPart = 0; nPart < 4; ++nPart) {
        size_t nDot = nPart < 3 ? text.find('.') : text.size();
        uint32_t nValue = 0;
        if (nDot == std::string_view::npos || !ParseDecimal(text.substr(0, nDot), 255, nValue))
            return false;
        text.remove_prefix(nPart < 3 ? nDot + 1 : nDot);
    }
    return text.empty();
}

// Hexadecimal groups and colons (and the dotted tail of an IPv4-mapped
// address), which the system's reader then checks.
bool IsIPv6Text(std::string_view text, std::string& strCanonical)
{
    for (char c : text) {
        bool bHex = IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!bHex && c != ':' && c != '.')
            return false;
    }
    return !text.empty() && CanonicalAddressText(std::string(text), strCanonical) && IsIPv6Address(strCanonical);
}

// The fields of a line split at single spaces; an empty field (two spaces,
// or one at an end) makes the line malformed.
std::vector<std::string_view> SplitAtSpaces(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (;;) {
        size_t nSpace = line.find(' ');
        fields.push_back(line.substr(0, nSpace));
        if (nSpace == std::string_view::npos)
            return fields;
        line.remove_prefix(nSpace + 1);
    }
}

uint16_t BigEndian16(const unsigned char* pBytes)
{
    return static_cast<uint16_t>((pBytes[0] << 8) | pBytes[1]);
}

} // namespace

bool CProxyHeaderReader::BeginsWithHeader(const char* pData, size_t nLength)
{
    return (nLength >= V1_PREFIX_LENGTH && std::memcmp(pData, V1_PREFIX, V1_PREFIX_LENGTH) == 0) ||
           (nLength >= V2_SIGNATURE_LENGTH && std::memcmp(pData, V2_SIGNATURE, V2_SIGNATURE_LENGTH) == 0);
}

size_t CProxyHeaderReader::Feed(const char* pData, size_t nLength)
{
    size_t nTaken = 0;
    while (nTaken < nLength && m_eState == EState::Reading)
        TakeByte(static_cast<unsigned char>(pData[nTaken++]));
    return nTaken;
}

void CProxyHeaderReader::TakeByte(unsigned char byte)
{
    if (m_nVersion == 0) {
        if (byte == static_cast<unsigned char>(V1_PREFIX[0]))
            m_nVersion = 1;
        else if (byte == V2_SIGNATURE[0])
            m_nVersion = 2;
        else
            return Fail(Fault::NOT_A_HEADER);
    }
    m_Buffer[m_nLength++] = byte;
    if (m_nVersion == 1)
        TakeVersion1Byte(byte);
    else
        TakeVersion2Byte(byte);
}

void CProxyHeaderReader::TakeVersion1Byte(unsigned char byte)
{
    const size_t nIndex = m_nLength - 1;
    if (nIndex < V1_PREFIX_LENGTH) {
        if (byte != static_cast<unsigned char>(V1_PREFIX[nIndex]))
            Fail(Fault::NOT_A_HEADER);
        return;
    }
    const bool bAfterCr = m_Buffer[nIndex - 1] == '\r';
    if (byte == '\n' && bAfterCr)
        return ParseVersion1Line();
    if (byte == '\n' || bAfterCr)
        return Fail(Fault::V1_BAD_LINE_END);
    if (m_nLength == V1_MAX_LINE)
        Fail(Fault::V1_NO_LINE_END);
}

void CProxyHeaderReader::ParseVersion1Line()
{
    const std::string_view line(reinterpret_cast<const char*>(m_Buffer), m_nLength - 2);
    const std::vector<std::string_view> fields = SplitAtSpaces(line);
    // "PROXY UNKNOWN", and whatever follows it up to the CR LF.
    if (fields[1] == "UNKNOWN") {
        m_eCommand = ECommand::Unnamed;
        m_eState = EState::Complete;
        return;
    }
    if (fields[1] != "TCP4" && fields[1] != "TCP6")
        return Fail(Fault::V1_BAD_PROTOCOL);
    uint32_t nSourcePort = 0;
    uint32_t nDestinationPort = 0;
    if (fields.size() != 6 || !ParseDecimal(fields[4], 65535, nSourcePort) ||
        !ParseDecimal(fields[5], 65535, nDestinationPort))
        return Fail(Fault::V1_BAD_FIELDS);
    std::string strSource;
    std::string strDestination;
    if (fields[1] == "TCP4") {
        if (!IsStrictIPv4(fields[2]) || !IsStrictIPv4(fields[3]))
            return Fail(Fault::V1_BAD_FIELDS);
        strSource = fields[2];
        strDestination = fields[3];
    } else if (!IsIPv6Text(fields[2], strSource) || !IsIPv6Text(fields[3], strDestination)) {
        return Fail(Fault::V1_BAD_FIELDS);
    }
    Relay(std::move(strSource), static_cast<uint16_t>(nSourcePort), std::move(strDestination),
          static_cast<uint16_t>(nDestinationPort));
}

void CProxyHeaderReader::TakeVersion2Byte(unsigned char byte)
{
    const size_t nIndex = m_nLength - 1;
    if (nIndex < V2_SIGNATURE_LENGTH) {
        if (byte != V2_SIGNATURE[nIndex])
            Fail(Fault::NOT_A_HEADER);
        return;
    }
    if (nIndex == V2_VERSION_COMMAND) {
        if ((byte >> 4) != 0x2)
            return Fail(Fault::V2_BAD_VERSION);
        if ((byte & 0x0F) != V2_COMMAND_LOCAL && (byte & 0x0F) != V2_COMMAND_PROXY)
            return Fail(Fault::V2_BAD_COMMAND);
        return;
    }
    // A LOCAL header's family is ignored, whatever it holds.
    const bool bLocal = (m_Buffer[V2_VERSION_COMMAND] & 0x0F) == V2_COMMAND_LOCAL;
    if (nIndex == V2_FAMILY && !bLocal && ((byte >> 4) > V2_HIGHEST_FAMILY || (byte & 0x0F) > V2_HIGHEST_TRANSPORT))
        return Fail(Fault::V2_BAD_FAMILY);
    if (m_nLength == V2_PREAMBLE) {
        const size_t nBlock = BigEndian16(&m_Buffer[V2_LENGTH_HIGH]);
        if (nBlock > V2_MAX_ADDRESS_BLOCK)
            return Fail(Fault::V2_TOO_LONG);
        m_nExpected = V2_PREAMBLE + nBlock;
    }
    if (m_nLength >= V2_PREAMBLE && m_nLength == m_nExpected)
        ParseVersion2Block();
}

void CProxyHeaderReader::ParseVersion2Block()
{
    const size_t nBlock = m_nLength - V2_PREAMBLE;
    const unsigned char* pBlock = m_Buffer + V2_PREAMBLE;
    m_eState = EState::Complete;
    if ((m_Buffer[V2_VERSION_COMMAND] & 0x0F) == V2_COMMAND_LOCAL) {
        m_eCommand = ECommand::Local;
        return;
    }
    // What follows the addresses (TLVs) is skipped: nothing in it is used.
    switch (m_Buffer[V2_FAMILY]) {
    case V2_TCP_IPV4:
        if (nBlock < V2_IPV4_BLOCK)
            return Fail(Fault::V2_SHORT_BLOCK);
        return Relay(IPv4AddressText(pBlock), BigEndian16(pBlock + 8), IPv4AddressText(pBlock + 4),
                     BigEndian16(pBlock + 10));
    case V2_TCP_IPV6:
        if (nBlock < V2_IPV6_BLOCK)
            return Fail(Fault::V2_SHORT_BLOCK);
        return Relay(IPv6AddressText(pBlock), BigEndian16(pBlock + 32), IPv6AddressText(pBlock + 16),
                     BigEndian16(pBlock + 34));
    default:
        m_eCommand = ECommand::Unnamed;
        return;
    }
}

void CProxyHeaderReader::Relay(std::string strSource, uint16_t nSourcePort, std::string strDestination,
                               uint16_t nDestinationPort)
{
    m_eState = EState::Complete;
    m_eCommand = ECommand::Relayed;
    m_strSourceAddress = std::move(strSource);
    m_nSourcePort = nSourcePort;
    m_strDestinationAddress = std::move(strDestination);
    m_nDestinationPort = nDestinationPort;
}

void CProxyHeaderReader::Fail(const char* pFault)
{
    m_eState = EState::Invalid;
    m_pFault = pFault;
}
