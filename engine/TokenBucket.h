#pragma once
#include <chrono>
#include <cstdint>
#include <mutex>

// A rate cap as a token bucket: bytes may go as fast as the rate fills it,
// with a burst of a twentieth of a second's worth (at least 16 KiB), so
// data flows smoothly and the rate over a transfer is the cap. A transfer
// that goes beyond what was there takes the difference from what comes
// next. One bucket can be shared by every connection (the totals); each
// call takes its lock.
class CTokenBucket
{
public:
    using Clock = std::chrono::steady_clock;

    // Bytes per second; 0: no cap. A new rate starts with a full bucket.
    explicit CTokenBucket(uint64_t nBytesPerSecond = 0) { SetRate(nBytesPerSecond); }
    void SetRate(uint64_t nBytesPerSecond);
    uint64_t Rate() const;
    bool IsCapped() const { return Rate() != 0; }

    // What of nWanted may go now (for no cap: all of it); 0 while less
    // than a piece (at most a burst) may.
    uint64_t Available(uint64_t nWanted, uint64_t nPiece, Clock::time_point now);
    void Take(uint64_t nBytes, Clock::time_point now);
    // How long until a piece (at most a burst) may go.
    Clock::duration WaitFor(uint64_t nPiece, Clock::time_point now);

private:
    void RefillLocked(Clock::time_point now);

    mutable std::mutex m_Lock;
    uint64_t m_nRate = 0;
    double m_fCapacity = 0;
    double m_fTokens = 0; // below 0 after a transfer that went beyond
    Clock::time_point m_LastRefill{};
};
