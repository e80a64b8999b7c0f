#include "platform/AsyncSocket.h"
#include "platform/File.h"

#include <arpa/inet.h>
#include <asio/ip/v6_only.hpp>
#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>

namespace {

constexpr int POLL_SLICE_MS = 200;

int ErrorNumber(const asio::error_code& error)
{
    return error ? error.value() : 0;
}

// The local end of a socket handle, as asio names it.
bool LocalEndpointOf(int hSocket, asio::ip::tcp::endpoint& endpoint)
{
    socklen_t nLength = static_cast<socklen_t>(endpoint.capacity());
    if (::getsockname(hSocket, endpoint.data(), &nLength) != 0 ||
        (endpoint.data()->sa_family != AF_INET && endpoint.data()->sa_family != AF_INET6))
        return false;
    endpoint.resize(nLength);
    return true;
}

} // namespace

CAsyncSocket::CAsyncSocket(CMessageLoop& loop)
    : m_Loop(loop), m_Socket(loop.Context()), m_Acceptor(loop.Context()), m_pAlive(std::make_shared<int>(0))
{
}

CAsyncSocket::~CAsyncSocket()
{
    m_pAlive.reset();
    Close();
}

// Wraps a completion handler so that it does nothing once the socket has
// been closed or destroyed: a completion already queued must not reach a
// socket that is gone or a connection that has been replaced.
template <class Handler> auto CAsyncSocket::Guard(Handler handler)
{
    std::weak_ptr<int> alive = m_pAlive;
    uint64_t nGeneration = m_nGeneration;
    return [this, alive, nGeneration, handler](const asio::error_code& error) {
        if (alive.expired() || nGeneration != m_nGeneration || error == asio::error::operation_aborted)
            return;
        handler(error);
    };
}

bool CAsyncSocket::Attach(Handle hSocket)
{
    Close();
    asio::error_code error;
    asio::ip::tcp::endpoint local;
    const bool bLocalKnown = LocalEndpointOf(hSocket, local);
    m_Socket.assign(bLocalKnown ? local.protocol() : asio::ip::tcp::v4(), hSocket, error);
    if (!error)
        m_Socket.non_blocking(true, error);
    m_nLastError = ErrorNumber(error);
    if (error)
        return false;
    m_bConnectedEnd = true;
    m_LocalEndpoint = local;
    m_bLocalEndpointKnown = bLocalKnown;
    ArmRead();
    return true;
}

bool CAsyncSocket::Listen(const std::string& strAddress, uint16_t nPort, int nBacklog)
{
    Close();
    asio::error_code error;
    asio::ip::address address = asio::ip::make_address(strAddress, error);
    asio::ip::tcp::endpoint endpoint(address, nPort);
    if (!error)
        m_Acceptor.open(endpoint.protocol(), error);
    if (!error && address.is_v6())
        m_Acceptor.set_option(asio::ip::v6_only(true), error);
    if (!error)
        m_Acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error)
        m_Acceptor.bind(endpoint, error);
    if (!error)
        m_Acceptor.listen(nBacklog, error);
    if (!error)
        m_Acceptor.non_blocking(true, error);
    m_nLastError = ErrorNumber(error);
    if (error) {
        asio::error_code ignored;
        m_Acceptor.close(ignored);
        return false;
    }
    ArmAccept();
    return true;
}

