// Real FTPS clients (explicit TLS, AUTH TLS, PROT P) against the server,
// each checking the server's certificate against the test CA: curl, lftp,
// Python's ftplib.FTP_TLS and rclone list, download and upload; clients
// that stay in the clear are refused under RequireTls; and under
// TlsRequireSessionReuse the clients that resume (curl, lftp, rclone)
// transfer while those that do not (ftplib, rclone without its session
// cache) are refused.
#include "tests/ftps/TlsProtocolFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Conversation.h"
#include "tests/support/ExpectedReplies.h"
#include "tests/support/ExpectedTlsReplies.h"

using namespace Expected;

namespace {

constexpr auto CLIENT_TIME_LIMIT = std::chrono::seconds(60);

} // namespace

class TlsRealClientTest : public TlsProtocolTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        TlsProtocolTest::SetUp();
        m_strContent = Pattern(300000, 21);
        m_Root.WriteFile("file one.bin", m_strContent);
        m_Local.WriteFile("upload.bin", m_strContent);
    }
    bool Passive() const { return GetParam(); }
    std::string Url(const std::string& strPath, const std::string& strUser = "anna") const
    {
        return "ftp://" + strUser + ":x@127.0.0.1:" + std::to_string(Port()) + "/" + strPath;
    }
    SProcessResult Curl(std::vector<std::string> arguments)
    {
        std::vector<std::string> command = {"curl", "--silent", "--show-error", "--max-time", "30",
                                            "--cacert", Certificates().m_strCa};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return RunProcess(command, CLIENT_TIME_LIMIT);
    }
    std::vector<std::string> Conversation() { return ConversationOf(m_Sink.Texts()); }

    std::string m_strContent;
    CTempDir m_Local;
};

INSTANTIATE_TEST_SUITE_P(Modes, TlsRealClientTest, ::testing::Values(true, false), ModeName);

// Passive only: in active mode the curl of Debian 12 (7.88.1) sends its
// data connection's bytes without TLS after PROT P (the server refuses them
// with 522 and writes nothing).
TEST_F(TlsRealClientTest, CurlOverTls)
{
    if (!ProgramAvailable("curl"))
        GTEST_SKIP() << "curl is not installed (scripts/setup.sh installs it)";
    // curl resumes the control connection's session on its data connections.
    Configure(true, true);

    SProcessResult listing = Curl({"--ssl-reqd", Url("")});
    ASSERT_EQ(listing.nExitCode, 0) << Describe(listing);
    EXPECT_NE(listing.strOut.find(" file one.bin\n"), std::string::npos) << listing.strOut;
    std::vector<std::string> conversation = Conversation();
    // curl asks for AUTH SSL first and takes the refusal as a cue for TLS.
    EXPECT_TRUE(HasLine(conversation, AUTH_UNSUPPORTED));
    EXPECT_TRUE(HasLine(conversation, AUTH_TLS_OK));
    EXPECT_TRUE(HasLine(conversation, PROT_PRIVATE));

    SProcessResult download = Curl({"--ssl-reqd", "--output", m_Local / "download.bin", Url("file%20one.bin")});
    ASSERT_EQ(download.nExitCode, 0) << Describe(download);
    EXPECT_TRUE(m_Local.ReadFile("download.bin") == m_strContent);

    SProcessResult upload = Curl({"--ssl-reqd", "--upload-file", m_Local / "upload.bin", Url("by%20curl.bin")});
    ASSERT_EQ(upload.nExitCode, 0) << Describe(upload);
    EXPECT_TRUE(m_Root.ReadFile("by curl.bin") == m_strContent);

    // TLS for the login only: the transfer is refused (RETR response: 521).
    SProcessResult controlOnly = Curl({"--ftp-ssl-control", "--output", m_Local / "clear.bin", Url("file%20one.bin")});
    EXPECT_EQ(controlOnly.nExitCode, 19) << Describe(controlOnly);
    // curl may be gone before the server has traced its last reply.
    EXPECT_TRUE(m_Sink.WaitForText("] " + DATA_PROTECTION_REQUIRED));

    // No TLS at all: the login is refused (curl: access denied).
    SProcessResult clear = Curl({"--output", m_Local / "clear.bin", Url("file%20one.bin")});
    EXPECT_EQ(clear.nExitCode, 67) << Describe(clear);
    EXPECT_TRUE(m_Sink.WaitForText("] " + TLS_REQUIRED));

    ASSERT_TRUE(WaitForCounter(COUNTER_FILES_UPLOADED, 1));
    EXPECT_EQ(TransferCounters(), (std::vector<int64_t>{1, 1, 0, 0}));
}

