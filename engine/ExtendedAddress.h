#pragma once
#include <cstdint>
#include <string>

// The network protocols of EPRT and EPSV (RFC 2428).
enum ENetProtocol : int
{
    NET_PROTOCOL_IPV4 = 1,
    NET_PROTOCOL_IPV6 = 2,
};

// The argument of EPRT, "|1|192.0.2.7|6275|" or "|2|2001:db8::7|5282|": any
// printable delimiter, the protocol, the address, the port.
struct SExtendedAddress
{
    int nProtocol = 0;
    std::string strAddress; // in its usual text, as sockets report peers
    uint16_t nPort = 0;
};

enum class EExtendedAddress
{
    Valid,
    BadSyntax,
    UnknownProtocol,
};

EExtendedAddress ParseExtendedAddress(const std::string& strArgument, SExtendedAddress& address);
