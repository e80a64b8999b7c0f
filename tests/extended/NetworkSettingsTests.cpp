// The network settings: the control listeners on each listed address (IPv4
// and IPv6), the passive port range, the passive address announced to
// clients outside private networks, and IPv6 clients in the trace and the
// address filter.
#include "engine/ExtendedAddress.h"
#include "engine/PassiveAddress.h"
#include "tests/extended/ExtendedFixture.h"
#include "tests/extended/ExtendedReplies.h"
#include "tests/support/ExpectedReplies.h"

#include <memory>

using namespace Expected;

namespace {

bool Reachable(uint16_t nPort, const std::string& strHost)
{
    CLineClient client(std::chrono::seconds(2));
    return client.Connect(nPort, strHost) && client.ReadReply().has_value();
}

// A listener on ::1 whose port is free on 127.0.0.1 as well: the system
// hands out the ports of each address apart, and another program may hold
// the same number there.
std::unique_ptr<CDataListener> TakenOnIPv6Only()
{
    for (int nTry = 0; nTry < 50; ++nTry) {
        auto pTaken = std::make_unique<CDataListener>("::1");
        if (pTaken->IsListening() && CDataListener("127.0.0.1", pTaken->Port()).IsListening())
            return pTaken;
    }
    return nullptr;
}

} // namespace

TEST_F(ExtendedTest, ListenersOnIPv6LoopbackOnlyOrBesideIPv4)
{
    // The fixture listens on both, on one port.
    EXPECT_TRUE(m_Sink.WaitForText("FTP Server listening on 127.0.0.1, port " + std::to_string(Port()) + "."));
    EXPECT_TRUE(m_Sink.WaitForText("FTP Server listening on ::1, port " + std::to_string(Port()) + "."));
    auto pIPv6 = LogInAt("::1");
    EXPECT_TRUE(m_Sink.WaitForText("Client connected from ::1."));
    EXPECT_TRUE(Reachable(Port(), "127.0.0.1"));

    Configure([](SConfiguration& configuration) { configuration.m_ListenAddresses = {"::1"}; }, true);
    EXPECT_TRUE(Reachable(Port(), "::1"));
    EXPECT_FALSE(Reachable(Port(), "127.0.0.1"));

    // Every address of both protocols side by side: the IPv6 listener takes
    // IPv6 only.
    Configure([](SConfiguration& configuration) { configuration.m_ListenAddresses = {"0.0.0.0", "::"}; }, true);
    EXPECT_TRUE(Reachable(Port(), "::1"));
    EXPECT_TRUE(Reachable(Port(), "127.0.0.1"));
}

TEST_F(ExtendedTest, StartFailsWhenAnAddressCannotBeListenedOn)
{
    m_pEngine->Stop();
    m_Sink.Clear();
    Configure([](SConfiguration& configuration) { configuration.m_ListenAddresses.clear(); });
    EXPECT_FALSE(m_pEngine->Start());
    EXPECT_TRUE(m_Sink.WaitForText("FTP Server failed to listen on port 0: no usable address in ListenAddresses."));

    // Taken on one of the two addresses: nothing listens on the other either.
    std::unique_ptr<CDataListener> pTaken = TakenOnIPv6Only();
    ASSERT_TRUE(pTaken);
    const std::string strPort = std::to_string(pTaken->Port());
    Configure([](SConfiguration&) {});
    m_pEngine->SetPort(pTaken->Port());
    EXPECT_FALSE(m_pEngine->Start());
    EXPECT_TRUE(
        m_Sink.WaitForText("FTP Server failed to listen on ::1, port " + strPort + ": Address already in use."));
    EXPECT_TRUE(m_Sink.WaitForText("FTP Server failed to listen on port " + strPort + ": Address already in use."));
    EXPECT_FALSE(m_pEngine->IsRunning());
    EXPECT_FALSE(Reachable(pTaken->Port(), "127.0.0.1"));

    // An address of no interface here (a documentation address).
    Configure([](SConfiguration& configuration) { configuration.m_ListenAddresses = {"192.0.2.1"}; });
    m_pEngine->SetPort(0);
    EXPECT_FALSE(m_pEngine->Start());
    EXPECT_TRUE(
        m_Sink.WaitForText("FTP Server failed to listen on 192.0.2.1, port 0: Cannot assign requested address."));

    Configure([](SConfiguration&) {});
    EXPECT_TRUE(m_pEngine->Start());
}

