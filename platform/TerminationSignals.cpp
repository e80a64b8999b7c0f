#include "platform/TerminationSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int g_hWriteEnd = -1;
int g_hReadEnd = -1;

// Only async-signal-safe calls here; errno is kept for the interrupted code.
// A full pipe already tells the reader that a signal came.
void OnTerminationSignal(int nSignal)
{
    const int nSavedErrno = errno;
    const unsigned char cSignal = static_cast<unsigned char>(nSignal);
    [[maybe_unused]] ssize_t nWritten = ::write(g_hWriteEnd, &cSignal, 1);
    errno = nSavedErrno;
}
} // namespace

int WatchTerminationSignals()
{
    if (g_hReadEnd >= 0)
        return g_hReadEnd;
    int hPipe[2];
    if (::pipe2(hPipe, O_NONBLOCK | O_CLOEXEC) != 0)
        return -1;
    g_hReadEnd = hPipe[0];
    g_hWriteEnd = hPipe[1];

    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    return g_hReadEnd;
}

bool TakeTerminationSignals(int hReadEnd)
{
    bool bAny = false;
    unsigned char buffer[64];
    for (;;) {
        ssize_t nRead = ::read(hReadEnd, buffer, sizeof buffer);
        if (nRead > 0) {
            bAny = true;
            continue;
        }
        if (nRead < 0 && errno == EINTR)
            continue;
        return bAny;
    }
}
