#pragma once
#include "accounts/AccountStore.h"

#include <string>

// The NLST text: names only, each ending in CR LF. For a folder, the names
// of its entries and then of the aliases whose folders exist (in the root
// only), each after the path the client gave and a "/" when it gave one, so
// that every line can be handed back in a later command; for a file, the
// path the client gave.
std::string FormatNameList(const SListingPlace& place, const std::string& strShown);
