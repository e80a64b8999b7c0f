// Real FTP clients against the server, in passive and active mode: curl,
// lftp and Python's ftplib log in, list, download, upload, resume both ways,
// rename, delete and make and remove folders, with spaces in the names.
#include "tests/protocol/ProtocolFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Conversation.h"
#include "tests/support/ExpectedReplies.h"

#include <filesystem>

using namespace Expected;

namespace fs = std::filesystem;

namespace {

// This must stay above curl's own 30 second --max-time, so that a stuck curl ends by itself, with
// an exit code and an error text for Describe to show, before RunProcess reaches this limit.
constexpr auto CLIENT_TIME_LIMIT = std::chrono::seconds(60);

} // namespace

// The bool parameter is true for passive mode and false for active mode, so each TEST_P runs once
// per mode. Two folders take part: m_Root is the one the server serves, m_Local the one the client
// programs read from and write to.
class RealClientTest : public ProtocolTest, public ::testing::WithParamInterface<bool>
{
protected:
    // Runs before each test instance, so old.txt and gone.txt are there again for the next mode
    // although the tests rename and delete them. The same 300000 bytes serve as the file to
    // download and the file to upload, which lets every transfer be compared with m_strContent.
    void SetUp() override
    {
        ProtocolTest::SetUp();
        m_strContent = Pattern(300000, 11);
        m_Root.WriteFile("dir with space/file one.txt", m_strContent);
        m_Root.WriteFile("old.txt", "to be renamed");
        m_Root.WriteFile("gone.txt", "to be deleted");
        m_Local.WriteFile("upload.bin", m_strContent);
    }

    bool Passive() const { return GetParam(); }
    // The path is put into the URL as it stands, so the caller writes a space as %20. An empty
    // path names the folder of the login, which curl answers with a listing.
    std::string Url(const std::string& strPath) const
    {
        return "ftp://anna:x@127.0.0.1:" + std::to_string(Port()) + "/" + strPath;
    }
    SProcessResult Curl(std::vector<std::string> arguments)
    {
        std::vector<std::string> command = {"curl", "--silent", "--show-error", "--max-time", "30"};
        // Passive mode is curl's default and needs no option. --ftp-port switches to active mode
        // and fixes the address curl announces, which is why the PORT line can be expected to
        // begin with 127,0,0,1.
        if (!Passive())
            command.insert(command.end(), {"--ftp-port", "127.0.0.1"});
        command.insert(command.end(), arguments.begin(), arguments.end());
        return RunProcess(command, CLIENT_TIME_LIMIT);
    }

    std::string m_strContent;
    CTempDir m_Local;
};

INSTANTIATE_TEST_SUITE_P(Modes, RealClientTest, ::testing::Values(true, false), ModeName);

