#include "engine/TransferPacer.h"

#include "engine/TransferLimits.h"
#include "platform/MessageLoop.h"

#include <algorithm>

namespace {

// A transfer moves at least this much at a time (or what is left, or a
// whole burst when that is less), so a capped transfer wakes a few dozen
// times a second at most.
constexpr uint64_t WAIT_FOR_BYTES = uint64_t{32} * 1024;
constexpr auto SHORTEST_WAIT = std::chrono::milliseconds(1);

} // namespace

std::unique_ptr<CTransferPacer> CTransferPacer::For(CMessageLoop& loop, const std::shared_ptr<CTransferLimits>& pLimits,
                                                    bool bUpload)
{
    if (!pLimits)
        return nullptr;
    const uint64_t nConnectionRate = pLimits->ConnectionRate(bUpload);
    if (nConnectionRate == 0 && !pLimits->Total(bUpload).IsCapped())
        return nullptr;
    return std::make_unique<CTransferPacer>(loop, pLimits, bUpload, nConnectionRate);
}

CTransferPacer::CTransferPacer(CMessageLoop& loop, std::shared_ptr<CTransferLimits> pLimits, bool bUpload,
                               uint64_t nConnectionRate)
    : m_pLimits(std::move(pLimits)),
      m_Connection(nConnectionRate),
      m_Total(m_pLimits->Total(bUpload)),
      m_Timer(loop.Context())
{
}

// Less than a piece is not worth a call: the transfer waits for a piece
// (or for the little that is left) instead.
uint64_t CTransferPacer::Allowance(uint64_t nWanted, const std::function<void()>& resume)
{
    if (m_bWaiting)
        return 0;
    const auto now = CTokenBucket::Clock::now();
    const uint64_t nPiece = std::min(nWanted, WAIT_FOR_BYTES);
    const uint64_t nAllowed =
        std::min(m_Connection.Available(nWanted, nPiece, now), m_Total.Available(nWanted, nPiece, now));
    if (nAllowed > 0)
        return nAllowed;
    WaitThen(nPiece, resume);
    return 0;
}

void CTransferPacer::Took(uint64_t nBytes)
{
    const auto now = CTokenBucket::Clock::now();
    m_Connection.Take(nBytes, now);
    m_Total.Take(nBytes, now);
}

void CTransferPacer::WaitThen(uint64_t nPiece, const std::function<void()>& resume)
{
    const auto now = CTokenBucket::Clock::now();
    const auto wait = std::max<CTokenBucket::Clock::duration>(
        {m_Connection.WaitFor(nPiece, now), m_Total.WaitFor(nPiece, now), SHORTEST_WAIT});
    m_bWaiting = true;
    m_Timer.expires_after(wait);
    std::weak_ptr<int> alive = m_pAlive;
    m_Timer.async_wait([this, alive, resume](const asio::error_code& error) {
        if (error || alive.expired())
            return;
        m_bWaiting = false;
        resume();
    });
}
