#pragma once
#include <string>
#include <vector>

// What names this machine to a client: its host name and the addresses of
// its interfaces. A certificate made for the machine carries them.

// The host name as the system knows it ("ftp" or "ftp.example.com"); empty
// when it has none.
std::string GetHostName();

// The fully qualified name the resolver gives the host name, when it gives
// one that differs from it; otherwise empty. Asks the resolver, so it may
// wait: not for the GUI thread.
std::string GetFullHostName(const std::string& strHostName);

// Every IPv4 and IPv6 address of the interfaces that are up, loopback
// included, in the system's order without repeats. IPv6 link-local
// addresses (fe80::/10) are left out: they mean nothing without their
// interface.
std::vector<std::string> GetInterfaceAddresses();
