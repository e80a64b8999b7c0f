#include "platform/BrokenPipeSignal.h"

#include <csignal>

void IgnoreBrokenPipeSignal()
{
    std::signal(SIGPIPE, SIG_IGN);
}
