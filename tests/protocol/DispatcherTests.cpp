// The command dispatcher and the commands that touch no file: the check
// order, login and logout, HELP, REST, PORT, PASV, ABOR and admission.
#include "tests/protocol/ProtocolFixture.h"
#include "tests/accounts/AccountBuilders.h"
#include "tests/support/ExpectedReplies.h"

#include <algorithm>
#include <filesystem>
#include <regex>

using namespace Expected;

namespace {

// Drives a server over real loopback connections and checks, command by command, the exact reply
// to logins, HELP, REST, PORT, PASV, ABOR and admission. Most tests log in a client and pass a
// list of command and reply pairs; the pairs share one session, so their order matters and each
// may rest on the state left by those before it. Where a reply alone proves too little, a test
// also opens the data connection, looks at the files on disk or reads the trace kept by m_Sink.
// The verb list here is in alphabetical order because HELP is compared with it line by line.
const std::vector<std::string> VERBS = {"ABOR", "BYE",  "CDUP", "CWD",  "DELE", "DIR",  "HELP", "LIST", "MKD",
                                        "NOOP", "PASS", "PASV", "PORT", "PWD",  "QUIT", "REST", "RETR", "RMD",
                                        "RNFR", "RNTO", "SIZE", "STOR", "SYST", "TYPE", "USER"};

} // namespace

// The argument check comes before the verb lookup's failure and both before
// the login check; the login check covers every command but USER and PASS.
TEST_F(ProtocolTest, CheckOrderBeforeLogin)
{
    // This client connects but never logs in, so PLEASE_LOGIN marks the commands that passed the
    // first two checks.
    auto pClient = Connect();
    // A bare CWD gets PARAMETER_COUNT although nobody is logged in, while RETR with an argument
    // gets as far as PLEASE_LOGIN. EPSV and FEAT have no argument either, yet they get
    // NOT_UNDERSTOOD, since the argument check can fail only for a verb the server knows. QUIT and
    // BYE are no exceptions: a client cannot say goodbye before login.
    ExpectReplies(*pClient, {
                                {"CWD", PARAMETER_COUNT},
                                {"RETR", PARAMETER_COUNT},
                                {"USER", PARAMETER_COUNT},
                                {"PASS", PARAMETER_COUNT},
                                {"EPSV", NOT_UNDERSTOOD},
                                {"FEAT", NOT_UNDERSTOOD},
                                {"XYZ some argument", NOT_UNDERSTOOD},
                                {"HELP", PLEASE_LOGIN},
                                {"NOOP", PLEASE_LOGIN},
                                {"SYST", PLEASE_LOGIN},
                                {"QUIT", PLEASE_LOGIN},
                                {"BYE", PLEASE_LOGIN},
                                {"PWD", PLEASE_LOGIN},
                                {"PASV", PLEASE_LOGIN},
                                {"LIST", PLEASE_LOGIN},
                                {"ABOR", PLEASE_LOGIN},
                                {"RETR file", PLEASE_LOGIN},
                                {"CWD   ", PLEASE_LOGIN}, // spaces are an argument
                                {"cwd", PARAMETER_COUNT}, // verbs are matched in upper case
                            });
    // Each pair reads one reply, so a surplus reply to the last command would go unseen without
    // this wait.
    EXPECT_TRUE(pClient->NothingWithin(std::chrono::milliseconds(50)));
}

// Logging in changes only the last check: missing arguments and unknown verbs are answered as
// before, and known verbs now run. TYPE takes any text and repeats it in its reply, so even X gets
// 200.
TEST_F(ProtocolTest, CheckOrderWhenLoggedIn)
{
    // The commands up to XYZ all fail, and the NOOP after them shows that refusals leave the
    // session logged in.
    auto pClient = LogIn();
    ExpectReplies(*pClient, {
                                {"CWD", PARAMETER_COUNT},
                                {"TYPE", PARAMETER_COUNT},
                                {"DELE", PARAMETER_COUNT},
                                {"USER", PARAMETER_COUNT},
                                {"EPSV", NOT_UNDERSTOOD},
                                {"EPRT |1|127.0.0.1|2000|", NOT_UNDERSTOOD},
                                {"APPE file", NOT_UNDERSTOOD},
                                {"XYZ", NOT_UNDERSTOOD},
                                {"NOOP", NOOP_OK},
                                {"noop", NOOP_OK},
                                {"SYST", "215 UNIX emulated by Quorix FTP Server."},
                                {"TYPE I", "200 Type set to I"},
                                {"TYPE X", "200 Type set to X"},
                                {"TYPE A N", "200 Type set to A N"},
                                {"PWD", "257 \"/\" is current directory."},
                            });
}

