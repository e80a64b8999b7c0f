// EPSV and EPRT (RFC 2428) over IPv4 and IPv6: every kind of transfer in
// both modes on both protocols, the arguments, EPSV ALL, and the refusals of
// PASV and PORT to clients on IPv6.
#include "tests/extended/ExtendedFixture.h"
#include "tests/extended/ExtendedReplies.h"
#include "tests/support/ExpectedReplies.h"

#include <algorithm>
#include <filesystem>

using namespace Expected;

namespace {

struct SDataCase
{
    const char* pHost;
    EDataMode eMode;
};

std::string CaseName(const ::testing::TestParamInfo<SDataCase>& info)
{
    std::string strHost = info.param.pHost == std::string("::1") ? "IPv6" : "IPv4";
    return strHost + (info.param.eMode == EDataMode::Epsv ? "Epsv" : "Eprt");
}

} // namespace

class ExtendedDataTest : public ExtendedTest, public ::testing::WithParamInterface<SDataCase>
{
protected:
    void SetUp() override
    {
        ExtendedTest::SetUp();
        m_strContent = Pattern(200000, 3);
        m_Root.WriteFile("big.bin", m_strContent);
        m_Root.WriteFile("sub/ünïcode ñame.txt", "utf-8");
    }

    STransfer Run(CLineClient& client, const std::string& strCommand,
                  const std::optional<std::string>& upload = std::nullopt)
    {
        return ExtendedTransfer(client, GetParam().pHost, GetParam().eMode, strCommand, upload);
    }

    std::vector<std::string> Replies(bool bListing) const
    {
        if (GetParam().eMode == EDataMode::Epsv)
            return {CONNECTION_ACCEPTED, TRANSFER_COMPLETE};
        return {bListing ? OPENING_LIST : OPENING_FILE, TRANSFER_COMPLETE};
    }

    std::string m_strContent;
};

INSTANTIATE_TEST_SUITE_P(Protocols, ExtendedDataTest,
                         ::testing::Values(SDataCase{"127.0.0.1", EDataMode::Epsv},
                                           SDataCase{"127.0.0.1", EDataMode::Eprt}, SDataCase{"::1", EDataMode::Epsv},
                                           SDataCase{"::1", EDataMode::Eprt}),
                         CaseName);

TEST_P(ExtendedDataTest, EveryTransferGoesOverEitherProtocol)
{
    auto pClient = LogInAt(GetParam().pHost);

    STransfer list = Run(*pClient, "LIST sub");
    EXPECT_EQ(list.replies, Replies(true));
    EXPECT_NE(list.strData.find(" ünïcode ñame.txt\r\n"), std::string::npos) << list.strData;

    STransfer facts = Run(*pClient, "MLSD sub");
    EXPECT_EQ(facts.replies, Replies(true));
    EXPECT_TRUE(facts.strData.starts_with("type=file;size=5;modify=")) << facts.strData;
    EXPECT_TRUE(facts.strData.ends_with(";perm=adfrw; ünïcode ñame.txt\r\n")) << facts.strData;

    STransfer names = Run(*pClient, "NLST");
    EXPECT_EQ(names.replies, Replies(true));
    std::vector<std::string> lines = SplitLines(names.strData);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"big.bin", "sub"}));

    STransfer download = Run(*pClient, "RETR big.bin");
    EXPECT_EQ(download.replies, Replies(false));
    EXPECT_EQ(download.strData, m_strContent);

    STransfer upload = Run(*pClient, "STOR sub/up.bin", m_strContent);
    EXPECT_EQ(upload.replies, Replies(false));
    STransfer append = Run(*pClient, "APPE sub/up.bin", "tail");
    EXPECT_EQ(append.replies, Replies(false));
    EXPECT_EQ(m_Root.ReadFile("sub/up.bin"), m_strContent + "tail");

    ASSERT_EQ(pClient->Command("REST 100").value_or(""), "350 Restarting at 100.");
    STransfer resumed = Run(*pClient, "RETR big.bin");
    EXPECT_EQ(resumed.strData, m_strContent.substr(100));
    ASSERT_TRUE(WaitForCounter(COUNTER_FILES_DOWNLOADED, 2));
    ASSERT_TRUE(WaitForCounter(COUNTER_FILES_UPLOADED, 2));
}

// EPSV takes no address; the protocol, when named, must be the
// connection's own. PASV and PORT cannot name an IPv6 address.
TEST_F(ExtendedTest, EpsvAndEprtArgumentsFollowTheConnectionsProtocol)
{
    auto pIPv4 = LogInAt("127.0.0.1");
    ExpectReplies(*pIPv4, {
                              {"EPSV 2", USE_IPV4},
                              {"EPSV 3", USE_IPV4},
                              {"EPSV x", INVALID_PARAMETER},
                              {"EPRT |2|::1|2000|", USE_IPV4},
                              {"EPRT |3|127.0.0.1|2000|", USE_IPV4},
                              {"EPRT |1|::1|2000|", INVALID_PARAMETER},
                              {"EPRT |1|127.0.0.1|0|", INVALID_PARAMETER},
                              {"EPRT |1|127.0.0.1|65536|", INVALID_PARAMETER},
                              {"EPRT |1|127.0.0.1|2000", INVALID_PARAMETER},
                              {"EPRT", PARAMETER_COUNT},
                          });
    EXPECT_TRUE(ParseExtendedPassiveReply(pIPv4->Command("EPSV 1").value_or("")));
    EXPECT_TRUE(ParsePassiveReply(pIPv4->Command("PASV").value_or("")));

    auto pIPv6 = LogInAt("::1");
    ExpectReplies(*pIPv6, {
                              {"EPSV 1", USE_IPV6},
                              {"EPRT |1|127.0.0.1|2000|", USE_IPV6},
                              {"PASV", PASV_NEEDS_IPV4},
                              {"PORT 127,0,0,1,4,1", PORT_NEEDS_IPV4},
                              {"EPRT !2!::1!2000!", EPRT_OK},
                          });
    EXPECT_TRUE(ParseExtendedPassiveReply(pIPv6->Command("EPSV 2").value_or("")));
    // The refused PORT left no set-up behind: a transfer still needs one.
    auto pOther = LogInAt("::1");
    ExpectReplies(*pOther, {{"PORT 127,0,0,1,4,1", PORT_NEEDS_IPV4}, {"RETR x", BAD_SEQUENCE}});
}

