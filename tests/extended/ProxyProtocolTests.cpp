// Clients behind a load balancer that names them with the PROXY header
// (ProxyProtocolFrom): the header's client is the client for everything
// the server decides by address; a balancer's connection without a valid
// header is closed before any greeting; its health checks are answered
// quietly; passive data comes through the balancer in both of its usual
// set-ups.
#include "engine/EngineTypes.h"
#include "tests/extended/ExtendedFixture.h"
#include "tests/extended/ExtendedReplies.h"
#include "tests/support/ExpectedReplies.h"
#include "tests/support/ProxyHeaderBytes.h"

using namespace Expected;
using namespace ProxyHeaderBytes;

namespace {

const std::string BALANCER = "127.0.0.9";
const std::string CLIENT = "127.0.0.21";
const std::string OTHER_CLIENT = "127.0.0.22";
const std::string SERVER = "127.0.0.1";
const std::string REFUSED_FROM_BALANCER = "Refused connection from 127.0.0.9: ";

class ProxyProtocolTest : public ExtendedTest
{
protected:
    void SetUp() override
    {
        ExtendedTest::SetUp();
        m_Root.WriteFile("f.txt", "the file");
        // Runs before each test body, so a test starts with the balancer listed and no header
        // expected on data connections; one that needs the other set-up calls UseBalancer again.
        UseBalancer(false);
    }

    void UseBalancer(bool bOnData)
    {
        Configure(
            [bOnData](SConfiguration& configuration) {
                configuration.m_ProxyProtocolFrom = {BALANCER};
                configuration.m_bProxyProtocolOnData = bOnData;
            },
            true);
    }

    std::string Header(const std::string& strClient) const
    {
        // The destination port is the server's real one, which is known only once the fixture is
        // up.
        return V2Proxy(AF_INET, strClient, SERVER, 40000, Port());
    }

    // A connection from the balancer that begins with the bytes; its first
    // reply, or "<none>" when the server sends none before it closes.
    std::unique_ptr<CLineClient> FromBalancer(const std::string& strBytes, std::string& strFirst)
    {
        auto pClient = std::make_unique<CLineClient>();
        // Non-fatal checks, because the fatal ASSERT macros work only in functions that return
        // void.
        EXPECT_TRUE(pClient->Connect(Port(), SERVER, BALANCER));
        if (!strBytes.empty()) {
            EXPECT_TRUE(pClient->SendRaw(strBytes));
        }
        strFirst = pClient->ReadReply().value_or("<none>");
        return pClient;
    }

    std::string GreetingFor(const std::string& strClient)
    {
        std::string strFirst;
        // The returned client is a temporary, destroyed at the end of this statement, so only the
        // greeting outlives the call. A test that needs the connection to stay must call
        // FromBalancer itself and keep the pointer.
        FromBalancer(Header(strClient), strFirst);
        return strFirst;
    }

