#pragma once
#include <arpa/inet.h>
#include <cstdint>
#include <string>

// PROXY headers as a balancer writes them, for the tests and the fuzz
// target: the version 1 line and the version 2 binary form.
namespace ProxyHeaderBytes {
inline const std::string V2_SIGNATURE("\x0D\x0A\x0D\x0A\x00\x0D\x0A\x51\x55\x49\x54\x0A", 12);

inline std::string V1Line(const std::string& strProtocol, const std::string& strSource,
                          const std::string& strDestination, unsigned nSourcePort, unsigned nDestinationPort)
{
    return "PROXY " + strProtocol + " " + strSource + " " + strDestination + " " + std::to_string(nSourcePort) + " " +
           std::to_string(nDestinationPort) + "\r\n";
}

inline void AppendBigEndian16(std::string& strBytes, unsigned nValue)
{
    strBytes += static_cast<char>((nValue >> 8) & 0xFF);
    strBytes += static_cast<char>(nValue & 0xFF);
}

// The preamble with its version-and-command and family bytes and the
// block's length, then the block.
inline std::string V2Header(unsigned char versionCommand, unsigned char family, const std::string& strBlock)
{
    std::string strHeader = V2_SIGNATURE;
    strHeader += static_cast<char>(versionCommand);
    strHeader += static_cast<char>(family);
    AppendBigEndian16(strHeader, static_cast<unsigned>(strBlock.size()));
    return strHeader + strBlock;
}

// The address block of TCP over IPv4 or IPv6 (family 0x11 or 0x21), with
// whatever is to follow the addresses (TLVs).
inline std::string V2AddressBlock(int nFamily, const std::string& strSource, const std::string& strDestination,
                                  unsigned nSourcePort, unsigned nDestinationPort, const std::string& strAfter = "")
{
    unsigned char source[16] = {};
    unsigned char destination[16] = {};
    const size_t nSize = nFamily == AF_INET ? 4 : 16;
    ::inet_pton(nFamily, strSource.c_str(), source);
    ::inet_pton(nFamily, strDestination.c_str(), destination);
    std::string strBlock(reinterpret_cast<const char*>(source), nSize);
    strBlock.append(reinterpret_cast<const char*>(destination), nSize);
    AppendBigEndian16(strBlock, nSourcePort);
    AppendBigEndian16(strBlock, nDestinationPort);
    return strBlock + strAfter;
}

inline std::string V2Proxy(int nFamily, const std::string& strSource, const std::string& strDestination,
                           unsigned nSourcePort, unsigned nDestinationPort, const std::string& strAfter = "")
{
    return V2Header(0x21, nFamily == AF_INET ? 0x11 : 0x21,
                    V2AddressBlock(nFamily, strSource, strDestination, nSourcePort, nDestinationPort, strAfter));
}
} // namespace ProxyHeaderBytes
