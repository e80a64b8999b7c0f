// The extended commands over raw control connections: FEAT, OPTS, HELP,
// MDTM, MLST, MLSD, NLST, APPE, the X-variants, the replies that extended
// mode words as the RFCs do, the access rules of each command, and lockstep.
#include "tests/accounts/AccountBuilders.h"
#include "tests/extended/ExtendedFixture.h"
#include "tests/extended/ExtendedReplies.h"
#include "tests/support/ExpectedReplies.h"

#include <algorithm>
#include <filesystem>

using namespace Expected;

namespace fs = std::filesystem;

namespace {

// The seconds and the text below are the same moment in two forms: 1577836800 is the start of 2020
// in UTC, and one day, 3 hours, 4 minutes and 5 seconds (97445) more give this value. Change both
// together.
const time_t JAN_02_2020 = 1577934245; // 2020-01-02 03:04:05 UTC
const std::string JAN_02_2020_FACT = "20200102030405";

// The reply of a fresh connection, where all four facts are chosen; the star after a fact marks it
// as chosen. Feature lines begin with a space, and the last line has no CRLF because Command()
// hands replies over without it.
const std::string FEATURES = "211-Extensions supported:\r\n"
                             " EPRT\r\n"
                             " EPSV\r\n"
                             " MDTM\r\n"
                             " MLST type*;size*;modify*;perm*;\r\n"
                             " REST STREAM\r\n"
                             " SIZE\r\n"
                             " UTF8\r\n"
                             "211 End";

} // namespace

// Starts each test with a small tree whose times are fixed, so that whole replies can be compared.
class ExtendedCommandTest : public ExtendedTest
{
protected:
    void SetUp() override
    {
        ExtendedTest::SetUp();
        m_Root.WriteFile("f.txt", "abc");
        m_Root.WriteFile("sub/a.txt", "in sub");
        // Runs after the files are written, because creating an entry changes the time of the
        // folder that holds it. For the same reason a test that adds something to the root can no
        // longer expect this time for the root. sub/a.txt keeps the time of its creation.
        for (const std::string& strPath : {Local("f.txt"), Local("sub"), RootDir()})
            ASSERT_TRUE(SetModifiedTime(strPath, JAN_02_2020)) << strPath;
    }
};

// RFC 2389: what is on, one feature a line, before the login as after it.
TEST_F(ExtendedCommandTest, FeatListsTheExtensionsInUseBeforeAndAfterLogin)
{
    // ConnectTo leaves the client logged out, unlike LogIn. FEAT and OPTS are answered in that
    // state while HELP and MLST are not, and the login must leave the feature list as it was.
    auto pClient = ConnectTo("127.0.0.1");
    ExpectReplies(*pClient, {
                                {"FEAT", FEATURES},
                                {"OPTS UTF8 ON", UTF8_ON},
                                {"HELP", PLEASE_LOGIN},
                                {"MLST", PLEASE_LOGIN},
                                {"USER anna", USER_OK},
                                {"PASS x", LOGGED_IN},
                                {"FEAT", FEATURES},
                            });
}

