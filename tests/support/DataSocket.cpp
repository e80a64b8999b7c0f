/*
 * Gives the tests the client's side of FTP data connections: reading passive replies, writing PORT
 * and EPRT commands, and sockets that connect, listen, send and receive. CDataSocket and
 * CDataListener each own one descriptor, with -1 for none, and close it when destroyed. The waits
 * for incoming data and connections go through poll with a time limit, so a silent server fails a
 * test instead of hanging it. Accept hands a listener's connection over as a CDataSocket.
 */
#include "tests/support/DataSocket.h"

#include "tests/support/SocketCalls.h"

#include <algorithm>
#include <cerrno>
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <regex>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Never negative, because poll takes a negative time as waiting without end. Less than a whole
// millisecond rounds down to 0, which the callers treat as expired.
int MillisecondsLeft(std::chrono::steady_clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The socket is closed at once so that the caller can bind the port; the answer holds only for the
// moment of the call.
bool CanBind(uint16_t nPort)
{
    int hSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = MakeAddress("127.0.0.1", nPort);
    const bool bBound = ::bind(hSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(hSocket);
    return bBound;
}

} // namespace

std::optional<SPassiveAddress> ParsePassiveReply(const std::string& strReply)
{
    static const std::regex pattern(R"(^227 Entering Passive Mode \((\d+),(\d+),(\d+),(\d+),(\d+),(\d+)\)\.$)");
    std::smatch match;
    if (!std::regex_match(strReply, match, pattern))
        return std::nullopt;
    SPassiveAddress address;
    address.strHost = match[1].str() + "." + match[2].str() + "." + match[3].str() + "." + match[4].str();
    int nHigh = std::stoi(match[5].str());
    int nLow = std::stoi(match[6].str());
    // With both at most 255 the port cannot exceed 65535, so the cast below loses nothing.
    if (nHigh > 255 || nLow > 255)
        return std::nullopt;
    address.nPort = static_cast<uint16_t>(nHigh * 256 + nLow);
    return address;
}

std::string PortCommand(const std::string& strHost, uint16_t nPort)
{
    std::string strFields = strHost;
    for (char& c : strFields) {
        if (c == '.')
            c = ',';
    }
    return "PORT " + strFields + "," + std::to_string(nPort / 256) + "," + std::to_string(nPort % 256);
}

// A colon occurs only in an IPv6 address, which is protocol 2; IPv4 is 1. Host ::1 and port 5001
// give "EPRT |2|::1|5001|".
std::string EprtCommand(const std::string& strHost, uint16_t nPort)
{
    const char* pProtocol = strHost.find(':') == std::string::npos ? "1" : "2";
    return std::string("EPRT |") + pProtocol + "|" + strHost + "|" + std::to_string(nPort) + "|";
}

std::optional<uint16_t> ParseExtendedPassiveReply(const std::string& strReply)
{
    // At most five digits keeps stoi within range; the check below then refuses 0 and 65536 to
    // 99999.
    static const std::regex pattern(R"(^229 Entering Extended Passive Mode \(\|\|\|(\d{1,5})\|\)$)");
    std::smatch match;
    if (!std::regex_match(strReply, match, pattern))
        return std::nullopt;
    int nPort = std::stoi(match[1].str());
    if (nPort < 1 || nPort > 65535)
        return std::nullopt;
    return static_cast<uint16_t>(nPort);
}

// Takes over the descriptor and closes it later. A negative one is accepted and means no
// connection, as when accept4 fails.
CDataSocket::CDataSocket(int hSocket, std::chrono::milliseconds timeout) : m_hSocket(hSocket), m_Timeout(timeout)
{
    BoundSends();
}

// A peer that stops reading cannot block a send for longer than the timeout.
void CDataSocket::BoundSends()
{
    if (m_hSocket < 0)
        return;
    timeval limit{};
    // Split into seconds and microseconds: 2500 ms becomes 2 s and 500000 us. A timeout of zero
    // would mean no limit to the system.
    limit.tv_sec = static_cast<time_t>(m_Timeout.count() / 1000);
    limit.tv_usec = static_cast<suseconds_t>((m_Timeout.count() % 1000) * 1000);
    ::setsockopt(m_hSocket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

CDataSocket::~CDataSocket()
{
    Close();
}

CDataSocket::CDataSocket(CDataSocket&& other) noexcept : m_hSocket(other.m_hSocket), m_Timeout(other.m_Timeout)
{
    // The source gives up the descriptor, or both destructors would close the same number, which
    // may belong to another socket by then.
    other.m_hSocket = -1;
}

CDataSocket& CDataSocket::operator=(CDataSocket&& other) noexcept
{
    // Without this test, assigning an object to itself would close its own connection.
    if (this != &other) {
        Close();
        m_hSocket = other.m_hSocket;
        m_Timeout = other.m_Timeout;
        other.m_hSocket = -1;
    }
    return *this;
}

bool CDataSocket::Connect(const std::string& strHost, uint16_t nPort, const std::string& strSource)
{
    Close();
    m_hSocket = ::socket(FamilyOf(strHost), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_hSocket < 0)
        return false;
    // The limit belongs to the socket, not to this object, so each new socket needs it set again.
    BoundSends();
    return ConnectFrom(m_hSocket, strHost, nPort, strSource);
}

bool CDataSocket::SendAll(const std::string& strBytes)
{
    return SendAllBytes(m_hSocket, strBytes);
}

// Data counts only after an orderly end; after a reset or a timeout what was read so far is
// dropped.
std::optional<std::string> CDataSocket::ReadToEnd()
{
    std::string strData;
    if (Drain(&strData) != 0)
        return std::nullopt;
    return strData;
}

// Reads until the peer ends the connection: 0 at its orderly end, 1 after a
// failure (a reset among them), -1 when the timeout passes first.
int CDataSocket::Drain(std::string* pstrData)
{
    // One deadline for the whole read, so a peer that trickles bytes cannot extend it. A failing
    // poll is reported like a timeout.
    auto deadline = std::chrono::steady_clock::now() + m_Timeout;
    std::string strBuffer(size_t{64} * 1024, '\0');
    for (;;) {
        pollfd pfd{m_hSocket, POLLIN, 0};
        int nLeft = MillisecondsLeft(deadline);
        if (nLeft == 0 || ::poll(&pfd, 1, nLeft) <= 0)
            return -1;
        ssize_t n = ::recv(m_hSocket, strBuffer.data(), strBuffer.size(), 0);
        if (n <= 0)
            return n == 0 ? 0 : 1;
        if (pstrData)
            pstrData->append(strBuffer.data(), static_cast<size_t>(n));
    }
}

// Returns at most nBytes and leaves the rest in the socket for the next read. The result is
// shorter when the peer ends, the connection fails or the time runs out.
std::string CDataSocket::ReadSome(size_t nBytes)
{
    std::string strData;
    auto deadline = std::chrono::steady_clock::now() + m_Timeout;
    std::string strBuffer(size_t{64} * 1024, '\0');
    while (strData.size() < nBytes) {
        pollfd pfd{m_hSocket, POLLIN, 0};
        int nLeft = MillisecondsLeft(deadline);
        if (nLeft == 0 || ::poll(&pfd, 1, nLeft) <= 0)
            break;
        ssize_t n = ::recv(m_hSocket, strBuffer.data(), std::min(strBuffer.size(), nBytes - strData.size()), 0);
        if (n <= 0)
            break;
        strData.append(strBuffer.data(), static_cast<size_t>(n));
    }
    return strData;
}

// A reset counts as closed as well; only a timeout gives false. Data still arriving is read and
// thrown away.
bool CDataSocket::WaitClosed()
{
    return Drain(nullptr) >= 0;
}

// The peer sees the end of the data, while this side can go on receiving.
void CDataSocket::ShutdownSend()
{
    if (m_hSocket >= 0)
        ::shutdown(m_hSocket, SHUT_WR);
}

void CDataSocket::Abort()
{
    if (m_hSocket < 0)
        return;
    // Lingering for zero seconds makes close send a reset and discard unsent data, instead of
    // ending the connection in an orderly way.
    linger option{1, 0};
    ::setsockopt(m_hSocket, SOL_SOCKET, SO_LINGER, &option, sizeof option);
    Close();
}

// Reading SO_ERROR also clears it, so a second call does not report the same error again.
int CDataSocket::PendingError() const
{
    int nError = 0;
    socklen_t nLength = sizeof nError;
    if (::getsockopt(m_hSocket, SOL_SOCKET, SO_ERROR, &nError, &nLength) != 0)
        return errno;
    return nError;
}

void CDataSocket::Close()
{
    if (m_hSocket >= 0)
        ::close(m_hSocket);
    // Marks the socket as gone, so closing twice or destroying a closed object does nothing.
    m_hSocket = -1;
}

void CDataSocket::LimitReceiveBuffer()
{
    // Well above the loopback segment size, or window updates stall.
    int nSize = 128 * 1024;
    ::setsockopt(m_hSocket, SOL_SOCKET, SO_RCVBUF, &nSize, sizeof nSize);
}

CDataListener::CDataListener(const std::string& strAddress, uint16_t nPort) : m_strAddress(strAddress)
{
    // Port 0 lets the system choose; the port really bound is read back below.
    SSocketAddress address = MakeSocketAddress(strAddress, nPort);
    m_hSocket = ::socket(address.nFamily, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_hSocket < 0 || ::bind(m_hSocket, address.Data(), address.nLength) != 0 || ::listen(m_hSocket, 5) != 0) {
        if (m_hSocket >= 0)
            ::close(m_hSocket);
        m_hSocket = -1;
        return;
    }
    m_nPort = BoundPort(m_hSocket);
}

CDataListener::~CDataListener()
{
    if (m_hSocket >= 0)
        ::close(m_hSocket);
}

CDataSocket CDataListener::Accept(std::chrono::milliseconds timeout)
{
    pollfd pfd{m_hSocket, POLLIN, 0};
    // Waits here because accept4 on a blocking socket has no time limit of its own.
    if (::poll(&pfd, 1, static_cast<int>(timeout.count())) <= 0)
        return CDataSocket();
    return CDataSocket(::accept4(m_hSocket, nullptr, nullptr, SOCK_CLOEXEC));
}

// Only looks and does not accept, so a connection that arrives stays queued for Accept. A true
// result takes the full wait.
bool CDataListener::NoConnectionWithin(std::chrono::milliseconds wait)
{
    pollfd pfd{m_hSocket, POLLIN, 0};
    return ::poll(&pfd, 1, static_cast<int>(wait.count())) == 0;
}

// Below the range the system hands out for binds to port 0 and outgoing
// connections (from 32768 by default), so that no other test's listener or
// connection takes the port between its choice here and its use; and apart
// from the daemon tests' ports (2000 on) and the cluster tests' (10000 on).
uint16_t UnusedLoopbackPort()
{
    // One generator per thread, seeded on its own, so threads share no state and need no lock.
    thread_local std::mt19937 s_Random(std::random_device{}());
    std::uniform_int_distribution<int> pick(5000, 9999);
    for (int nTry = 0; nTry < 100; ++nTry) {
        const auto nPort = static_cast<uint16_t>(pick(s_Random));
        if (CanBind(nPort))
            return nPort;
    }
    // After 100 taken ports the system chooses one itself, from its own range.
    int hSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = MakeAddress("127.0.0.1", 0);
    socklen_t nLength = sizeof address;
    uint16_t nPort = 0; // none to be had
    if (::bind(hSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(hSocket, reinterpret_cast<sockaddr*>(&address), &nLength) == 0)
        nPort = ntohs(address.sin_port);
    ::close(hSocket);
    return nPort;
}