TEST_P(RealClientTest, Curl)
{
    if (!ProgramAvailable("curl"))
        GTEST_SKIP() << "curl is not installed (scripts/setup.sh installs it)";

    SProcessResult listing = Curl({Url("")});
    ASSERT_EQ(listing.nExitCode, 0) << Describe(listing);
    std::vector<std::string> conversation = ConversationOf(m_Sink.Texts());
    // curl turns the listing's CR LF into the local line end.
    EXPECT_NE(listing.strOut.find(" dir with space\n"), std::string::npos) << Describe(listing) << Joined(conversation);
    // The space before the name and the line end after it tie the match to a whole name at the end
    // of a listing line; a file called "very-old.txt" would not satisfy it.
    EXPECT_NE(listing.strOut.find(" old.txt\n"), std::string::npos) << listing.strOut;
    if (Passive()) {
        // curl tries EPSV first and falls back to PASV after the refusal.
        EXPECT_TRUE(HasSequence(conversation, {"EPSV", NOT_UNDERSTOOD, "PASV"}));
    } else {
        // In active mode EPRT comes first, then PORT.
        auto eprt = std::find_if(conversation.begin(), conversation.end(),
                                 [](const std::string& strLine) { return strLine.starts_with("EPRT "); });
        // Guards the two reads below: without an EPRT line the iterator is the end and the
        // distance 0, and with fewer than two lines after it eprt[2] would lie outside the vector.
        ASSERT_GE(std::distance(eprt, conversation.end()), 3) << Joined(conversation);
        EXPECT_EQ(eprt[1], NOT_UNDERSTOOD);
        // Only the start is compared, because the last two numbers of PORT encode the data port,
        // which changes from run to run.
        EXPECT_TRUE(eprt[2].starts_with("PORT 127,0,0,1,")) << eprt[2];
    }
    m_Sink.Clear();

    SProcessResult download = Curl({"--output", m_Local / "download.bin", Url("dir%20with%20space/file%20one.txt")});
    ASSERT_EQ(download.nExitCode, 0) << Describe(download);
    EXPECT_EQ(m_Local.ReadFile("download.bin"), m_strContent);

    // Resume: the local file holds the first 1000 bytes.
    m_Local.WriteFile("resumed.bin", m_strContent.substr(0, 1000));
    // Emptied again so that the REST line looked for below can only come from the resumed
    // download.
    m_Sink.Clear();
    // With "-" curl takes the offset from the size of the output file: 1000 bytes are there, so it
    // asks for REST 1000 and appends the remaining 299000.
    SProcessResult resumed = Curl({"--continue-at", "-", "--output", m_Local / "resumed.bin",
                                   Url("dir%20with%20space/file%20one.txt")});
    ASSERT_EQ(resumed.nExitCode, 0) << Describe(resumed);
    EXPECT_EQ(m_Local.ReadFile("resumed.bin"), m_strContent);
    // The content alone would also match after a complete second download; only the conversation
    // proves that the transfer started at byte 1000.
    EXPECT_TRUE(HasSequence(ConversationOf(m_Sink.Texts()), {"REST 1000", "350 Restarting at 1000."}));

    SProcessResult upload = Curl({"--upload-file", m_Local / "upload.bin", Url("uploaded%20by%20curl.bin")});
    ASSERT_EQ(upload.nExitCode, 0) << Describe(upload);
    EXPECT_EQ(m_Root.ReadFile("uploaded by curl.bin"), m_strContent);

    // curl sends the quoted commands in the order given, before the listing, and fails if one is
    // refused, so the exit code covers them all. RNTO has to follow its RNFR directly. These names
    // go out raw, with real spaces, unlike the ones in a URL.
    SProcessResult commands = Curl({"--quote", "MKD made by curl", "--quote", "RNFR old.txt", "--quote",
                                    "RNTO renamed by curl.txt", "--quote", "DELE gone.txt", Url("")});
    ASSERT_EQ(commands.nExitCode, 0) << Describe(commands);
    // Local() gives the path of a name inside the server's folder; it has nothing to do with
    // m_Local, the client's folder.
    EXPECT_TRUE(fs::is_directory(Local("made by curl")));
    EXPECT_EQ(m_Root.ReadFile("renamed by curl.txt"), "to be renamed");
    EXPECT_FALSE(fs::exists(Local("old.txt")));
    EXPECT_FALSE(fs::exists(Local("gone.txt")));

    // A run of its own, so that the folder could be seen on disk above before it is removed.
    SProcessResult removal = Curl({"--quote", "RMD made by curl", Url("")});
    ASSERT_EQ(removal.nExitCode, 0) << Describe(removal);
    EXPECT_FALSE(fs::exists(Local("made by curl")));

    // curl can exit before the server has counted its last transfer, so the counters are waited
    // for before all four are compared.
    ASSERT_TRUE(WaitForCounter(COUNTER_FILES_UPLOADED, 1));
    ASSERT_TRUE(WaitForCounter(COUNTER_FILES_DOWNLOADED, 2));
    // Two downloads (the whole one and the resumed one) come first, then one upload. The listings
    // curl made on the way are not counted.
    EXPECT_EQ(TransferCounters(), (std::vector<int64_t>{2, 1, 0, 0}));
}

