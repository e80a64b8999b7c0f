#pragma once
#include "engine/ServerEventSink.h"

#include <shared_mutex>
#include <utility>

class CLogFile;

// What the engine holds as its sink for the whole run: it forwards every
// event to the main window while one is attached. The window goes long
// before the engine's last thread may report (a connection thread that did
// not end in time, a disconnect still on its way), so the engine must never
// hold the window itself. Detach waits for calls already inside the window;
// no call reaches it afterwards. Without a window, trace lines still reach
// the trace file.
class CGuardedSink : public CServerEventSink
{
public:
    explicit CGuardedSink(CLogFile& log) : m_Log(log) {}

    void Attach(CServerEventSink* pTarget);
    void Detach() { Attach(nullptr); }

    void OnUserName(uint32_t nThreadId, const std::string& strUserName, const std::string& strPeerAddress) override;
    void OnClientDisconnected(uint32_t nThreadId, const std::string& strUserName) override;
    void OnTraceLine(int nType, const std::string& strText) override;
    void OnBytesReceived(uint64_t nTotal) override;
    void OnBytesSent(uint64_t nTotal) override;
    void OnCounter(int nIndex, int64_t nValue) override;

private:
    template <typename... Params, typename... Args>
    void Forward(void (CServerEventSink::*pHandler)(Params...), Args&&... args)
    {
        std::shared_lock lock(m_Lock);
        if (m_pTarget)
            (m_pTarget->*pHandler)(std::forward<Args>(args)...);
    }

    CLogFile& m_Log;
    std::shared_mutex m_Lock; // shared while forwarding, exclusive to switch
    CServerEventSink* m_pTarget = nullptr;
};
