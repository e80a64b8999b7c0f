#include "engine/AcceptSocket.h"

#include "engine/ServerEngine.h"

#include <cerrno>

void CAcceptSocket::OnAccept(int nError)
{
    if (nError != 0 || !m_pEngine)
        return;
    // Take every connection that is pending now; a failed accept (the client
    // gave up meanwhile, or the process is out of descriptors) costs only
    // that connection, and the socket keeps listening.
    for (;;) {
        Handle hAccepted = Accept();
        if (hAccepted == INVALID_HANDLE)
            return;
        m_pEngine->OnAcceptedConnection(hAccepted);
    }
}
