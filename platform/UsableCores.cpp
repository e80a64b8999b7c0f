#include "platform/UsableCores.h"

#include <sched.h>
#include <thread>

unsigned UsableCores()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0)
        return static_cast<unsigned>(CPU_COUNT(&cores));
    // More cores than the set can name: the machine's count.
    unsigned nCores = std::thread::hardware_concurrency();
    return nCores > 0 ? nCores : 1;
}
