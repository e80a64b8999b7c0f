#include "accounts/VerificationSlots.h"

#include "platform/UsableCores.h"

#include <algorithm>

CVerificationSlots::CVerificationSlots(size_t nSlots) : m_Memory(std::max<size_t>(nSlots, 1))
{
    for (size_t nSlot = m_Memory.size(); nSlot-- > 0;)
        m_Free.push_back(nSlot);
}

size_t CVerificationSlots::Enter()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    ++m_nHeld;
    if (!m_Free.empty() && m_Waiting.empty()) {
        size_t nSlot = m_Free.back();
        m_Free.pop_back();
        return nSlot;
    }
    SWaiter waiter;
    m_Waiting.push_back(&waiter);
    waiter.admitted.wait(lock, [&waiter] { return waiter.bAdmitted; });
    return waiter.nSlot;
}

void CVerificationSlots::Leave(size_t nSlot)
{
    std::vector<CMappedMemory> released;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        --m_nHeld;
        if (!m_Waiting.empty()) {
            // The slot passes straight to the first waiter. It is woken while
            // the lock is held, so it cannot leave (and end its waiter)
            // before this.
            SWaiter* pWaiter = m_Waiting.front();
            m_Waiting.pop_front();
            pWaiter->nSlot = nSlot;
            pWaiter->bAdmitted = true;
            pWaiter->admitted.notify_one();
            return;
        }
        m_Free.push_back(nSlot);
        if (m_nHeld == 0) {
            released.resize(m_Memory.size());
            m_Memory.swap(released);
        }
    }
    // The memory goes back outside the lock.
}

size_t CVerificationSlots::GetWaiting()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Waiting.size();
}

unsigned char* CVerificationSlots::Memory(size_t nSlot, size_t nBytes)
{
    CMappedMemory& memory = m_Memory[nSlot];
    if (memory.Size() < nBytes)
        memory.Allocate(nBytes);
    return memory.Data();
}

CVerificationSlots& CVerificationSlots::ForVerifications()
{
    static CVerificationSlots s_Slots(UsableCores());
    return s_Slots;
}
