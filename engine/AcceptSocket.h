#pragma once
#include "platform/AsyncSocket.h"

class CServerEngine;

// The listening socket: hands every pending connection to the engine.
class CAcceptSocket : public CAsyncSocket
{
public:
    using CAsyncSocket::CAsyncSocket;
    ~CAcceptSocket() override = default;

    CServerEngine* m_pEngine = nullptr;

protected:
    void OnAccept(int nError) override;
};
