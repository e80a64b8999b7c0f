#include "tests/support/LineClient.h"

#include "tests/support/SocketCalls.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

CLineClient::CLineClient(std::chrono::milliseconds timeout) : m_Timeout(timeout)
{
}

CLineClient::~CLineClient()
{
    Close();
}

bool CLineClient::Connect(uint16_t nPort, const std::string& strHost, const std::string& strSource)
{
    Close();
    m_hSocket = ::socket(FamilyOf(strHost), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_hSocket < 0)
        return false;
    return ConnectFrom(m_hSocket, strHost, nPort, strSource);
}

void CLineClient::Close()
{
    if (m_hSocket >= 0)
        ::close(m_hSocket);
    m_hSocket = -1;
    m_strBuffer.clear();
}

bool CLineClient::SendRaw(const std::string& strBytes)
{
    return SendAllBytes(m_hSocket, strBytes);
}

bool CLineClient::Fill(std::chrono::milliseconds wait)
{
    pollfd pfd{m_hSocket, POLLIN, 0};
    if (::poll(&pfd, 1, static_cast<int>(wait.count())) <= 0)
        return false;
    char buffer[4096];
    ssize_t n = ::recv(m_hSocket, buffer, sizeof buffer, 0);
    if (n <= 0)
        return false;
    m_strBuffer.append(buffer, static_cast<size_t>(n));
    return true;
}

std::optional<std::string> TakeLine(std::string& strBuffer)
{
    size_t nEnd = strBuffer.find("\r\n");
    if (nEnd == std::string::npos)
        return std::nullopt;
    std::string strLine = strBuffer.substr(0, nEnd);
    strBuffer.erase(0, nEnd + 2);
    return strLine;
}

std::optional<std::string> ReadReplyLines(const std::function<std::optional<std::string>()>& readLine)
{
    std::optional<std::string> first = readLine();
    if (!first || first->size() < 4 || (*first)[3] != '-')
        return first;
    std::string strReply = *first;
    std::string strEnd = first->substr(0, 3) + " ";
    for (;;) {
        std::optional<std::string> line = readLine();
        if (!line)
            return std::nullopt;
        strReply += "\r\n" + *line;
        if (line->compare(0, 4, strEnd) == 0)
            return strReply;
    }
}

std::optional<std::string> CLineClient::ReadLine()
{
    auto deadline = std::chrono::steady_clock::now() + m_Timeout;
    for (;;) {
        if (std::optional<std::string> line = TakeLine(m_strBuffer))
            return line;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !Fill(left))
            return std::nullopt;
    }
}

std::optional<std::string> CLineClient::ReadReply()
{
    return ReadReplyLines([this] { return ReadLine(); });
}

std::optional<std::string> CLineClient::Command(const std::string& strLine)
{
    if (!SendLine(strLine))
        return std::nullopt;
    return ReadReply();
}

bool CLineClient::WaitClosed()
{
    auto deadline = std::chrono::steady_clock::now() + m_Timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd pfd{m_hSocket, POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char buffer[4096];
        ssize_t n = ::recv(m_hSocket, buffer, sizeof buffer, 0);
        if (n <= 0)
            return true;
        m_strBuffer.append(buffer, static_cast<size_t>(n));
    }
}

bool CLineClient::NothingWithin(std::chrono::milliseconds wait)
{
    if (!m_strBuffer.empty())
        return false;
    pollfd pfd{m_hSocket, POLLIN, 0};
    return ::poll(&pfd, 1, static_cast<int>(wait.count())) == 0;
}

uint16_t CLineClient::LocalPort() const
{
    return BoundPort(m_hSocket);
}