    // Logs in over one relayed connection. The header must be the first thing on the wire, and
    // each command waits for its reply before the next is sent. The caller holds the session
    // through the returned pointer.
    std::unique_ptr<CLineClient> RelayedLogIn(const std::string& strClient, const std::string& strPassword = "any")
    {
        std::string strFirst;
        auto pClient = FromBalancer(Header(strClient), strFirst);
        EXPECT_EQ(strFirst, WELCOME);
        EXPECT_EQ(pClient->Command("USER anna").value_or(""), USER_OK);
        EXPECT_EQ(pClient->Command("PASS " + strPassword).value_or(""), LOGGED_IN);
        return pClient;
    }
};

struct SHeaderCase
{
    // Becomes the last part of the test's name, so it must be unique within the suite and made of
    // letters, digits and underscores.
    const char* pName;
    std::string strHeader;
};

class RelayedClientTest : public ProxyProtocolTest, public ::testing::WithParamInterface<SHeaderCase>
{
};

TEST_P(RelayedClientTest, IsTheHeadersClientInTheTraceAndTheOnlineUsers)
{
    // The first command may come in the same packet as the header.
    std::string strFirst;
    // Two replies must follow this one send, in order: the greeting and the answer to USER. If the
    // bytes behind the header were dropped, the second read would find no reply.
    auto pClient = FromBalancer(GetParam().strHeader + "USER anna\r\n", strFirst);
    EXPECT_EQ(strFirst, WELCOME);
    EXPECT_EQ(pClient->ReadReply().value_or(""), USER_OK);
    EXPECT_EQ(pClient->Command("PASS any").value_or(""), LOGGED_IN);
    EXPECT_TRUE(m_Sink.WaitForText("Client connected from 127.0.0.21 through 127.0.0.9."));
    EXPECT_EQ(m_Sink.UserAddresses(), std::vector<std::string>{CLIENT});
}

// Port 21 is a fixed value here, since Port() belongs to a running fixture and the parameters are
// built before one exists. Both headers name CLIENT, so the same expected trace line serves both
// versions.
INSTANTIATE_TEST_SUITE_P(Versions, RelayedClientTest,
                         ::testing::Values(SHeaderCase{"V1", V1Line("TCP4", CLIENT, SERVER, 40000, 21)},
                                           SHeaderCase{"V2", V2Proxy(AF_INET, CLIENT, SERVER, 40000, 21)}),
                         [](const ::testing::TestParamInfo<SHeaderCase>& info) { return info.param.pName; });

struct SRefusalCase
{
    const char* pName;
    std::string strBytes;
    // Ends the sending side after the bytes, for the case where the end of the stream, and not its
    // content, decides.
    bool bCloseAfter;
    std::string strReason;
};

class MissingHeaderTest : public ProxyProtocolTest, public ::testing::WithParamInterface<SRefusalCase>
{
};

TEST_P(MissingHeaderTest, ClosesWithoutAGreetingAndOneTraceLine)
{
    const SRefusalCase& refusal = GetParam();
    auto pClient = std::make_unique<CLineClient>();
    ASSERT_TRUE(pClient->Connect(Port(), SERVER, BALANCER));
    if (!refusal.strBytes.empty()) {
        ASSERT_TRUE(pClient->SendRaw(refusal.strBytes));
    }
    // A half close: the server reads the end of the stream while this side can still receive, so a
    // greeting sent after all would show in the read below.
    if (refusal.bCloseAfter)
        ::shutdown(pClient->Handle(), SHUT_WR);
    EXPECT_EQ(pClient->ReadLine().value_or("<none>"), "<none>");
    EXPECT_TRUE(pClient->WaitClosed());
    // Waiting for the reason first means that the refusal is in the trace before its lines are
    // counted. A refused connection still adds to the total, while the current count is back at 0.
    EXPECT_TRUE(m_Sink.WaitForText(REFUSED_FROM_BALANCER + refusal.strReason));
    EXPECT_EQ(m_Sink.Count("Refused connection"), 1);
    EXPECT_EQ(m_Sink.Count("Client connected"), 0);
    EXPECT_TRUE(WaitForCounter(COUNTER_TOTAL_CONNECTIONS, 1));
    EXPECT_EQ(m_pEngine->GetCounter(COUNTER_CURRENT_CONNECTIONS), 0);
}

// "Nothing" keeps the connection open and silent until the 3 s run out. "CutShort" sends the first
// 8 of the signature's 12 bytes, which could still become a header, so only the half close settles
// it. "ACommand" fails on its beginning; "BadLine" begins correctly, but its address 1.2.3 has
// three parts instead of four.
INSTANTIATE_TEST_SUITE_P(
    Starts, MissingHeaderTest,
    ::testing::Values(SRefusalCase{"Nothing", "", false, "no PROXY header from the balancer within 3 s."},
                      SRefusalCase{"ACommand", "USER anna\r\n", false,
                                   "not a valid PROXY header (the connection does not begin with a PROXY header)."},
                      SRefusalCase{"CutShort", V2_SIGNATURE.substr(0, 8), true,
                                   "closed by the balancer within its PROXY header."},
                      SRefusalCase{"BadLine", "PROXY TCP4 1.2.3 4.5.6.7 1 2\r\n", false,
                                   "not a valid PROXY header (the PROXY line's addresses or ports are malformed)."}),
    [](const ::testing::TestParamInfo<SRefusalCase>& info) { return info.param.pName; });

// Refused before the greeting when the header is there as the connection
// is taken, or ended at it when it comes later; never answered.
TEST_F(ProxyProtocolTest, AHeaderFromAnAddressThatIsNoBalancerIsRefused)
{
    CLineClient client;
    ASSERT_TRUE(client.Connect(Port(), SERVER, CLIENT));
    ASSERT_TRUE(client.SendRaw(Header(OTHER_CLIENT)));
    std::string strFirst = client.ReadLine().value_or("<none>");
    if (strFirst == WELCOME)
        strFirst = client.ReadLine().value_or("<none>");
    EXPECT_EQ(strFirst, "<none>");
    EXPECT_TRUE(client.WaitClosed());
    EXPECT_TRUE(m_Sink.WaitForText("a PROXY header from an address ProxyProtocolFrom does not list."));
    EXPECT_EQ(m_Sink.UserAddresses(), std::vector<std::string>{});
    // A direct client that sends no header is served as ever.
    std::string strGreeting;
    // Comes from the very address that the refused header named, so that header has left nothing
    // behind against it.
    auto pDirect = Connect(&strGreeting, OTHER_CLIENT);
    EXPECT_EQ(strGreeting, WELCOME);
}

TEST_F(ProxyProtocolTest, AClientBehindTheBalancerCannotNameItselfAgain)
{
    std::string strFirst;
    auto pClient = FromBalancer(Header(CLIENT), strFirst);
    EXPECT_EQ(strFirst, WELCOME);
    ASSERT_TRUE(pClient->SendRaw(V1Line("TCP4", OTHER_CLIENT, SERVER, 40000, 21) + "USER anna\r\n"));
    EXPECT_EQ(pClient->ReadLine().value_or("<none>"), "<none>");
    EXPECT_TRUE(pClient->WaitClosed());
    EXPECT_TRUE(
        m_Sink.WaitForText("Closed the connection: a PROXY header from an address ProxyProtocolFrom does not list."));
    EXPECT_EQ(m_Sink.UserAddresses(), std::vector<std::string>{});
}

TEST_F(ProxyProtocolTest, HealthChecksAreAnsweredWithoutATraceOrACount)
{
    {
        // A check that only connects.
        CLineClient check;
        // The object leaves scope with this block, which ends the connection without a byte sent.
        // The "Nothing" case of MissingHeaderTest differs in staying open, and is refused and
        // counted.
        ASSERT_TRUE(check.Connect(Port(), SERVER, BALANCER));
    }
    std::string strFirst;
    // A version 2 header with the LOCAL command, by which a balancer speaks for itself and names
    // no client. It gets the normal greeting, and then the server closes the connection from its
    // side.
    auto pLocal = FromBalancer(V2Header(0x20, 0x00, ""), strFirst);
    EXPECT_EQ(strFirst, WELCOME);
    EXPECT_TRUE(pLocal->WaitClosed());
    // A client after them is the first connection the server counts.
    auto pClient = RelayedLogIn(CLIENT);
    EXPECT_EQ(m_pEngine->GetCounter(COUNTER_TOTAL_CONNECTIONS), 1);
    EXPECT_EQ(m_Sink.Count("Refused connection"), 0);
    EXPECT_EQ(m_Sink.Count("Client connected"), 1);
}

TEST_F(ProxyProtocolTest, TheFilterAndTheLimitsActOnTheHeadersClient)
{
    ASSERT_TRUE(m_pEngine->GetAddressFilter().SetBlockedList({CLIENT}));
    EXPECT_EQ(GreetingFor(CLIENT), ADDRESS_REJECTED);
    EXPECT_EQ(GreetingFor(OTHER_CLIENT), WELCOME);
    // Emptied again, or the filter would reject CLIENT before the limit below could act.
    ASSERT_TRUE(m_pEngine->GetAddressFilter().SetBlockedList({}));

    SServerLimits limits;
    limits.m_nMaxUsersPerAddress = 1;
    m_pEngine->SetLimits(limits);
    std::string strFirst;
    // Has to stay in scope, as it holds the one place CLIENT is allowed. If users were counted by
    // the balancer's address, OTHER_CLIENT would be refused below as well.
    auto pFirst = FromBalancer(Header(CLIENT), strFirst);
    EXPECT_EQ(strFirst, WELCOME);
    EXPECT_EQ(GreetingFor(CLIENT), TOO_MANY_FROM_ADDRESS);
    EXPECT_EQ(GreetingFor(OTHER_CLIENT), WELCOME);
}

TEST_F(ProxyProtocolTest, FailedLoginsBanTheHeadersClientNotTheBalancer)
{
    AddPasswordAccount("pat", "right");
    m_pEngine->SetFailedLoginDelay(0);
    SServerLimits limits;
    limits.m_nAutoBanFailures = 2;
    m_pEngine->SetLimits(limits);
    // Each try is a new connection, so the failures must add up across connections. The greeting
    // on the second try shows that one failure does not ban yet; the second failure reaches the
    // limit of 2.
    for (int nTry = 0; nTry < 2; ++nTry) {
        std::string strFirst;
        auto pClient = FromBalancer(Header(CLIENT), strFirst);
        ASSERT_EQ(strFirst, WELCOME);
        EXPECT_EQ(pClient->Command("USER pat").value_or(""), USER_OK);
        EXPECT_EQ(pClient->Command("PASS wrong").value_or(""), LOGIN_INCORRECT);
    }
    EXPECT_TRUE(m_Sink.WaitForText("Login failed for user 'pat' from 127.0.0.21: wrong password"));
    EXPECT_EQ(GreetingFor(CLIENT), TOO_MANY_FAILED_LOGINS);
    EXPECT_EQ(GreetingFor(OTHER_CLIENT), WELCOME);
}

TEST_F(ProxyProtocolTest, PortMustNameTheHeadersClient)
{
    auto pClient = RelayedLogIn(CLIENT);
    {
        CDataListener balancer(BALANCER);
        // PORT is accepted even for the balancer's address; the refusal comes with LIST, when the
        // data connection is needed. The session survives it and takes another PORT afterwards.
        EXPECT_EQ(pClient->Command(balancer.PortCommand()).value_or(""), PORT_OK);
        EXPECT_EQ(pClient->Command("LIST").value_or(""), CANT_OPEN_DATA);
    }
    CDataListener client(CLIENT);
    EXPECT_EQ(pClient->Command(client.PortCommand()).value_or(""), PORT_OK);
    // An empty socket with a listener makes this an active transfer, in which the server connects
    // to the listener. The passive tests pass a connected socket and no listener.
    const STransfer transfer = FinishTransfer(*pClient, CDataSocket(), &client, "RETR f.txt", std::nullopt);
    EXPECT_EQ(transfer.strData, "the file");
}

// How a passive data connection reaches the server: through the balancer,
// with a PROXY header (ProxyProtocolOnData) or without.
class PassiveThroughBalancerTest : public ProxyProtocolTest, public ::testing::WithParamInterface<bool>
{
protected:
    bool OnData() const { return GetParam(); }

