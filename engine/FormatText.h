#pragma once
#include <cstdarg>
#include <string>

// printf-style formatting into a string of any length: the one formatter of
// replies and trace lines.
std::string FormatTextV(const char* pFormat, va_list args);
std::string FormatText(const char* pFormat, ...) __attribute__((format(printf, 1, 2)));

// A reply as it may go out: every control byte (a lone CR or LF among them)
// becomes '?', except the CR LF pairs between the lines of a multi-line
// reply, so an argument echoed in it can never start a line of its own.
std::string PrintableReply(const std::string& strText);

// A trace line as it may reach the trace file, a terminal and the window:
// every control byte, and the two bytes of a C1 control in UTF-8, written as
// \xNN, except the CR LF pairs between the lines of a multi-line reply.
std::string EscapedTraceText(const std::string& strText);