TEST_P(RealClientTest, Lftp)
{
    if (!ProgramAvailable("lftp"))
        GTEST_SKIP() << "lftp is not installed (scripts/setup.sh installs it)";
    // One partial file on each side: the local one is completed by "get -c", the one on the server
    // by "put -c".
    m_Local.WriteFile("resumed.bin", m_strContent.substr(0, 1000));
    m_Root.WriteFile("partial upload.bin", m_strContent.substr(0, 1000));
    // With cmd:fail-exit the script stops at the first failing command, so the exit code checked
    // below speaks for every step and not just the last. The timeout and retry settings keep lftp
    // from reconnecting again and again until the process limit. Names are quoted because lftp
    // splits its arguments at spaces.
    std::string strScript = std::string("set cmd:fail-exit yes; set net:timeout 10; set net:max-retries 1; ") +
                            "set net:reconnect-interval-base 1; set ftp:ssl-allow no; " +
                            "set xfer:clobber yes; " + "set ftp:passive-mode " + (Passive() ? "on" : "off") +
                            "; open -u anna,x -p " + std::to_string(Port()) + " 127.0.0.1; " +
                            "cls -1; " +
                            "get \"dir with space/file one.txt\" -o \"" + (m_Local / "download.bin") + "\"; " +
                            "get -c \"dir with space/file one.txt\" -o \"" + (m_Local / "resumed.bin") + "\"; " +
                            "put \"" + (m_Local / "upload.bin") + "\" -o \"uploaded by lftp.bin\"; " +
                            "put -c \"" + (m_Local / "upload.bin") + "\" -o \"partial upload.bin\"; " +
                            "mv old.txt \"renamed by lftp.txt\"; " + "rm gone.txt; " + "mkdir \"lftp dir\"; " +
                            "mkdir \"lftp temp\"; rmdir \"lftp temp\"; " +
                            "cd \"dir with space\"; pwd; bye";
    SProcessResult result = RunProcess({"lftp", "-c", strScript}, CLIENT_TIME_LIMIT);
    ASSERT_EQ(result.nExitCode, 0) << Describe(result);
    EXPECT_NE(result.strOut.find("dir with space/\n"), std::string::npos) << result.strOut;
    EXPECT_NE(result.strOut.find("old.txt\n"), std::string::npos) << result.strOut;
    EXPECT_EQ(m_Local.ReadFile("download.bin"), m_strContent);
    EXPECT_EQ(m_Local.ReadFile("resumed.bin"), m_strContent);
    EXPECT_EQ(m_Root.ReadFile("uploaded by lftp.bin"), m_strContent);
    EXPECT_EQ(m_Root.ReadFile("partial upload.bin"), m_strContent);
    EXPECT_EQ(m_Root.ReadFile("renamed by lftp.txt"), "to be renamed");
    EXPECT_FALSE(fs::exists(Local("gone.txt")));
    EXPECT_TRUE(fs::is_directory(Local("lftp dir")));
    EXPECT_FALSE(fs::exists(Local("lftp temp")));
    std::vector<std::string> conversation = ConversationOf(m_Sink.Texts());
    // A full transfer would leave the same bytes in the files, so this is what shows that lftp
    // really resumed.
    EXPECT_TRUE(HasSequence(conversation, {"REST 1000", "350 Restarting at 1000."})) << "resumed with REST";
    EXPECT_TRUE(HasLineStarting(conversation, Passive() ? "PASV" : "PORT 127,0,0,1,"));
}

