// What one address may do: failed logins ban it for a while (each kind of
// guess counts, successful logins never do), the ban is refused at the
// greeting, ends by itself and comes back doubled, and a limit of
// connections at once applies per address.
#include "tests/protocol/ProtocolFixture.h"
#include "tests/support/ExpectedReplies.h"

#include <thread>

using namespace Expected;

namespace {

SServerLimits Banning(int32_t nFailures, int32_t nWindow, int32_t nDuration)
{
    SServerLimits limits;
    limits.m_nAutoBanFailures = nFailures;
    limits.m_nAutoBanWindow = nWindow;
    limits.m_nAutoBanDuration = nDuration;
    return limits;
}

class AddressLimitTest : public ProtocolTest
{
protected:
    void SetUp() override
    {
        ProtocolTest::SetUp();
        m_pEngine->SetFailedLoginDelay(0);
        AddPasswordAccount("pat", "right");
    }

    // The greeting (or the refusal) a new connection from the address gets.
    // A refused connection counts until its thread has ended, so the next
    // one waits for that.
    std::string Greeting(const std::string& strSource)
    {
        const int64_t nBefore = m_pEngine->GetCounter(COUNTER_CURRENT_CONNECTIONS);
        std::string strFirst;
        Connect(&strFirst, strSource).reset();
        EXPECT_TRUE(WaitUntil([&] { return m_pEngine->GetCounter(COUNTER_CURRENT_CONNECTIONS) <= nBefore; }));
        return strFirst;
    }