// A PASS in a logged-in session is refused and changes nothing, so the folder is still /sub
// afterwards. USER ends the login at once, before any password arrives, which is why NOOP and PWD
// are refused in between. The new login starts at the root again, although it is the same account.
TEST_F(ProtocolTest, SecondPassRefusedAndUserAgainLogsOut)
{
    m_Root.MakeDir("sub");
    auto pClient = LogIn();
    ExpectReplies(*pClient, {
                                {"CWD sub", "250 CWD command successful. \"/sub\" is current directory."},
                                {"PASS again", "503 Login with USER first."},
                                {"PWD", "257 \"/sub\" is current directory."},
                                {"USER anna", USER_OK},
                                {"NOOP", PLEASE_LOGIN},
                                {"PWD", PLEASE_LOGIN},
                                {"PASS x", LOGGED_IN},
                                {"PWD", "257 \"/\" is current directory."},
                            });
}

// A wrong password, an unknown name, a disabled account and a missing USER must look the same to
// the client, so that the reply does not tell which names exist. USER itself answers USER_OK for
// all of these names for the same reason.
TEST_F(ProtocolTest, FailedLoginsShareOneReplyAndKeepTheConnection)
{
    AddPasswordAccount("carol", "s3cret word");
    const std::vector<std::vector<std::string>> sequences = {
        {"USER carol", "PASS wrong"},
        {"USER carol", "PASS s3cret"}, // the password is all text after the first space
        {"USER nobody", "PASS x"},
        {"USER off", "PASS x"}, // disabled
        {"PASS x"},             // no USER: the empty name
    };
    // Every sequence gets its own connection, so no name given in one can help the next. In the
    // sequence with PASS alone, front and back are the same element, and the size test below skips
    // the USER step.
    for (const std::vector<std::string>& sequence : sequences) {
        SCOPED_TRACE(sequence.back() + " after " + sequence.front());
        auto pClient = Connect();
        if (sequence.size() == 2) {
            EXPECT_EQ(pClient->Command(sequence[0]).value_or(""), USER_OK);
        }
        EXPECT_EQ(pClient->Command(sequence.back()).value_or(""), LOGIN_INCORRECT);
        // PLEASE_LOGIN here proves two things: the connection is still open, and the failed PASS
        // logged nobody in.
        EXPECT_EQ(pClient->Command("NOOP").value_or(""), PLEASE_LOGIN);
    }
    auto pClient = Connect();
    // The counterpart to the failures above: the full password with its space is accepted where
    // its first word was not, and the account name matches in any case.
    ExpectReplies(*pClient, {
                                {"USER Carol", USER_OK},
                                {"PASS s3cret word", LOGGED_IN},
                                {"NOOP", NOOP_OK},
                            });
}

// The name is reported when USER arrives, not when the login succeeds, so it is checked before any
// PASS is sent. A PASS without an argument fails the argument check and leaves the pending USER in
// place, so the next PASS still logs in.
TEST_F(ProtocolTest, UserNameIsReportedInLowerCaseAtOnce)
{
    auto pClient = Connect();
    EXPECT_EQ(pClient->Command("USER AnNa").value_or(""), USER_OK);
    EXPECT_EQ(m_Sink.UserNames(), std::vector<std::string>{"anna"});
    EXPECT_EQ(pClient->Command("PASS").value_or(""), PARAMETER_COUNT);
    EXPECT_EQ(pClient->Command("PASS x").value_or(""), LOGGED_IN);
}

