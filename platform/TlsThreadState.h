#pragma once

// Frees what OpenSSL keeps for the calling thread (its random generators and
// its error queue). OpenSSL frees it by itself only when the thread ends,
// and not at all when the process is already ending then: its cleanup at
// exit disarms the per-thread release first. A thread that may still be
// ending while the process ends calls this once its TLS is done with.
void ReleaseThreadTlsState();
