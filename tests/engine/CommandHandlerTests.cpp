// The dispatcher and the command handlers on a session without sockets: the
// rules of the command table and each family's work, reply by reply.
#include "engine/CommandHandlers.h"
#include "engine/CommandSocket.h"
#include "engine/CommandTable.h"
#include "tests/accounts/AccountBuilders.h"
#include "tests/engine/SessionDouble.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Gives each test its own folder and session. The session double records replies, traced commands
// and login failures in lists, which the tests then compare in place of network traffic.
class CommandHandlerTest : public testing::Test
{
protected:
    // Both accounts have the same rights on the folder. "open" gets no password and so accepts
    // whatever is sent, while "secret" wants "right". The password is set before the accounts are
    // handed over, because the list takes a copy.
    CommandHandlerTest()
    {
        // The 7 bytes of this text are the 7 in the reply to SIZE.
        m_Folder.WriteFile("file.txt", "content");
        CUser secret = Account("secret", {Grant(m_Folder.Path(), "", "DL", true)});
        secret.SetPassword("right");
        m_Session.m_Accounts.AdoptUsers({Account("open", {Grant(m_Folder.Path(), "", "DL", true)}), secret});
    }

    // The replies to these lines, dispatched one after the other.
    std::vector<std::string> Dispatch(const std::vector<std::string>& lines)
    {
        // Drops earlier replies, so the result holds those to the given lines and not those to a
        // login before.
        m_Session.m_Replies.clear();
        for (const std::string& strLine : lines)
            DispatchCommand(m_Session, strLine);
        return m_Session.m_Replies;
    }

    // The replies are not checked here. A login that failed would show in the next command, which
    // would be answered with 530.
    void LogIn() { Dispatch({"USER open", "PASS anything"}); }

    // Declared before the session, so the folder is removed after the session is gone.
    CTempDir m_Folder;
    CSessionDouble m_Session;
};

struct SDispatchCase
{
    // Becomes part of the test's name, where GoogleTest allows no spaces or punctuation and no
    // duplicates.
    const char* pName;
    bool bLoggedIn;
    const char* pLine;
    const char* pReply;
};

// The first rule that fails answers, in the dispatcher's order.
const SDispatchCase DISPATCH_CASES[] = {
    {"NoVerb", false, "", "501 Syntax error: Command not understood."},
    {"UnknownVerb", true, "FROB x", "501 Syntax error: Command not understood."},
    {"MissingArgumentBeforeLogin", false, "RETR", "501 Syntax error: Invalid number of parameters."},
    {"LoginNeeded", false, "PWD", "530 Please login with USER and PASS."},
    {"TransferWithoutSetUp", true, "RETR file.txt", "503 Bad sequence of commands."},
    {"RenameWithoutSource", true, "RNTO other.txt", "503 Bad sequence of commands."},
    {"PlaceMissing", true, "SIZE missing.txt", "550 File not found."},
    {"VerbInLowerCase", true, "noop", "200 OK"},
    {"SizeOfAFile", true, "SIZE file.txt", "213 7"},
};

class DispatchTest : public CommandHandlerTest, public testing::WithParamInterface<SDispatchCase>
{
};

// Several rows break more than one rule and so fix the order. RETR without an argument before
// login gets 501 and not 530, so parameters are checked ahead of the login. RETR and RNTO without
// their preparation get 503 after login.
TEST_P(DispatchTest, AnswersWithTheFirstRuleThatFails)
{
    const SDispatchCase& test = GetParam();
    if (test.bLoggedIn)
        LogIn();
    EXPECT_EQ(Dispatch({test.pLine}), std::vector<std::string>{test.pReply});
}

INSTANTIATE_TEST_SUITE_P(Rules, DispatchTest, testing::ValuesIn(DISPATCH_CASES),
                         [](const testing::TestParamInfo<SDispatchCase>& info) { return info.param.pName; });

// The empty line is traced as well, although it is no command.
TEST_F(CommandHandlerTest, EveryLineIsTracedWithThePasswordMasked)
{
    Dispatch({"USER open", "PASS anything", "", "NOOP"});
    EXPECT_EQ(m_Session.m_Commands, (std::vector<std::string>{"USER open", "PASS ********", "", "NOOP"}));
}

// The user logs in as "Open" and is named "open", so the name is matched without regard to case
// and reported as the account spells it.
TEST_F(CommandHandlerTest, LoginStartsAtTheRootAndNamesTheUser)
{
    EXPECT_EQ(Dispatch({"USER Open", "PASS anything"}),
              (std::vector<std::string>{"331 User name ok, need password.", "230 User successfully logged in."}));
    EXPECT_TRUE(m_Session.m_Dialogue.m_bLoggedIn);
    EXPECT_EQ(m_Session.m_Dialogue.m_strCurrentDir, "/");
    EXPECT_EQ(m_Session.m_UserNames, std::vector<std::string>{"open"});
}