TEST_F(ProtocolTest, QuitAndByeSayGoodbyeAndClose)
{
    // The clients log in first because QUIT and BYE are refused with PLEASE_LOGIN before that.
    for (const std::string strVerb : {"QUIT", "BYE", "quit"}) {
        SCOPED_TRACE(strVerb);
        auto pClient = LogIn();
        EXPECT_EQ(pClient->Command(strVerb).value_or(""), GOODBYE);
        EXPECT_TRUE(pClient->WaitClosed());
    }
    // The engine takes a new message while it runs. Only the text is replaced; the 220 code stays
    // in front of it.
    m_pEngine->SetGoodbyeMessage("See you soon");
    auto pClient = LogIn();
    EXPECT_EQ(pClient->Command("QUIT").value_or(""), "220 See you soon");
    EXPECT_TRUE(pClient->WaitClosed());
    // Every session in this test has ended by now, so the count must return to zero. It is waited
    // for because the client can see its connection close before the server has finished with the
    // session.
    EXPECT_TRUE(WaitForCurrentConnections(0));
}

// The whole reply is 27 lines: the opening line, the 25 entries of VERBS and the closing line. A
// verb added to the server needs an entry in VERBS, at its alphabetical place, and a higher count
// here in both uses.
TEST_F(ProtocolTest, HelpListsEveryVerb)
{
    auto pClient = LogIn();
    ASSERT_TRUE(pClient->SendLine("HELP"));
    std::vector<std::string> lines;
    lines.reserve(27);
    for (int n = 0; n < 27; ++n)
        lines.push_back(pClient->ReadLine().value_or("<none>"));
    EXPECT_EQ(lines.front(), "214-The following commands are recognized:");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end() - 1), VERBS);
    EXPECT_EQ(lines.back(), "214 HELP command successful.");
    EXPECT_TRUE(pClient->NothingWithin(std::chrono::milliseconds(100)));
}

// The verb asked about is found in any case, but the whole argument is the key: "list x" is
// unknown although LIST exists. The 501 reply repeats the argument as the client typed it, without
// changing its case.
TEST_F(ProtocolTest, HelpForOneVerb)
{
    auto pClient = LogIn();
    ExpectReplies(*pClient, {
                                {"HELP list", "214 Get directory listing: LIST [path-name]"},
                                {"HELP TYPE", "214 Set filetype: TYPE [A | I]"},
                                {"HELP CwD", "214 Change working directory: CWD [directory-name]"},
                                {"HELP PORT", "214 Specify the client port number: PORT a0,a1,a2,a3,a4,a5"},
                                {"HELP RNFR", "214 Specify old path name of file to be renamed: RNFR file-name"},
                                {"HELP user", "214 Supply a username: USER username"},
                                {"HELP list x", "501 Unknown command list x"},
                                {"HELP EPSV", "501 Unknown command EPSV"},
                            });
}

// REST takes digits only, up to the largest file position.
TEST_F(ProtocolTest, RestParsing)
{
    // The accepted values step over the 31-bit and 32-bit limits and end at 9223372036854775807,
    // the largest signed 64-bit number; one more is refused. 18446744073709551616 is 2 to the
    // power 64, which would wrap to 0 in unchecked 64-bit arithmetic and pass as a valid offset.
    // Leading zeros are dropped, so 00042 is 42. In "REST  1" the second space belongs to the
    // argument, and a space is not a digit.
    auto pClient = LogIn();
    ExpectReplies(*pClient, {
                                {"REST 0", "350 Restarting at 0."},
                                {"REST 100", "350 Restarting at 100."},
                                {"REST 00042", "350 Restarting at 42."},
                                {"REST 2147483648", "350 Restarting at 2147483648."},
                                {"REST 4294967296", "350 Restarting at 4294967296."},
                                {"REST 9223372036854775807", "350 Restarting at 9223372036854775807."},
                                {"REST 9223372036854775808", INVALID_PARAMETER},
                                {"REST 18446744073709551616", INVALID_PARAMETER},
                                {"REST 99999999999999999999999", INVALID_PARAMETER},
                                {"REST -1", INVALID_PARAMETER},
                                {"REST +1", INVALID_PARAMETER},
                                {"REST 1 2", INVALID_PARAMETER},
                                {"REST  1", INVALID_PARAMETER},
                                {"REST 12a", INVALID_PARAMETER},
                                {"REST 0x10", INVALID_PARAMETER},
                                {"REST", PARAMETER_COUNT},
                            });
}

