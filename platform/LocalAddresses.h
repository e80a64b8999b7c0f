#pragma once
#include <cstddef>
#include <string>
#include <vector>

// One IPv4 address of a network interface, as the system lists it.
struct SInterfaceAddress
{
    std::string m_strAddress; // dotted decimal
    bool m_bUp = false;
    bool m_bLoopback = false;
};

// The addresses the machine answers on, for the administrator to read: the
// IPv4 addresses of the interfaces that are up, in the system's order, at
// most nMax of them. Loopback addresses count only when there is no other,
// so a machine without a network still shows 127.0.0.1. (A host-name
// look-up is no help here: on most Linux systems it answers 127.0.1.1.)
std::vector<std::string> GetLocalAddresses(size_t nMax);

// The choice GetLocalAddresses makes, on a given list.
std::vector<std::string> SelectLocalAddresses(const std::vector<SInterfaceAddress>& interfaces, size_t nMax);
