#include "platform/DescriptorLimit.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

uint64_t RaiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = raised.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return static_cast<uint64_t>(limit.rlim_cur);
}

uint64_t GetDescriptorLimit()
{
    rlimit limit{};
    return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? static_cast<uint64_t>(limit.rlim_cur) : 0;
}

bool CanOpenDescriptors(int nCount, int& nError)
{
    std::vector<int> opened;
    opened.reserve(static_cast<size_t>(nCount));
    nError = 0;
    for (int n = 0; n < nCount; ++n) {
        int hDuplicate = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (hDuplicate < 0) {
            nError = errno == EBADF ? EMFILE : errno;
            break;
        }
        opened.push_back(hDuplicate);
    }
    for (int hDuplicate : opened)
        ::close(hDuplicate);
    return nError == 0;
}
