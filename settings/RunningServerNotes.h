#pragma once
#include "engine/ExtensionConfig.h"

#include <cstdint>
#include <string>
#include <vector>

// What a running server keeps using when its settings change: the addresses
// it listens on (until it is started again) and, for the connections that
// are open, the passive ports they were given when they connected.
struct SServerInUse
{
    bool m_bRunning = false;
    std::vector<std::string> m_ListenAddresses;
    // The range of the connections open (0, 0: the system's choice).
    uint16_t m_nPassivePortMin = 0;
    uint16_t m_nPassivePortMax = 0;
    int64_t m_nConnections = 0;
};

// For each setting of the new configuration that the running server cannot
// take at once: the setting and what happens meanwhile, as "<settings>:
// <text>" lines of the trace and the notes of the window's settings dialog
// show it. Nothing when the server is stopped.
std::vector<SConfigurationProblem> DescribeRestartNeeds(const SConfiguration& next, const SServerInUse& inUse);
