#include "platform/LocalSocket.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr size_t MAX_REQUEST = 1024;
constexpr auto REQUEST_WAIT = std::chrono::seconds(2);
constexpr int LISTEN_BACKLOG = 8;

std::string ErrorText(int nError)
{
    return std::strerror(nError);
}

bool AddressOf(const std::string& strPath, sockaddr_un& address, std::string& strError)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (strPath.size() > LongestLocalSocketPath()) {
        strError = "the socket path " + strPath + " is longer than the " + std::to_string(LongestLocalSocketPath()) +
                   " characters a local socket can have";
        return false;
    }
    std::memcpy(address.sun_path, strPath.c_str(), strPath.size() + 1);
    return true;
}

// Non-blocking, so that a connect to a server whose queue is full fails at
// once (EAGAIN) instead of waiting.
int NewSocket()
{
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

// Waits until the handle is ready for the events or the deadline passes.
bool WaitFor(int hSocket, short nEvents, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd poll{hSocket, nEvents, 0};
        const int nReady = ::poll(&poll, 1, static_cast<int>(left.count()));
        if (nReady > 0)
            return true;
        if (nReady < 0 && errno != EINTR)
            return false;
    }
}

bool SendWhole(int hSocket, const std::string& strData, std::chrono::steady_clock::time_point deadline)
{
    size_t nSent = 0;
    while (nSent < strData.size()) {
        if (!WaitFor(hSocket, POLLOUT, deadline))
            return false;
        const ssize_t n = ::send(hSocket, strData.data() + nSent, strData.size() - nSent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        nSent += static_cast<size_t>(n);
    }
    return true;
}

// Reads until the line end (bLine), the peer's end, nMax bytes or the
// deadline; FALSE on the deadline or a failure.
bool ReadUntil(int hSocket, std::string& strData, bool bLine, size_t nMax,
               std::chrono::steady_clock::time_point deadline)
{
    char buffer[4096];
    while (strData.size() < nMax && !(bLine && strData.find('\n') != std::string::npos)) {
        if (!WaitFor(hSocket, POLLIN, deadline))
            return false;
        const ssize_t n = ::recv(hSocket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        strData.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

// Whether a server answers at the path (a socket left by one that is gone
// refuses the connection).
bool SomeoneAnswers(const sockaddr_un& address)
{
    const int hProbe = NewSocket();
    if (hProbe < 0)
        return false;
    const bool bAnswers =
        ::connect(hProbe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 || errno == EAGAIN;
    ::close(hProbe);
    return bAnswers;
}

} // namespace

size_t LongestLocalSocketPath()
{
    return sizeof(sockaddr_un::sun_path) - 1;
}

CLocalListener::~CLocalListener()
{
    Stop();
}

bool CLocalListener::Start(const std::string& strPath, Handler handler, std::string& strError)
{
    sockaddr_un address;
    if (!AddressOf(strPath, address, strError))
        return false;
    struct stat info = {};
    if (::lstat(strPath.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            strError = strPath + " exists and is not a socket";
            return false;
        }
        if (SomeoneAnswers(address)) {
            strError = "another server answers at " + strPath;
            return false;
        }
        ::unlink(strPath.c_str());
    }
    const int hListener = NewSocket();
    if (hListener < 0) {
        strError = "cannot make a local socket: " + ErrorText(errno);
        return false;
    }
    // Nobody can connect before listen(), so the mode is set in between.
    if (::bind(hListener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(strPath.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(hListener, LISTEN_BACKLOG) != 0 ||
        ::pipe2(m_hWake, O_CLOEXEC) != 0) {
        strError = "cannot listen on " + strPath + ": " + ErrorText(errno);
        ::close(hListener);
        ::unlink(strPath.c_str());
        return false;
    }
    m_strPath = strPath;
    m_Handler = std::move(handler);
    m_hListener = hListener;
    m_Thread = std::thread([this] { Serve(); });
    return true;
}

void CLocalListener::Stop()
{
    if (m_hListener < 0)
        return;
    const char wake = 0;
    [[maybe_unused]] ssize_t n = ::write(m_hWake[1], &wake, 1);
    m_Thread.join();
    ::close(m_hListener);
    for (int& hEnd : m_hWake) {
        ::close(hEnd);
        hEnd = -1;
    }
    m_hListener = -1;
    ::unlink(m_strPath.c_str());
}

void CLocalListener::Serve()
{
    for (;;) {
        pollfd polls[2] = {{m_hListener, POLLIN, 0}, {m_hWake[0], POLLIN, 0}};
        if (::poll(polls, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (polls[1].revents != 0)
            return;
        const int hClient = ::accept4(m_hListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (hClient < 0)
            continue;
        Answer(hClient);
        ::close(hClient);
    }
}

void CLocalListener::Answer(int hClient)
{
    const auto deadline = std::chrono::steady_clock::now() + REQUEST_WAIT;
    std::string strRequest;
    if (!ReadUntil(hClient, strRequest, true, MAX_REQUEST, deadline))
        return;
    const size_t nEnd = strRequest.find('\n');
    if (nEnd == std::string::npos)
        return; // too long, or ended without a line
    strRequest.resize(nEnd);
    SendWhole(hClient, m_Handler(strRequest), deadline);
}

bool SendLocalRequest(const std::string& strPath, const std::string& strRequest, std::string& strReply,
                      std::string& strError, std::chrono::milliseconds timeout)
{
    sockaddr_un address;
    if (!AddressOf(strPath, address, strError))
        return false;
    const int hSocket = NewSocket();
    if (hSocket < 0) {
        strError = "cannot make a local socket: " + ErrorText(errno);
        return false;
    }
    if (::connect(hSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        strError = "nothing answers at " + strPath + ": " + ErrorText(errno);
        ::close(hSocket);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    strReply.clear();
    const bool bDone = SendWhole(hSocket, strRequest + "\n", deadline) &&
                       ReadUntil(hSocket, strReply, false, static_cast<size_t>(-1), deadline);
    ::close(hSocket);
    if (!bDone)
        strError = "the server at " + strPath + " did not answer in time";
    return bDone;
}