TEST_F(ProtocolTest, PasvAnnouncesTheAddressTheClientReached)
{
    for (const std::string strServerAddress : {"127.0.0.1", "127.0.0.3"}) {
        SCOPED_TRACE(strServerAddress);
        CLineClient client;
        ASSERT_TRUE(client.Connect(Port(), strServerAddress));
        // The greeting has to be read first, or each later command would be paired with the reply
        // before its own.
        client.ReadReply();
        client.Command("USER anna");
        ASSERT_EQ(client.Command("PASS x").value_or(""), LOGGED_IN);
        std::string strReply = client.Command("PASV").value_or("");
        std::string strFields = strServerAddress;
        // The reply writes the host with commas, as in 127,0,0,3, so the expected text is
        // converted before it goes into the pattern.
        std::replace(strFields.begin(), strFields.end(), '.', ',');
        EXPECT_TRUE(std::regex_match(
            strReply, std::regex("227 Entering Passive Mode \\(" + strFields + ",\\d{1,3},\\d{1,3}\\)\\.")))
            << strReply;
        std::optional<SPassiveAddress> address = ParsePassiveReply(strReply);
        ASSERT_TRUE(address);
        CDataSocket data;
        EXPECT_TRUE(data.Connect(address->strHost, address->nPort)) << "the announced port listens";
    }
}

// A new PASV gives up the earlier passive socket.
TEST_F(ProtocolTest, SecondPasvReplacesTheFirst)
{
    m_Root.WriteFile("f.txt", "content");
    auto pClient = LogIn();
    std::optional<SPassiveAddress> first = Pasv(*pClient);
    std::optional<SPassiveAddress> second = Pasv(*pClient);
    ASSERT_TRUE(first && second);
    CDataSocket stale;
    // The system may hand out the same port number again. The connection would then reach the
    // second socket and succeed, so the check makes sense only when the ports differ.
    if (first->nPort != second->nPort) {
        EXPECT_FALSE(stale.Connect(first->strHost, first->nPort)) << "the first passive port is closed";
    }
    CDataSocket data;
    ASSERT_TRUE(data.Connect(second->strHost, second->nPort));
    EXPECT_EQ(pClient->Command("RETR f.txt").value_or(""), CONNECTION_ACCEPTED);
    EXPECT_EQ(data.ReadToEnd().value_or(""), "content");
    EXPECT_EQ(pClient->ReadReply().value_or(""), TRANSFER_COMPLETE);
}

// PORT: fields 5 and 6 make the port, fields 1 to 4 the host; it always
// answers 200, and the data channel uses what it parsed.
TEST_F(ProtocolTest, PortParsingDecidesWhereTheServerConnects)
{
    m_Root.WriteFile("f.txt", "abc");
    auto pClient = LogIn();
    // The listener stands in for the client's data port, and its port number is split as PORT
    // requires. For port 50000 the fields would be 195 and 80, as 195 * 256 + 80 = 50000.
    CDataListener listener;
    ASSERT_TRUE(listener.IsListening());
    // The port given as high and low byte, with trailing fields ignored.
    std::string strPort = "PORT 127,0,0,1," + std::to_string(listener.Port() / 256) + "," +
                          std::to_string(listener.Port() % 256) + ",99,98";
    EXPECT_EQ(pClient->Command(strPort).value_or(""), PORT_OK);
    // The 150 reply is read before Accept is called. That order cannot block the server, because
    // the listening socket queues an incoming connection until it is accepted.
    EXPECT_EQ(pClient->Command("RETR f.txt").value_or(""), OPENING_FILE);
    CDataSocket data = listener.Accept();
    ASSERT_TRUE(data.IsOpen());
    EXPECT_EQ(data.ReadToEnd().value_or(""), "abc");
    EXPECT_EQ(pClient->ReadReply().value_or(""), TRANSFER_COMPLETE);

    // Anything is accepted; too few fields leave the (cleared) set-up empty.
    ExpectReplies(*pClient, {
                                {"PORT garbage", PORT_OK},
                                {"PORT 1,2", PORT_OK},
                                {"RETR f.txt", BAD_SEQUENCE},
                            });
    // Numbers beyond any port (or any 32 bits) are taken, and refused when
    // the transfer would connect.
    for (const char* pPort : {"PORT 127,0,0,1,9999999999,9999999999", "PORT 127,0,0,1,-9999999999,-1",
                              "PORT 127,0,0,1,8388608,0", "PORT 127,0,0,1,256,0"}) {
        // Each command holds a port out of range: 256,0 makes 65536, one above the highest port,
        // and 8388608,0 makes 2147483648, one above the largest signed 32-bit number. A port cut
        // down to fewer bits could turn into a valid one, so the full value has to be judged.
        SCOPED_TRACE(pPort);
        EXPECT_EQ(pClient->Command(pPort).value_or(""), PORT_OK);
        // CANT_OPEN_DATA is the first reply here, with no 150 before it.
        EXPECT_EQ(pClient->Command("RETR f.txt").value_or(""), CANT_OPEN_DATA);
    }
}