TEST_F(ExtendedTest, AddressFilterPatternsMatchIPv6Clients)
{
    ASSERT_TRUE(m_pEngine->GetAddressFilter().SetBlockedList({"0:0:0:0:0:0:0:1"}));
    std::string strGreeting;
    auto pBlocked = ConnectTo("::1", &strGreeting);
    EXPECT_EQ(strGreeting, ADDRESS_REJECTED);
    EXPECT_TRUE(pBlocked->WaitClosed());
    auto pAdmitted = ConnectTo("127.0.0.1", &strGreeting);
    EXPECT_EQ(strGreeting, WELCOME);

    ASSERT_TRUE(m_pEngine->GetAddressFilter().SetBlockedList({}));
    ASSERT_TRUE(m_pEngine->GetAddressFilter().SetAllowedList({"::*"}));
    m_pEngine->SetBlockAll(true);
    auto pAllowed = ConnectTo("::1", &strGreeting);
    EXPECT_EQ(strGreeting, WELCOME);
    auto pRefused = ConnectTo("127.0.0.1", &strGreeting);
    EXPECT_EQ(strGreeting, ADDRESS_REJECTED);
}

// A range of one port serves one data connection after another: the port
// is taken again although the last connection on it lingers in TIME_WAIT.
TEST_F(ExtendedTest, PassiveListenersStayInTheirRange)
{
    m_Root.WriteFile("f.txt", "ranged");
    const uint16_t nOnly = UnusedLoopbackPort();
    Configure([&](SConfiguration& configuration) {
        configuration.m_nPassivePortMin = nOnly;
        configuration.m_nPassivePortMax = nOnly;
    });
    auto pClient = LogIn();
    for (int nTurn = 0; nTurn < 4; ++nTurn) {
        SCOPED_TRACE(nTurn);
        std::optional<SPassiveAddress> address = Pasv(*pClient);
        ASSERT_TRUE(address);
        EXPECT_EQ(address->nPort, nOnly);
        CDataSocket data;
        ASSERT_TRUE(data.Connect("127.0.0.1", address->nPort));
        ASSERT_EQ(pClient->Command("RETR f.txt").value_or(""), CONNECTION_ACCEPTED);
        EXPECT_EQ(data.ReadToEnd().value_or("<timeout>"), "ranged");
        EXPECT_EQ(pClient->ReadReply().value_or(""), TRANSFER_COMPLETE);
    }
    auto pIPv6 = LogInAt("::1");
    EXPECT_EQ(ParseExtendedPassiveReply(pIPv6->Command("EPSV").value_or("")), std::optional<uint16_t>(nOnly));

    const uint16_t nLow = UnusedLoopbackPort();
    const uint16_t nHigh = static_cast<uint16_t>(std::min(nLow + 4, 65535));
    Configure([&](SConfiguration& configuration) {
        configuration.m_nPassivePortMin = nLow;
        configuration.m_nPassivePortMax = nHigh;
    });
    auto pWide = LogIn();
    for (int nTurn = 0; nTurn < 12; ++nTurn) {
        std::optional<uint16_t> port = ParseExtendedPassiveReply(pWide->Command("EPSV").value_or(""));
        ASSERT_TRUE(port);
        EXPECT_GE(*port, nLow);
        EXPECT_LE(*port, nHigh);
    }
}

TEST_F(ExtendedTest, AFullRangeGetsTheSocketFailure)
{
    CDataListener taken("127.0.0.1"), takenIPv6("::1");
    ASSERT_TRUE(taken.IsListening() && takenIPv6.IsListening());
    Configure([&](SConfiguration& configuration) {
        configuration.m_nPassivePortMin = taken.Port();
        configuration.m_nPassivePortMax = taken.Port();
    });
    auto pClient = LogIn();
    ExpectReplies(*pClient, {
                                {"PASV", PASSIVE_SOCKET_FAILED},
                                {"EPSV", PASSIVE_SOCKET_FAILED},
                                {"RETR f.txt", BAD_SEQUENCE},
                                {"NOOP", NOOP_OK},
                            });
    Configure([&](SConfiguration& configuration) {
        configuration.m_nPassivePortMin = takenIPv6.Port();
        configuration.m_nPassivePortMax = takenIPv6.Port();
    });
    auto pIPv6 = LogInAt("::1");
    EXPECT_EQ(pIPv6->Command("EPSV").value_or(""), PASSIVE_SOCKET_FAILED);
}

