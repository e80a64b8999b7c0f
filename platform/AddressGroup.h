#pragma once
#include <string>

// The group a client address is counted and banned by: an IPv4 address on
// its own ("192.0.2.7"), an IPv6 address by its /64 ("2001:db8:1:2::/64"),
// since one host is given a whole /64 and can pick any address in it. An
// IPv4-mapped IPv6 address ("::ffff:192.0.2.7") is its IPv4 address. A
// group text ("2001:db8:1:2::5/64" too) gives its group; anything else is
// returned as it is.
std::string AddressGroupOf(const std::string& strAddress);

// Whether the text is an address or an IPv6 /64 group, as AddressGroupOf
// reads it.
bool IsAddressOrGroup(const std::string& strText);
