#pragma once
#include "platform/MappedMemory.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

// Lets at most a fixed number of callers through at once; the others wait
// their turn, first come first served. Password verifications go through
// the shared one (as many slots as the process has cores to run on), so the
// memory they take is bounded by the cores, never by the number of clients.
//
// Each slot can keep the working memory of its verifications while the
// slots are busy, so that a burst of them does not map, fault in and unmap
// memory for every verification (in one process that serialises them); when
// the last holder leaves and nobody waits, all of it is given back.
class CVerificationSlots
{
public:
    explicit CVerificationSlots(size_t nSlots);
    CVerificationSlots(const CVerificationSlots&) = delete;
    CVerificationSlots& operator=(const CVerificationSlots&) = delete;

    // Waits for a free slot and takes it; gives the slot's number.
    size_t Enter();
    // Gives the slot to the longest waiter, or frees it.
    void Leave(size_t nSlot);
    // How many callers wait for a slot now.
    size_t GetWaiting();
    // The working memory of a slot the caller holds, at least nBytes long
    // (its content is undefined); nullptr when that much cannot be had.
    unsigned char* Memory(size_t nSlot, size_t nBytes);

    // The one every password verification uses.
    static CVerificationSlots& ForVerifications();

private:
    struct SWaiter
    {
        std::condition_variable admitted;
        bool bAdmitted = false;
        size_t nSlot = 0;
    };

    std::mutex m_Lock; // guards the three below
    std::vector<size_t> m_Free;
    std::deque<SWaiter*> m_Waiting;
    size_t m_nHeld = 0;
    // Touched by the holder of a slot only, or under the lock when no slot
    // is held.
    std::vector<CMappedMemory> m_Memory;
};

// Holds one slot for its lifetime.
class CVerificationTurn
{
public:
    explicit CVerificationTurn(CVerificationSlots& slots) : m_Slots(slots), m_nSlot(slots.Enter()) {}
    ~CVerificationTurn() { m_Slots.Leave(m_nSlot); }
    CVerificationTurn(const CVerificationTurn&) = delete;
    CVerificationTurn& operator=(const CVerificationTurn&) = delete;

    unsigned char* Memory(size_t nBytes) { return m_Slots.Memory(m_nSlot, nBytes); }

private:
    CVerificationSlots& m_Slots;
    const size_t m_nSlot;
};
