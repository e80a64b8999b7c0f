// Real FTP clients against the server, in passive and active mode, in the
// clear and over explicit TLS (AUTH TLS, PROT P, each client checking the
// server's certificate against the test CA): curl, lftp and Python's ftplib
// log in, list, download and upload in every one of the four, and in the
// clear also resume both ways, rename, delete and make and remove folders,
// with spaces in the names. Over TLS: clients that stay in the clear are
// refused under RequireTls, and under TlsRequireSessionReuse the clients
// that resume (curl, lftp, rclone) transfer while those that do not
// (ftplib, rclone without its session cache) are refused.
#include "tests/ftps/TlsProtocolFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Conversation.h"
#include "tests/support/ExpectedReplies.h"
#include "tests/support/ExpectedTlsReplies.h"

#include <filesystem>

using namespace Expected;

namespace fs = std::filesystem;

namespace {

constexpr auto CLIENT_TIME_LIMIT = std::chrono::seconds(60);

enum class ESecurity
{
    Clear,
    Tls,
};

// One row of the table the clients run over.
struct SClientRow
{
    ESecurity eSecurity;
    bool bPassive;
};

const SClientRow CLEAR_ROWS[] = {{ESecurity::Clear, true}, {ESecurity::Clear, false}};
const SClientRow TLS_ROWS[] = {{ESecurity::Tls, true}, {ESecurity::Tls, false}};
const SClientRow ALL_ROWS[] = {CLEAR_ROWS[0], CLEAR_ROWS[1], TLS_ROWS[0], TLS_ROWS[1]};
// Over TLS in passive mode only: in active mode the curl of Debian 12
// (7.88.1) sends its data connection's bytes without TLS after PROT P (the
// server refuses them with 522 and writes nothing).
const SClientRow CURL_ROWS[] = {CLEAR_ROWS[0], CLEAR_ROWS[1], TLS_ROWS[0]};

std::string RowText(const SClientRow& row)
{
    return std::string(row.eSecurity == ESecurity::Tls ? "Tls" : "Clear") + (row.bPassive ? "Passive" : "Active");
}

std::string RowName(const ::testing::TestParamInfo<SClientRow>& info)
{
    return RowText(info.param);
}

void PrintTo(const SClientRow& row, std::ostream* pStream)
{
    *pStream << RowText(row);
}

std::vector<std::string> Concatenated(std::vector<std::string> first, const std::vector<std::string>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

} // namespace

// The one fixture of the real clients: the server with TLS available (and
// required as a test configures it), the files of the row's security, and
// the clients' command lines for the row.
class CRealClientTest : public TlsProtocolTest
{
protected:
    virtual SClientRow Row() const = 0;

    void SetUp() override
    {
        TlsProtocolTest::SetUp();
        if (Tls()) {
            m_strContent = Pattern(300000, 21);
            m_Root.WriteFile("file one.bin", m_strContent);
        } else {
            m_strContent = Pattern(300000, 11);
            m_Root.WriteFile("dir with space/file one.txt", m_strContent);
            m_Root.WriteFile("old.txt", "to be renamed");
            m_Root.WriteFile("gone.txt", "to be deleted");
        }
        m_Local.WriteFile("upload.bin", m_strContent);
    }

    bool Tls() const { return Row().eSecurity == ESecurity::Tls; }
    bool Passive() const { return Row().bPassive; }
    // The file every client downloads, as a URL path and as a name.
    std::string DownloadUrlPath() const { return Tls() ? "file%20one.bin" : "dir%20with%20space/file%20one.txt"; }
    std::string DownloadName() const { return Tls() ? "file one.bin" : "dir with space/file one.txt"; }
    std::string Url(const std::string& strPath, const std::string& strUser = "anna") const
    {
        return "ftp://" + strUser + ":x@127.0.0.1:" + std::to_string(Port()) + "/" + strPath;
    }
    // curl with the test CA over TLS, and its own port in active mode.
    SProcessResult Curl(std::vector<std::string> arguments)
    {
        std::vector<std::string> command = {"curl", "--silent", "--show-error", "--max-time", "30"};
        if (Tls())
            command.insert(command.end(), {"--cacert", Certificates().m_strCa});
        if (!Passive())
            command.insert(command.end(), {"--ftp-port", "127.0.0.1"});
        command.insert(command.end(), arguments.begin(), arguments.end());
        return RunProcess(command, CLIENT_TIME_LIMIT);
    }
    // What curl is told to secure everything with over TLS.
    std::vector<std::string> CurlSecured() const
    {
        if (Tls())
            return {"--ssl-reqd"};
        return {};
    }
    // The settings an lftp script starts with: its retries, TLS (forced with
    // the test CA, or off) and the mode.
    std::string LftpSettings() const
    {
        std::string strSecurity = Tls() ? "set ftp:ssl-force true; set ftp:ssl-protect-data true; "
                                          "set ssl:ca-file \"" +
                                              Certificates().m_strCa + "\"; "
                                        : "set ftp:ssl-allow no; ";
        return "set cmd:fail-exit yes; set net:timeout 10; set net:max-retries 1; "
               "set net:reconnect-interval-base 1; set xfer:clobber yes; " +
               strSecurity + "set ftp:passive-mode " + (Passive() ? "on" : "off") + "; open -u anna,x -p " +
               std::to_string(Port()) + " 127.0.0.1; ";
    }
    std::vector<std::string> Conversation() { return ConversationOf(m_Sink.Texts()); }

