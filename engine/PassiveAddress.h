#pragma once
#include <string>

// The IPv4 address a PASV reply announces: the configured passive address
// (a server behind a router announces the router's), except to a client on
// a private network or this machine, which reaches the server on the
// control connection's local address; that address too when none is set.
std::string AnnouncedPassiveAddress(const std::string& strLocalAddress, const std::string& strClientAddress,
                                    const std::string& strPassiveAddress);
