#pragma once
#include "accounts/User.h"

#include <string_view>
#include <vector>

// The grant that governs a physical path: the one on the path itself or on
// its nearest enclosing folder, whichever way the path was reached; of two
// grants on the same folder the earlier. Null when no grant covers the path.
// Physical paths compare with regard to case: on this file system two
// spellings are two folders.
const CDirectory* GoverningGrant(const std::vector<CDirectory>& grants, std::string_view physical);
