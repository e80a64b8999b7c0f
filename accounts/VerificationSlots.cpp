#include "accounts/VerificationSlots.h"

#include <algorithm>
#include <thread>

CVerificationSlots::CVerificationSlots(size_t nSlots) : m_nFree(std::max<size_t>(nSlots, 1)) {}

void CVerificationSlots::Enter()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    if (m_nFree > 0 && m_Waiting.empty()) {
        --m_nFree;
        return;
    }
    SWaiter waiter;
    m_Waiting.push_back(&waiter);
    waiter.admitted.wait(lock, [&waiter] { return waiter.bAdmitted; });
}

void CVerificationSlots::Leave()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Waiting.empty()) {
        ++m_nFree;
        return;
    }
    // The slot passes straight to the first waiter. It is woken while the
    // lock is held, so it cannot leave (and end its waiter) before this.
    SWaiter* pWaiter = m_Waiting.front();
    m_Waiting.pop_front();
    pWaiter->bAdmitted = true;
    pWaiter->admitted.notify_one();
}

size_t CVerificationSlots::GetWaiting()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Waiting.size();
}

CVerificationSlots& CVerificationSlots::ForVerifications()
{
    static CVerificationSlots s_Slots(std::thread::hardware_concurrency());
    return s_Slots;
}
