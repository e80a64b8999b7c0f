// Real clients against the extended commands, on 127.0.0.1 and ::1, in
// passive and active mode where the client has both: curl (EPSV, EPRT,
// NLST, its three ways of reaching a file, append), lftp (MLSD listings and
// mirrors with UTF-8 names both ways), Python's ftplib (MLSD with chosen
// facts, NLST, SIZE, MDTM, FEAT, OPTS, MKD's path) and rclone's FTP backend
// (passive only: mkdir, copy, ls).
#include "tests/extended/ExtendedFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Conversation.h"
#include "tests/support/ExpectedReplies.h"

#include <filesystem>

using namespace Expected;

namespace fs = std::filesystem;

namespace {

// Passed to each program run below. The clients' own limits are shorter (30 seconds for curl, 20
// for ftplib and rclone), so a stalled transfer should end with the client's own error message
// first.
constexpr auto CLIENT_TIME_LIMIT = std::chrono::seconds(60);

// One row of the parameter table: the address the client connects to, and whether the server
// (passive) or the client (active) opens the listening data port.
struct SClientCase
{
    const char* pHost;
    bool bPassive;
};

// Builds the suffix of the test name, for example {"::1", false} gives "IPv6Active". GoogleTest
// wants these names unique and made of letters, digits and underscores, so the address itself
// cannot be used.
std::string CaseName(const ::testing::TestParamInfo<SClientCase>& info)
{
    // The literal is wrapped in a std::string because == on two char pointers would compare
    // addresses, not text.
    return std::string(info.param.pHost == std::string("::1") ? "IPv6" : "IPv4") +
           (info.param.bPassive ? "Passive" : "Active");
}

// These names hold two-byte UTF-8 characters and a space, and are compared byte for byte with what
// the clients print and store. The source has to stay saved as UTF-8.
const char UNICODE_DIR[] = "ünïcode dir";
const char UNICODE_FILE[] = "ñame ü.txt";

} // namespace

// Runs each test once for each address and mode. The served tree is m_Root; m_Local is the
// client's side, holding what is uploaded and receiving what is downloaded.
class ExtendedClientTest : public ExtendedTest, public ::testing::WithParamInterface<SClientCase>
{
protected:
    void SetUp() override
    {
        ExtendedTest::SetUp();
        // The length reappears as text in the ftplib and rclone expectations ("300000"), so it
        // cannot be changed here alone.
        m_strContent = Pattern(300000, 17);
        // The root ends up with exactly three entries: two folders and log.txt. The ftplib test
        // compares complete root listings, so another entry here would break it.
        m_Root.WriteFile("dir with space/file one.txt", m_strContent);
        m_Root.WriteFile(std::string(UNICODE_DIR) + "/" + UNICODE_FILE, "unicode content");
        m_Root.WriteFile("log.txt", "first line\n");
        m_Local.WriteFile("upload.bin", m_strContent);
        m_Local.WriteFile("tail.txt", "second line\n");
        m_Local.WriteFile(std::string("to send/") + UNICODE_FILE, "sent back");
    }

    const std::string Host() const { return GetParam().pHost; }
    bool IPv6() const { return Host() == "::1"; }
    bool Passive() const { return GetParam().bPassive; }
    // The host as a URL writes it.
    std::string UrlHost() const { return IPv6() ? "[" + Host() + "]" : Host(); }
    std::string Url(const std::string& strPath) const
    {
        return "ftp://anna:x@" + UrlHost() + ":" + std::to_string(Port()) + "/" + strPath;
    }
    // Works on whatever the sink holds since the start or the last Clear(), so a check on it also
    // sees the sessions of earlier client runs in the same test.
    std::vector<std::string> Conversation() { return ConversationOf(m_Sink.Texts()); }

    std::string m_strContent;
    CTempDir m_Local;
};

// The two addresses times the two modes. CaseName turns the rows into IPv4Passive, IPv4Active,
// IPv6Passive and IPv6Active.
INSTANTIATE_TEST_SUITE_P(Clients, ExtendedClientTest,
                         ::testing::Values(SClientCase{"127.0.0.1", true}, SClientCase{"127.0.0.1", false},
                                           SClientCase{"::1", true}, SClientCase{"::1", false}),
                         CaseName);

