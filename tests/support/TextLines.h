#pragma once
#include <ctime>
#include <string>
#include <vector>

// The lines of a multi-line reply or a listing, each CR LF cut off (a last
// line without one is kept too).
std::vector<std::string> SplitLines(const std::string& strText);

// Sets a path's modification (and access) time; FALSE on failure.
bool SetModifiedTime(const std::string& strPath, time_t tWhen);
