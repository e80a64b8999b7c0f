#pragma once
#include <cstdarg>
#include <string>

// printf-style formatting into a string of any length: the one formatter of
// replies and trace lines.
std::string FormatTextV(const char* pFormat, va_list args);
std::string FormatText(const char* pFormat, ...) __attribute__((format(printf, 1, 2)));
