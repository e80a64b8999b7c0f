#pragma once

// A peer that goes away must cost a failed call, never the process: sendfile
// has no MSG_NOSIGNAL, and a closed standard output must show as a failed
// write. Every program calls this once, first thing in main.
void IgnoreBrokenPipeSignal();