TEST_P(ExtendedClientTest, Curl)
{
    if (!ProgramAvailable("curl"))
        GTEST_SKIP() << "curl is not installed (scripts/setup.sh installs it)";
    // Runs curl with the common options first and the caller's after them. curl is passive by
    // default; --ftp-port switches it to active mode and gives the address it announces to the
    // server.
    auto curl = [&](std::vector<std::string> arguments) {
        std::vector<std::string> command = {"curl", "--silent", "--show-error", "--max-time", "30"};
        if (!Passive())
            command.insert(command.end(), {"--ftp-port", UrlHost()});
        command.insert(command.end(), arguments.begin(), arguments.end());
        return RunProcess(command, CLIENT_TIME_LIMIT);
    };

    SProcessResult listing = curl({Url("")});
    ASSERT_EQ(listing.nExitCode, 0) << Describe(listing) << Joined(Conversation());
    // The space before and the line end after the name tie the match to the last column of a LIST
    // line.
    EXPECT_NE(listing.strOut.find(" dir with space\n"), std::string::npos) << listing.strOut;
    // The extended set-up is taken at once: no refused command first.
    std::vector<std::string> conversation = Conversation();
    // curl falls back to PASV or PORT when EPSV or EPRT is refused, and the transfer would still
    // succeed. Only the absence of the old command in the log shows that the extended one worked.
    // This snapshot holds a single curl session.
    if (Passive()) {
        EXPECT_TRUE(HasLineStarting(conversation, "229 Entering Extended Passive Mode (|||")) << Joined(conversation);
        EXPECT_FALSE(HasLineStarting(conversation, "PASV")) << Joined(conversation);
    } else {
        // The first field of EPRT is the address family, 1 for IPv4 and 2 for IPv6. The prefix
        // stops before the port, which differs on each run.
        EXPECT_TRUE(HasLineStarting(conversation, std::string("EPRT |") + (IPv6() ? "2|::1|" : "1|127.0.0.1|")))
            << Joined(conversation);
        EXPECT_TRUE(HasLineStarting(conversation, "200 EPRT command successful.")) << Joined(conversation);
        EXPECT_FALSE(HasLineStarting(conversation, "PORT")) << Joined(conversation);
    }
    EXPECT_FALSE(HasLineStarting(conversation, NOT_UNDERSTOOD)) << Joined(conversation);

    // With --list-only curl sends NLST in place of LIST. It changes into the folder first and
    // gives NLST no path, which is why the name comes back without "dir with space/" before it.
    SProcessResult names = curl({"--list-only", Url("dir%20with%20space/")});
    ASSERT_EQ(names.nExitCode, 0) << Describe(names);
    EXPECT_EQ(names.strOut, "file one.txt\n");
    EXPECT_TRUE(HasLineStarting(Conversation(), "NLST"));

    // multicwd sends one CWD for each folder of the path, singlecwd one CWD for the whole folder
    // path, and nocwd none at all. All three must reach the same file.
    for (const char* pMethod : {"multicwd", "nocwd", "singlecwd"}) {
        SCOPED_TRACE(pMethod);
        // Clearing here ties the RETR line looked for below to this method alone.
        m_Sink.Clear();
        std::string strOut = m_Local / (std::string("by ") + pMethod);
        SProcessResult download =
            curl({"--ftp-method", pMethod, "--output", strOut, Url("dir%20with%20space/file%20one.txt")});
        ASSERT_EQ(download.nExitCode, 0) << Describe(download);
        EXPECT_EQ(m_Local.ReadFile(std::string("by ") + pMethod), m_strContent);
        // Only nocwd puts the whole path into RETR, which shows that the server takes everything
        // after the verb as one name, spaces included.
        if (std::string(pMethod) == "nocwd") {
            EXPECT_TRUE(HasLineStarting(Conversation(), "RETR dir with space/file one.txt")) << Joined(Conversation());
        }
    }

    // SetUp gave log.txt its first line, so the content check tells appending from overwriting: a
    // plain upload would leave "second line" alone.
    SProcessResult append = curl({"--append", "--upload-file", m_Local / "tail.txt", Url("log.txt")});
    ASSERT_EQ(append.nExitCode, 0) << Describe(append);
    EXPECT_EQ(m_Root.ReadFile("log.txt"), "first line\nsecond line\n");
    EXPECT_TRUE(HasLineStarting(Conversation(), "APPE log.txt"));

    // Neither folder exists yet. With --ftp-create-dirs curl makes each one with MKD when changing
    // into it fails, so this covers nested creation and a decoded %20 in a new name.
    SProcessResult created =
        curl({"--ftp-create-dirs", "--upload-file", m_Local / "upload.bin", Url("made%20by%20curl/deeper/up.bin")});
    ASSERT_EQ(created.nExitCode, 0) << Describe(created) << Joined(Conversation());
    EXPECT_EQ(m_Root.ReadFile("made by curl/deeper/up.bin"), m_strContent);
}