namespace {

// Takes the port, the mode and the client's folder as arguments. ftplib raises an exception when a
// command is refused, which ends Python with a nonzero exit code, so steps that print nothing are
// checked too. The lines must stay flush left, since Python reads the indentation.
const char* const FTPLIB_SCRIPT = R"PY(
import ftplib, os, sys
port, mode, work = int(sys.argv[1]), sys.argv[2], sys.argv[3]
ftp = ftplib.FTP(timeout=20)
print(ftp.connect('127.0.0.1', port))
print(ftp.login('anna', 'secret'))
ftp.set_pasv(mode == 'passive')
lines = []
ftp.retrlines('LIST', lines.append)
for line in lines:
    print('ENTRY ' + line)
data = bytearray()
ftp.retrbinary('RETR dir with space/file one.txt', data.extend)
open(os.path.join(work, 'download.bin'), 'wb').write(data)
tail = bytearray()
ftp.retrbinary('RETR dir with space/file one.txt', tail.extend, rest=1000)
open(os.path.join(work, 'tail.bin'), 'wb').write(tail)
with open(os.path.join(work, 'upload.bin'), 'rb') as f:
    ftp.storbinary('STOR uploaded by ftplib.bin', f)
with open(os.path.join(work, 'upload.bin'), 'rb') as f:
    f.seek(1000)
    ftp.storbinary('STOR partial upload.bin', f, rest=1000)
print('SIZE', ftp.size('uploaded by ftplib.bin'))
ftp.rename('old.txt', 'renamed by ftplib.txt')
ftp.delete('gone.txt')
ftp.mkd('ftplib dir')
ftp.cwd('ftplib dir')
print('PWD', ftp.pwd())
ftp.cwd('/')
ftp.mkd('ftplib temp')
ftp.rmd('ftplib temp')
print(ftp.quit())
)PY";

} // namespace

TEST_P(RealClientTest, PythonFtplib)
{
    if (!ProgramAvailable("python3"))
        GTEST_SKIP() << "python3 is not installed (scripts/setup.sh installs it)";
    // The upload restarts at 1000 and must overwrite the 29 stale bytes from there. If the server
    // appended instead, the file would end up with 300029 bytes rather than 300000.
    m_Root.WriteFile("partial upload.bin", m_strContent.substr(0, 1000) + "stale bytes beyond the offset");
    SProcessResult result = RunProcess({"python3", "-c", FTPLIB_SCRIPT, std::to_string(Port()),
                                        Passive() ? "passive" : "active", m_Local.Path()},
                                       CLIENT_TIME_LIMIT);
    ASSERT_EQ(result.nExitCode, 0) << Describe(result);
    EXPECT_NE(result.strOut.find("220 Welcome to Quorix FTP Server\n"), std::string::npos) << result.strOut;
    EXPECT_NE(result.strOut.find(" dir with space\n"), std::string::npos) << result.strOut;
    EXPECT_NE(result.strOut.find("SIZE 300000\n"), std::string::npos) << result.strOut;
    EXPECT_NE(result.strOut.find("PWD /ftplib dir\n"), std::string::npos) << result.strOut;
    EXPECT_NE(result.strOut.find("220 Bye\n"), std::string::npos) << result.strOut;
    EXPECT_EQ(m_Local.ReadFile("download.bin"), m_strContent);
    // ftplib hands over only what it receives after REST, so this file holds the last 299000 bytes
    // and not a completed copy.
    EXPECT_EQ(m_Local.ReadFile("tail.bin"), m_strContent.substr(1000));
    EXPECT_EQ(m_Root.ReadFile("uploaded by ftplib.bin"), m_strContent);
    EXPECT_EQ(m_Root.ReadFile("partial upload.bin"), m_strContent);
    EXPECT_EQ(m_Root.ReadFile("renamed by ftplib.txt"), "to be renamed");
    EXPECT_FALSE(fs::exists(Local("gone.txt")));
    EXPECT_TRUE(fs::is_directory(Local("ftplib dir")));
    EXPECT_FALSE(fs::exists(Local("ftplib temp")));
    std::vector<std::string> conversation = ConversationOf(m_Sink.Texts());
    EXPECT_TRUE(HasLineStarting(conversation, Passive() ? "PASV" : "PORT 127,0,0,1,"));
    // The uploads come after the downloads on the same connection, so waiting for the second
    // upload covers the downloads as well. A transfer resumed at an offset counts as a file of its
    // own, which makes two of each.
    ASSERT_TRUE(WaitForCounter(COUNTER_FILES_UPLOADED, 2));
    EXPECT_EQ(TransferCounters(), (std::vector<int64_t>{2, 2, 0, 0}));
}

