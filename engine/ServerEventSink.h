#pragma once
#include <cstdint>
#include <string>

// Receiver of everything the engine reports. Which thread calls what:
//   OnUserName            a connection thread (when a client sends USER);
//   OnTraceLine           any thread: connection threads, the engine's own
//                         thread and the thread that calls Start or Stop;
//   OnClientDisconnected, OnBytesReceived, OnBytesSent, OnCounter
//                         the engine's own thread, one call at a time.
// An implementation must therefore be callable from any thread, and must not
// call Start or Stop from inside a notification.
class CServerEventSink
{
public:
    virtual ~CServerEventSink() = default;

    virtual void OnUserName(uint32_t /*nThreadId*/, const std::string& /*strUserName*/,
                            const std::string& /*strPeerAddress*/)
    {
    }
    virtual void OnClientDisconnected(uint32_t /*nThreadId*/, const std::string& /*strUserName*/) {}
    virtual void OnTraceLine(int /*nType*/, const std::string& /*strText*/) {}
    virtual void OnBytesReceived(uint64_t /*nTotal*/) {}
    virtual void OnBytesSent(uint64_t /*nTotal*/) {}
    virtual void OnCounter(int /*nIndex*/, int64_t /*nValue*/) {}
};