TEST_P(ExtendedClientTest, LftpListsAndMirrorsByMlsd)
{
    if (!ProgramAvailable("lftp"))
        GTEST_SKIP() << "lftp is not installed (scripts/setup.sh installs it)";
    // cmd:fail-exit makes lftp stop with an error at the first command that fails, so the exit
    // code below vouches for the whole script. The single try and short timeout make a failure
    // show quickly, and ssl-allow is off so that lftp asks for no TLS.
    std::string strScript = std::string("set cmd:fail-exit yes; set net:timeout 10; set net:max-retries 1; ") +
                            "set net:reconnect-interval-base 1; set ftp:ssl-allow no; " + "set ftp:passive-mode " +
                            (Passive() ? "on" : "off") + "; " + "open -u anna,x -p " + std::to_string(Port()) + " " +
                            Host() + "; " + "cls -1 --sort=name; " + "mirror \"" + UNICODE_DIR + "\" \"" +
                            (m_Local / "mirrored") + "\"; " + "mirror -R \"" + (m_Local / "to send") +
                            "\" \"sent by lftp\"; " + "mkdir \"lftp made\"; bye";
    SProcessResult result = RunProcess({"lftp", "-c", strScript}, CLIENT_TIME_LIMIT);
    ASSERT_EQ(result.nExitCode, 0) << Describe(result) << Joined(Conversation());
    // cls marks a folder with a slash after its name, so this also shows that the type fact was
    // understood.
    EXPECT_NE(result.strOut.find(std::string(UNICODE_DIR) + "/\n"), std::string::npos) << result.strOut;
    EXPECT_NE(result.strOut.find("log.txt\n"), std::string::npos) << result.strOut;
    EXPECT_EQ(m_Local.ReadFile(std::string("mirrored/") + UNICODE_FILE), "unicode content");
    EXPECT_EQ(m_Root.ReadFile(std::string("sent by lftp/") + UNICODE_FILE), "sent back");
    EXPECT_TRUE(fs::is_directory(Local("lftp made")));
    std::vector<std::string> conversation = Conversation();
    // lftp picks MLSD because the FEAT reply names MLST. Without that feature line it would use
    // LIST, which the check two lines below rules out.
    EXPECT_TRUE(HasLineStarting(conversation, "FEAT")) << Joined(conversation);
    EXPECT_TRUE(HasLineStarting(conversation, "MLSD")) << Joined(conversation);
    EXPECT_FALSE(HasLineStarting(conversation, "LIST")) << Joined(conversation);
    if (IPv6()) {
        // lftp names no address in its EPRT: the client's own is meant.
        EXPECT_TRUE(HasLineStarting(conversation, Passive() ? "EPSV" : "EPRT |2|")) << Joined(conversation);
    }
}

namespace {

// Takes host, port and mode as arguments. FEAT and OPTS go out before the login on purpose. Line
// ends in the FEAT reply become bars to keep it on one printed line, and listings are sorted
// because their order on disk is not fixed. The second mlsd() names no facts, so it relies on the
// choice the first one left in force, which includes type.
const char* const FTPLIB_SCRIPT = R"PY(
import ftplib, sys
host, port, mode = sys.argv[1], int(sys.argv[2]), sys.argv[3]
ftp = ftplib.FTP(timeout=20)
ftp.connect(host, port)
print(ftp.sendcmd('FEAT').replace('\n', '|'))
print(ftp.sendcmd('OPTS UTF8 ON'))
ftp.login('anna', 'x')
ftp.set_pasv(mode == 'passive')
for name, facts in ftp.mlsd('dir with space', facts=['type', 'size', 'perm']):
    print('MLSD', name, sorted(facts.items()))
for name, facts in sorted(ftp.mlsd()):
    print('ROOT', name, facts['type'])
print('NLST', sorted(ftp.nlst()))
print('SIZE', ftp.size('dir with space/file one.txt'))
print(ftp.sendcmd('MDTM log.txt'))
print('MKD', ftp.mkd('ftplib dir'))
print(ftp.quit())
)PY";

} // namespace

