#pragma once
#include <cstdint>
#include <netinet/in.h>
#include <string>

// The blocking socket calls the test clients share.
sockaddr_in MakeAddress(const std::string& strHost, uint16_t nPort);
// An IPv4 or IPv6 address ("127.0.0.1", "::1") and port, for bind and
// connect; the family is AF_INET6 when the text holds a ":".
struct SSocketAddress
{
    sockaddr_storage storage{};
    socklen_t nLength = 0;
    int nFamily = AF_INET;
    sockaddr* Data() { return reinterpret_cast<sockaddr*>(&storage); }
};
SSocketAddress MakeSocketAddress(const std::string& strHost, uint16_t nPort);
int FamilyOf(const std::string& strHost);
// The port of a bound socket, either family.
uint16_t BoundPort(int hSocket);
// Connects a fresh socket, bound first to a loopback source when one is given.
bool ConnectFrom(int hSocket, const std::string& strHost, uint16_t nPort, const std::string& strSource);
// Sends every byte; FALSE when the connection fails first.
bool SendAllBytes(int hSocket, const std::string& strBytes);
