#pragma once
#include <cstdio>

// Exit statuses of every command: 0 done, 1 failed (nothing was changed),
// 2 the command line was wrong.
inline constexpr int EXIT_DONE = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

void PrintUsage(std::FILE* pOutput);
void PrintVersion(std::FILE* pOutput);
