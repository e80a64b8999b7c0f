/*
 * Turns caps in KiB/s into bytes per second, kept as plain rates per connection and as shared
 * buckets for the totals.
 */
#include "engine/TransferLimits.h"

namespace {

uint64_t BytesPerSecond(int32_t nKiBPerSecond)
{
    // Widened before multiplying: 3,000,000 KiB/s gives 3,072,000,000, beyond int32_t.
    return nKiBPerSecond > 0 ? static_cast<uint64_t>(nKiBPerSecond) * 1024 : 0;
}

} // namespace

void CTransferLimits::SetCaps(int32_t nMaxDownloadKBps, int32_t nMaxUploadKBps, int32_t nTotalDownloadKBps,
                              int32_t nTotalUploadKBps)
{
    m_nDownloadRate = BytesPerSecond(nMaxDownloadKBps);
    m_nUploadRate = BytesPerSecond(nMaxUploadKBps);
    m_TotalDownload.SetRate(BytesPerSecond(nTotalDownloadKBps));
    m_TotalUpload.SetRate(BytesPerSecond(nTotalUploadKBps));
}
