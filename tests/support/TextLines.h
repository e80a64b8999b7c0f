#pragma once
#include <ctime>
#include <string>
#include <vector>

// The lines of a multi-line reply or a listing, each CR LF cut off (a last
// line without one is kept too).
std::vector<std::string> SplitLines(const std::string& strText);

// Sets a path's modification (and access) time; FALSE on failure.
bool SetModifiedTime(const std::string& strPath, time_t tWhen);

// TRUE when the text holds a byte below 32 or 127 (a tab among them).
bool HasControlBytes(const std::string& strText);
// The text with each such byte written as \xNN, for test messages.
std::string PrintableText(const std::string& strText);
