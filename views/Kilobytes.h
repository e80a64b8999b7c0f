#pragma once
#include <QString>

#include <cstdint>

// The kilobyte text of a byte total, as the statistics page and the status
// bar show it: "0 KB" for every total up to and including 1024 bytes, above
// that the total in kilobytes with a partial kilobyte counted whole, digits
// grouped by "," in threes ("1,024 KB").
QString FormatKilobytes(uint64_t nBytes);
