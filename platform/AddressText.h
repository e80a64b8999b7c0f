#pragma once
#include <string>

// Tests of address texts as settings and peers write them.

// A dotted IPv4 address, "192.0.2.7" (four decimal parts, nothing else).
bool IsIPv4Address(const std::string& strText);
// An IPv6 address in any of its written forms, "::1", "2001:db8::7".
bool IsIPv6Address(const std::string& strText);
// An IPv4 address of a network behind a router or of this machine itself:
// 10/8, 172.16/12, 192.168/16 (private), 127/8 (loopback), 169.254/16
// (link-local). An IPv4-mapped IPv6 text ("::ffff:10.0.0.5") counts as
// its IPv4 address.
bool IsPrivateIPv4Address(const std::string& strText);
