#include "engine/AcceptSocket.h"

CAcceptSocket::CAcceptSocket(CMessageLoop& loop, Receiver receiver) : CAsyncSocket(loop), m_Receiver(std::move(receiver))
{
}

void CAcceptSocket::OnAccept(int nError)
{
    if (nError != 0)
        return;
    // Take every connection that is pending now; a failed accept (the client
    // gave up meanwhile, or the process is out of descriptors) costs only
    // that connection, and the socket keeps listening.
    for (;;) {
        Handle hAccepted = Accept();
        if (hAccepted == INVALID_HANDLE)
            return;
        m_Receiver(hAccepted);
    }
}