// A PORT of four fields changes only the host.
TEST_F(ProtocolTest, PortWithFourFieldsKeepsThePort)
{
    m_Root.WriteFile("f.txt", "abc");
    auto pClient = LogIn();
    CDataListener listener;
    // The first PORT names a host where the transfer must not go, with the listener's port. The
    // second corrects the host alone, so the transfer can reach the listener only if the port
    // survived from the first. PORT accepts the foreign host without complaint; the address is
    // judged when a transfer starts.
    ExpectReplies(*pClient, {
                                {PortCommand("127.0.0.9", listener.Port()), PORT_OK},
                                {"PORT 127,0,0,1", PORT_OK},
                                {"RETR f.txt", OPENING_FILE},
                            });
    CDataSocket data = listener.Accept();
    ASSERT_TRUE(data.IsOpen());
    EXPECT_EQ(data.ReadToEnd().value_or(""), "abc");
    EXPECT_EQ(pClient->ReadReply().value_or(""), TRANSFER_COMPLETE);
}

// An active data connection goes only to the client's own address.
TEST_F(ProtocolTest, PortToAnotherAddressIsRefusedAtOnce)
{
    m_Root.WriteFile("f.txt", "abc");
    auto pClient = LogIn();
    // The listener really accepts connections on its address, so a missing connection shows that
    // the server held back, not that nobody was listening.
    CDataListener elsewhere("127.0.0.2");
    ASSERT_TRUE(elsewhere.IsListening());
    for (const std::string strCommand : {"RETR f.txt", "LIST", "STOR new.txt"}) {
        SCOPED_TRACE(strCommand);
        EXPECT_EQ(pClient->Command(elsewhere.PortCommand()).value_or(""), PORT_OK);
        // The refusal is the first reply, unlike a failed connection attempt to the client's own
        // address, where 150 comes before the 425.
        EXPECT_EQ(pClient->Command(strCommand).value_or(""), CANT_OPEN_DATA);
        EXPECT_TRUE(elsewhere.NoConnectionWithin(std::chrono::milliseconds(100)));
        EXPECT_TRUE(pClient->NothingWithin(std::chrono::milliseconds(50))) << "no 150 either";
    }
    // The STOR is refused before its file is created, so no empty file is left behind.
    EXPECT_FALSE(std::filesystem::exists(Local("new.txt")));
    // The failed attempt used the set-up up.
    EXPECT_EQ(pClient->Command("RETR f.txt").value_or(""), BAD_SEQUENCE);

    // A client on 127.0.0.2 may name its own address.
    auto pOther = LogIn("anna", "127.0.0.2");
    STransfer transfer;
    EXPECT_EQ(pOther->Command(elsewhere.PortCommand()).value_or(""), PORT_OK);
    EXPECT_EQ(pOther->Command("RETR f.txt").value_or(""), OPENING_FILE);
    // The same listener that got no connection above now gets one, since this client's control
    // connection comes from the listener's address.
    CDataSocket data = elsewhere.Accept();
    ASSERT_TRUE(data.IsOpen());
    EXPECT_EQ(data.ReadToEnd().value_or(""), "abc");
    EXPECT_EQ(pOther->ReadReply().value_or(""), TRANSFER_COMPLETE);
}

