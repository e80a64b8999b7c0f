#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Reads the PROXY header a load balancer (HAProxy's send-proxy and
// send-proxy-v2) puts before the client's first byte, so that a server
// behind it knows whom the connection is for: version 1, one text line
//   "PROXY TCP4 192.0.2.7 198.51.100.1 51234 21\r\n"
// of at most 107 bytes, or version 2, a 16-byte binary preamble (signature,
// version and command, family, length) and an address block of at most 536
// bytes. Nothing is allocated from what the header says: the whole header
// fits the reader's own buffer, and a longer one is refused as soon as its
// length is known. Knows nothing of sockets: the connection hands it each
// received chunk; it takes bytes only up to the header's end, so what the
// client sent after the header stays for the control channel.
class CProxyHeaderReader
{
public:
    static constexpr size_t V1_MAX_LINE = 107; // CR LF included
    static constexpr size_t V2_PREAMBLE = 16;
    static constexpr size_t V2_MAX_ADDRESS_BLOCK = 536;

    enum class EState
    {
        Reading,  // no whole header yet
        Complete, // a valid header; see Command() and the addresses
        Invalid,  // not a valid header: the connection must be closed
    };

    enum class ECommand
    {
        // The connection is relayed for the client the header names
        // (TCP over IPv4 or IPv6).
        Relayed,
        // Version 2 LOCAL: the balancer's own connection (a health check).
        Local,
        // Relayed for a client the header cannot name (version 1 UNKNOWN,
        // version 2 with an unspecified, UDP or UNIX family): the
        // connection's own addresses stand.
        Unnamed,
    };

    // Takes bytes from the beginning of pData, up to the header's end at
    // most; gives how many it took. Once the state is no longer Reading it
    // takes nothing more.
    size_t Feed(const char* pData, size_t nLength);

    // Whether the bytes begin with what only a PROXY header begins with
    // ("PROXY " or version 2's signature); FALSE for fewer bytes than that.
    static bool BeginsWithHeader(const char* pData, size_t nLength);

    EState State() const { return m_eState; }
    // 1 or 2 once the first byte has told; 0 before.
    int Version() const { return m_nVersion; }
    // The header's length in bytes once complete.
    size_t Length() const { return m_nLength; }

    // Valid when State() is Complete.
    ECommand Command() const { return m_eCommand; }
    // For Relayed: the client's and the balancer's side of the relayed
    // connection, addresses in their usual text ("192.0.2.7",
    // "2001:db8::7"), as sockets report peers.
    const std::string& SourceAddress() const { return m_strSourceAddress; }
    uint16_t SourcePort() const { return m_nSourcePort; }
    const std::string& DestinationAddress() const { return m_strDestinationAddress; }
    uint16_t DestinationPort() const { return m_nDestinationPort; }

    // Why the header is invalid, in words for the trace (never the bytes
    // received); empty while valid.
    const char* Fault() const { return m_pFault; }

private:
    void TakeByte(unsigned char byte);
    void TakeVersion1Byte(unsigned char byte);
    void TakeVersion2Byte(unsigned char byte);
    void ParseVersion1Line();
    void ParseVersion2Block();
    void Fail(const char* pFault);
    void Relay(std::string strSource, uint16_t nSourcePort, std::string strDestination, uint16_t nDestinationPort);

    EState m_eState = EState::Reading;
    int m_nVersion = 0;
    ECommand m_eCommand = ECommand::Unnamed;
    // Bytes taken so far; a version 2 header ends at m_nExpected.
    unsigned char m_Buffer[V2_PREAMBLE + V2_MAX_ADDRESS_BLOCK] = {};
    size_t m_nLength = 0;
    size_t m_nExpected = 0;
    std::string m_strSourceAddress;
    std::string m_strDestinationAddress;
    uint16_t m_nSourcePort = 0;
    uint16_t m_nDestinationPort = 0;
    const char* m_pFault = "";
};