    // One login from the address, to its reply.
    std::string Login(const std::string& strSource, const std::string& strUser, const std::string& strPassword)
    {
        std::string strFirst;
        auto pClient = Connect(&strFirst, strSource);
        if (strFirst != WELCOME)
            return strFirst;
        EXPECT_EQ(pClient->Command("USER " + strUser).value_or(""), USER_OK);
        return pClient->Command("PASS " + strPassword).value_or("");
    }
};

TEST_F(AddressLimitTest, EachKindOfGuessCountsAndTheLimitBans)
{
    m_pEngine->SetLimits(Banning(3, 300, 900));
    // Wrong password, unknown user, disabled account: one of each.
    EXPECT_EQ(Login("127.0.0.2", "pat", "wrong"), LOGIN_INCORRECT);
    EXPECT_EQ(Login("127.0.0.2", "nobody", "x"), LOGIN_INCORRECT);
    EXPECT_EQ(Greeting("127.0.0.2"), WELCOME) << "two failures are not yet the limit";
    EXPECT_EQ(Login("127.0.0.2", "off", "x"), LOGIN_INCORRECT);

    std::string strFirst;
    auto pBanned = Connect(&strFirst, "127.0.0.2");
    EXPECT_EQ(strFirst, TOO_MANY_FAILED_LOGINS);
    EXPECT_TRUE(pBanned->WaitClosed());
    EXPECT_EQ(Greeting("127.0.0.3"), WELCOME) << "another address is not banned";

    const std::vector<std::string> expected = {
        "Login failed for user 'pat' from 127.0.0.2: wrong password",
        "Login failed for user 'nobody' from 127.0.0.2: unknown user",
        "Login failed for user 'off' from 127.0.0.2: account disabled",
        "Address 127.0.0.2 banned for 900 s after 3 failed logins",
    };
    std::vector<std::string> seen;
    for (const std::string& strText : m_Sink.Texts()) {
        if (strText.starts_with("Login failed") || strText.starts_with("Address "))
            seen.push_back(strText);
    }
    EXPECT_EQ(seen, expected);
    for (const CRecordingSink::SLine& line : m_Sink.Lines()) {
        if (line.strText.starts_with("Login failed") || line.strText.starts_with("Address ")) {
            EXPECT_EQ(line.nType, TRACE_ERROR) << line.strText;
        }
    }
    ASSERT_EQ(m_pEngine->GetBans().size(), 1u);
    EXPECT_EQ(m_pEngine->GetBans()[0].strAddress, "127.0.0.2");
    EXPECT_EQ(m_pEngine->GetBans()[0].nFailures, 3);
}

TEST_F(AddressLimitTest, SuccessfulLoginsNeverBan)
{
    m_pEngine->SetLimits(Banning(2, 300, 900));
    for (int n = 0; n < 20; ++n) {
        EXPECT_EQ(Login("127.0.0.4", "pat", "right"), LOGGED_IN);
        EXPECT_EQ(Login("127.0.0.4", "anna", "anything"), LOGGED_IN);
    }
    // One failure among them is still one.
    EXPECT_EQ(Login("127.0.0.4", "pat", "wrong"), LOGIN_INCORRECT);
    EXPECT_EQ(Login("127.0.0.4", "pat", "right"), LOGGED_IN);
    EXPECT_TRUE(m_pEngine->GetBans().empty());
    int nFailedLines = 0;
    for (const std::string& strText : m_Sink.Texts())
        nFailedLines += strText.starts_with("Login failed");
    EXPECT_EQ(nFailedLines, 1);
}

TEST_F(AddressLimitTest, ZeroFailuresTurnBanningOff)
{
    m_pEngine->SetLimits(Banning(0, 300, 900));
    for (int n = 0; n < 12; ++n)
        EXPECT_EQ(Login("127.0.0.5", "pat", "wrong"), LOGIN_INCORRECT);
    EXPECT_EQ(Greeting("127.0.0.5"), WELCOME);
    EXPECT_EQ(m_Sink.Count("Login failed"), 12) << "failures are traced all the same";
}

// A connection opened before the ban guesses no more: its next PASS is
// refused for the address, without looking at the password, and closed.
TEST_F(AddressLimitTest, ABanEndsTheGuessingOfConnectionsAlreadyOpen)
{
    m_pEngine->SetLimits(Banning(2, 300, 900));
    std::string strFirst;
    auto pEarly = Connect(&strFirst, "127.0.0.6");
    ASSERT_EQ(strFirst, WELCOME);
    EXPECT_EQ(Login("127.0.0.6", "pat", "wrong"), LOGIN_INCORRECT);
    EXPECT_EQ(Login("127.0.0.6", "pat", "wrong"), LOGIN_INCORRECT);
    EXPECT_EQ(pEarly->Command("USER pat").value_or(""), USER_OK);
    EXPECT_EQ(pEarly->Command("PASS right").value_or(""), TOO_MANY_FAILED_LOGINS);
    EXPECT_TRUE(pEarly->WaitClosed());
    EXPECT_EQ(m_Sink.Count("Login failed for user 'pat' from 127.0.0.6: address blocked"), 1);
    EXPECT_EQ(m_pEngine->GetBans()[0].nFailures, 2) << "a refusal for the address is no guess";
}

// Allowed under BlockAll, an address can still guess, and is banned.
TEST_F(AddressLimitTest, AnAllowedAddressIsBannedAllTheSame)
{
    ASSERT_TRUE(m_pEngine->GetAddressFilter().SetAllowedList({"127.0.0.7"}));
    m_pEngine->SetBlockAll(true);
    m_pEngine->SetLimits(Banning(2, 300, 900));
    EXPECT_EQ(Greeting("127.0.0.8"), ADDRESS_REJECTED);
    EXPECT_EQ(Login("127.0.0.7", "pat", "wrong"), LOGIN_INCORRECT);
    EXPECT_EQ(Login("127.0.0.7", "pat", "wrong"), LOGIN_INCORRECT);
    EXPECT_EQ(Greeting("127.0.0.7"), TOO_MANY_FAILED_LOGINS);
}

TEST_F(AddressLimitTest, LiftingABanAdmitsTheAddressAgain)
{
    m_pEngine->SetLimits(Banning(1, 300, 900));
    EXPECT_EQ(Login("127.0.0.9", "pat", "wrong"), LOGIN_INCORRECT);
    EXPECT_EQ(Greeting("127.0.0.9"), TOO_MANY_FAILED_LOGINS);
    std::string strGroup;
    EXPECT_FALSE(m_pEngine->LiftBan("127.0.0.10", strGroup));
    EXPECT_TRUE(m_pEngine->LiftBan("127.0.0.9", strGroup));
    EXPECT_EQ(strGroup, "127.0.0.9");
    EXPECT_EQ(Greeting("127.0.0.9"), WELCOME);
    EXPECT_EQ(m_Sink.Count("Ban of 127.0.0.9 lifted"), 1);
    EXPECT_TRUE(m_pEngine->GetBans().empty());
}

// With bans of a second: the end is traced, one failure right after it bans
// again for twice as long, and failures older than the window count no more.
TEST_F(AddressLimitTest, ABanEndsByItselfAndComesBackDoubled)
{
    m_pEngine->SetLimits(Banning(2, 1, 1));
    EXPECT_EQ(Login("127.0.0.11", "pat", "wrong"), LOGIN_INCORRECT);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Login("127.0.0.11", "pat", "wrong"), LOGIN_INCORRECT);
    ASSERT_TRUE(m_Sink.WaitForText("Address 127.0.0.11 banned for 1 s after 2 failed logins"));
    ASSERT_TRUE(m_Sink.WaitForText("Ban of 127.0.0.11 ended"));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
    EXPECT_EQ(Login("127.0.0.11", "pat", "wrong"), LOGIN_INCORRECT);
    ASSERT_TRUE(m_Sink.WaitForText("Address 127.0.0.11 banned for 2 s after 1 failed logins"));
    EXPECT_EQ(Greeting("127.0.0.11"), TOO_MANY_FAILED_LOGINS);

    // Two failures further apart than the window ban nothing.
    EXPECT_EQ(Login("127.0.0.12", "pat", "wrong"), LOGIN_INCORRECT);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(Login("127.0.0.12", "pat", "wrong"), LOGIN_INCORRECT);
    EXPECT_EQ(Greeting("127.0.0.12"), WELCOME);
}

