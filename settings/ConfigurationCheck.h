#pragma once
#include "engine/ExtensionConfig.h"
#include "settings/AppSettings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Checks the settings and loads the certificate and key: the start of the
// server and --check-config both call it. Reads the two PEM files, nothing
// else.
SConfiguration CheckConfiguration(const CAppSettings& settings);

// What is on and why not, one line each, for --check-config: the listener
// (with the port), the extended commands, TLS and its two requirements, the
// passive ports and address. The problems are the caller's to list.
std::vector<std::string> DescribeConfiguration(const SConfiguration& configuration, int32_t nPort);

// A setting's list of items, separated by commas, semicolons, spaces or
// tabs ("a, b c" is three).
std::vector<std::string> SplitList(const std::string& strList);
// "TLS (AUTH TLS): on, ...; certificate CN=..., valid until ..." or
// "TLS (AUTH TLS): off: <why>", as --check-config says it.
std::string DescribeTls(const SConfiguration& configuration);
// "all IPv4 addresses", "127.0.0.1, ::1", "no address".
std::string DescribeListenAddresses(const std::vector<std::string>& addresses);
// "chosen by the system" (0, 0) or "50000-50099 (100 ports)".
std::string DescribePassivePorts(uint16_t nMin, uint16_t nMax);