TEST_F(ExtendedCommandTest, HelpListsTheExtendedCommandsAfterTheBaseOnes)
{
    auto pClient = LogIn();
    std::vector<std::string> lines = SplitLines(pClient->Command("HELP").value_or(""));
    std::vector<std::string> expected = {"214-The following commands are recognized:"};
    // The order counts. The base verbs run alphabetically up to USER, then the extended ones start
    // again at APPE, so a new verb belongs in its own group.
    for (const char* pVerb :
         {"ABOR", "BYE",  "CDUP", "CWD",  "DELE", "DIR",  "HELP", "LIST", "MKD",  "NOOP", "PASS", "PASV", "PORT",
          "PWD",  "QUIT", "REST", "RETR", "RMD",  "RNFR", "RNTO", "SIZE", "STOR", "SYST", "TYPE", "USER", "APPE",
          "EPRT", "EPSV", "FEAT", "MDTM", "MLSD", "MLST", "NLST", "OPTS", "XCUP", "XCWD", "XMKD", "XPWD", "XRMD"})
        expected.emplace_back(pVerb);
    expected.emplace_back("214 HELP command successful.");
    EXPECT_EQ(lines, expected);
    // The verb after HELP may be in either case, as "eprt" shows. XCWD prints its argument without
    // brackets because it needs one, while CWD may go without. AUTH is unknown here although the
    // other extended verbs are known.
    ExpectReplies(*pClient, {
                                {"HELP APPE", "214 Append to a file: APPE file-name"},
                                {"HELP eprt", "214 Specify the client address and port: EPRT |protocol|address|port|"},
                                {"HELP EPSV", "214 Set server in extended passive mode: EPSV [1 | 2 | ALL]"},
                                {"HELP FEAT", "214 List the extensions in use: FEAT"},
                                {"HELP MDTM", "214 Get the modification time of a file: MDTM file-name"},
                                {"HELP MLSD", "214 Get a directory listing of facts: MLSD [path-name]"},
                                {"HELP MLST", "214 Get the facts of a file or directory: MLST [path-name]"},
                                {"HELP NLST", "214 Get a list of names: NLST [path-name]"},
                                {"HELP OPTS", "214 Set an option: OPTS UTF8 ON | OPTS MLST fact;..."},
                                {"HELP XCUP", "214 Change to parent directory: XCUP"},
                                {"HELP XCWD", "214 Change working directory: XCWD directory-name"},
                                {"HELP XMKD", "214 Make directory: XMKD path-name"},
                                {"HELP XPWD", "214 Get current directory: XPWD"},
                                {"HELP XRMD", "214 Remove directory: XRMD path-name"},
                                {"HELP CWD", "214 Change working directory: CWD [directory-name]"},
                                {"HELP AUTH", "501 Unknown command AUTH"},
                            });
}

TEST_F(ExtendedCommandTest, OptionsSetUtf8AndTheFactsOfMlst)
{
    auto pClient = LogIn();
    // The steps share one connection and build on each other. Each OPTS MLST replaces the earlier
    // choice rather than adding to it: after "type;Perm;" the next one leaves size alone. Names
    // match in any case, unknown ones such as unique are dropped, and an empty list turns every
    // fact off. The MLST line then starts with two spaces, the one that opens the line and the one
    // between the empty facts and the path.
    ExpectReplies(*pClient, {
                                {"OPTS UTF8 ON", UTF8_ON},
                                {"opts utf8 on", UTF8_ON},
                                {"OPTS UTF8", UTF8_ON},
                                {"OPTS UTF8 OFF", UTF8_STAYS_ON},
                                {"OPTS MLST type;Perm;", "200 MLST OPTS type;perm;"},
                                {"MLST f.txt", "250-Listing /f.txt\r\n type=file;perm=adfrw; /f.txt\r\n250 End"},
                                {"OPTS MLST size;unique;", "200 MLST OPTS size;"},
                                {"OPTS MLST", "200 MLST OPTS"},
                                {"MLST f.txt", "250-Listing /f.txt\r\n  /f.txt\r\n250 End"},
                                {"OPTS XYZ 1", OPTION_NOT_UNDERSTOOD},
                                {"OPTS", PARAMETER_COUNT},
                            });
    // The list was emptied above, so no fact carries a star. FEAT reports the choice of this
    // connection, not a fixed text.
    EXPECT_NE(pClient->Command("FEAT").value_or("").find("\r\n MLST type;size;modify;perm;\r\n"), std::string::npos);
    // One fact chosen again moves the star to modify alone.
    ASSERT_EQ(pClient->Command("OPTS MLST modify;").value_or(""), "200 MLST OPTS modify;");
    EXPECT_NE(pClient->Command("FEAT").value_or("").find("\r\n MLST type;size;modify*;perm;\r\n"), std::string::npos);
}

TEST_F(ExtendedCommandTest, MdtmAndSizeDescribeFilesOnly)
{
    auto pClient = LogIn();
    // A path is resolved before it is looked up, so /sub/../f.txt is f.txt. A folder gets the same
    // reply as a missing file, even though it has a time of its own. The size 3 is that of "abc".
    ExpectReplies(*pClient, {
                                {"MDTM f.txt", "213 " + JAN_02_2020_FACT},
                                {"MDTM /sub/../f.txt", "213 " + JAN_02_2020_FACT},
                                {"SIZE f.txt", "213 3"},
                                {"MDTM sub", FILE_NOT_FOUND},
                                {"MDTM missing.txt", FILE_NOT_FOUND},
                                {"MDTM", PARAMETER_COUNT},
                            });
}

