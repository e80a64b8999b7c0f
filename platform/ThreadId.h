#pragma once
#include <cstdint>

// The system's id of the calling thread (gettid): the number shown in
// brackets in trace lines and used to address a connection thread.
uint32_t GetCurrentThreadId();