// Taken straight from the system, not through a socket object of asio's:
// that one registers the new handle with the message loop and unregisters it
// again when the handle is released, two calls per connection for nothing.
CAsyncSocket::Handle CAsyncSocket::Accept()
{
    for (;;) {
        Handle hAccepted = m_Acceptor.is_open()
                               ? ::accept4(m_Acceptor.native_handle(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)
                               : INVALID_HANDLE;
        if (hAccepted != INVALID_HANDLE) {
            m_nLastError = 0;
            return hAccepted;
        }
        m_nLastError = m_Acceptor.is_open() ? errno : EBADF;
        // A connection that was reset while it waited is no connection.
        if (m_nLastError == EINTR || m_nLastError == ECONNABORTED)
            continue;
        // Nothing (more) pending: notify again at the next connection.
        if (m_Acceptor.is_open() && !IsOutOfResources(m_nLastError))
            ArmAccept();
        return INVALID_HANDLE;
    }
}

void CAsyncSocket::ResumeAccepting()
{
    if (m_Acceptor.is_open())
        ArmAccept();
}

bool CAsyncSocket::IsOutOfResources(int nError)
{
    return nError == EMFILE || nError == ENFILE || nError == ENOBUFS || nError == ENOMEM;
}

bool CAsyncSocket::Connect(const std::string& strHost, uint16_t nPort)
{
    Close();
    asio::error_code error;
    asio::ip::address address = asio::ip::make_address(strHost, error);
    if (!error)
        m_Socket.open(address.is_v6() ? asio::ip::tcp::v6() : asio::ip::tcp::v4(), error);
    if (!error)
        m_Socket.non_blocking(true, error);
    m_nLastError = ErrorNumber(error);
    if (error) {
        asio::error_code ignored;
        m_Socket.close(ignored);
        return false;
    }
    m_Socket.async_connect(asio::ip::tcp::endpoint(address, nPort), Guard([this](const asio::error_code& result) {
                               int nError = ErrorNumber(result);
                               if (nError == 0) {
                                   m_bConnectedEnd = true;
                                   ArmRead();
                                   ArmWrite();
                               }
                               OnConnect(nError);
                           }));
    return true;
}

int64_t CAsyncSocket::Receive(void* pBuffer, size_t nLength)
{
    ssize_t n = ::recv(m_Socket.native_handle(), pBuffer, nLength, MSG_DONTWAIT);
    if (n < 0) {
        m_nLastError = errno;
        if (m_nLastError == EINTR)
            m_nLastError = EWOULDBLOCK;
    }
    if (n != 0 && IsOpen())
        ArmRead();
    return n;
}

int64_t CAsyncSocket::Send(const void* pData, size_t nLength)
{
    ssize_t n = ::send(m_Socket.native_handle(), pData, nLength, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0) {
        m_nLastError = (errno == EINTR) ? EWOULDBLOCK : errno;
        if (m_nLastError == EWOULDBLOCK)
            ArmWrite();
    }
    return n;
}

int64_t CAsyncSocket::SendFile(int hFile, uint64_t nOffset, size_t nLength)
{
    off_t nPosition = static_cast<off_t>(nOffset);
    ssize_t n = ::sendfile(m_Socket.native_handle(), hFile, &nPosition, nLength);
    if (n < 0) {
        m_nLastError = (errno == EINTR) ? EWOULDBLOCK : errno;
        if (m_nLastError == EWOULDBLOCK)
            ArmWrite();
    }
    return n;
}

namespace {

// Measured on 1 GiB uploads: a receive and a write through this much memory
// beat a splice into a pipe and out of it, on many cores and on two.
constexpr size_t FILE_CHUNK = 1 << 20;
// Below the allocator's own mapping threshold (AllocatorLimits).
constexpr size_t FIRST_FILE_CHUNK = size_t{64} * 1024;

} // namespace

// The buffer starts below the size the allocator maps on its own, so that a
// small upload (most are) costs no mapping and unmapping, whose page-table
// flush stops every thread of the process. It doubles after each receive
// that fills it, so that a large upload soon gets large writes. Not cleared:
// only the pages a receive fills are touched.
void CAsyncSocket::GrowFileBuffer()
{
    m_nFileBufferSize = m_pFileBuffer ? std::min(2 * m_nFileBufferSize, FILE_CHUNK) : FIRST_FILE_CHUNK;
    m_pFileBuffer.reset(new char[m_nFileBufferSize]);
}

int64_t CAsyncSocket::ReceiveToFile(CFile& file, size_t nLength, bool* pbWriteFailed)
{
    *pbWriteFailed = false;
    if (!m_pFileBuffer)
        GrowFileBuffer();
    nLength = std::min(nLength, m_nFileBufferSize);
    ssize_t n = ::recv(m_Socket.native_handle(), m_pFileBuffer.get(), nLength, MSG_DONTWAIT);
    if (n < 0) {
        m_nLastError = (errno == EINTR || errno == EAGAIN) ? EWOULDBLOCK : errno;
        if (IsOpen())
            ArmRead();
        return -1;
    }
    if (n > 0) {
        if (!file.Write(m_pFileBuffer.get(), static_cast<size_t>(n))) {
            m_nLastError = errno;
            *pbWriteFailed = true;
            return -1;
        }
        if (static_cast<size_t>(n) == m_nFileBufferSize && m_nFileBufferSize < FILE_CHUNK)
            GrowFileBuffer();
        if (IsOpen())
            ArmRead();
    }
    return n;
}

bool CAsyncSocket::SendAll(const void* pData, size_t nLength)
{
    const char* pNext = static_cast<const char*>(pData);
    while (nLength > 0) {
        ssize_t n = ::send(m_Socket.native_handle(), pNext, nLength, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            pNext += n;
            nLength -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EWOULDBLOCK) {
            m_nLastError = errno;
            return false;
        }
        // The peer is not reading: wait for room, but give way when the
        // thread has been told to end, and give up at the deadline (however
        // often the socket says there is room that a send then does not
        // find).
        pollfd pfd{m_Socket.native_handle(), POLLOUT, 0};
        do {
            if (m_Loop.IsQuitRequested()) {
                m_nLastError = ECANCELED;
                return false;
            }
            if (std::chrono::steady_clock::now() >= m_SendDeadline) {
                m_nLastError = ETIMEDOUT;
                return false;
            }
        } while (::poll(&pfd, 1, POLL_SLICE_MS) == 0);
    }
    return true;
}

int CAsyncSocket::PollReadable()
{
    pollfd pfd{m_Socket.native_handle(), POLLIN, 0};
    int n = ::poll(&pfd, 1, 0);
    if (n < 0) {
        m_nLastError = errno;
        return -1;
    }
    return n > 0 ? 1 : 0;
}

int CAsyncSocket::PeekByte()
{
    char byte;
    ssize_t n = ::recv(m_Socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0) {
        m_nLastError = errno;
        return -1;
    }
    return n > 0 ? 1 : 0;
}

void CAsyncSocket::SetNoDelay()
{
    asio::error_code ignored;
    m_Socket.set_option(asio::ip::tcp::no_delay(true), ignored);
}

void CAsyncSocket::LimitSendBuffer(int nBytes)
{
    ::setsockopt(m_Socket.native_handle(), SOL_SOCKET, SO_SNDBUF, &nBytes, sizeof nBytes);
}

void CAsyncSocket::AcknowledgeNow()
{
    int nOn = 1;
    ::setsockopt(m_Socket.native_handle(), IPPROTO_TCP, TCP_QUICKACK, &nOn, sizeof nOn);
}

void CAsyncSocket::ShutDownSend()
{
    asio::error_code ignored;
    m_Socket.shutdown(asio::socket_base::shutdown_send, ignored);
}

void CAsyncSocket::Close()
{
    ++m_nGeneration;
    m_bLocalEndpointKnown = false;
    m_bConnectedEnd = false;
    m_bReadArmed = false;
    m_bWriteArmed = false;
    m_bCloseReported = false;
    asio::error_code ignored;
    if (m_Socket.is_open())
        m_Socket.close(ignored);
    if (m_Acceptor.is_open())
        m_Acceptor.close(ignored);
}

CAsyncSocket::Handle CAsyncSocket::ReleaseHandle()
{
    Handle hSocket = INVALID_HANDLE;
    if (m_Socket.is_open()) {
        asio::error_code error;
        hSocket = m_Socket.release(error);
        if (error)
            hSocket = INVALID_HANDLE;
    }
    Close();
    return hSocket;
}

bool CAsyncSocket::IsOpen() const
{
    return m_Socket.is_open() || m_Acceptor.is_open();
}

bool CAsyncSocket::IsListening() const
{
    return m_Acceptor.is_open();
}

bool CAsyncSocket::GetPeerAddress(std::string& strAddress, uint16_t* pPort) const
{
    asio::error_code error;
    asio::ip::tcp::endpoint endpoint = m_Socket.remote_endpoint(error);
    if (error)
        return false;
    strAddress = endpoint.address().to_string();
    if (pPort)
        *pPort = endpoint.port();
    return true;
}

bool CAsyncSocket::LocalEndpoint(asio::ip::tcp::endpoint& endpoint) const
{
    if (!m_bLocalEndpointKnown) {
        asio::error_code error;
        m_LocalEndpoint = m_Acceptor.is_open() ? m_Acceptor.local_endpoint(error) : m_Socket.local_endpoint(error);
        // Only a connected socket's or a listener's end stays as it is.
        m_bLocalEndpointKnown = !error && (m_Acceptor.is_open() || m_bConnectedEnd);
        if (error)
            return false;
    }
    endpoint = m_LocalEndpoint;
    return true;
}

bool CAsyncSocket::GetLocalAddress(std::string& strAddress, uint16_t* pPort) const
{
    asio::ip::tcp::endpoint endpoint;
    if (!LocalEndpoint(endpoint))
        return false;
    strAddress = endpoint.address().to_string();
    if (pPort)
        *pPort = endpoint.port();
    return true;
}

bool CAsyncSocket::IsIPv6() const
{
    asio::ip::tcp::endpoint endpoint;
    return LocalEndpoint(endpoint) && endpoint.protocol() == asio::ip::tcp::v6();
}

uint16_t CAsyncSocket::GetLocalPort() const
{
    std::string strIgnored;
    uint16_t nPort = 0;
    GetLocalAddress(strIgnored, &nPort);
    return nPort;
}

void CAsyncSocket::ArmRead()
{
    if (m_bReadArmed || m_bCloseReported || !m_Socket.is_open())
        return;
    m_bReadArmed = true;
    m_Socket.async_wait(asio::socket_base::wait_read, Guard([this](const asio::error_code& error) {
                            m_bReadArmed = false;
                            if (error)
                                OnClose(ErrorNumber(error));
                            else
                                OnReadable();
                        }));
}

// Readable means data, an orderly close or a reset. A peek tells them apart,
// so that OnReceive is only called with data to read and OnClose only once.
void CAsyncSocket::OnReadable()
{
    if (m_bDataExpected) {
        OnReceive(0);
        return;
    }
    char byte;
    ssize_t n = ::recv(m_Socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) {
        OnReceive(0);
        return;
    }
    if (n < 0 && (errno == EWOULDBLOCK || errno == EINTR)) {
        ArmRead();
        return;
    }
    m_bCloseReported = true;
    OnClose(n == 0 ? 0 : errno);
}

void CAsyncSocket::ArmWrite()
{
    if (m_bWriteArmed || !m_Socket.is_open())
        return;
    m_bWriteArmed = true;
    m_Socket.async_wait(asio::socket_base::wait_write, Guard([this](const asio::error_code& error) {
                            m_bWriteArmed = false;
                            OnSend(ErrorNumber(error));
                        }));
}

void CAsyncSocket::ArmAccept()
{
    m_Acceptor.async_wait(asio::socket_base::wait_read,
                          Guard([this](const asio::error_code& error) { OnAccept(ErrorNumber(error)); }));
}

// In the same text as GetPeerAddress, so that the two can be compared.
bool CAsyncSocket::PeerAddressOf(Handle hSocket, std::string& strAddress)
{
    asio::ip::tcp::endpoint peer;
    socklen_t nLength = static_cast<socklen_t>(peer.capacity());
    if (::getpeername(hSocket, peer.data(), &nLength) != 0 ||
        (peer.data()->sa_family != AF_INET && peer.data()->sa_family != AF_INET6))
        return false;
    strAddress = peer.address().to_string();
    return true;
}

void CAsyncSocket::SendAtOnce(Handle hSocket, const std::string& strText)
{
    // Whatever the socket does not take is dropped: the connection ends now.
    (void)::send(hSocket, strText.data(), strText.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

int64_t CAsyncSocket::PeekWithin(Handle hSocket, void* pBuffer, size_t nLength, std::chrono::milliseconds wait,
                                 int& nError)
{
    pollfd pfd{hSocket, POLLIN, 0};
    const int nReady = ::poll(&pfd, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0)));
    if (nReady <= 0) {
        nError = nReady == 0 ? EWOULDBLOCK : errno;
        return -1;
    }
    const ssize_t nPeeked = ::recv(hSocket, pBuffer, nLength, MSG_PEEK | MSG_DONTWAIT);
    if (nPeeked < 0)
        nError = errno;
    return nPeeked;
}

int64_t CAsyncSocket::ReceiveAtOnce(Handle hSocket, void* pBuffer, size_t nLength)
{
    return ::recv(hSocket, pBuffer, nLength, MSG_DONTWAIT);
}

void CAsyncSocket::CloseHandle(Handle hSocket)
{
    if (hSocket != INVALID_HANDLE)
        ::close(hSocket);
}
