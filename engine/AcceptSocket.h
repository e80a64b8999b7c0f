#pragma once
#include "platform/AsyncSocket.h"

#include <asio/steady_timer.hpp>
#include <functional>

// The listening socket: hands every pending connection to its receiver.
// While the process is out of descriptors, it tries again after a pause
// instead of at once (which would only fail again), and says so once.
class CAcceptSocket : private CAsyncSocket
{
public:
    using Receiver = std::function<void(Handle hAccepted)>;
    // Told (with the error number) when accepting starts to fail for want
    // of descriptors or memory; once until a connection is accepted again.
    using Starved = std::function<void(int nError)>;

    CAcceptSocket(CMessageLoop& loop, Receiver receiver, Starved starved);
    ~CAcceptSocket() override = default;

    using CAsyncSocket::GetLastError;
    using CAsyncSocket::GetLocalPort;
    using CAsyncSocket::Listen;

private:
    void OnAccept(int nError) override;
    void RetryLater();

    Receiver m_Receiver;
    Starved m_Starved;
    asio::steady_timer m_RetryTimer;
    bool m_bStarved = false;
};