// lftp (GnuTLS) resumes the session too, in both modes.
TEST_P(TlsRealClientTest, LftpOverTls)
{
    if (!ProgramAvailable("lftp"))
        GTEST_SKIP() << "lftp is not installed (scripts/setup.sh installs it)";
    Configure(true, true);
    std::string strScript = "set cmd:fail-exit yes; set net:timeout 10; set net:max-retries 1; "
                            "set net:reconnect-interval-base 1; set xfer:clobber yes; "
                            "set ftp:ssl-force true; set ftp:ssl-protect-data true; set ssl:ca-file \"" +
                            Certificates().m_strCa + "\"; set ftp:passive-mode " + (Passive() ? "on" : "off") +
                            "; open -u anna,x -p " + std::to_string(Port()) + " 127.0.0.1; cls -1; " +
                            "get \"file one.bin\" -o \"" + (m_Local / "download.bin") + "\"; " + "put \"" +
                            (m_Local / "upload.bin") + "\" -o \"by lftp.bin\"; bye";
    SProcessResult result = RunProcess({"lftp", "-c", strScript}, CLIENT_TIME_LIMIT);
    ASSERT_EQ(result.nExitCode, 0) << Describe(result);
    EXPECT_NE(result.strOut.find("file one.bin\n"), std::string::npos) << result.strOut;
    EXPECT_TRUE(m_Local.ReadFile("download.bin") == m_strContent);
    EXPECT_TRUE(m_Root.ReadFile("by lftp.bin") == m_strContent);
    EXPECT_TRUE(HasLine(Conversation(), PROT_PRIVATE));
    ASSERT_TRUE(WaitForCounter(COUNTER_FILES_UPLOADED, 1));
    EXPECT_EQ(TransferCounters(), (std::vector<int64_t>{1, 1, 0, 0}));
}

namespace {

const char* const FTPLIB_TLS_SCRIPT = R"PY(
import ftplib, io, os, ssl, sys
port, mode, ca, work = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
context = ssl.create_default_context(cafile=ca)
ftp = ftplib.FTP_TLS(context=context, timeout=20)
ftp.connect('127.0.0.1', port)
print(ftp.login('anna', 'secret'))
print(ftp.prot_p())
ftp.set_pasv(mode == 'passive')
lines = []
ftp.retrlines('LIST', lines.append)
for line in lines:
    print('ENTRY ' + line)
data = bytearray()
ftp.retrbinary('RETR file one.bin', data.extend)
open(os.path.join(work, 'download.bin'), 'wb').write(data)
tail = bytearray()
ftp.retrbinary('RETR file one.bin', tail.extend, rest=1000)
open(os.path.join(work, 'tail.bin'), 'wb').write(tail)
with open(os.path.join(work, 'upload.bin'), 'rb') as f:
    ftp.storbinary('STOR by ftplib.bin', f)
print('SIZE', ftp.size('by ftplib.bin'))
print(ftp.quit())
)PY";

// ftplib never resumes: with TlsRequireSessionReuse its transfer fails
// (the client sees the data connection end badly), and the refusal is the
// transfer's own reply; the connection goes on in step.
const char* const FTPLIB_NOT_RESUMED_SCRIPT = R"PY(
import ftplib, ssl, sys
port, ca = int(sys.argv[1]), sys.argv[2]
ftp = ftplib.FTP_TLS(context=ssl.create_default_context(cafile=ca), timeout=20)
ftp.connect('127.0.0.1', port)
ftp.login('anna', 'secret')
ftp.prot_p()
try:
    ftp.retrbinary('RETR file one.bin', lambda block: None)
    print('NOT REFUSED')
except (OSError, ftplib.Error) as error:
    print('DATA FAILED')
try:
    ftp.voidresp()
except ftplib.error_perm as error:
    print('REFUSED', error)
print('NOOP', ftp.voidcmd('NOOP'))
print(ftp.quit())
)PY";

