#pragma once
#include "settings/Places.h"

#include <cstdio>

// Exit statuses of every command: 0 done, 1 failed (nothing was changed),
// 2 the command line was wrong, or the server was not started for a problem
// in its settings or data files (so that systemd need not try again).
inline constexpr int EXIT_DONE = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

// The commands, and the places in force.
void PrintUsage(std::FILE* pOutput, const SPlaces& places);
void PrintVersion(std::FILE* pOutput);
