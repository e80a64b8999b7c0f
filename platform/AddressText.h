#pragma once
#include <string>
#include <vector>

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

// "0.0.0.0" or "::" (in any of its forms): no address in particular.
bool IsUnspecifiedAddress(const std::string& strText);

// The usual text of an IPv4 or IPv6 address written in any of its forms
// ("2001:DB8:0::7" -> "2001:db8::7"), as sockets report peers; FALSE when
// the text is no address.
bool CanonicalAddressText(const std::string& strText, std::string& strCanonical);

// The ways an address may be written that a prefix can begin: for IPv6 the
// usual text, every group without leading zeros and nothing left out
// ("2001:db8:0:0:0:0:0:7"), and every group in four digits
// ("2001:0db8:0000:...:0007"); for an IPv4-mapped IPv6 address also its
// IPv4 text. For anything else the text itself.
std::vector<std::string> AddressTextForms(const std::string& strAddress);

// The usual text of an address given as its bytes in network order, as a
// PROXY header carries them: four bytes for IPv4, sixteen for IPv6.
std::string IPv4AddressText(const unsigned char* pBytes);
std::string IPv6AddressText(const unsigned char* pBytes);
