// Connections that would hold their slot without using it: no login within
// the login timeout, a partial line trickled byte by byte.
#include "tests/protocol/ProtocolFixture.h"
#include "tests/support/ExpectedReplies.h"
#include "tests/support/SocketCalls.h"

#include <cerrno>
#include <functional>
#include <poll.h>
#include <thread>
#include <sys/socket.h>

using namespace Expected;

namespace {

constexpr auto TICK = std::chrono::milliseconds(300);

// TRUE once the server has closed the connection (nothing unread is lost).
bool ClosedByServer(const CLineClient& client)
{
    char byte;
    return ::recv(client.Handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// What a client saw while it did its act every tick: the replies, whether
// the server closed the connection (within 15 s) and after how long.
struct SHeld
{
    std::vector<std::string> replies;
    bool bClosed = false;
    std::chrono::steady_clock::duration held{};
};

SHeld HoldTheSlot(uint16_t nPort, const std::function<void(CLineClient&)>& act,
                  std::chrono::seconds limit = std::chrono::seconds(15))
{
    SHeld held;
    CLineClient client(TICK);
    if (!client.Connect(nPort))
        return held;
    const auto started = std::chrono::steady_clock::now();
    while (!held.bClosed && std::chrono::steady_clock::now() - started < limit) {
        act(client);
        while (std::optional<std::string> strLine = client.ReadLine())
            held.replies.push_back(*strLine);
        held.bClosed = ClosedByServer(client);
    }
    held.held = std::chrono::steady_clock::now() - started;
    return held;
}

// At the shortest idle timeout a connection ends at the first tick after
// the clock's second has moved past its last command. Starting just after
// a second begins leaves most of it for the replies to back up; from then
// on the server waits in its send, where no tick comes.
void WaitForTheNextSecond()
{
    using namespace std::chrono;
    const auto next = ceil<seconds>(steady_clock::now().time_since_epoch());
    std::this_thread::sleep_until(steady_clock::time_point(next) + milliseconds(10));
}

} // namespace

// Whatever a connection sends, it ends unless logged in by the login
// timeout: with the idle timeout's own reply, after the timeout and not
// before.
TEST_F(ProtocolTest, LoginTimeoutEndsConnectionsThatDoNotLogIn)
{
    m_pEngine->SetFailedLoginDelay(0);
    m_pEngine->SetLoginTimeout(2);
    struct SCase
    {
        const char* pName;
        std::function<void(CLineClient&)> act;
    };
    const std::vector<SCase> cases = {
        {"silent", [](CLineClient&) {}},
        {"a byte at a time", [](CLineClient& client) { client.SendRaw("N"); }},
        {"a command a time", [](CLineClient& client) { client.SendLine("USER anna"); }},
        {"wrong passwords", [](CLineClient& client) { client.SendRaw("USER nobody\r\nPASS x\r\n"); }},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.pName);
        SHeld held = HoldTheSlot(Port(), test.act);
        EXPECT_TRUE(held.bClosed);
        ASSERT_FALSE(held.replies.empty());
        EXPECT_EQ(held.replies.front(), WELCOME);
        EXPECT_EQ(held.replies.back(), TIMED_OUT);
        EXPECT_GE(held.held, std::chrono::seconds(2));
    }
    EXPECT_TRUE(WaitForCurrentConnections(0));
}

// The login timeout ends nothing once the client is logged in.
TEST_F(ProtocolTest, LoginTimeoutSparesLoggedInConnections)
{
    m_pEngine->SetLoginTimeout(1);
    auto pClient = LogIn();
    const auto started = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(3500)) {
        ASSERT_EQ(pClient->Command("NOOP").value_or("<none>"), NOOP_OK);
        std::this_thread::sleep_for(TICK);
    }
}

// Only a whole command line (or a transfer's progress) counts as activity:
// a partial line trickled a byte at a time ends at the idle timeout like
// silence does.
TEST_F(ProtocolTest, PartialLineDoesNotKeepAConnectionAlive)
{
    m_pEngine->SetTimeout(0);
    m_pEngine->SetLoginTimeout(0);
    SHeld held = HoldTheSlot(Port(), [](CLineClient& client) { client.SendRaw("x"); });
    EXPECT_TRUE(held.bClosed);
    ASSERT_FALSE(held.replies.empty());
    EXPECT_EQ(held.replies.back(), TIMED_OUT);
}

// A client that sends commands but never reads the replies cannot keep its
// thread and its slot: once a reply has waited the idle timeout (here the
// shortest) for room, the connection ends and its end is traced. Each HELP
// here is answered with the whole list of commands, so the replies soon
// fill what the system holds for a client that does not read; and as many
// fit in one read of the server's, no idle tick comes between them.
TEST_F(ProtocolTest, ClientThatNeverReadsIsDroppedAfterTheTimeout)
{
    m_pEngine->SetTimeout(0);
    WaitForTheNextSecond();
    auto pClient = LogIn();
    int nSmall = 4096;
    ::setsockopt(pClient->Handle(), SOL_SOCKET, SO_RCVBUF, &nSmall, sizeof nSmall);
    timeval wait{2, 0};
    ::setsockopt(pClient->Handle(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    std::string strCommands;
    for (int i = 0; i < 1000; ++i)
        strCommands += "HELP\r\n";
    // Until the server takes no more (it is then waiting to send a reply)
    // for as long as a send waits, or has closed the connection.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < giveUp && SendAllBytes(pClient->Handle(), strCommands)) {
    }
    EXPECT_TRUE(m_Sink.WaitForText("Client disconnected from 127.0.0.1.", std::chrono::seconds(30)));
    EXPECT_TRUE(WaitForCurrentConnections(0));
    EXPECT_EQ(m_Sink.Count("Could not send reply, disconnected."), 1);
    EXPECT_EQ(m_Sink.Count("426 Connection timed out"), 0);
}
