#pragma once
#include "accounts/AccountStore.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// The LIST text: its line format, and the text of a place the account's
// rules have chosen (CAccountStore::ResolveListing). The rules decide what
// is listed; this decides only how it reads.

// Appends one line:
// "-rwx------ 1 user group " + size in 14 columns + date + name + "\r\n".
// The date shows hh:mm for entries younger than 357 days (or dated in the
// future) and the year otherwise, in local time with English month names.
void AppendListLine(std::string& strListing, bool bFolder, uint64_t nSize, time_t tModified, time_t tNow,
                    std::string_view name);

// One line per entry of the place (or the one line of a file), then one per
// alias whose folder exists. Folders show the size 0.
std::string FormatListing(const SListingPlace& place, time_t tNow);