TEST_F(ProtocolTest, AborWithoutTransferGetsOneReply)
{
    // Only an ABOR that ends a running transfer gets two replies, 426 and then 226. Without one
    // there is a single reply, and the wait after it makes sure no second one follows.
    auto pClient = LogIn();
    EXPECT_EQ(pClient->Command("ABOR").value_or(""), ABOR_OK);
    EXPECT_TRUE(pClient->NothingWithin(std::chrono::milliseconds(100)));

    // A waiting passive socket is released with the single reply.
    std::optional<SPassiveAddress> address = Pasv(*pClient);
    ASSERT_TRUE(address);
    EXPECT_EQ(pClient->Command("ABOR").value_or(""), ABOR_OK);
    EXPECT_TRUE(pClient->NothingWithin(std::chrono::milliseconds(100)));
    // BAD_SEQUENCE shows that the session has forgotten its passive set-up; the failed connection
    // below shows that the socket itself is gone too.
    EXPECT_EQ(pClient->Command("LIST").value_or(""), BAD_SEQUENCE);
    CDataSocket data;
    EXPECT_FALSE(data.Connect(address->strHost, address->nPort)) << "the passive port is closed";
}

// An address on the block list (or, with block-all, one not on the allow
// list) is refused with 421 and the connection ends; everyone else is
// greeted.
TEST_F(ProtocolTest, RefusedAddressGets421)
{
    for (bool bBlockAll : {false, true}) {
        SCOPED_TRACE(bBlockAll ? "block all but the allow list" : "block list");
        if (bBlockAll) {
            ASSERT_TRUE(m_pEngine->GetAddressFilter().SetBlockedList({}));
            ASSERT_TRUE(m_pEngine->GetAddressFilter().SetAllowedList({"127.0.0.1"}));
        } else {
            ASSERT_TRUE(m_pEngine->GetAddressFilter().SetBlockedList({"127.0.0.2"}));
        }
        m_pEngine->SetBlockAll(bBlockAll);
        std::string strReply;
        // Connect stores the first reply in strReply, which for a refused address is the 421
        // instead of the greeting.
        auto pRefused = Connect(&strReply, "127.0.0.2");
        EXPECT_EQ(strReply, ADDRESS_REJECTED);
        EXPECT_TRUE(pRefused->WaitClosed());
        auto pAdmitted = Connect(&strReply, "127.0.0.1");
        EXPECT_EQ(strReply, WELCOME);
        // The admitted client is served normally, and being on the allow list does not replace the
        // login.
        EXPECT_EQ(pAdmitted->Command("NOOP").value_or(""), PLEASE_LOGIN);
    }
    // The trace is not cleared between the rounds, so there is one such line from each, with the
    // same text for both reasons.
    EXPECT_EQ(m_Sink.Count("Refused connection from 127.0.0.2: rejected by the address filter."), 2);
}

