#pragma once
#include <asio/io_context.hpp>
#include <asio/executor_work_guard.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

// The message loop of one thread: its sockets' notifications, its timers and
// the messages posted to it run one at a time on the thread that calls Run().
// Post() and Quit() may be called from any thread.
class CMessageLoop
{
public:
    CMessageLoop();
    CMessageLoop(const CMessageLoop&) = delete;
    CMessageLoop& operator=(const CMessageLoop&) = delete;

    asio::io_context& Context() { return m_Context; }

    void Post(std::function<void()> message);

    // Ends Run() before the next message is dispatched. A message being
    // dispatched when Quit() is called runs to its end.
    void Quit();
    bool IsQuitRequested() const { return m_bQuit.load(std::memory_order_acquire); }
    // Called on the loop's thread: waits without dispatching anything, for
    // the time given or until Quit(); FALSE when it ended by Quit().
    bool Pause(std::chrono::milliseconds duration);

    // Makes the calling thread the loop's thread (records its id); Run()
    // does this too.
    void BindToCurrentThread();
    // Dispatches messages until Quit().
    void Run();

    // Runs a message on the loop and waits until it has run. Must not be
    // called from the loop's own thread.
    void Send(const std::function<void()>& message);

    uint32_t ThreadId() const { return m_nThreadId.load(std::memory_order_acquire); }

private:
    asio::io_context m_Context{1};
    asio::executor_work_guard<asio::io_context::executor_type> m_Work;
    std::atomic<bool> m_bQuit{false};
    std::mutex m_PauseLock;
    std::condition_variable m_PauseEnded;
    std::atomic<uint32_t> m_nThreadId{0};
};
