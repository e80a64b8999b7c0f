#include "platform/SystemError.h"

#include <cstring>

std::string SystemErrorText(int nError)
{
    char buffer[256] = {};
    // The GNU strerror_r gives a pointer, to its own text or into buffer.
    return ::strerror_r(nError, buffer, sizeof buffer);
}