// A wrong password and an unknown user get identical replies, so a client cannot find out which
// accounts exist. The difference is kept in the recorded login failures.
TEST_F(CommandHandlerTest, RefusedLoginsSayWhyOnlyInTheTrace)
{
    EXPECT_EQ(Dispatch({"USER secret", "PASS wrong", "USER nobody", "PASS x"}),
              (std::vector<std::string>{
                  "331 User name ok, need password.", "530 Not logged in, user or password incorrect!",
                  "331 User name ok, need password.", "530 Not logged in, user or password incorrect!"}));
    EXPECT_EQ(m_Session.m_LoginFailures,
              (std::vector<ELoginFailure>{ELoginFailure::WrongPassword, ELoginFailure::UnknownUser}));
    EXPECT_FALSE(m_Session.m_Dialogue.m_bLoggedIn);
}

TEST_F(CommandHandlerTest, QuitSaysGoodbyeAndCloses)
{
    OnQuit(m_Session, SCommandRequest(""));
    EXPECT_EQ(m_Session.m_Replies, std::vector<std::string>{"220 Bye"});
    EXPECT_TRUE(m_Session.m_bClosed);
}

TEST_F(CommandHandlerTest, CwdTakesThePlaceTheDispatcherFound)
{
    // Builds by hand what the dispatcher would pass. The new directory comes from strPlace and not
    // from the argument "sub", so the handler does not resolve paths itself.
    SCommandRequest request("sub");
    request.strPlace = "/sub";
    OnCwd(m_Session, request);
    EXPECT_EQ(m_Session.m_Dialogue.m_strCurrentDir, "/sub");
    EXPECT_EQ(m_Session.m_Replies,
              std::vector<std::string>{"250 CWD command successful. \"/sub\" is current directory."});
}

// The refused REST in the middle must not keep PORT from working. The last two numbers of PORT are
// the port's high and low byte, here 200 * 256 + 10 = 51210.
TEST_F(CommandHandlerTest, PortAndRestSetUpTheDataConnectionWithoutASocket)
{
    LogIn();
    EXPECT_FALSE(m_Session.Data().IsSetUp());
    EXPECT_EQ(
        Dispatch({"REST 100", "REST 1x", "PORT 127,0,0,1,200,10"}),
        (std::vector<std::string>{"350 Restarting at 100.", "501 Invalid parameter.", "200 Port command successful."}));
    EXPECT_TRUE(m_Session.Data().IsSetUp());
}

TEST_F(CommandHandlerTest, AfterEpsvAllOnlyEpsvSetsUp)
{
    LogIn();
    m_Session.m_Configuration.m_bExtensions = true;
    EXPECT_EQ(Dispatch({"EPSV ALL", "PORT 127,0,0,1,200,10", "EPRT |1|127.0.0.1|5000|"}),
              (std::vector<std::string>{"200 EPSV ALL command successful.", "503 Only EPSV may follow EPSV ALL.",
                                        "503 Only EPSV may follow EPSV ALL."}));
    // The refused commands must leave nothing behind that a transfer could use.
    EXPECT_FALSE(m_Session.Data().IsSetUp());
}

// Names are matched without regard to case, the unknown one is dropped without an error, and the
// reply lists the facts in the server's order: size was asked for first, yet type comes first.
TEST_F(CommandHandlerTest, OptsMlstChoosesTheFacts)
{
    OnOpts(m_Session, SCommandRequest("MLST size;Type;bogus"));
    EXPECT_EQ(m_Session.m_Replies, std::vector<std::string>{"200 MLST OPTS type;size;"});
    EXPECT_EQ(m_Session.m_Dialogue.m_nMachineFacts, uint32_t{FACT_TYPE | FACT_SIZE});
}

// The order of the calls matters: PBSZ comes while the connection is still plain and is refused,
// SSL is refused as a mechanism, and "tls" in small letters is accepted and starts TLS.
TEST_F(CommandHandlerTest, TlsCommandsWaitForAuth)
{
    OnPbsz(m_Session, SCommandRequest("0"));
    OnAuth(m_Session, SCommandRequest("SSL"));
    OnAuth(m_Session, SCommandRequest("tls"));
    EXPECT_EQ(m_Session.m_Replies,
              (std::vector<std::string>{"503 PBSZ needs a secured control connection: send AUTH TLS first.",
                                        "504 Security mechanism not supported: use AUTH TLS.",
                                        "234 AUTH TLS accepted: start the TLS negotiation."}));
    EXPECT_TRUE(m_Session.m_bTlsStarted);
}

} // namespace