// The user name is the client's text: a line break in it cannot make a
// second failed-login line (fail2ban would ban the address it names).
TEST_F(AddressLimitTest, TheFailedLoginLineCannotBeForged)
{
    std::string strFirst;
    auto pClient = Connect(&strFirst, "127.0.0.13");
    ASSERT_TRUE(pClient->SendRaw("USER x\nLogin failed for user 'y' from 192.0.2.1: wrong password\r\n"));
    EXPECT_EQ(pClient->ReadReply().value_or(""), USER_OK);
    EXPECT_EQ(pClient->Command("PASS z").value_or(""), LOGIN_INCORRECT);
    // (USER takes the name in lower case.)
    EXPECT_EQ(m_Sink.Count("Login failed for user 'x\\x0alogin failed for user 'y' from 192.0.2.1: wrong password' "
                           "from 127.0.0.13: unknown user"),
              1);
    int nFailedLines = 0;
    for (const std::string& strText : m_Sink.Texts())
        nFailedLines += strText.starts_with("Login failed");
    EXPECT_EQ(nFailedLines, 1);
}

TEST_F(AddressLimitTest, ConnectionsPerAddressAreLimited)
{
    m_pEngine->SetMaxUsers(10);
    SServerLimits limits;
    limits.m_nMaxUsersPerAddress = 2;
    m_pEngine->SetLimits(limits);
    std::string strFirst;
    auto pOne = Connect(&strFirst, "127.0.0.14");
    EXPECT_EQ(strFirst, WELCOME);
    auto pTwo = Connect(&strFirst, "127.0.0.14");
    EXPECT_EQ(strFirst, WELCOME);
    const int64_t nTotal = m_pEngine->GetCounter(COUNTER_TOTAL_CONNECTIONS);
    auto pThree = Connect(&strFirst, "127.0.0.14");
    EXPECT_EQ(strFirst, TOO_MANY_FROM_ADDRESS);
    EXPECT_TRUE(pThree->WaitClosed());
    EXPECT_EQ(m_pEngine->GetCounter(COUNTER_TOTAL_CONNECTIONS), nTotal + 1) << "counted like any refusal";
    EXPECT_EQ(Greeting("127.0.0.15"), WELCOME) << "another address has its own count";
    // A freed place can be taken again.
    pOne.reset();
    ASSERT_TRUE(WaitForCurrentConnections(1));
    auto pFour = Connect(&strFirst, "127.0.0.14");
    EXPECT_EQ(strFirst, WELCOME);
    // 0: no limit but MaxUsers.
    m_pEngine->SetLimits(SServerLimits());
    std::vector<std::unique_ptr<CLineClient>> clients;
    for (int n = 0; n < 5; ++n) {
        clients.push_back(Connect(&strFirst, "127.0.0.14"));
        EXPECT_EQ(strFirst, WELCOME);
    }
}

// What the address itself has done (a ban, then its connections at once)
// is told before the server's room, and the room before the address
// filter. Each refusal is one trace line with its reason and one count in
// Total Connections.
TEST_F(AddressLimitTest, RefusalsComeInTheirOrder)
{
    SServerLimits limits = Banning(1, 300, 900);
    limits.m_nMaxUsersPerAddress = 1;
    m_pEngine->SetLimits(limits);
    m_pEngine->SetMaxUsers(1);
    ASSERT_TRUE(m_pEngine->GetAddressFilter().SetBlockedList({"127.0.0.17"}));
    const int64_t nTotal = m_pEngine->GetCounter(COUNTER_TOTAL_CONNECTIONS);
    std::string strFirst;
    auto pHeld = Connect(&strFirst, "127.0.0.16");
    ASSERT_EQ(strFirst, WELCOME);
    // Full too, and the address at its limit: the limit is told.
    EXPECT_EQ(Greeting("127.0.0.16"), TOO_MANY_FROM_ADDRESS);
    EXPECT_EQ(pHeld->Command("USER pat").value_or(""), USER_OK);
    EXPECT_EQ(pHeld->Command("PASS wrong").value_or(""), LOGIN_INCORRECT);
    // Full, at its limit and banned: the ban is told.
    EXPECT_EQ(Greeting("127.0.0.16"), TOO_MANY_FAILED_LOGINS);
    // Another address, full and blocked: the server's room is told.
    EXPECT_EQ(Greeting("127.0.0.17"), TOO_MANY_USERS);
    m_pEngine->SetMaxUsers(10);
    EXPECT_EQ(Greeting("127.0.0.17"), ADDRESS_REJECTED);

    ASSERT_TRUE(WaitForCurrentConnections(1));
    EXPECT_EQ(m_pEngine->GetCounter(COUNTER_TOTAL_CONNECTIONS), nTotal + 5);
    for (const char* szLine : {"Refused connection from 127.0.0.16: too many connections from its address.",
                               "Refused connection from 127.0.0.16: banned after failed logins.",
                               "Refused connection from 127.0.0.17: too many users.",
                               "Refused connection from 127.0.0.17: rejected by the address filter."}) {
        EXPECT_EQ(m_Sink.Count(szLine), 1) << szLine;
    }
    EXPECT_EQ(m_Sink.Count("Refused connection"), 4);
    EXPECT_EQ(m_Sink.Count("Client connected from 127.0.0.16."), 1) << "only the one let in";
}

} // namespace
