#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// The address and port a "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)."
// reply announces; nullopt when the reply is not of that form.
struct SPassiveAddress
{
    std::string strHost;
    uint16_t nPort = 0;
};
std::optional<SPassiveAddress> ParsePassiveReply(const std::string& strReply);

// "PORT a,b,c,d,p1,p2" for an address and port.
std::string PortCommand(const std::string& strHost, uint16_t nPort);
// "EPRT |1|a.b.c.d|port|" or "EPRT |2|ipv6|port|" for an address and port.
std::string EprtCommand(const std::string& strHost, uint16_t nPort);
// The port of a "229 Entering Extended Passive Mode (|||port|)" reply;
// nullopt when the reply is not of that form.
std::optional<uint16_t> ParseExtendedPassiveReply(const std::string& strReply);

// One data connection of a test client: blocking, every wait bounded.
class CDataSocket
{
public:
    explicit CDataSocket(int hSocket = -1, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    ~CDataSocket();
    CDataSocket(CDataSocket&& other) noexcept;
    CDataSocket& operator=(CDataSocket&& other) noexcept;
    CDataSocket(const CDataSocket&) = delete;
    CDataSocket& operator=(const CDataSocket&) = delete;

    // Connects to host:port, optionally from a chosen loopback source.
    bool Connect(const std::string& strHost, uint16_t nPort, const std::string& strSource = "");
    bool IsOpen() const { return m_hSocket >= 0; }
    bool SendAll(const std::string& strBytes);
    // Reads until the peer closes; nullopt when the timeout passes first or
    // the connection fails.
    std::optional<std::string> ReadToEnd();
    // Reads exactly this many bytes (or fewer if the peer closes first).
    std::string ReadSome(size_t nBytes);
    // TRUE when the peer closes (or resets) within the timeout, whatever
    // bytes come first.
    bool WaitClosed();
    // Ends the sending direction: the peer sees the end of the data.
    void ShutdownSend();
    // Closes with a reset instead of an orderly end.
    void Abort();
    void Close();
    // The error the connection has had (SO_ERROR: ECONNRESET, EPIPE when
    // the peer reset it), 0 for none; asking clears it.
    int PendingError() const;
    // Fixes the receive buffer at a modest size (no autotuning), so a peer
    // whose data is not read soon has to wait.
    void LimitReceiveBuffer();
    int Handle() const { return m_hSocket; }

private:
    void BoundSends();
    int Drain(std::string* pstrData);

    int m_hSocket = -1;
    std::chrono::milliseconds m_Timeout;
};

// A listening socket for active-mode transfers (the server connects to it).
class CDataListener
{
public:
    // On a port the system chooses, unless one is given.
    explicit CDataListener(const std::string& strAddress = "127.0.0.1", uint16_t nPort = 0);
    ~CDataListener();
    CDataListener(const CDataListener&) = delete;
    CDataListener& operator=(const CDataListener&) = delete;

    bool IsListening() const { return m_hSocket >= 0; }
    uint16_t Port() const { return m_nPort; }
    std::string PortCommand() const { return ::PortCommand(m_strAddress, m_nPort); }
    std::string EprtCommand() const { return ::EprtCommand(m_strAddress, m_nPort); }
    // The next connection within the timeout; a closed socket otherwise.
    CDataSocket Accept(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // TRUE when no connection arrives within the time.
    bool NoConnectionWithin(std::chrono::milliseconds wait);

private:
    int m_hSocket = -1;
    uint16_t m_nPort = 0;
    std::string m_strAddress;
};

// A loopback port on which nothing listens (bound, then released), of
// those the system does not hand out by itself.
uint16_t UnusedLoopbackPort();
