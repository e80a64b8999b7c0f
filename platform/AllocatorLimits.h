#pragma once

// Bounds what the C library's allocator keeps once the load that needed it
// has gone. Left alone, glibc gives each new thread an arena of its own, up
// to eight per core, and a thread per connection makes that many; memory a
// thread freed stays with its arena. And once a large block has been freed
// it raises its thresholds, so that later large blocks (a listing of a big
// folder, its entries) come from the arenas too and stay there. Here the
// arenas are as many as the cores the process may run on, blocks of 512 KiB
// or more are mapped and unmapped on their own, and an arena gives back what
// lies free above 512 KiB at its end. Every program calls this once, first
// thing in main, before any thread starts.
void LimitAllocatorMemory();
