#pragma once
#include "platform/AsyncSocket.h"

#include <cstddef>
#include <cstdint>

// The byte stream under a TLS session: the connection's own non-blocking
// socket. Its calls mean what CAsyncSocket's calls of the same names mean:
//   Receive  >0 bytes read; 0 the peer closed; -1 failure (GetLastError,
//            EWOULDBLOCK: nothing there yet, readability is awaited);
//   Send     >0 bytes taken; -1 failure (EWOULDBLOCK: full, writability is
//            awaited);
//   SendAll  blocks until every byte is taken; FALSE on failure.
// So a TLS session over a CAsyncSocket keeps that socket's notifications:
// every read that finds nothing re-arms OnReceive, every write that would
// block arms OnSend.
class CTlsTransport
{
public:
    virtual ~CTlsTransport() = default;
    virtual int64_t Receive(void* pBuffer, size_t nLength) = 0;
    virtual int64_t Send(const void* pData, size_t nLength) = 0;
    virtual bool SendAll(const void* pData, size_t nLength) = 0;
    virtual int GetLastError() const = 0;
};

// A CAsyncSocket as the transport of a TLS session.
class CAsyncSocketTransport : public CTlsTransport
{
public:
    explicit CAsyncSocketTransport(CAsyncSocket& socket) : m_Socket(socket) {}

    int64_t Receive(void* pBuffer, size_t nLength) override { return m_Socket.Receive(pBuffer, nLength); }
    int64_t Send(const void* pData, size_t nLength) override { return m_Socket.Send(pData, nLength); }
    bool SendAll(const void* pData, size_t nLength) override { return m_Socket.SendAll(pData, nLength); }
    int GetLastError() const override { return m_Socket.GetLastError(); }

private:
    CAsyncSocket& m_Socket;
};