// A client that never secures its connection.
const char* const FTPLIB_CLEAR_SCRIPT = R"PY(
import ftplib, sys
ftp = ftplib.FTP(timeout=20)
ftp.connect('127.0.0.1', int(sys.argv[1]))
try:
    ftp.login('anna', 'secret')
    print('LOGGED IN')
except ftplib.error_perm as error:
    print('REFUSED', error)
)PY";

} // namespace

TEST_P(TlsRealClientTest, PythonFtplibOverTls)
{
    if (!ProgramAvailable("python3"))
        GTEST_SKIP() << "python3 is not installed (scripts/setup.sh installs it)";
    Configure(true, false);
    SProcessResult result = RunProcess({"python3", "-c", FTPLIB_TLS_SCRIPT, std::to_string(Port()),
                                        Passive() ? "passive" : "active", Certificates().m_strCa, m_Local.Path()},
                                       CLIENT_TIME_LIMIT);
    ASSERT_EQ(result.nExitCode, 0) << Describe(result);
    EXPECT_NE(result.strOut.find(LOGGED_IN + "\n" + PROT_PRIVATE + "\n"), std::string::npos) << result.strOut;
    EXPECT_NE(result.strOut.find(" file one.bin\n"), std::string::npos) << result.strOut;
    EXPECT_NE(result.strOut.find("SIZE 300000\n"), std::string::npos) << result.strOut;
    EXPECT_NE(result.strOut.find(GOODBYE + "\n"), std::string::npos) << result.strOut;
    EXPECT_TRUE(m_Local.ReadFile("download.bin") == m_strContent);
    EXPECT_TRUE(m_Local.ReadFile("tail.bin") == m_strContent.substr(1000));
    EXPECT_TRUE(m_Root.ReadFile("by ftplib.bin") == m_strContent);

    SProcessResult clear = RunProcess({"python3", "-c", FTPLIB_CLEAR_SCRIPT, std::to_string(Port())}, CLIENT_TIME_LIMIT);
    ASSERT_EQ(clear.nExitCode, 0) << Describe(clear);
    EXPECT_EQ(clear.strOut, "REFUSED " + TLS_REQUIRED + "\n");

    ASSERT_TRUE(WaitForCounter(COUNTER_FILES_UPLOADED, 1));
    EXPECT_EQ(TransferCounters(), (std::vector<int64_t>{2, 1, 0, 0}));
}

TEST_P(TlsRealClientTest, PythonFtplibIsRefusedWhereSessionReuseIsRequired)
{
    if (!ProgramAvailable("python3"))
        GTEST_SKIP() << "python3 is not installed (scripts/setup.sh installs it)";
    Configure(false, true);
    SProcessResult result = RunProcess({"python3", "-c", FTPLIB_NOT_RESUMED_SCRIPT, std::to_string(Port()),
                                        Certificates().m_strCa},
                                       CLIENT_TIME_LIMIT);
    ASSERT_EQ(result.nExitCode, 0) << Describe(result);
    EXPECT_EQ(result.strOut, "DATA FAILED\nREFUSED " + DATA_TLS_NOT_RESUMED + "\nNOOP " + NOOP_OK + "\n" + GOODBYE + "\n");
    ASSERT_TRUE(WaitForCounter(COUNTER_FAILED_DOWNLOADS, 1));
    EXPECT_EQ(TransferCounters(), (std::vector<int64_t>{0, 0, 1, 0}));
}

