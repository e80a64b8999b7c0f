#include "engine/AcceptSocket.h"

#include <chrono>

namespace {

// Long enough not to spin, short enough that a freed descriptor is used
// soon; the connections wait in the listen queue meanwhile.
constexpr auto RETRY_PAUSE = std::chrono::milliseconds(100);

} // namespace

CAcceptSocket::CAcceptSocket(CMessageLoop& loop, Receiver receiver, Starved starved)
    : CAsyncSocket(loop), m_Receiver(std::move(receiver)), m_Starved(std::move(starved)), m_RetryTimer(loop.Context())
{
}

void CAcceptSocket::OnAccept(int nError)
{
    if (nError != 0)
        return;
    // Take every connection that is pending now; a failed accept (the client
    // gave up meanwhile) costs only that connection, and the socket keeps
    // listening.
    for (;;) {
        Handle hAccepted = Accept();
        if (hAccepted == INVALID_HANDLE) {
            if (IsOutOfResources(GetLastError()))
                RetryLater();
            return;
        }
        m_bStarved = false;
        m_Receiver(hAccepted);
    }
}

void CAcceptSocket::RetryLater()
{
    if (!m_bStarved) {
        m_bStarved = true;
        m_Starved(GetLastError());
    }
    m_RetryTimer.expires_after(RETRY_PAUSE);
    m_RetryTimer.async_wait([this](const asio::error_code& error) {
        if (!error)
            ResumeAccepting();
    });
}
