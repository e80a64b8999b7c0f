#include "platform/AllocatorLimits.h"

#include "platform/UsableCores.h"

#include <malloc.h>

namespace {

// Above the TLS layer's 256 KiB receive buffer, which every protected
// upload takes and gives back: mapping that each time costs more than it
// keeps (measured with 100 FTPS clients).
constexpr int OWN_MAPPING_BYTES = 512 * 1024;
constexpr int KEPT_AT_END_BYTES = 512 * 1024;

} // namespace

void LimitAllocatorMemory()
{
#if defined(__GLIBC__)
    ::mallopt(M_ARENA_MAX, static_cast<int>(UsableCores()));
    ::mallopt(M_MMAP_THRESHOLD, OWN_MAPPING_BYTES);
    ::mallopt(M_TRIM_THRESHOLD, KEPT_AT_END_BYTES);
#endif
}