TEST_F(ExtendedCommandTest, MlstDescribesOnePlaceOnTheControlConnection)
{
    auto pClient = LogIn();
    // Folders carry no size fact. MLST without an argument describes the working directory, here
    // the root, whose perm lacks the d and f that sub has. The CWD comes last because it changes
    // what the later relative name means.
    ExpectReplies(
        *pClient,
        {
            {"MLST f.txt",
             "250-Listing /f.txt\r\n type=file;size=3;modify=" + JAN_02_2020_FACT + ";perm=adfrw; /f.txt\r\n250 End"},
            {"MLST sub", "250-Listing /sub\r\n type=dir;modify=" + JAN_02_2020_FACT + ";perm=cdeflmp; /sub\r\n250 End"},
            // the root cannot be renamed or removed
            {"MLST", "250-Listing /\r\n type=dir;modify=" + JAN_02_2020_FACT + ";perm=celmp; /\r\n250 End"},
            {"MLST nothing/here", MLST_NOT_FOUND},
            {"CWD sub", "250 CWD command successful. \"/sub\" is current directory."},
        });
    // SetUp does not fix the time of a.txt, so the reply is checked on both sides of the modify
    // value. The size 6 is that of "in sub".
    std::string strReply = pClient->Command("MLST a.txt").value_or("");
    EXPECT_TRUE(strReply.starts_with("250-Listing /sub/a.txt\r\n type=file;size=6;modify=")) << strReply;
    EXPECT_TRUE(strReply.ends_with(";perm=adfrw; /sub/a.txt\r\n250 End")) << strReply;
}

TEST_F(ExtendedCommandTest, MlsdAndNlstRefuseWhatTheyCannotList)
{
    auto pClient = LogIn();
    // With no data connection set up, both commands are refused before any path is looked at.
    EXPECT_EQ(pClient->Command("MLSD").value_or(""), BAD_SEQUENCE);
    EXPECT_EQ(pClient->Command("NLST").value_or(""), BAD_SEQUENCE);
    // One set-up serves all the commands below. If a refusal used it up, the next command would
    // answer BAD_SEQUENCE instead of its own error.
    CDataSocket data = OpenExtendedPassive(*pClient, "127.0.0.1");
    // MLSD lists folders only, so a file gets its own reply, different from a missing path. The
    // option word -la is skipped, and what follows it is still judged as the path.
    ExpectReplies(*pClient, {
                                {"MLSD f.txt", NOT_A_DIRECTORY},
                                {"MLSD missing", DIRECTORY_NOT_FOUND},
                                {"NLST missing", DIRECTORY_NOT_FOUND},
                                {"NLST -la missing", DIRECTORY_NOT_FOUND},
                            });
    // The set-up is still there for a listing that works.
    EXPECT_EQ(pClient->Command("NLST sub").value_or(""), CONNECTION_ACCEPTED);
    // Names come back with the path that was asked for, "sub/a.txt" and not "a.txt", so that a
    // client can use them unchanged in its next command.
    EXPECT_EQ(data.ReadToEnd().value_or("<timeout>"), "sub/a.txt\r\n");
    EXPECT_EQ(pClient->ReadReply().value_or(""), TRANSFER_COMPLETE);
}

