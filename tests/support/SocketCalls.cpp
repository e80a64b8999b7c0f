#include "tests/support/SocketCalls.h"

#include <arpa/inet.h>
#include <sys/socket.h>

sockaddr_in MakeAddress(const std::string& strHost, uint16_t nPort)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(nPort);
    inet_pton(AF_INET, strHost.c_str(), &address.sin_addr);
    return address;
}

bool ConnectFrom(int hSocket, const std::string& strHost, uint16_t nPort, const std::string& strSource)
{
    if (!strSource.empty()) {
        sockaddr_in local = MakeAddress(strSource, 0);
        if (::bind(hSocket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
            return false;
    }
    sockaddr_in remote = MakeAddress(strHost, nPort);
    return ::connect(hSocket, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0;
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
