// With Extensions=0 (the default) the server is what it always was: the 26
// commands of the base table, their replies and HELP text, whatever the
// network settings say; and without any setting it listens on every IPv4
// address only.
#include "tests/extended/ExtendedFixture.h"
#include "tests/support/ExpectedReplies.h"

using namespace Expected;

namespace {

// Every verb of the extended and TLS sets, with an argument where one is
// needed.
const std::vector<std::string> EXTENDED_LINES = {
    "FEAT",     "OPTS UTF8 ON", "EPSV",   "EPSV ALL", "EPRT |1|127.0.0.1|2000|",
    "MLSD",     "MLST",         "MDTM x", "NLST",     "APPE x",
    "XPWD",     "XCWD x",       "XMKD x", "XRMD x",   "XCUP",
    "AUTH TLS", "PBSZ 0",       "PROT P", "CCC",
};

} // namespace

class DefaultModeTest : public ExtendedTest
{
protected:
    void SetUp() override
    {
        ExtendedTest::SetUp();
        // The network settings are on, the extended commands are not.
        Configure([](SConfiguration& configuration) { configuration.m_bExtensions = false; }, true);
    }
};

TEST_F(DefaultModeTest, TheExtendedVerbsAreNotUnderstood)
{
    auto pStranger = Connect();
    for (const std::string& strLine : EXTENDED_LINES) {
        SCOPED_TRACE(strLine);
        EXPECT_EQ(pStranger->Command(strLine).value_or(""), NOT_UNDERSTOOD);
    }
    auto pClient = LogIn();
    for (const std::string& strLine : EXTENDED_LINES) {
        SCOPED_TRACE(strLine);
        EXPECT_EQ(pClient->Command(strLine).value_or(""), NOT_UNDERSTOOD);
    }
    std::vector<std::string> help = SplitLines(pClient->Command("HELP").value_or(""));
    ASSERT_EQ(help.size(), 27u);
    EXPECT_EQ(help[1], "ABOR");
    EXPECT_EQ(help[25], "USER");
    ExpectReplies(*pClient, {
                                {"HELP FEAT", "501 Unknown command FEAT"},
                                {"HELP XPWD", "501 Unknown command XPWD"},
                            });
    EXPECT_TRUE(ParsePassiveReply(pClient->Command("PASV").value_or("")));
}

// The replies that extended mode words otherwise keep their old wording.
TEST_F(DefaultModeTest, MkdQuitRntoAndPwdAnswerAsBefore)
{
    m_Root.WriteFile("old.txt", "x");
    auto pClient = LogIn();
    ExpectReplies(*pClient, {
                                {"MKD a/b", DIRECTORY_CREATED},
                                {"MKD say \"hi\"", DIRECTORY_CREATED},
                                {"CWD say \"hi\"", "250 CWD command successful. \"/say \"hi\"\" is current directory."},
                                {"PWD", "257 \"/say \"hi\"\" is current directory."},
                                {"CWD /", "250 CWD command successful. \"/\" is current directory."},
                                {"RNFR old.txt", FILE_RENAME_READY},
                                {"RNTO new.txt", "250 File \"" + Local("old.txt") + "\" renamed successfully."},
                            });
    EXPECT_EQ(pClient->Command("QUIT").value_or(""), GOODBYE);
    EXPECT_TRUE(pClient->WaitClosed());

    // Before a login QUIT is refused like every other command, and the
    // connection stays.
    auto pStranger = ConnectTo("127.0.0.1");
    ExpectReplies(*pStranger, {{"QUIT", PLEASE_LOGIN}, {"BYE", PLEASE_LOGIN}, {"NOOP", PLEASE_LOGIN}});
}

TEST_F(EngineTest, WithoutSettingsTheServerListensOnEveryIPv4AddressOnly)
{
    StartServer();
    CLineClient ipv4, ipv6(std::chrono::seconds(2));
    ASSERT_TRUE(ipv4.Connect(Port(), "127.0.0.1"));
    EXPECT_EQ(ipv4.ReadReply().value_or(""), WELCOME);
    EXPECT_FALSE(ipv6.Connect(Port(), "::1") && ipv6.ReadReply().has_value());
    EXPECT_EQ(m_Sink.Count("FTP Server listening on"), 0);
}