TEST_F(ExtendedCommandTest, AppeAddsToTheEndWhateverTheRestartOffset)
{
    m_Root.WriteFile("log.txt", "one\n");
    auto pClient = LogIn();
    // In passive mode the data connection already stands when the command arrives, which gives
    // CONNECTION_ACCEPTED. In active mode the server has yet to open it, hence OPENING_FILE in the
    // second transfer.
    STransfer first = ExtendedTransfer(*pClient, "127.0.0.1", EDataMode::Epsv, "APPE log.txt", "two\n");
    EXPECT_EQ(first.replies, (std::vector<std::string>{CONNECTION_ACCEPTED, TRANSFER_COMPLETE}));
    // The offset is accepted but must not steer APPE. Writing "three\n" from byte 2 of
    // "one\ntwo\n" would leave "onthree\n"; the content check below expects it after the eight
    // bytes already there.
    ASSERT_EQ(pClient->Command("REST 2").value_or(""), "350 Restarting at 2.");
    STransfer second = ExtendedTransfer(*pClient, "127.0.0.1", EDataMode::Eprt, "APPE log.txt", "three\n");
    EXPECT_EQ(second.replies, (std::vector<std::string>{OPENING_FILE, TRANSFER_COMPLETE}));
    EXPECT_EQ(m_Root.ReadFile("log.txt"), "one\ntwo\nthree\n");
    // A file that does not exist is created. The name contains a space, so this also shows that
    // the argument is not cut at the first one.
    STransfer fresh = ExtendedTransfer(*pClient, "127.0.0.1", EDataMode::Epsv, "APPE new file.txt", "new");
    EXPECT_EQ(fresh.replies, (std::vector<std::string>{CONNECTION_ACCEPTED, TRANSFER_COMPLETE}));
    EXPECT_EQ(m_Root.ReadFile("new file.txt"), "new");
    // Each of the three appends counts as one uploaded file, whether the file was there before or
    // not.
    ASSERT_TRUE(WaitForCounter(COUNTER_FILES_UPLOADED, 3));
}

TEST_F(ExtendedCommandTest, XVariantsWorkAsTheCommandsTheyStandFor)
{
    auto pClient = LogIn();
    // The steps depend on their order. XCUP returns to the root so that "made" means /made again
    // for XRMD, and the second XRMD and the later XCWD need the folder gone. Replies keep the
    // wording of the base commands, so a failed XCWD speaks of CWD.
    ExpectReplies(*pClient, {
                                {"XMKD made", "257 \"/made\" created."},
                                {"XCWD made", "250 CWD command successful. \"/made\" is current directory."},
                                {"XPWD", "257 \"/made\" is current directory."},
                                {"XCUP", "250 CWD command successful. \"/\" is current directory."},
                                {"XRMD made", DIRECTORY_DELETED},
                                {"XRMD made", DIRECTORY_NOT_FOUND},
                                {"XCWD made", "550 CWD command failed. \"/made\": Directory not found."},
                                {"XMKD sub", DIRECTORY_EXISTS},
                                {"XCWD", PARAMETER_COUNT},
                            });
    EXPECT_FALSE(fs::exists(Local("made")));
}

// MKD 257 with the path, PWD with quotes doubled, QUIT 221, and RNTO naming
// the client's path: no reply tells where a folder lies on disk.
TEST_F(ExtendedCommandTest, ExtendedModeAnswersAsTheRfcsSay)
{
    m_Root.WriteFile("old.txt", "x");
    m_Root.MakeDir("folder");
    auto pClient = LogIn();
    // In a 257 reply each quote inside the path is doubled, so /say "hi" ends in three quotes: two
    // for the inner one and one that closes the path. The 250 reply of CWD leaves them single.
    // RNFR stays in force after a rename, so a second RNTO tries the old name again, finds it gone
    // and answers 450 with that path.
    ExpectReplies(*pClient, {
                                {"MKD a/b/c", "257 \"/a/b/c\" created."},
                                {"MKD say \"hi\"", "257 \"/say \"\"hi\"\"\" created."},
                                {"CWD say \"hi\"", "250 CWD command successful. \"/say \"hi\"\" is current directory."},
                                {"PWD", "257 \"/say \"\"hi\"\"\" is current directory."},
                                {"CWD /", "250 CWD command successful. \"/\" is current directory."},
                                {"RNFR old.txt", FILE_RENAME_READY},
                                {"RNTO new.txt", "250 File \"/old.txt\" renamed successfully."},
                                {"RNTO newer.txt", "450 Internal error renaming the file: \"/old.txt\"."},
                                {"RNFR sub/../folder", DIRECTORY_RENAME_READY},
                                {"RNTO moved", "250 Directory \"/folder\" renamed successfully."},
                                {"RNTO again", "450 Internal error renaming the directory: \"/folder\"."},
                            });
    EXPECT_EQ(m_Root.ReadFile("new.txt"), "x");
    EXPECT_TRUE(fs::is_directory(Local("moved")));
    // QUIT answers first and closes afterwards, so the reply has to be read before waiting for the
    // end of the connection.
    EXPECT_EQ(pClient->Command("QUIT").value_or(""), GOODBYE_RFC);
    EXPECT_TRUE(pClient->WaitClosed());
    // Goes through everything the sink collected in this test, including both the good and the
    // failed renames, and looks for the root's path on disk.
    for (const std::string& strLine : m_Sink.Texts())
        EXPECT_EQ(strLine.find(RootDir()), std::string::npos) << strLine;
}

