#include "platform/MessageLoop.h"

#include "platform/ThreadId.h"
#include "platform/WaitableEvent.h"

#include <asio/post.hpp>
#include <memory>

CMessageLoop::CMessageLoop() : m_Work(asio::make_work_guard(m_Context))
{
}

void CMessageLoop::Post(std::function<void()> message)
{
    asio::post(m_Context, std::move(message));
}

void CMessageLoop::Quit()
{
    m_bQuit.store(true, std::memory_order_release);
    m_Context.stop();
    // Taking the lock orders the flag before a pause's test of it.
    std::lock_guard<std::mutex> lock(m_PauseLock);
    m_PauseEnded.notify_all();
}

bool CMessageLoop::Pause(std::chrono::milliseconds duration)
{
    std::unique_lock<std::mutex> lock(m_PauseLock);
    return !m_PauseEnded.wait_for(lock, duration, [this] { return IsQuitRequested(); });
}

void CMessageLoop::BindToCurrentThread()
{
    m_nThreadId.store(GetCurrentThreadId(), std::memory_order_release);
}

void CMessageLoop::Run()
{
    BindToCurrentThread();
    while (!IsQuitRequested()) {
        if (m_Context.run_one() == 0 && !IsQuitRequested())
            m_Context.restart();
    }
}

void CMessageLoop::Send(const std::function<void()>& message)
{
    // The event is shared with the message so that a loop that quits before
    // running it leaves nothing dangling; the sender then stops waiting.
    auto pDone = std::make_shared<CWaitableEvent>();
    Post([pDone, &message] {
        message();
        pDone->Set();
    });
    while (!pDone->Wait(std::chrono::milliseconds(100))) {
        if (IsQuitRequested())
            return;
    }
}
