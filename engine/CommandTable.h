#pragma once
#include "engine/CommandSocket.h"

#include <array>

// One row of the command table: the verb, whether it needs an argument, its
// HELP text and its handler.
struct SCommandEntry
{
    int nCode;
    const char* pVerb;
    bool bArgumentRequired;
    const char* pHelp;
    void (CCommandSocket::*pHandler)(const std::string& strArgument);
};

// The 25 commands in table order, then the end marker (never matched).
extern const std::array<SCommandEntry, 26> g_CommandTable;
inline constexpr size_t COMMAND_COUNT = 25;