// RFC 959 lets a client leave at any time: a refused login, then QUIT (as
// ftplib's quit() does), or BYE without any login.
TEST_F(ExtendedCommandTest, QuitAndByeNeedNoLogin)
{
    // Each verb needs a connection of its own, since it ends the one it is sent on. The refused
    // password leaves the connection open and logged out.
    for (const char* pVerb : {"QUIT", "BYE"}) {
        SCOPED_TRACE(pVerb);
        auto pClient = ConnectTo("127.0.0.1");
        ExpectReplies(*pClient, {{"USER nobody", USER_OK}, {"PASS wrong", LOGIN_INCORRECT}});
        EXPECT_EQ(pClient->Command(pVerb).value_or(""), GOODBYE_RFC);
        EXPECT_TRUE(pClient->WaitClosed());
    }
}

// Each new command is judged by the rules of the base commands: the right
// of the governing grant, the place inside the account's tree, the login.
TEST_F(ExtendedCommandTest, AccessRulesHoldForEveryExtendedCommand)
{
    m_Root.WriteFile("locked/secret.txt", "secret");
    // The account holds D on the root and nothing on locked. The grant for the inner folder
    // decides for what lies in it: f.txt can be read, as perm=r shows below, while
    // locked/secret.txt is refused.
    m_Users.push_back(Account("limited", {Grant(RootDir(), "", "D", true), Grant(Local("locked"), "", "")}));
    // The store takes the complete list of users, so the new account is added to the fixture's
    // list and the list handed over whole. This must come before the login as "limited".
    ASSERT_TRUE(m_pEngine->GetAccountStore().ReplaceUsers(m_Users));

    auto pStranger = ConnectTo("::1");
    // The stranger connects over IPv6, so the EPRT line with family 2 fits its connection and is
    // refused for the missing login alone.
    ExpectReplies(*pStranger, {
                                  {"MLST f.txt", PLEASE_LOGIN},
                                  {"MDTM f.txt", PLEASE_LOGIN},
                                  {"EPSV", PLEASE_LOGIN},
                                  {"EPRT |2|::1|2000|", PLEASE_LOGIN},
                                  {"APPE f.txt", PLEASE_LOGIN},
                                  {"XPWD", PLEASE_LOGIN},
                              });

    auto pClient = LogIn("limited");
    // APPE answers BAD_SEQUENCE here because no data connection is set up, a check that comes
    // before the one on rights; the same command is tried again below with a set-up. Paths that
    // climb above the root get the reply of a missing file, not one that tells of the disk
    // outside.
    ExpectReplies(*pClient, {
                                {"APPE f.txt", BAD_SEQUENCE},
                                {"MDTM locked/secret.txt", PERMISSION_DENIED},
                                {"MLST locked", PERMISSION_DENIED},
                                {"MLST locked/secret.txt", PERMISSION_DENIED},
                                {"XMKD new", MKD_DENIED},
                                {"XRMD locked", PERMISSION_DENIED},
                                {"XCWD locked", "550 CWD command failed. \"/locked\": Permission denied."},
                                {"MDTM ../../../etc/passwd", FILE_NOT_FOUND},
                                {"MLST /../../etc", MLST_NOT_FOUND},
                                {"MLST f.txt", "250-Listing /f.txt\r\n type=file;size=3;modify=" + JAN_02_2020_FACT +
                                                   ";perm=r; /f.txt\r\n250 End"},
                            });
    // From here on the data connection is there, so the rights alone decide. It has to outlive the
    // four refusals, none of which may use it up.
    CDataSocket data = OpenExtendedPassive(*pClient, "127.0.0.1");
    ExpectReplies(*pClient, {
                                {"APPE f.txt", PERMISSION_DENIED},
                                {"APPE locked/new.txt", PERMISSION_DENIED},
                                {"MLSD locked", PERMISSION_DENIED},
                                {"NLST locked", PERMISSION_DENIED},
                            });
    // A refused APPE must not have opened, emptied or extended the file.
    EXPECT_EQ(m_Root.ReadFile("f.txt"), "abc");
}

