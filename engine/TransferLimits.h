#pragma once
#include "engine/TokenBucket.h"

#include <atomic>
#include <cstdint>

// The rate caps of file transfers: one per connection for each direction,
// and one for each direction's sum over all connections, whose buckets are
// shared here. The engine holds one for its whole life; a transfer takes
// its connection's cap when it starts. 0 (or less) is no cap.
class CTransferLimits
{
public:
    void SetCaps(int32_t nMaxDownloadKBps, int32_t nMaxUploadKBps, int32_t nTotalDownloadKBps,
                 int32_t nTotalUploadKBps);
    // Bytes per second; 0: none.
    uint64_t ConnectionRate(bool bUpload) const { return (bUpload ? m_nUploadRate : m_nDownloadRate).load(); }
    CTokenBucket& Total(bool bUpload) { return bUpload ? m_TotalUpload : m_TotalDownload; }

private:
    std::atomic<uint64_t> m_nDownloadRate{0};
    std::atomic<uint64_t> m_nUploadRate{0};
    CTokenBucket m_TotalDownload;
    CTokenBucket m_TotalUpload;
};
