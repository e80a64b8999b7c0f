#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// Appends one line of the LIST text:
// "-rwx------ 1 user group " + size in 14 columns + date + name + "\r\n".
// The date shows hh:mm for entries younger than 357 days (or dated in the
// future) and the year otherwise, in local time with English month names.
void AppendListLine(std::string& strListing, bool bFolder, uint64_t nSize, time_t tModified,
                    time_t tNow, std::string_view name);
