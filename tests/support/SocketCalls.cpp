#include "tests/support/SocketCalls.h"

#include <arpa/inet.h>
#include <cstring>
#include <sys/socket.h>

sockaddr_in MakeAddress(const std::string& strHost, uint16_t nPort)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(nPort);
    inet_pton(AF_INET, strHost.c_str(), &address.sin_addr);
    return address;
}

int FamilyOf(const std::string& strHost)
{
    return strHost.find(':') == std::string::npos ? AF_INET : AF_INET6;
}

SSocketAddress MakeSocketAddress(const std::string& strHost, uint16_t nPort)
{
    SSocketAddress address;
    address.nFamily = FamilyOf(strHost);
    if (address.nFamily == AF_INET) {
        sockaddr_in ipv4 = MakeAddress(strHost, nPort);
        std::memcpy(&address.storage, &ipv4, sizeof ipv4);
        address.nLength = sizeof ipv4;
        return address;
    }
    sockaddr_in6 ipv6{};
    ipv6.sin6_family = AF_INET6;
    ipv6.sin6_port = htons(nPort);
    inet_pton(AF_INET6, strHost.c_str(), &ipv6.sin6_addr);
    std::memcpy(&address.storage, &ipv6, sizeof ipv6);
    address.nLength = sizeof ipv6;
    return address;
}

uint16_t BoundPort(int hSocket)
{
    sockaddr_storage local{};
    socklen_t nLength = sizeof local;
    ::getsockname(hSocket, reinterpret_cast<sockaddr*>(&local), &nLength);
    if (local.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
}

bool ConnectFrom(int hSocket, const std::string& strHost, uint16_t nPort, const std::string& strSource)
{
    if (!strSource.empty()) {
        SSocketAddress local = MakeSocketAddress(strSource, 0);
        if (::bind(hSocket, local.Data(), local.nLength) != 0)
            return false;
    }
    SSocketAddress remote = MakeSocketAddress(strHost, nPort);
    return ::connect(hSocket, remote.Data(), remote.nLength) == 0;
}

bool SendAllBytes(int hSocket, const std::string& strBytes)
{
    size_t nDone = 0;
    while (nDone < strBytes.size()) {
        ssize_t n = ::send(hSocket, strBytes.data() + nDone, strBytes.size() - nDone, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        nDone += static_cast<size_t>(n);
    }
    return true;
}
