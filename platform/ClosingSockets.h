#pragma once
#include "platform/AsyncSocket.h"
#include "platform/MessageLoop.h"

#include <chrono>
#include <cstddef>
#include <list>
#include <memory>

// Connections this side has finished with, each kept open with its sending
// side shut until the peer ends its own side, resets, or a deadline passes.
// What the peer still sends after our last bytes (a TLS close_notify, an
// acknowledgement) then meets an open socket instead of one the system may
// already have dropped and answers with a reset, which would make the
// peer's own last write fail. Whatever arrives is read and dropped. At most
// a few are held: beyond that, the oldest is closed at once. Lives on the
// loop's thread; closes what it still holds when destroyed.
class CClosingSockets
{
public:
    CClosingSockets(CMessageLoop& loop, size_t nMaxHeld, std::chrono::milliseconds deadline);
    ~CClosingSockets();
    CClosingSockets(const CClosingSockets&) = delete;
    CClosingSockets& operator=(const CClosingSockets&) = delete;

    // Takes over a connected handle whose last bytes have been sent.
    void Add(CAsyncSocket::Handle hSocket);
    size_t Held() const { return m_Held.size(); }

private:
    struct SHeld;
    void AwaitPeer(const std::shared_ptr<SHeld>& pHeld);
    void OnPeerReadable(const std::shared_ptr<SHeld>& pHeld);
    void Drop(const SHeld* pHeld);

    CMessageLoop& m_Loop;
    const size_t m_nMaxHeld;
    const std::chrono::milliseconds m_Deadline;
    std::list<std::shared_ptr<SHeld>> m_Held;
};