namespace {

// Refused transfers, each followed by commands whose replies must be their
// own: ftplib in passive mode connects its data socket before it sends the
// command and closes it after the refusal.
const char* const FTPLIB_REFUSALS_SCRIPT = R"PY(
import ftplib, io, sys
port, mode = int(sys.argv[1]), sys.argv[2]
ftp = ftplib.FTP(timeout=20)
ftp.connect('127.0.0.1', port)
ftp.login('anna', 'secret')
ftp.set_pasv(mode == 'passive')
refusals = [
    lambda: ftp.retrbinary('RETR missing.txt', lambda block: None),
    lambda: ftp.storbinary('STOR no such folder/up.bin', io.BytesIO(b'data')),
    lambda: ftp.retrlines('LIST no such folder', lambda line: None),
    lambda: ftp.retrlines('NLST', lambda line: None),
]
for refusal in refusals:
    try:
        refusal()
        print('NOT REFUSED')
    except ftplib.error_perm as error:
        print('REFUSED', error)
    print('NOOP', ftp.sendcmd('NOOP'))
    print('PWD', ftp.pwd())
data = bytearray()
ftp.retrbinary('RETR old.txt', data.extend)
print('DATA', data.decode())
print(ftp.quit())
)PY";

} // namespace

// The whole output is compared, not parts of it: one reply too many or too few after a refusal
// would shift every later answer, and NOOP or PWD would print a reply that belongs to another
// command.
TEST_P(RealClientTest, PythonFtplibStaysInStepAfterRefusals)
{
    if (!ProgramAvailable("python3"))
        GTEST_SKIP() << "python3 is not installed (scripts/setup.sh installs it)";
    SProcessResult result = RunProcess(
        {"python3", "-c", FTPLIB_REFUSALS_SCRIPT, std::to_string(Port()), Passive() ? "passive" : "active"},
        CLIENT_TIME_LIMIT);
    ASSERT_EQ(result.nExitCode, 0) << Describe(result);
    const std::string strInStep = "NOOP 200 OK\nPWD /\n";
    // One block for each refusal, in the script's order: RETR, STOR, LIST and NLST. The last is
    // refused as a command the server does not know. The final download shows that data
    // connections still work afterwards.
    EXPECT_EQ(result.strOut, "REFUSED 550 File not found.\n" + strInStep +
                                 "REFUSED 550 Filename invalid.\n" + strInStep +
                                 "REFUSED 550 Directory not found.\n" + strInStep +
                                 "REFUSED 501 Syntax error: Command not understood.\n" + strInStep +
                                 "DATA to be renamed\n220 Bye\n");
    // Only the closing RETR of old.txt counts; the refused RETR and STOR appear in none of the
    // four counters.
    EXPECT_EQ(TransferCounters(), (std::vector<int64_t>{1, 0, 0, 0}));
}

// curl sends the listing command it is given: "LIST -la", as file managers
// send it, lists the folder.
TEST_P(RealClientTest, CurlListWithOptionWords)
{
    if (!ProgramAvailable("curl"))
        GTEST_SKIP() << "curl is not installed (scripts/setup.sh installs it)";
    for (const char* pRequest : {"LIST -la", "LIST -a"}) {
        SCOPED_TRACE(pRequest);
        // --request replaces the LIST that curl would send for a folder, and the slash at the end
        // of the URL is what makes curl treat it as a folder.
        SProcessResult listing = Curl({"--request", pRequest, Url("dir%20with%20space/")});
        ASSERT_EQ(listing.nExitCode, 0) << Describe(listing);
        EXPECT_NE(listing.strOut.find(" file one.txt\n"), std::string::npos) << listing.strOut;
    }
}
