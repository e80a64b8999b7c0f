#include "platform/ThreadId.h"

#include <sys/syscall.h>
#include <unistd.h>

uint32_t GetCurrentThreadId()
{
    return static_cast<uint32_t>(::syscall(SYS_gettid));
}