// A data connection is the client's own: the passive port turns away any
// other address, and EPRT to another address is refused without a
// connection being tried.
TEST_F(ExtendedCommandTest, DataConnectionsComeFromAndGoToTheClientOnly)
{
    auto pClient = LogIn();
    std::optional<uint16_t> port = ParseExtendedPassiveReply(pClient->Command("EPSV").value_or(""));
    ASSERT_TRUE(port);
    CDataSocket intruder;
    ASSERT_TRUE(intruder.Connect("127.0.0.1", *port, "127.0.0.2"));
    EXPECT_TRUE(intruder.WaitClosed());
    EXPECT_TRUE(m_Sink.WaitForText("Refused data connection from 127.0.0.2: not the client's address."));
    // The same port is used a second time: turning the intruder away must leave it listening for
    // the real client, whose transfer then runs as usual.
    CDataSocket data;
    ASSERT_TRUE(data.Connect("127.0.0.1", *port));
    EXPECT_EQ(pClient->Command("RETR f.txt").value_or(""), CONNECTION_ACCEPTED);
    EXPECT_EQ(data.ReadToEnd().value_or("<timeout>"), "abc");
    EXPECT_EQ(pClient->ReadReply().value_or(""), TRANSFER_COMPLETE);

    CDataListener other("127.0.0.2");
    // EPRT itself is acknowledged whatever the address; the refusal comes with the command that
    // needs the connection.
    ExpectReplies(*pClient, {{other.EprtCommand(), EPRT_OK}, {"RETR f.txt", CANT_OPEN_DATA}});
    // The reply alone could also mean a failed attempt, so the listener confirms that nobody tried
    // to connect to it.
    EXPECT_TRUE(other.NoConnectionWithin(std::chrono::milliseconds(200)));

    auto pIPv6 = LogInAt("::1");
    // The same rule over IPv6. 2001:db8:: is the prefix reserved for documentation, so the address
    // stands for no real host.
    ExpectReplies(*pIPv6, {{"EPRT |2|2001:db8::7|2000|", EPRT_OK}, {"RETR f.txt", CANT_OPEN_DATA}});
}

// Many commands in one segment: one reply each, in order, nothing more.
TEST_F(ExtendedCommandTest, RepliesStayInLockstep)
{
    auto pClient = LogIn();
    // The order counts: EPSV ALL rules out PASV, PORT and EPRT for the rest of the session, so the
    // EPRT cases that test other errors come before it. The later EPRT names a valid address and
    // fails only for that reason. MKD and NOOP show that other commands carry on.
    const std::vector<SReplyCase> sequence = {
        {"FEAT", FEATURES},
        {"OPTS UTF8 ON", UTF8_ON},
        {"MDTM f.txt", "213 " + JAN_02_2020_FACT},
        {"MLST f.txt",
         "250-Listing /f.txt\r\n type=file;size=3;modify=" + JAN_02_2020_FACT + ";perm=adfrw; /f.txt\r\n250 End"},
        {"EPSV 2", USE_IPV4},
        {"EPRT |2|::1|2000|", USE_IPV4},
        {"EPRT garbage", INVALID_PARAMETER},
        {"XPWD", "257 \"/\" is current directory."},
        {"EPSV ALL", EPSV_ALL_OK},
        {"PASV", EPSV_ALL_IN_FORCE},
        {"PORT 127,0,0,1,4,1", EPSV_ALL_IN_FORCE},
        {"EPRT |1|127.0.0.1|2000|", EPSV_ALL_IN_FORCE},
        {"MKD pipelined", "257 \"/pipelined\" created."},
        {"NOOP", NOOP_OK},
    };
    // Joins all the commands into one block to be sent at once, so that the server finds the next
    // ones waiting while it answers the first.
    std::string strChunk;
    for (const SReplyCase& step : sequence)
        strChunk += step.strLine + "\r\n";
    ASSERT_TRUE(pClient->SendRaw(strChunk));
    // Replies are read one by one against the same list. An extra or missing reply would shift the
    // ones after it and show up at the step where it happened.
    for (const SReplyCase& step : sequence) {
        SCOPED_TRACE(step.strLine);
        EXPECT_EQ(pClient->ReadReply().value_or("<none>"), step.strReply);
    }
    // An additional reply after the last one would not disturb the loop above, so it is looked for
    // separately.
    EXPECT_TRUE(pClient->NothingWithin(std::chrono::milliseconds(100)));
}

