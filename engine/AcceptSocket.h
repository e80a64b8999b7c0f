#pragma once
#include "platform/AsyncSocket.h"

#include <functional>

// The listening socket: hands every pending connection to its receiver.
class CAcceptSocket : private CAsyncSocket
{
public:
    using Receiver = std::function<void(Handle hAccepted)>;

    CAcceptSocket(CMessageLoop& loop, Receiver receiver);
    ~CAcceptSocket() override = default;

    using CAsyncSocket::GetLastError;
    using CAsyncSocket::GetLocalPort;
    using CAsyncSocket::Listen;

private:
    void OnAccept(int nError) override;

    Receiver m_Receiver;
};