    std::string m_strContent;
    CTempDir m_Local;
};

// Every row of the table; and the rows of one security, for the cases that
// only it has.
class RealClientTest : public CRealClientTest, public ::testing::WithParamInterface<SClientRow>
{
protected:
    SClientRow Row() const override { return GetParam(); }
};
class CurlClientTest : public RealClientTest
{
};
class ClearClientTest : public RealClientTest
{
};
class TlsClientTest : public RealClientTest
{
};
// The clients that work in passive mode only, over TLS.
class TlsPassiveClientTest : public CRealClientTest
{
protected:
    SClientRow Row() const override { return TLS_ROWS[0]; }
};

INSTANTIATE_TEST_SUITE_P(Rows, RealClientTest, ::testing::ValuesIn(ALL_ROWS), RowName);
INSTANTIATE_TEST_SUITE_P(Rows, CurlClientTest, ::testing::ValuesIn(CURL_ROWS), RowName);
INSTANTIATE_TEST_SUITE_P(Rows, ClearClientTest, ::testing::ValuesIn(CLEAR_ROWS), RowName);
INSTANTIATE_TEST_SUITE_P(Rows, TlsClientTest, ::testing::ValuesIn(TLS_ROWS), RowName);

namespace {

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

// curl resumes the control connection's session on its data connections.
TEST_P(CurlClientTest, Curl)
{
    if (!ProgramAvailable("curl"))
        GTEST_SKIP() << "curl is not installed (scripts/setup.sh installs it)";
    if (Tls())
        Configure(true, true);

    SProcessResult listing = Curl(Concatenated(CurlSecured(), {Url("")}));
    ASSERT_EQ(listing.nExitCode, 0) << Describe(listing);
    std::vector<std::string> conversation = Conversation();
    if (Tls()) {
        EXPECT_NE(listing.strOut.find(" file one.bin\n"), std::string::npos) << listing.strOut;
        // curl asks for AUTH SSL first and takes the refusal as a cue for TLS.
        EXPECT_TRUE(HasLine(conversation, AUTH_UNSUPPORTED));
        EXPECT_TRUE(HasLine(conversation, AUTH_TLS_OK));
        EXPECT_TRUE(HasLine(conversation, PROT_PRIVATE));
    } else {
        // curl turns the listing's CR LF into the local line end.
        EXPECT_NE(listing.strOut.find(" dir with space\n"), std::string::npos)
            << Describe(listing) << Joined(conversation);
        EXPECT_NE(listing.strOut.find(" old.txt\n"), std::string::npos) << listing.strOut;
        if (Passive()) {
            // curl tries EPSV first and falls back to PASV after the refusal.
            EXPECT_TRUE(HasSequence(conversation, {"EPSV", NOT_UNDERSTOOD, "PASV"}));
        } else {
            // In active mode EPRT comes first, then PORT.
            auto eprt = std::find_if(conversation.begin(), conversation.end(),
                                     [](const std::string& strLine) { return strLine.starts_with("EPRT "); });
            ASSERT_GE(std::distance(eprt, conversation.end()), 3) << Joined(conversation);
            EXPECT_EQ(eprt[1], NOT_UNDERSTOOD);
            EXPECT_TRUE(eprt[2].starts_with("PORT 127,0,0,1,")) << eprt[2];
        }
    }
    m_Sink.Clear();

    SProcessResult download =
        Curl(Concatenated(CurlSecured(), {"--output", m_Local / "download.bin", Url(DownloadUrlPath())}));
    ASSERT_EQ(download.nExitCode, 0) << Describe(download);
    EXPECT_EQ(m_Local.ReadFile("download.bin"), m_strContent);

    if (!Tls()) {
        // Resume: the local file holds the first 1000 bytes.
        m_Local.WriteFile("resumed.bin", m_strContent.substr(0, 1000));
        m_Sink.Clear();
        SProcessResult resumed =
            Curl({"--continue-at", "-", "--output", m_Local / "resumed.bin", Url("dir%20with%20space/file%20one.txt")});
        ASSERT_EQ(resumed.nExitCode, 0) << Describe(resumed);
        EXPECT_EQ(m_Local.ReadFile("resumed.bin"), m_strContent);
        EXPECT_TRUE(HasSequence(ConversationOf(m_Sink.Texts()), {"REST 1000", "350 Restarting at 1000."}));
    }

    const std::string strUploaded = Tls() ? "by curl.bin" : "uploaded by curl.bin";
    SProcessResult upload =
        Curl(Concatenated(CurlSecured(), {"--upload-file", m_Local / "upload.bin",
                                          Url(Tls() ? "by%20curl.bin" : "uploaded%20by%20curl.bin")}));
    ASSERT_EQ(upload.nExitCode, 0) << Describe(upload);
    EXPECT_EQ(m_Root.ReadFile(strUploaded), m_strContent);

    if (Tls()) {
        // TLS for the login only: the transfer is refused (RETR response: 521).
        SProcessResult controlOnly =
            Curl({"--ftp-ssl-control", "--output", m_Local / "clear.bin", Url("file%20one.bin")});
        EXPECT_EQ(controlOnly.nExitCode, 19) << Describe(controlOnly);
        // curl may be gone before the server has traced its last reply.
        EXPECT_TRUE(m_Sink.WaitForText("] " + DATA_PROTECTION_REQUIRED));

        // No TLS at all: the login is refused (curl: access denied).
        SProcessResult clear = Curl({"--output", m_Local / "clear.bin", Url("file%20one.bin")});
        EXPECT_EQ(clear.nExitCode, 67) << Describe(clear);
        EXPECT_TRUE(m_Sink.WaitForText("] " + TLS_REQUIRED));

        ASSERT_TRUE(WaitForCounter(COUNTER_FILES_UPLOADED, 1));
        EXPECT_TRUE(TransferCountersAre({1, 1, 0, 0}));
        return;
    }

    SProcessResult commands = Curl({"--quote", "MKD made by curl", "--quote", "RNFR old.txt", "--quote",
                                    "RNTO renamed by curl.txt", "--quote", "DELE gone.txt", Url("")});
    ASSERT_EQ(commands.nExitCode, 0) << Describe(commands);
    EXPECT_TRUE(fs::is_directory(Local("made by curl")));
    EXPECT_EQ(m_Root.ReadFile("renamed by curl.txt"), "to be renamed");
    EXPECT_FALSE(fs::exists(Local("old.txt")));
    EXPECT_FALSE(fs::exists(Local("gone.txt")));

    SProcessResult removal = Curl({"--quote", "RMD made by curl", Url("")});
    ASSERT_EQ(removal.nExitCode, 0) << Describe(removal);
    EXPECT_FALSE(fs::exists(Local("made by curl")));

    ASSERT_TRUE(WaitForCounter(COUNTER_FILES_UPLOADED, 1));
    ASSERT_TRUE(WaitForCounter(COUNTER_FILES_DOWNLOADED, 2));
    EXPECT_TRUE(TransferCountersAre({2, 1, 0, 0}));
}

// lftp (GnuTLS) resumes the session over TLS too, in both modes.
TEST_P(RealClientTest, Lftp)
{
    if (!ProgramAvailable("lftp"))
        GTEST_SKIP() << "lftp is not installed (scripts/setup.sh installs it)";
    if (Tls())
        Configure(true, true);
    std::string strScript =
        LftpSettings() + "cls -1; get \"" + DownloadName() + "\" -o \"" + (m_Local / "download.bin") + "\"; ";
    if (Tls()) {
        strScript += "put \"" + (m_Local / "upload.bin") + "\" -o \"by lftp.bin\"; bye";
    } else {
        m_Local.WriteFile("resumed.bin", m_strContent.substr(0, 1000));
        m_Root.WriteFile("partial upload.bin", m_strContent.substr(0, 1000));
        strScript += "get -c \"dir with space/file one.txt\" -o \"" + (m_Local / "resumed.bin") + "\"; " + "put \"" +
                     (m_Local / "upload.bin") + "\" -o \"uploaded by lftp.bin\"; " + "put -c \"" +
                     (m_Local / "upload.bin") + "\" -o \"partial upload.bin\"; " +
                     "mv old.txt \"renamed by lftp.txt\"; " + "rm gone.txt; " + "mkdir \"lftp dir\"; " +
                     "mkdir \"lftp temp\"; rmdir \"lftp temp\"; " + "cd \"dir with space\"; pwd; bye";
    }
    SProcessResult result = RunProcess({"lftp", "-c", strScript}, CLIENT_TIME_LIMIT);
    ASSERT_EQ(result.nExitCode, 0) << Describe(result);
    if (Tls()) {
        EXPECT_NE(result.strOut.find("file one.bin\n"), std::string::npos) << result.strOut;
        EXPECT_TRUE(m_Local.ReadFile("download.bin") == m_strContent);
        EXPECT_TRUE(m_Root.ReadFile("by lftp.bin") == m_strContent);
        EXPECT_TRUE(HasLine(Conversation(), PROT_PRIVATE));
        ASSERT_TRUE(WaitForCounter(COUNTER_FILES_UPLOADED, 1));
        EXPECT_TRUE(TransferCountersAre({1, 1, 0, 0}));
        return;
    }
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
    std::vector<std::string> conversation = Conversation();
    EXPECT_TRUE(HasSequence(conversation, {"REST 1000", "350 Restarting at 1000."})) << "resumed with REST";
    EXPECT_TRUE(HasLineStarting(conversation, Passive() ? "PASV" : "PORT 127,0,0,1,"));
}

TEST_P(RealClientTest, PythonFtplib)
{
    if (!ProgramAvailable("python3"))
        GTEST_SKIP() << "python3 is not installed (scripts/setup.sh installs it)";
    const std::string strMode = Passive() ? "passive" : "active";
    if (Tls()) {
        Configure(true, false);
        SProcessResult result = RunProcess({"python3", "-c", FTPLIB_TLS_SCRIPT, std::to_string(Port()), strMode,
                                            Certificates().m_strCa, m_Local.Path()},
                                           CLIENT_TIME_LIMIT);
        ASSERT_EQ(result.nExitCode, 0) << Describe(result);
        EXPECT_NE(result.strOut.find(LOGGED_IN + "\n" + PROT_PRIVATE + "\n"), std::string::npos) << result.strOut;
        EXPECT_NE(result.strOut.find(" file one.bin\n"), std::string::npos) << result.strOut;
        EXPECT_NE(result.strOut.find("SIZE 300000\n"), std::string::npos) << result.strOut;
        EXPECT_NE(result.strOut.find(GOODBYE + "\n"), std::string::npos) << result.strOut;
        EXPECT_TRUE(m_Local.ReadFile("download.bin") == m_strContent);
        EXPECT_TRUE(m_Local.ReadFile("tail.bin") == m_strContent.substr(1000));
        EXPECT_TRUE(m_Root.ReadFile("by ftplib.bin") == m_strContent);

        SProcessResult clear =
            RunProcess({"python3", "-c", FTPLIB_CLEAR_SCRIPT, std::to_string(Port())}, CLIENT_TIME_LIMIT);
        ASSERT_EQ(clear.nExitCode, 0) << Describe(clear);
        EXPECT_EQ(clear.strOut, "REFUSED " + TLS_REQUIRED + "\n");

        ASSERT_TRUE(WaitForCounter(COUNTER_FILES_UPLOADED, 1));
        EXPECT_TRUE(TransferCountersAre({2, 1, 0, 0}));
        return;
    }
    m_Root.WriteFile("partial upload.bin", m_strContent.substr(0, 1000) + "stale bytes beyond the offset");
    SProcessResult result = RunProcess(
        {"python3", "-c", FTPLIB_SCRIPT, std::to_string(Port()), strMode, m_Local.Path()}, CLIENT_TIME_LIMIT);
    ASSERT_EQ(result.nExitCode, 0) << Describe(result);
    EXPECT_NE(result.strOut.find("220 Welcome to Quorix FTP Server\n"), std::string::npos) << result.strOut;
    EXPECT_NE(result.strOut.find(" dir with space\n"), std::string::npos) << result.strOut;
    EXPECT_NE(result.strOut.find("SIZE 300000\n"), std::string::npos) << result.strOut;
    EXPECT_NE(result.strOut.find("PWD /ftplib dir\n"), std::string::npos) << result.strOut;
    EXPECT_NE(result.strOut.find("220 Bye\n"), std::string::npos) << result.strOut;
    EXPECT_EQ(m_Local.ReadFile("download.bin"), m_strContent);
    EXPECT_EQ(m_Local.ReadFile("tail.bin"), m_strContent.substr(1000));
    EXPECT_EQ(m_Root.ReadFile("uploaded by ftplib.bin"), m_strContent);
    EXPECT_EQ(m_Root.ReadFile("partial upload.bin"), m_strContent);
    EXPECT_EQ(m_Root.ReadFile("renamed by ftplib.txt"), "to be renamed");
    EXPECT_FALSE(fs::exists(Local("gone.txt")));
    EXPECT_TRUE(fs::is_directory(Local("ftplib dir")));
    EXPECT_FALSE(fs::exists(Local("ftplib temp")));
    std::vector<std::string> conversation = Conversation();
    EXPECT_TRUE(HasLineStarting(conversation, Passive() ? "PASV" : "PORT 127,0,0,1,"));
    ASSERT_TRUE(WaitForCounter(COUNTER_FILES_UPLOADED, 2));
    EXPECT_TRUE(TransferCountersAre({2, 2, 0, 0}));
}

TEST_P(ClearClientTest, PythonFtplibStaysInStepAfterRefusals)
{
    if (!ProgramAvailable("python3"))
        GTEST_SKIP() << "python3 is not installed (scripts/setup.sh installs it)";
    SProcessResult result =
        RunProcess({"python3", "-c", FTPLIB_REFUSALS_SCRIPT, std::to_string(Port()), Passive() ? "passive" : "active"},
                   CLIENT_TIME_LIMIT);
    ASSERT_EQ(result.nExitCode, 0) << Describe(result);
    const std::string strInStep = "NOOP 200 OK\nPWD /\n";
    EXPECT_EQ(result.strOut, "REFUSED 550 File not found.\n" + strInStep + "REFUSED 550 Filename invalid.\n" +
                                 strInStep + "REFUSED 550 Directory not found.\n" + strInStep +
                                 "REFUSED 501 Syntax error: Command not understood.\n" + strInStep +
                                 "DATA to be renamed\n220 Bye\n");
    EXPECT_TRUE(TransferCountersAre({1, 0, 0, 0}));
}

// curl sends the listing command it is given: "LIST -la", as file managers
// send it, lists the folder.
TEST_P(ClearClientTest, CurlListWithOptionWords)
{
    if (!ProgramAvailable("curl"))
        GTEST_SKIP() << "curl is not installed (scripts/setup.sh installs it)";
    for (const char* pRequest : {"LIST -la", "LIST -a"}) {
        SCOPED_TRACE(pRequest);
        SProcessResult listing = Curl({"--request", pRequest, Url("dir%20with%20space/")});
        ASSERT_EQ(listing.nExitCode, 0) << Describe(listing);
        EXPECT_NE(listing.strOut.find(" file one.txt\n"), std::string::npos) << listing.strOut;
    }
}

TEST_P(TlsClientTest, PythonFtplibIsRefusedWhereSessionReuseIsRequired)
{
    if (!ProgramAvailable("python3"))
        GTEST_SKIP() << "python3 is not installed (scripts/setup.sh installs it)";
    Configure(false, true);
    SProcessResult result =
        RunProcess({"python3", "-c", FTPLIB_NOT_RESUMED_SCRIPT, std::to_string(Port()), Certificates().m_strCa},
                   CLIENT_TIME_LIMIT);
    ASSERT_EQ(result.nExitCode, 0) << Describe(result);
    EXPECT_EQ(result.strOut,
              "DATA FAILED\nREFUSED " + DATA_TLS_NOT_RESUMED + "\nNOOP " + NOOP_OK + "\n" + GOODBYE + "\n");
    ASSERT_TRUE(WaitForCounter(COUNTER_FAILED_DOWNLOADS, 1));
    EXPECT_TRUE(TransferCountersAre({0, 0, 1, 0}));
}

// rclone's FTP backend (Go's common FTP library) uses passive mode only;
// it resumes the control connection's session through its TLS session
// cache (tls_cache_size, 32 by default).
TEST_F(TlsPassiveClientTest, RcloneOverTls)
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
    const std::string strRemote =
        ":ftp,host=127.0.0.1,port=" + std::to_string(Port()) + ",user=anna,pass=" + strPassword + ",explicit_tls=true:";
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

TEST_P(TlsClientTest, PythonFtplibUsesTheExtendedCommandsOverTls)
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
TEST_F(TlsPassiveClientTest, CurlUsesEpsvAndAppendOverTls)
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
TEST_P(TlsClientTest, LftpMirrorsUtf8NamesOverTls)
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
                            "; open -u anna,x -p " + std::to_string(Port()) + " 127.0.0.1; cls -1; " + "mirror \"" +
                            strFolder + "\" \"" + (m_Local / "mirrored") + "\"; " + "mirror -R \"" +
                            (m_Local / "to send") + "\" \"sent by lftp\"; bye";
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