// A name with a control byte made on the server's own disk reaches no
// listing as it is, in names or facts; one sent by a client is refused.
TEST_F(ExtendedCommandTest, ControlBytesInNamesStayOutOfListings)
{
    // The name holds a line end followed by text in the form of a reply. Sent unchanged, it would
    // split one entry into two lines.
    m_Root.WriteFile("sub/evil\r\n250 fake", "x");
    auto pClient = LogIn();
    STransfer names = ExtendedTransfer(*pClient, "127.0.0.1", EDataMode::Epsv, "NLST sub", std::nullopt);
    std::vector<std::string> listed = SplitLines(names.strData);
    // The order of a folder's entries is not fixed, so they are sorted before the comparison.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"sub/a.txt", "sub/evil??250 fake"}));
    STransfer facts = ExtendedTransfer(*pClient, "127.0.0.1", EDataMode::Epsv, "MLSD sub", std::nullopt);
    // The "; " is the end of the facts, which places the name right after them in its changed
    // form.
    EXPECT_NE(facts.strData.find("; evil??250 fake\r\n"), std::string::npos) << facts.strData;
    // One line for a.txt and one for the odd name; a line end let through would make three.
    EXPECT_EQ(SplitLines(facts.strData).size(), 2u);
    // Commands end with CRLF, so a lone CR or LF reaches the server as part of the name. Looking
    // such a name up says it was not found, and creating it is denied.
    ExpectReplies(*pClient, {
                                {"MLST sub/evil\n", MLST_NOT_FOUND},
                                {"MDTM bad\rname", FILE_NOT_FOUND},
                                {"XMKD bad\nname", MKD_DENIED},
                            });
    // There is just one reply, so the name is refused before the data connection is taken up and
    // no "accepted" line comes first.
    STransfer append = ExtendedTransfer(*pClient, "127.0.0.1", EDataMode::Epsv, "APPE bad\nname", "data");
    EXPECT_EQ(append.replies, (std::vector<std::string>{"550 Filename invalid."}));
    EXPECT_FALSE(fs::exists(Local("bad\nname")));
}

// NLST takes ls's option words as LIST does (both modes skip them): "NLST
// -1" lists the working directory, by bare names.
TEST_F(ExtendedCommandTest, NlstSkipsOptionWordsThatNameNothing)
{
    auto pClient = LogIn();
    for (const char* pCommand : {"NLST -1", "NLST -a -1"}) {
        SCOPED_TRACE(pCommand);
        STransfer transfer = ExtendedTransfer(*pClient, "127.0.0.1", EDataMode::Epsv, pCommand, std::nullopt);
        std::vector<std::string> names = SplitLines(transfer.strData);
        std::sort(names.begin(), names.end());
        // With only option words the working directory is listed and names carry no path before
        // them, unlike the listing of a named folder.
        EXPECT_EQ(names, (std::vector<std::string>{"f.txt", "sub"}));
    }
    // A path after the option word is still used, and its names get the "sub/" in front, just as
    // without the option.
    STransfer inSub = ExtendedTransfer(*pClient, "127.0.0.1", EDataMode::Epsv, "NLST -1 sub", std::nullopt);
    EXPECT_EQ(inSub.strData, "sub/a.txt\r\n");
}
