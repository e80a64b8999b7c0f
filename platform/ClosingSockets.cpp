#include "platform/ClosingSockets.h"

#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>
#include <cerrno>
#include <sys/socket.h>

namespace {

// What one turn reads before it waits again: a peer that keeps sending
// costs a bounded read per turn, and the deadline ends it.
constexpr size_t DRAIN_CHUNK = 16384;

} // namespace

struct CClosingSockets::SHeld
{
    SHeld(asio::io_context& context, CAsyncSocket::Handle hSocket) : socket(context, hSocket), timer(context) {}

    asio::posix::stream_descriptor socket;
    asio::steady_timer timer;
};

CClosingSockets::CClosingSockets(CMessageLoop& loop, size_t nMaxHeld, std::chrono::milliseconds deadline)
    : m_Loop(loop), m_nMaxHeld(nMaxHeld), m_Deadline(deadline)
{
}

// Each socket's destructor closes it and cancels its waits; a cancelled
// wait finds its entry gone and does nothing.
CClosingSockets::~CClosingSockets() = default;

void CClosingSockets::Add(CAsyncSocket::Handle hSocket)
{
    if (hSocket == CAsyncSocket::INVALID_HANDLE)
        return;
    ::shutdown(hSocket, SHUT_WR);
    if (m_nMaxHeld == 0) {
        CAsyncSocket::CloseHandle(hSocket);
        return;
    }
    if (m_Held.size() >= m_nMaxHeld)
        m_Held.pop_front();
    auto pHeld = std::make_shared<SHeld>(m_Loop.Context(), hSocket);
    m_Held.push_back(pHeld);
    std::weak_ptr<SHeld> weak = pHeld;
    pHeld->timer.expires_after(m_Deadline);
    pHeld->timer.async_wait([this, weak](const asio::error_code& error) {
        if (auto p = weak.lock(); p && !error)
            Drop(p.get());
    });
    AwaitPeer(pHeld);
}

void CClosingSockets::AwaitPeer(const std::shared_ptr<SHeld>& pHeld)
{
    std::weak_ptr<SHeld> weak = pHeld;
    pHeld->socket.async_wait(asio::posix::stream_descriptor::wait_read, [this, weak](const asio::error_code& error) {
        if (auto p = weak.lock(); p && !error)
            OnPeerReadable(p);
    });
}

void CClosingSockets::OnPeerReadable(const std::shared_ptr<SHeld>& pHeld)
{
    char buffer[DRAIN_CHUNK];
    int64_t n = CAsyncSocket::ReceiveAtOnce(pHeld->socket.native_handle(), buffer, sizeof buffer);
    if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR))) {
        AwaitPeer(pHeld);
        return;
    }
    Drop(pHeld.get());
}

void CClosingSockets::Drop(const SHeld* pHeld)
{
    m_Held.remove_if([pHeld](const std::shared_ptr<SHeld>& p) { return p.get() == pHeld; });
}
