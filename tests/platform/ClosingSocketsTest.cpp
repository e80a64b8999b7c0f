// Finished connections kept open for the peer's last bytes: each ends when
// the peer ends its side or at the deadline, never more than the bound are
// held, and what the peer sends meanwhile meets an open socket.
#include "platform/ClosingSockets.h"
#include "platform/MessageLoop.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

const milliseconds DEADLINE(1000);
// Bounds every wait for something that must happen.
const milliseconds LIMIT(5000);

// One end for the container, the other for the test, as the client.
struct SPair
{
    int hHeld = -1;
    int hPeer = -1;
    SPair()
    {
        int handles[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, handles), 0);
        hHeld = handles[0];
        hPeer = handles[1];
    }
    ~SPair() { ::close(hPeer); }
    SPair(const SPair&) = delete;
    SPair& operator=(const SPair&) = delete;
    // Whether the held end still takes bytes: a closed one fails the send.
    bool HeldEndTakesBytes() const { return ::send(hPeer, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1; }
};

class ClosingSocketsTest : public testing::Test
{
protected:
    // Runs the loop until the condition holds or the limit passes.
    template <class Condition> bool RunUntil(Condition condition, milliseconds limit = LIMIT)
    {
        const Clock::time_point end = Clock::now() + limit;
        while (!condition() && Clock::now() < end)
            m_Loop.Context().run_for(milliseconds(10));
        return condition();
    }

    CMessageLoop m_Loop;
};

TEST_F(ClosingSocketsTest, PeerSeesTheEndAtOnceAndItsLastBytesAreTaken)
{
    CClosingSockets closing(m_Loop, 4, DEADLINE);
    SPair pair;
    closing.Add(pair.hHeld);
    char byte;
    EXPECT_EQ(::recv(pair.hPeer, &byte, 1, MSG_DONTWAIT), 0) << "the sending side is shut at once";
    EXPECT_TRUE(pair.HeldEndTakesBytes());
    m_Loop.Context().run_for(milliseconds(50));
    EXPECT_TRUE(pair.HeldEndTakesBytes());
    EXPECT_EQ(closing.Held(), 1u);
}

TEST_F(ClosingSocketsTest, EachEndsWithThePeerOrAtTheDeadline)
{
    struct SCase
    {
        const char* pName;
        bool bPeerCloses;
        bool bPeerKeepsSending;
        bool bEndsBeforeDeadline;
    };
    const SCase cases[] = {
        {"peer ends its side", true, false, true},
        {"peer stays silent", false, false, false},
        {"peer keeps sending", false, true, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pName);
        CClosingSockets closing(m_Loop, 4, DEADLINE);
        SPair pair;
        const Clock::time_point start = Clock::now();
        closing.Add(pair.hHeld);
        if (c.bPeerCloses)
            ::shutdown(pair.hPeer, SHUT_WR);
        std::vector<char> chunk(4096, 'x');
        EXPECT_TRUE(RunUntil([&] {
            if (c.bPeerKeepsSending)
                (void)::send(pair.hPeer, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            return closing.Held() == 0;
        }));
        const auto elapsed = Clock::now() - start;
        if (c.bEndsBeforeDeadline) {
            EXPECT_LT(elapsed, DEADLINE);
        } else {
            EXPECT_GE(elapsed, DEADLINE);
        }
        EXPECT_FALSE(pair.HeldEndTakesBytes()) << "the held end is closed";
    }
}

TEST_F(ClosingSocketsTest, BeyondTheBoundTheOldestClosesAtOnce)
{
    CClosingSockets closing(m_Loop, 2, LIMIT);
    SPair first, second, third;
    closing.Add(first.hHeld);
    closing.Add(second.hHeld);
    closing.Add(third.hHeld);
    EXPECT_EQ(closing.Held(), 2u);
    EXPECT_FALSE(first.HeldEndTakesBytes());
    EXPECT_TRUE(second.HeldEndTakesBytes());
    EXPECT_TRUE(third.HeldEndTakesBytes());
}

TEST_F(ClosingSocketsTest, WhatIsHeldClosesWithTheContainer)
{
    SPair pair;
    {
        CClosingSockets closing(m_Loop, 4, LIMIT);
        closing.Add(pair.hHeld);
        EXPECT_TRUE(pair.HeldEndTakesBytes());
    }
    EXPECT_FALSE(pair.HeldEndTakesBytes());
    // Waits cancelled by the closing run without touching what is gone.
    m_Loop.Context().run_for(milliseconds(20));
}

} // namespace