// USER starts a new dialogue: nothing the previous account set up (a
// pending rename, PORT, PASV, REST) carries over to the next one, whose
// tree may be another.
TEST_F(ProtocolTest, UserClearsWhatTheLastAccountSetUp)
{
    CTempDir otherHome;
    std::string strOtherHome = otherHome.Path();
    strOtherHome.pop_back();
    m_Users.push_back(Account("bob", {Grant(strOtherHome, "", "DURXM", true)}));
    // ReplaceUsers gets the complete list with bob added, as anna has to stay able to log in for
    // every case below.
    ASSERT_TRUE(m_pEngine->GetAccountStore().ReplaceUsers(m_Users));
    m_Root.WriteFile("a.txt", "anna's file");
    CDataListener listener;
    // One thing that anna sets up and the command that would use it after bob's login. An empty
    // strSetUpReply leaves the reply unchecked, as the port in the PASV reply is not known
    // beforehand. An empty strAfter selects the download check instead, because a leftover offset
    // shows only in the data received.
    struct SCase
    {
        std::string strSetUp;
        std::string strSetUpReply;
        std::string strAfter;
        std::string strAfterReply;
    };
    const std::vector<SCase> cases = {
        {"RNFR a.txt", FILE_RENAME_READY, "RNTO taken.txt", BAD_SEQUENCE},
        {listener.PortCommand(), PORT_OK, "LIST", BAD_SEQUENCE},
        {"PASV", "", "LIST", BAD_SEQUENCE},
        {"REST 6", "350 Restarting at 6.", "", ""},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.strSetUp);
        auto pClient = LogIn("anna");
        std::string strReply = pClient->Command(test.strSetUp).value_or("<none>");
        if (!test.strSetUpReply.empty()) {
            EXPECT_EQ(strReply, test.strSetUpReply);
        }
        EXPECT_EQ(pClient->Command("USER bob").value_or(""), USER_OK);
        // The check needs a complete login as bob: without it the next command would get
        // PLEASE_LOGIN and say nothing about the old set-up.
        EXPECT_EQ(pClient->Command("PASS x").value_or(""), LOGGED_IN);
        if (!test.strAfter.empty()) {
            EXPECT_EQ(pClient->Command(test.strAfter).value_or(""), test.strAfterReply);
        } else {
            // The offset has to lie inside this file to be noticed. If the 6 were kept, the
            // download would bring only "own file"; an offset at or beyond the end sends the whole
            // file and would hide the mistake.
            otherHome.WriteFile("b.txt", "bob's own file");
            EXPECT_EQ(PassiveDownload(*pClient, "RETR b.txt").strData, "bob's own file") << "from byte 0";
        }
        // In the PORT case this shows that the server did not connect to the address anna had
        // named.
        EXPECT_TRUE(listener.NoConnectionWithin(std::chrono::milliseconds(50)));
    }
    // The rename must have happened in neither tree: anna's file is still under its old name, and
    // bob's folder has no taken.txt.
    EXPECT_EQ(m_Root.ReadFile("a.txt"), "anna's file");
    EXPECT_FALSE(std::filesystem::exists(otherHome / "taken.txt"));
}

// Every line gets exactly one reply, whatever comes before its verb, so the
// replies stay in step with the commands; and whatever is taken for PASS
// reaches the trace masked.
TEST_F(ProtocolTest, LinesWithLeadingBlanksOrTelnetCommandsAreAnsweredAndMasked)
{
    // The four lines differ in what surrounds the verb: a leading space, a tab in place of the
    // space after it, Telnet command bytes in front, and a tab and a space before a lower-case
    // verb. Each must work as a login and also be recognised for masking.
    const std::vector<std::string> passLines = {
        " PASS secret-one",
        "PASS\tsecret-two",
        "\xff\xf4\xff\xf2PASS secret-three",
        "\t pass secret-four",
    };
    for (const std::string& strPass : passLines) {
        SCOPED_TRACE(strPass);
        auto pClient = Connect();
        // The line of blanks must get a reply of its own. If it were dropped silently, or answered
        // twice, every later reply here would be matched with the wrong command.
        ExpectReplies(*pClient, {
                                    {"   ", NOT_UNDERSTOOD},
                                    {" USER anna", USER_OK},
                                    {strPass, LOGGED_IN},
                                    {" NOOP", NOOP_OK},
                                    {"PWD", "257 \"/\" is current directory."},
                                });
    }
    std::vector<std::string> traced;
    // The trace holds the lines of all four sessions, in the order of passLines, because the
    // clients run one after another. Every password contains "secret", so this search finds a leak
    // in any line, not only in those that show PASS.
    for (const std::string& strText : m_Sink.Texts()) {
        EXPECT_EQ(strText.find("secret"), std::string::npos) << strText;
        // The match starts at the bracket, so adding 2 skips it and the space and keeps the text
        // from PASS on. All four lines are expected in the same form, "PASS " and the stars,
        // whatever blanks, bytes or case the client sent.
        if (size_t nAt = strText.find("] PASS"); nAt != std::string::npos)
            traced.push_back(strText.substr(nAt + 2));
    }
    // One star per character of each password.
    EXPECT_EQ(traced, (std::vector<std::string>{"PASS **********", "PASS **********", "PASS ************",
                                                "PASS ***********"}));
}
