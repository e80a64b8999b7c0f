/*
 * Meters bytes against a rate: elapsed time adds tokens up to a capacity, and Take subtracts what
 * was moved. Available and WaitFor refill first, then apply the same threshold to the balance.
 */
#include "engine/TokenBucket.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double BURST_SECONDS = 0.05;
constexpr double MIN_BURST_BYTES = 16 * 1024;

} // namespace

void CTokenBucket::SetRate(uint64_t nBytesPerSecond)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // Setting the same rate again keeps the balance, so a debt is not forgiven.
    if (nBytesPerSecond == m_nRate)
        return;
    m_nRate = nBytesPerSecond;
    // At 1,000,000 bytes/s this is 50,000; at 102,400 the product is only 5,120, so 16,384
    // applies.
    m_fCapacity = std::max(static_cast<double>(nBytesPerSecond) * BURST_SECONDS, MIN_BURST_BYTES);
    m_fTokens = m_fCapacity;
    m_LastRefill = Clock::now();
}

uint64_t CTokenBucket::Rate() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_nRate;
}

void CTokenBucket::RefillLocked(Clock::time_point now)
{
    // A shared bucket can be handed a time read before another thread's refill; stepping back
    // would credit that span twice.
    if (now <= m_LastRefill)
        return;
    const double fElapsed = std::chrono::duration<double>(now - m_LastRefill).count();
    m_fTokens = std::min(m_fCapacity, m_fTokens + fElapsed * static_cast<double>(m_nRate));
    m_LastRefill = now;
}

uint64_t CTokenBucket::Available(uint64_t nWanted, uint64_t nPiece, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_nRate == 0)
        return nWanted;
    RefillLocked(now);
    // Capped at the capacity: the balance never exceeds it, so a larger piece would never go.
    if (m_fTokens < std::max(1.0, std::min(static_cast<double>(nPiece), m_fCapacity)))
        return 0;
    return std::min(nWanted, static_cast<uint64_t>(m_fTokens));
}

void CTokenBucket::Take(uint64_t nBytes, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_nRate == 0)
        return;
    RefillLocked(now);
    m_fTokens -= static_cast<double>(nBytes);
}

CTokenBucket::Clock::duration CTokenBucket::WaitFor(uint64_t nPiece, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_nRate == 0)
        return Clock::duration::zero();
    RefillLocked(now);
    const double fWanted = std::max(1.0, std::min(static_cast<double>(nPiece), m_fCapacity));
    if (m_fTokens >= fWanted)
        return Clock::duration::zero();
    // With a balance of -16,384, a wanted 16,384 and a rate of 32,768, this is one second.
    const double fSeconds = (fWanted - m_fTokens) / static_cast<double>(m_nRate);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(fSeconds));
}