// rclone's FTP backend (Go's common FTP library) uses passive mode only;
// it resumes the control connection's session through its TLS session
// cache (tls_cache_size, 32 by default).
TEST_F(TlsRealClientTest, RcloneOverTls)
{
    if (!ProgramAvailable("rclone"))
        GTEST_SKIP() << "rclone is not installed (scripts/setup.sh installs it)";
    Configure(true, true);
    m_Local.WriteFile("rclone.conf", "");
    // Go takes SSL_CERT_FILE as its trusted roots.
    const std::vector<std::string> environment = {"RCLONE_CONFIG=" + (m_Local / "rclone.conf"),
                                                  "SSL_CERT_FILE=" + Certificates().m_strCa};
    SProcessResult obscured = RunProcess({"rclone", "obscure", "x"}, CLIENT_TIME_LIMIT, "", environment);
    ASSERT_EQ(obscured.nExitCode, 0) << Describe(obscured);
    std::string strPassword = obscured.strOut.substr(0, obscured.strOut.find('\n'));
    const std::string strRemote = ":ftp,host=127.0.0.1,port=" + std::to_string(Port()) +
                                  ",user=anna,pass=" + strPassword + ",explicit_tls=true:";
    auto rclone = [&](std::vector<std::string> arguments) {
        std::vector<std::string> command = {"rclone", "--retries", "1", "--low-level-retries", "1"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return RunProcess(command, CLIENT_TIME_LIMIT, "", environment);
    };

    SProcessResult listing = rclone({"lsf", strRemote});
    ASSERT_EQ(listing.nExitCode, 0) << Describe(listing);
    EXPECT_NE(listing.strOut.find("file one.bin\n"), std::string::npos) << listing.strOut;

    SProcessResult download = rclone({"copyto", strRemote + "file one.bin", m_Local / "download.bin"});
    ASSERT_EQ(download.nExitCode, 0) << Describe(download);
    EXPECT_TRUE(m_Local.ReadFile("download.bin") == m_strContent);

    SProcessResult upload = rclone({"copyto", m_Local / "upload.bin", strRemote + "by rclone.bin"});
    ASSERT_EQ(upload.nExitCode, 0) << Describe(upload);
    EXPECT_TRUE(m_Root.ReadFile("by rclone.bin") == m_strContent);
    EXPECT_TRUE(HasLine(Conversation(), PROT_PRIVATE));

    // Without its session cache it makes a new session for each data
    // connection, which TlsRequireSessionReuse refuses.
    const std::string strNoCache = strRemote.substr(0, strRemote.size() - 1) + ",tls_cache_size=0:";
    SProcessResult refused = rclone({"copyto", strNoCache + "file one.bin", m_Local / "refused.bin"});
    EXPECT_NE(refused.nExitCode, 0) << Describe(refused);
    EXPECT_TRUE(HasLine(Conversation(), DATA_TLS_NOT_RESUMED));
}

namespace {

// The extended commands over a secured connection: FEAT names TLS beside
// them, and listings in facts and names, SIZE, MDTM and APPE go over
// private data connections.
const char* const FTPLIB_EXTENDED_TLS_SCRIPT = R"PY(
import ftplib, io, ssl, sys
port, mode, ca = int(sys.argv[1]), sys.argv[2], sys.argv[3]
ftp = ftplib.FTP_TLS(context=ssl.create_default_context(cafile=ca), timeout=20)
ftp.connect('127.0.0.1', port)
for line in ftp.sendcmd('FEAT').splitlines():
    print('FEAT ' + line.strip())
ftp.login('anna', 'secret')
ftp.prot_p()
ftp.set_pasv(mode == 'passive')
for name, facts in ftp.mlsd(facts=['type', 'size']):
    print('MLSD', name, facts.get('type'), facts.get('size'))
print('NLST', sorted(ftp.nlst()))
ftp.storbinary('APPE grown.bin', io.BytesIO(b'-appended'))
print('SIZE', ftp.size('grown.bin'))
print(ftp.quit())
)PY";

} // namespace

TEST_P(TlsRealClientTest, PythonFtplibUsesTheExtendedCommandsOverTls)
{
    if (!ProgramAvailable("python3"))
        GTEST_SKIP() << "python3 is not installed (scripts/setup.sh installs it)";
    Configure(true, false, true, true);
    m_Root.WriteFile("grown.bin", "start");
    SProcessResult result = RunProcess({"python3", "-c", FTPLIB_EXTENDED_TLS_SCRIPT, std::to_string(Port()),
                                        Passive() ? "passive" : "active", Certificates().m_strCa},
                                       CLIENT_TIME_LIMIT);
    ASSERT_EQ(result.nExitCode, 0) << Describe(result);
    for (const char* pFeature : {"FEAT AUTH TLS\n", "FEAT PBSZ\n", "FEAT PROT\n", "FEAT EPSV\n", "FEAT UTF8\n"})
        EXPECT_NE(result.strOut.find(pFeature), std::string::npos) << pFeature << result.strOut;
    EXPECT_NE(result.strOut.find("MLSD file one.bin file 300000\n"), std::string::npos) << result.strOut;
    EXPECT_NE(result.strOut.find("NLST ['file one.bin', 'grown.bin']\n"), std::string::npos) << result.strOut;
    EXPECT_NE(result.strOut.find("SIZE 14\n"), std::string::npos) << result.strOut;
    EXPECT_EQ(m_Root.ReadFile("grown.bin"), "start-appended");
    EXPECT_TRUE(HasLine(Conversation(), PROT_PRIVATE));
}