// Behind a router the server announces the router's address, but a client
// on a private network (here: this machine) reaches it directly.
TEST_F(ExtendedTest, PassiveAddressIsForClientsFromOutside)
{
    Configure([](SConfiguration& configuration) { configuration.m_strPassiveAddress = "198.51.100.7"; });
    auto pClient = LogIn();
    std::optional<SPassiveAddress> address = Pasv(*pClient);
    ASSERT_TRUE(address);
    EXPECT_EQ(address->strHost, "127.0.0.1");
}

TEST(PassiveAddress, AnnouncedToClientsOutsidePrivateNetworks)
{
    const struct
    {
        const char* client;
        const char* passive;
        const char* announced;
    } cases[] = {
        {"203.0.113.9", "198.51.100.7", "198.51.100.7"},
        {"172.32.0.1", "198.51.100.7", "198.51.100.7"},
        {"192.168.1.5", "198.51.100.7", "10.0.0.2"},
        {"10.1.2.3", "198.51.100.7", "10.0.0.2"},
        {"172.16.0.1", "198.51.100.7", "10.0.0.2"},
        {"127.0.0.1", "198.51.100.7", "10.0.0.2"},
        {"169.254.1.1", "198.51.100.7", "10.0.0.2"},
        {"::ffff:192.168.1.5", "198.51.100.7", "10.0.0.2"},
        {"203.0.113.9", "", "10.0.0.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.client);
        EXPECT_EQ(AnnouncedPassiveAddress("10.0.0.2", c.client, c.passive), c.announced);
    }
}

TEST(ExtendedAddress, ArgumentsOfEprt)
{
    const struct
    {
        const char* argument;
        EExtendedAddress eResult;
        int nProtocol;
        const char* address;
        uint16_t nPort;
    } cases[] = {
        {"|1|127.0.0.1|2000|", EExtendedAddress::Valid, 1, "127.0.0.1", 2000},
        {"|2|::1|65535|", EExtendedAddress::Valid, 2, "::1", 65535},
        {"!2!2001:DB8:0::7!5282!", EExtendedAddress::Valid, 2, "2001:db8::7", 5282},
        {"|3|127.0.0.1|2000|", EExtendedAddress::UnknownProtocol, 0, "", 0},
        {"|1|::1|2000|", EExtendedAddress::BadSyntax, 0, "", 0},
        {"|2|127.0.0.1|2000|", EExtendedAddress::BadSyntax, 0, "", 0},
        {"|1|127.0.0.1|0|", EExtendedAddress::BadSyntax, 0, "", 0},
        {"|1|127.0.0.1|65536|", EExtendedAddress::BadSyntax, 0, "", 0},
        {"|1|127.0.0.1|20a0|", EExtendedAddress::BadSyntax, 0, "", 0},
        {"|1|127.0.0.1|2000", EExtendedAddress::BadSyntax, 0, "", 0},
        {"|1|127.0.0.1|2000|x", EExtendedAddress::BadSyntax, 0, "", 0},
        {"|1|127.0.0.1|2000||", EExtendedAddress::BadSyntax, 0, "", 0},
        {" 1 127.0.0.1 2000 ", EExtendedAddress::BadSyntax, 0, "", 0},
        {"|1||2000|", EExtendedAddress::BadSyntax, 0, "", 0},
        {"||127.0.0.1|2000|", EExtendedAddress::BadSyntax, 0, "", 0},
        {"|", EExtendedAddress::BadSyntax, 0, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        SExtendedAddress address;
        ASSERT_EQ(ParseExtendedAddress(c.argument, address), c.eResult);
        if (c.eResult == EExtendedAddress::Valid) {
            EXPECT_EQ(address.nProtocol, c.nProtocol);
            EXPECT_EQ(address.strAddress, c.address);
            EXPECT_EQ(address.nPort, c.nPort);
        }
    }
}