    // A data connection through the balancer for the client.
    CDataSocket Relayed(uint16_t nPort, const std::string& strClient)
    {
        CDataSocket data;
        EXPECT_TRUE(data.Connect(SERVER, nPort, BALANCER));
        if (OnData()) {
            EXPECT_TRUE(data.SendAll(Header(strClient)));
        }
        return data;
    }
};

TEST_P(PassiveThroughBalancerTest, PasvNamesTheBalancerAndOnlyTheClientsDataIsTaken)
{
    // SetUp has configured the server without headers on data connections, so the parameter is
    // applied here, before the log-in.
    UseBalancer(OnData());
    auto pClient = RelayedLogIn(CLIENT);
    for (const bool bEpsv : {false, true}) {
        SCOPED_TRACE(bEpsv ? "EPSV" : "PASV");
        uint16_t nPort = 0;
        if (bEpsv) {
            // The EPSV reply carries a port but no host, so only PASV has an address to compare. A
            // reply that does not parse becomes 0 and stops the test below.
            nPort = ParseExtendedPassiveReply(pClient->Command("EPSV").value_or("")).value_or(0);
        } else {
            std::optional<SPassiveAddress> address = Pasv(*pClient);
            ASSERT_TRUE(address);
            // The address the client reached the balancer at.
            EXPECT_EQ(address->strHost, SERVER);
            nPort = address->nPort;
        }
        ASSERT_NE(nPort, 0);
        // Someone else first: through the balancer for another client, or
        // from another address; the port goes on waiting for the client.
        CDataSocket intruder;
        // In the set-up without headers, a connection from the balancer passes as the client's, so
        // the stranger has to come directly from another address to be told apart.
        if (OnData()) {
            intruder = Relayed(nPort, OTHER_CLIENT);
        } else {
            ASSERT_TRUE(intruder.Connect(SERVER, nPort, OTHER_CLIENT));
        }
        EXPECT_TRUE(intruder.WaitClosed());
        EXPECT_TRUE(m_Sink.WaitForText(OnData() ? "Refused data connection from 127.0.0.22 through 127.0.0.9"
                                                : "Refused data connection from 127.0.0.22: not the client's"));
        const STransfer transfer =
            FinishTransfer(*pClient, Relayed(nPort, CLIENT), nullptr, "RETR f.txt", std::nullopt);
        EXPECT_EQ(transfer.strData, "the file");
        EXPECT_EQ(transfer.replies.back(), TRANSFER_COMPLETE);
        // Both passes wait for the same refusal text; without this, the line of the first pass
        // would satisfy the wait of the second.
        m_Sink.Clear();
    }
    // An upload after the header keeps every byte of its own.
    std::optional<SPassiveAddress> address = Pasv(*pClient);
    ASSERT_TRUE(address);
    FinishTransfer(*pClient, Relayed(address->nPort, CLIENT), nullptr, "STOR up.txt", std::string("uploaded"));
    EXPECT_EQ(m_Root.ReadFile("up.txt"), "uploaded");
}

INSTANTIATE_TEST_SUITE_P(SetUps, PassiveThroughBalancerTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "HeaderOnData" : "NoHeaderOnData";
                         });

} // namespace
