#pragma once

// SIGTERM and SIGINT (logout, kill, Ctrl+C) turned into bytes on a pipe, so
// that an event loop sees them as ordinary input and the program ends as
// ordinary code instead of inside a signal handler.

// Installs the handlers (once per process) and returns the pipe's read end:
// non-blocking and closed on exec. -1 when the pipe cannot be made (the
// signals then keep their default action).
int WatchTerminationSignals();

// Empties the pipe; TRUE when at least one signal had arrived.
bool TakeTerminationSignals(int hReadEnd);
