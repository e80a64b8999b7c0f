#pragma once
#include <cstdint>
#include <netinet/in.h>
#include <string>

// The blocking socket calls the test clients share.
sockaddr_in MakeAddress(const std::string& strHost, uint16_t nPort);
// Connects a fresh socket, bound first to a loopback source when one is given.
bool ConnectFrom(int hSocket, const std::string& strHost, uint16_t nPort, const std::string& strSource);
// Sends every byte; FALSE when the connection fails first.
bool SendAllBytes(int hSocket, const std::string& strBytes);
