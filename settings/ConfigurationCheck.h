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