// curl goes by EPSV first when the server understands it, over TLS too.
TEST_F(TlsRealClientTest, CurlUsesEpsvAndAppendOverTls)
{
    if (!ProgramAvailable("curl"))
        GTEST_SKIP() << "curl is not installed (scripts/setup.sh installs it)";
    Configure(true, true, true, true);
    m_Root.WriteFile("grown.bin", "start");
    m_Local.WriteFile("tail.bin", "-appended");

    SProcessResult names = Curl({"--ssl-reqd", "--list-only", Url("")});
    ASSERT_EQ(names.nExitCode, 0) << Describe(names);
    // The names in the folder's order.
    EXPECT_TRUE(names.strOut == "file one.bin\ngrown.bin\n" || names.strOut == "grown.bin\nfile one.bin\n")
        << names.strOut;
    SProcessResult download = Curl({"--ssl-reqd", "--output", m_Local / "download.bin", Url("file%20one.bin")});
    ASSERT_EQ(download.nExitCode, 0) << Describe(download);
    EXPECT_TRUE(m_Local.ReadFile("download.bin") == m_strContent);
    SProcessResult append = Curl({"--ssl-reqd", "--append", "--upload-file", m_Local / "tail.bin", Url("grown.bin")});
    ASSERT_EQ(append.nExitCode, 0) << Describe(append);
    EXPECT_EQ(m_Root.ReadFile("grown.bin"), "start-appended");
    std::vector<std::string> conversation = Conversation();
    EXPECT_TRUE(HasLineStarting(conversation, "229 Entering Extended Passive Mode")) << Joined(conversation);
    EXPECT_FALSE(HasLineStarting(conversation, "227 ")) << Joined(conversation);
}

// lftp over TLS with the extended commands: listings by MLSD and mirrors
// of a folder with a UTF-8 name both ways, over private data connections.
TEST_P(TlsRealClientTest, LftpMirrorsUtf8NamesOverTls)
{
    if (!ProgramAvailable("lftp"))
        GTEST_SKIP() << "lftp is not installed (scripts/setup.sh installs it)";
    Configure(true, true, true, true);
    const std::string strFolder = "çà et là";
    m_Root.WriteFile(strFolder + "/naïve.txt", "über");
    m_Local.WriteFile("to send/résumé.txt", "sent back");
    std::string strScript = "set cmd:fail-exit yes; set net:timeout 10; set net:max-retries 1; "
                            "set net:reconnect-interval-base 1; "
                            "set ftp:ssl-force true; set ftp:ssl-protect-data true; set ssl:ca-file \"" +
                            Certificates().m_strCa + "\"; set ftp:passive-mode " + (Passive() ? "on" : "off") +
                            "; open -u anna,x -p " + std::to_string(Port()) + " 127.0.0.1; cls -1; " +
                            "mirror \"" + strFolder + "\" \"" + (m_Local / "mirrored") + "\"; " +
                            "mirror -R \"" + (m_Local / "to send") + "\" \"sent by lftp\"; bye";
    SProcessResult result = RunProcess({"lftp", "-c", strScript}, CLIENT_TIME_LIMIT);
    ASSERT_EQ(result.nExitCode, 0) << Describe(result);
    EXPECT_NE(result.strOut.find(strFolder + "/\n"), std::string::npos) << result.strOut;
    EXPECT_EQ(m_Local.ReadFile("mirrored/naïve.txt"), "über");
    EXPECT_EQ(m_Root.ReadFile("sent by lftp/résumé.txt"), "sent back");
    std::vector<std::string> conversation = Conversation();
    EXPECT_TRUE(HasLineStarting(conversation, "MLSD")) << Joined(conversation);
    EXPECT_FALSE(HasLineStarting(conversation, "LIST")) << Joined(conversation);
    EXPECT_TRUE(HasLine(conversation, PROT_PRIVATE));
}
