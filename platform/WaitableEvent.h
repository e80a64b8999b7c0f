#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

// A manual-reset event: Set() from any thread wakes every waiter; once set it
// stays set.
class CWaitableEvent
{
public:
    void Set()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_bSet = true;
        }
        m_Condition.notify_all();
    }

    // TRUE when the event was set within the timeout.
    bool Wait(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Condition.wait_for(lock, timeout, [this] { return m_bSet; });
    }

    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Condition.wait(lock, [this] { return m_bSet; });
    }

    bool IsSet()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_bSet;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Condition;
    bool m_bSet = false;
};
