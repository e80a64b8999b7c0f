#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

// Lets at most a fixed number of callers through at once; the others wait
// their turn, first come first served. Password verifications go through
// the shared one (as many slots as the machine has cores), so the memory
// they take is bounded by the cores, never by the number of clients.
class CVerificationSlots
{
public:
    explicit CVerificationSlots(size_t nSlots);
    CVerificationSlots(const CVerificationSlots&) = delete;
    CVerificationSlots& operator=(const CVerificationSlots&) = delete;

    // Waits for a free slot and takes it.
    void Enter();
    // Gives the slot to the longest waiter, or frees it.
    void Leave();
    // How many callers wait for a slot now.
    size_t GetWaiting();

    // The one every password verification uses.
    static CVerificationSlots& ForVerifications();

private:
    struct SWaiter
    {
        std::condition_variable admitted;
        bool bAdmitted = false;
    };

    std::mutex m_Lock;
    size_t m_nFree;
    std::deque<SWaiter*> m_Waiting;
};

// Holds one slot for its lifetime.
class CVerificationTurn
{
public:
    explicit CVerificationTurn(CVerificationSlots& slots) : m_Slots(slots) { m_Slots.Enter(); }
    ~CVerificationTurn() { m_Slots.Leave(); }
    CVerificationTurn(const CVerificationTurn&) = delete;
    CVerificationTurn& operator=(const CVerificationTurn&) = delete;

private:
    CVerificationSlots& m_Slots;
};