// A client that names no address in EPRT (lftp on IPv6 sends "::") is
// connected to on its own address.
TEST_F(ExtendedTest, EprtWithoutAnAddressMeansTheClientsOwn)
{
    m_Root.WriteFile("f.txt", "to the client");
    for (const char* pHost : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(pHost);
        auto pClient = LogInAt(pHost);
        CDataListener listener(pHost);
        const std::string strUnspecified = pHost == std::string("::1") ? "::" : "0.0.0.0";
        ASSERT_EQ(pClient->Command(EprtCommand(strUnspecified, listener.Port())).value_or(""), EPRT_OK);
        ASSERT_EQ(pClient->Command("RETR f.txt").value_or(""), OPENING_FILE);
        CDataSocket data = listener.Accept();
        EXPECT_EQ(data.ReadToEnd().value_or("<timeout>"), "to the client");
        EXPECT_EQ(pClient->ReadReply().value_or(""), TRANSFER_COMPLETE);
    }
}

// After EPSV ALL only EPSV sets up data connections (RFC 2428), and it
// still does.
TEST_F(ExtendedTest, EpsvAllLeavesOnlyEpsv)
{
    m_Root.WriteFile("f.txt", "after all");
    auto pClient = LogInAt("::1");
    ExpectReplies(*pClient, {
                                {"EPSV all", EPSV_ALL_OK},
                                {"PASV", EPSV_ALL_IN_FORCE},
                                {"PORT 127,0,0,1,4,1", EPSV_ALL_IN_FORCE},
                                {"EPRT |2|::1|2000|", EPSV_ALL_IN_FORCE},
                                {"RETR f.txt", BAD_SEQUENCE},
                            });
    STransfer transfer = ExtendedTransfer(*pClient, "::1", EDataMode::Epsv, "RETR f.txt", std::nullopt);
    EXPECT_EQ(transfer.replies, (std::vector<std::string>{CONNECTION_ACCEPTED, TRANSFER_COMPLETE}));
    EXPECT_EQ(transfer.strData, "after all");
    EXPECT_EQ(pClient->Command("PASV").value_or(""), EPSV_ALL_IN_FORCE);
}

// FTP bounce (RFC 2577): a PORT or EPRT naming a privileged port of the
// client's own address is refused as another address is, when the transfer
// would connect, and no connection is made.
TEST_F(ExtendedTest, PrivilegedPortIsRefusedLikeAnotherAddress)
{
    m_Root.WriteFile("f.txt", "not for a privileged port");
    struct SCase
    {
        const char* pHost;
        bool bEprt;
    };
    for (const SCase& test : {SCase{"127.0.0.1", false}, SCase{"127.0.0.1", true}, SCase{"::1", true}}) {
        SCOPED_TRACE(std::string(test.pHost) + (test.bEprt ? " EPRT" : " PORT"));
        // Any port below 1024 that is free here (binding one needs root).
        std::optional<CDataListener> listening;
        for (uint16_t nPort = 999; nPort > 900 && !(listening && listening->IsListening()); --nPort)
            listening.emplace(test.pHost, nPort);
        ASSERT_TRUE(listening->IsListening()) << "binding a port below 1024 needs root";
        CDataListener& privileged = *listening;
        auto pClient = LogInAt(test.pHost);
        const std::string strSetUp = test.bEprt ? privileged.EprtCommand() : privileged.PortCommand();
        for (const char* pCommand : {"RETR f.txt", "LIST", "STOR new.txt"}) {
            SCOPED_TRACE(pCommand);
            EXPECT_EQ(pClient->Command(strSetUp).value_or(""), test.bEprt ? EPRT_OK : PORT_OK);
            EXPECT_EQ(pClient->Command(pCommand).value_or(""), CANT_OPEN_DATA);
            EXPECT_TRUE(privileged.NoConnectionWithin(std::chrono::milliseconds(100)));
        }
        EXPECT_FALSE(std::filesystem::exists(Local("new.txt")));
        // Port 1024 is the first a client may name (any other when it is
        // taken on this machine).
        std::optional<CDataListener> unprivileged(std::in_place, test.pHost, 1024);
        if (!unprivileged->IsListening())
            unprivileged.emplace(test.pHost);
        ASSERT_TRUE(unprivileged->IsListening());
        EXPECT_EQ(pClient->Command(test.bEprt ? unprivileged->EprtCommand() : unprivileged->PortCommand()).value_or(""),
                  test.bEprt ? EPRT_OK : PORT_OK);
        EXPECT_EQ(pClient->Command("RETR f.txt").value_or(""), OPENING_FILE);
        CDataSocket data = unprivileged->Accept();
        EXPECT_EQ(data.ReadToEnd().value_or("<timeout>"), "not for a privileged port");
        EXPECT_EQ(pClient->ReadReply().value_or(""), TRANSFER_COMPLETE);
    }
}