TEST_P(ExtendedClientTest, PythonFtplib)
{
    if (!ProgramAvailable("python3"))
        GTEST_SKIP() << "python3 is not installed (scripts/setup.sh installs it)";
    // Gives MDTM a known answer, so that the script's output can be compared as a whole. It has to
    // happen before the script runs.
    ASSERT_TRUE(SetModifiedTime(Local("log.txt"), 1577934245)); // 2020-01-02 03:04:05 UTC
    SProcessResult result =
        RunProcess({"python3", "-c", FTPLIB_SCRIPT, Host(), std::to_string(Port()), Passive() ? "passive" : "active"},
                   CLIENT_TIME_LIMIT);
    ASSERT_EQ(result.nExitCode, 0) << Describe(result) << Joined(Conversation());
    // ftplib joins the lines of a reply without their CRLF, hence the bars in the first lines. The
    // MKD line is the path that ftplib takes out of the quotes of the 257 reply, so a reply
    // without a quoted path would show here.
    EXPECT_EQ(result.strOut,
              "211-Extensions supported:| EPRT| EPSV| MDTM| MLST type*;size*;modify*;perm*;| REST STREAM| SIZE| "
              "UTF8|211 End\n"
              "200 UTF8 is always on: names are sent and taken as UTF-8 bytes.\n"
              "MLSD file one.txt [('perm', 'adfrw'), ('size', '300000'), ('type', 'file')]\n"
              "ROOT dir with space dir\n"
              "ROOT log.txt file\n"
              "ROOT ünïcode dir dir\n"
              "NLST ['dir with space', 'log.txt', 'ünïcode dir']\n"
              "SIZE 300000\n"
              "213 20200102030405\n"
              "MKD /ftplib dir\n"
              "221 Bye\n");
    std::vector<std::string> conversation = Conversation();
    // ftplib turns the facts argument into an OPTS MLST command ahead of MLSD. The server repeats
    // the chosen facts, and modify, which was not asked for, is left out.
    EXPECT_TRUE(HasSequence(conversation, {"OPTS MLST type;size;perm;", "200 MLST OPTS type;size;perm;"}))
        << Joined(conversation);
    // On IPv6 ftplib sets up data connections with EPSV and EPRT only.
    const char* pSetUp = IPv6() ? (Passive() ? "EPSV" : "EPRT |2|::1|") : (Passive() ? "PASV" : "PORT 127,0,0,1,");
    // The IPv4 prefix "PORT 127,0,0,1," stops before the two port numbers, which change from run
    // to run.
    EXPECT_TRUE(HasLineStarting(conversation, pSetUp)) << Joined(conversation);
}

// rclone's FTP backend works in passive mode only.
class RcloneTest : public ExtendedClientTest
{
};

// Deriving the fixture shares its SetUp and helpers but not its tests: those stay registered under
// ExtendedClientTest and do not run again here.
INSTANTIATE_TEST_SUITE_P(Clients, RcloneTest,
                         ::testing::Values(SClientCase{"127.0.0.1", true}, SClientCase{"::1", true}), CaseName);

TEST_P(RcloneTest, MakesFoldersCopiesAndLists)
{
    if (!ProgramAvailable("rclone"))
        GTEST_SKIP() << "rclone is not installed (scripts/setup.sh installs it)";
    // rclone expects the password of a connection string in its obscured form, so it is asked for
    // that form first. The output ends in a line break, which must not get into the string.
    SProcessResult obscured = RunProcess({"rclone", "obscure", "x"}, CLIENT_TIME_LIMIT);
    ASSERT_EQ(obscured.nExitCode, 0) << Describe(obscured);
    std::string strPassword = obscured.strOut.substr(0, obscured.strOut.find('\n'));
    // rclone joins host and port without brackets of its own; the quotes
    // keep the colons of an IPv6 address inside the connection string.
    const std::string strRemote =
        ":ftp,host=\"" + UrlHost() + "\",port=" + std::to_string(Port()) + ",user=anna,pass=" + strPassword + ":";
    // The config path lies in the test's own folder, which keeps the user's rclone settings out.
    // One try and one transfer at a time make a failure show at once and keep the log readable.
    auto rclone = [&](std::vector<std::string> arguments) {
        std::vector<std::string> command = {"rclone",
                                            "--config",
                                            m_Local / "rclone.conf",
                                            "--retries",
                                            "1",
                                            "--low-level-retries",
                                            "1",
                                            "--contimeout",
                                            "10s",
                                            "--timeout",
                                            "20s",
                                            "--transfers",
                                            "1",
                                            "--checkers",
                                            "1"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return RunProcess(command, CLIENT_TIME_LIMIT);
    };
    SProcessResult made = rclone({"mkdir", strRemote + "rclone dir/deeper"});
    ASSERT_EQ(made.nExitCode, 0) << Describe(made) << Joined(Conversation());
    EXPECT_TRUE(fs::is_directory(Local("rclone dir/deeper")));

    // rclone copies what is in the source folder, not the folder itself, so the file lands
    // directly in "deeper".
    SProcessResult copied = rclone({"copy", m_Local / "to send", strRemote + "rclone dir/deeper"});
    ASSERT_EQ(copied.nExitCode, 0) << Describe(copied) << Joined(Conversation());
    EXPECT_EQ(m_Root.ReadFile(std::string("rclone dir/deeper/") + UNICODE_FILE), "sent back");

    SProcessResult listed = rclone({"ls", strRemote + "dir with space"});
    ASSERT_EQ(listed.nExitCode, 0) << Describe(listed);
    // rclone ls pads the size to nine columns: three spaces and the six digits of 300000.
    EXPECT_EQ(listed.strOut, "   300000 file one.txt\n");
    std::vector<std::string> conversation = Conversation();
    EXPECT_TRUE(HasLineStarting(conversation, "229 Entering Extended Passive Mode")) << Joined(conversation);
    EXPECT_TRUE(HasLineStarting(conversation, "MLSD")) << Joined(conversation);
}
