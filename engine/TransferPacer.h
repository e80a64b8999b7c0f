#pragma once
#include "engine/TokenBucket.h"

#include <asio/steady_timer.hpp>
#include <cstdint>
#include <functional>
#include <memory>

class CMessageLoop;
class CTransferLimits;

// Keeps one capped file transfer to its connection's cap and to the total
// cap of its direction: it tells how much may go now and, when nothing may,
// waits on the connection's own loop (a timer, never a sleep), so commands
// such as ABOR, a stop or a kick are served at once meanwhile. Lives on the
// connection thread, with the data socket.
class CTransferPacer
{
public:
    // A pacer for a download or an upload, or null when neither cap is set:
    // then the transfer runs as fast as it can, as before.
    static std::unique_ptr<CTransferPacer> For(CMessageLoop& loop, const std::shared_ptr<CTransferLimits>& pLimits,
                                               bool bUpload);
    CTransferPacer(CMessageLoop& loop, std::shared_ptr<CTransferLimits> pLimits, bool bUpload,
                   uint64_t nConnectionRate);

    // How much of nWanted may go now; 0 while waiting or when nothing may
    // (then the wait has begun and resume runs when some may).
    uint64_t Allowance(uint64_t nWanted, const std::function<void()>& resume);
    void Took(uint64_t nBytes);

private:
    void WaitThen(uint64_t nPiece, const std::function<void()>& resume);

    std::shared_ptr<CTransferLimits> m_pLimits;
    CTokenBucket m_Connection;
    CTokenBucket& m_Total;
    asio::steady_timer m_Timer;
    bool m_bWaiting = false;
    // Gone with the pacer: a timer completion queued before that does nothing.
    std::shared_ptr<int> m_pAlive = std::make_shared<int>(0);
};
