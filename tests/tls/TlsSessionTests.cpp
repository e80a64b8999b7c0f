// The TLS layer against real clients on 127.0.0.1: Python's ssl module and
// the openssl command, served by CTlsTestServer on a message loop the way
// the engine's sockets serve them.
#include "platform/TlsContext.h"
#include "platform/TlsSession.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LineClient.h"
#include "tests/support/TempDir.h"
#include "tests/tls/TestCertificates.h"
#include "tests/tls/TlsTestServer.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <random>
#include <thread>
#include <sstream>

namespace {

constexpr auto CLIENT_TIME_LIMIT = std::chrono::seconds(120);
constexpr size_t LARGE = 48u << 20;

std::shared_ptr<const CTlsContext> ServerContext()
{
    const CTestCertificates& files = CTestCertificates::Get();
    std::string strError;
    auto pContext = CTlsContext::Load(files.m_strChain, files.m_strKey, strError);
    EXPECT_NE(pContext, nullptr) << strError;
    return pContext;
}

std::string Port(const CTlsTestServer& server)
{
    return std::to_string(server.Port());
}

SProcessResult PythonClient(const CTlsTestServer& server, const std::string& strCommand,
                            std::vector<std::string> extra = {})
{
    std::vector<std::string> command{
        QUORIX_PYTHON, QUORIX_TLS_CLIENT, strCommand, "--port", Port(server), "--ca", CTestCertificates::Get().m_strCa};
    command.insert(command.end(), extra.begin(), extra.end());
    return RunProcess(command, CLIENT_TIME_LIMIT);
}

SProcessResult OpenSslClient(const CTlsTestServer& server, std::vector<std::string> extra,
                             const std::string& strInput = "")
{
    std::vector<std::string> command{"openssl",
                                     "s_client",
                                     "-connect",
                                     "127.0.0.1:" + Port(server),
                                     "-servername",
                                     "localhost",
                                     "-CAfile",
                                     CTestCertificates::Get().m_strCa,
                                     "-verify_return_error",
                                     "-nocommands"};
    command.insert(command.end(), extra.begin(), extra.end());
    return RunProcess(command, CLIENT_TIME_LIMIT, strInput);
}

// The text after "key": in the client's JSON, up to the next comma or
// brace, without quotes; the n-th occurrence.
std::string JsonValue(const std::string& strJson, const std::string& strKey, int nOccurrence = 0)
{
    size_t nAt = 0;
    for (int n = 0; n <= nOccurrence; ++n) {
        nAt = strJson.find("\"" + strKey + "\": ", nAt);
        if (nAt == std::string::npos)
            return "<missing>";
        nAt += strKey.size() + 4;
    }
    size_t nEnd = strJson.find_first_of(",}", nAt);
    std::string strValue = strJson.substr(nAt, nEnd - nAt);
    if (strValue.size() >= 2 && strValue.front() == '"')
        strValue = strValue.substr(1, strValue.size() - 2);
    return strValue;
}

std::string Sha256Hex(const std::string& strBytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int nLength = 0;
    EVP_Digest(strBytes.data(), strBytes.size(), digest, &nLength, EVP_sha256(), nullptr);
    std::ostringstream text;
    for (unsigned int n = 0; n < nLength; ++n)
        text << "0123456789abcdef"[digest[n] >> 4] << "0123456789abcdef"[digest[n] & 15];
    return text.str();
}

std::string RandomBytes(size_t nLength)
{
    std::mt19937_64 generator(nLength);
    std::string strBytes(nLength, '\0');
    for (size_t n = 0; n + 8 <= nLength; n += 8) {
        uint64_t nValue = generator();
        std::memcpy(&strBytes[n], &nValue, 8);
    }
    return strBytes;
}

std::string ReadWhole(const std::string& strPath)
{
    std::ifstream file(strPath, std::ios::binary | std::ios::ate);
    std::string strBytes(static_cast<size_t>(std::max<std::streamoff>(file.tellg(), 0)), '\0');
    file.seekg(0);
    file.read(strBytes.data(), static_cast<std::streamsize>(strBytes.size()));
    return strBytes;
}

class TlsSessionTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(CTestCertificates::Get().m_bMade); }
    CTempDir m_Dir;
};

} // namespace

TEST_F(TlsSessionTest, PythonHandshakesInTls12AndTls13WithAeadCiphers)
{
    for (const char* pVersion : {"TLSv1_2", "TLSv1_3"}) {
        SCOPED_TRACE(pVersion);
        CTlsTestServer server(ServerContext(), ETlsBehaviour::GREET);
        SProcessResult client = PythonClient(server, "greet", {"--max-version", pVersion});
        ASSERT_EQ(client.nExitCode, 0) << client.strOut << client.strErr;
        STlsConnectionRecord seen = server.WaitFinished(0);
        std::string strProtocol = std::string(pVersion).replace(5, 1, ".");
        EXPECT_EQ(JsonValue(client.strOut, "protocol"), strProtocol);
        EXPECT_EQ(seen.strProtocol, strProtocol);
        EXPECT_EQ(seen.strCipher, JsonValue(client.strOut, "cipher"));
        EXPECT_TRUE(seen.strCipher.find("GCM") != std::string::npos ||
                    seen.strCipher.find("CHACHA20") != std::string::npos)
            << seen.strCipher;
        EXPECT_EQ(seen.nEndStatus, TLS_DONE) << seen.strError;
        // The greeting came whole and TLS ended with close_notify.
        EXPECT_EQ(JsonValue(client.strOut, "bytes"), "6");
        EXPECT_EQ(JsonValue(client.strOut, "clean"), "true");
    }
}

TEST_F(TlsSessionTest, OldProtocolsAndPlainTextAreRefusedWithTheirReason)
{
    CTlsTestServer server(ServerContext(), ETlsBehaviour::GREET);
    SProcessResult python =
        PythonClient(server, "greet", {"--min-version", "TLSv1_1", "--max-version", "TLSv1_1", "--seclevel0"});
    EXPECT_EQ(python.nExitCode, 3) << python.strOut << python.strErr;
    STlsConnectionRecord seen = server.WaitFinished(0);
    EXPECT_EQ(seen.nHandshakeStatus, TLS_FAILED);
    EXPECT_EQ(seen.strError, "TLS handshake failed: unsupported protocol (the client offers TLSv1.1 at most)");

    SProcessResult openssl = OpenSslClient(server, {"-tls1_1", "-cipher", "DEFAULT:@SECLEVEL=0"});
    EXPECT_NE(openssl.nExitCode, 0) << openssl.strOut;
    seen = server.WaitFinished(1);
    EXPECT_EQ(seen.nHandshakeStatus, TLS_FAILED);
    EXPECT_NE(seen.strError.find("unsupported protocol"), std::string::npos) << seen.strError;

    // An FTP command where a ClientHello belongs.
    CLineClient plain;
    ASSERT_TRUE(plain.Connect(server.Port()));
    plain.SendLine("USER anonymous");
    EXPECT_TRUE(plain.WaitClosed());
    seen = server.WaitFinished(2);
    EXPECT_EQ(seen.nHandshakeStatus, TLS_FAILED);
    EXPECT_EQ(seen.strError.rfind("TLS handshake failed: ", 0), 0u) << seen.strError;
}

TEST_F(TlsSessionTest, LargeDownloadsArriveWholeAndEndWithCloseNotify)
{
    std::string strContent = RandomBytes(LARGE + 12345);
    m_Dir.WriteFile("download.bin", strContent);
    for (const char* pVersion : {"TLSv1_2", "TLSv1_3"}) {
        SCOPED_TRACE(pVersion);
        CTlsTestServer server(ServerContext(), ETlsBehaviour::SEND_FILE, m_Dir / "download.bin");
        SProcessResult client = PythonClient(server, "download", {"--max-version", pVersion});
        ASSERT_EQ(client.nExitCode, 0) << client.strOut << client.strErr;
        STlsConnectionRecord seen = server.WaitFinished(0);
        EXPECT_EQ(seen.nEndStatus, TLS_DONE) << seen.strError;
        EXPECT_EQ(seen.nBytes, strContent.size());
        EXPECT_EQ(JsonValue(client.strOut, "bytes"), std::to_string(strContent.size()));
        EXPECT_EQ(JsonValue(client.strOut, "sha256"), Sha256Hex(strContent));
        EXPECT_EQ(JsonValue(client.strOut, "clean"), "true");
    }
}

TEST_F(TlsSessionTest, OpenSslClientDownloadsAndUploadsWhole)
{
    std::string strContent = RandomBytes(16u << 20);
    m_Dir.WriteFile("download.bin", strContent);
    {
        CTlsTestServer server(ServerContext(), ETlsBehaviour::SEND_FILE, m_Dir / "download.bin");
        SProcessResult client = OpenSslClient(server, {"-quiet"});
        EXPECT_EQ(client.nExitCode, 0) << client.strErr;
        EXPECT_EQ(server.WaitFinished(0).nEndStatus, TLS_DONE);
        EXPECT_EQ(client.strOut.size(), strContent.size());
        EXPECT_TRUE(client.strOut == strContent);
    }
    {
        CTlsTestServer server(ServerContext(), ETlsBehaviour::RECEIVE_FILE, m_Dir / "upload");
        // At the end of its input, s_client sends close_notify.
        SProcessResult client = OpenSslClient(server, {"-quiet", "-no_ign_eof"}, strContent);
        EXPECT_EQ(client.nExitCode, 0) << client.strErr;
        STlsConnectionRecord seen = server.WaitFinished(0);
        EXPECT_EQ(seen.nEndStatus, TLS_CLOSED) << seen.strError;
        EXPECT_EQ(seen.nBytes, strContent.size());
        EXPECT_TRUE(ReadWhole(m_Dir / "upload0") == strContent);
    }
}

TEST_F(TlsSessionTest, UploadsArriveWholeAndTellACleanEndFromACut)
{
    std::string strContent = RandomBytes(LARGE + 777);
    m_Dir.WriteFile("source.bin", strContent);
    CTlsTestServer server(ServerContext(), ETlsBehaviour::RECEIVE_FILE, m_Dir / "upload");
    struct
    {
        const char* pName;
        std::vector<std::string> options;
        int nEndStatus;
    } cases[] = {
        {"close_notify", {}, TLS_CLOSED},
        {"closed without close_notify", {"--no-close-notify"}, TLS_EOF},
    };
    int nConnection = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pName);
        std::vector<std::string> options{"--file", m_Dir / "source.bin"};
        options.insert(options.end(), test.options.begin(), test.options.end());
        SProcessResult client = PythonClient(server, "upload", options);
        ASSERT_EQ(client.nExitCode, 0) << client.strOut << client.strErr;
        STlsConnectionRecord seen = server.WaitFinished(nConnection);
        EXPECT_EQ(seen.nEndStatus, test.nEndStatus) << seen.strError;
        EXPECT_EQ(seen.nBytes, strContent.size());
        EXPECT_EQ(Sha256Hex(ReadWhole(m_Dir / ("upload" + std::to_string(nConnection)))), Sha256Hex(strContent));
        // Read ahead leaves records in OpenSSL that the socket does not
        // announce; the connection read them on without waiting.
        EXPECT_TRUE(seen.bSawBufferedInput);
        ++nConnection;
    }
    EXPECT_EQ(server.WaitFinished(1).strError,
              "TLS read failed: the client closed the connection without close_notify");
}

TEST_F(TlsSessionTest, ClientResetMidDownloadEndsOnlyThatConnection)
{
    std::string strContent = RandomBytes(LARGE);
    m_Dir.WriteFile("download.bin", strContent);
    CTlsTestServer server(ServerContext(), ETlsBehaviour::SEND_FILE, m_Dir / "download.bin");
    SProcessResult reset = PythonClient(server, "reset", {"--after", std::to_string(1 << 20)});
    ASSERT_EQ(reset.nExitCode, 0) << reset.strOut << reset.strErr;
    STlsConnectionRecord seen = server.WaitFinished(0);
    ASSERT_TRUE(seen.bFinished);
    EXPECT_EQ(seen.nEndStatus, TLS_FAILED);
    EXPECT_LT(seen.nBytes, strContent.size());
    EXPECT_NE(seen.strError.find("reset"), std::string::npos) << seen.strError;

    SProcessResult next = PythonClient(server, "download");
    ASSERT_EQ(next.nExitCode, 0) << next.strOut << next.strErr;
    EXPECT_EQ(JsonValue(next.strOut, "sha256"), Sha256Hex(strContent));
    EXPECT_EQ(server.WaitFinished(1).nEndStatus, TLS_DONE);
}

// Connections 0 and 2 are control connections with sessions of their own;
// 1 and 4 resume 0's session, 3 resumes 2's: each is recognised as a
// resumption of its own control connection (and of the data connections
// that resumed it) only.
TEST_F(TlsSessionTest, DataSessionsRecogniseTheSessionTheyResumed)
{
    struct
    {
        const char* pName;
        std::vector<std::string> options;
    } cases[] = {
        {"TLS 1.3 tickets", {"--max-version", "TLSv1_3"}},
        {"TLS 1.2 tickets", {"--max-version", "TLSv1_2"}},
        {"TLS 1.2 session identifiers", {"--max-version", "TLSv1_2", "--no-ticket"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pName);
        CTlsTestServer server(ServerContext(), ETlsBehaviour::GREET);
        server.SetRoles({TLS_ROLE_CONTROL, TLS_ROLE_DATA, TLS_ROLE_CONTROL, TLS_ROLE_DATA, TLS_ROLE_DATA});
        std::vector<std::string> options = test.options;
        options.insert(options.end(), {"--plan", "new,A,new,B,A"});
        SProcessResult client = PythonClient(server, "resume", options);
        ASSERT_EQ(client.nExitCode, 0) << client.strOut << client.strErr;
        const std::vector<std::vector<int>> expected = {{}, {0}, {}, {2}, {0, 1}};
        for (int n = 0; n < 5; ++n) {
            SCOPED_TRACE("connection " + std::to_string(n));
            STlsConnectionRecord seen = server.WaitFinished(n);
            EXPECT_EQ(seen.nEndStatus, TLS_DONE) << seen.strError;
            EXPECT_EQ(seen.bResumed, !expected[n].empty());
            EXPECT_EQ(seen.resumes, expected[n]);
            EXPECT_EQ(JsonValue(client.strOut, "reused", n), seen.bResumed ? "true" : "false");
        }
    }
}

TEST_F(TlsSessionTest, OpenSslClientResumesItsSavedSession)
{
    for (const char* pVersion : {"-tls1_2", "-tls1_3"}) {
        SCOPED_TRACE(pVersion);
        CTlsTestServer server(ServerContext(), ETlsBehaviour::GREET);
        server.SetRoles({TLS_ROLE_CONTROL, TLS_ROLE_DATA, TLS_ROLE_DATA});
        std::string strSession = m_Dir / (std::string("session") + pVersion);
        SProcessResult first = OpenSslClient(server, {pVersion, "-ign_eof", "-sess_out", strSession});
        EXPECT_EQ(first.nExitCode, 0) << first.strErr;
        SProcessResult second = OpenSslClient(server, {pVersion, "-ign_eof", "-sess_in", strSession});
        EXPECT_EQ(second.nExitCode, 0) << second.strErr;
        EXPECT_NE(second.strOut.find("Reused, TLSv1."), std::string::npos) << second.strOut;
        SProcessResult fresh = OpenSslClient(server, {pVersion, "-ign_eof"});
        EXPECT_EQ(fresh.nExitCode, 0) << fresh.strErr;
        EXPECT_EQ(server.WaitFinished(1).resumes, std::vector<int>{0});
        STlsConnectionRecord unrelated = server.WaitFinished(2);
        EXPECT_FALSE(unrelated.bResumed);
        EXPECT_TRUE(unrelated.resumes.empty());
    }
}

// Every connection thread of the server makes its sessions from one
// context and its one session cache: four loops at once, each serving a
// client that resumes its sessions.
TEST_F(TlsSessionTest, ConnectionThreadsShareOneContext)
{
    auto pContext = ServerContext();
    std::vector<std::unique_ptr<CTlsTestServer>> servers;
    for (int n = 0; n < 4; ++n) {
        servers.push_back(std::make_unique<CTlsTestServer>(pContext, ETlsBehaviour::GREET));
        servers.back()->SetRoles({TLS_ROLE_CONTROL, TLS_ROLE_DATA, TLS_ROLE_DATA, TLS_ROLE_CONTROL, TLS_ROLE_DATA});
    }
    std::vector<SProcessResult> results(servers.size());
    std::vector<std::thread> clients;
    for (size_t n = 0; n < servers.size(); ++n) {
        const char* pVersion = n % 2 ? "TLSv1_2" : "TLSv1_3";
        clients.emplace_back([&, n, pVersion] {
            results[n] = PythonClient(*servers[n], "resume", {"--max-version", pVersion, "--plan", "new,A,A,new,B"});
        });
    }
    for (std::thread& client : clients)
        client.join();
    for (size_t n = 0; n < servers.size(); ++n) {
        SCOPED_TRACE("server " + std::to_string(n));
        ASSERT_EQ(results[n].nExitCode, 0) << results[n].strOut << results[n].strErr;
        EXPECT_EQ(servers[n]->WaitFinished(1).resumes, std::vector<int>{0});
        EXPECT_EQ(servers[n]->WaitFinished(2).resumes, (std::vector<int>{0, 1}));
        EXPECT_TRUE(servers[n]->WaitFinished(3).resumes.empty());
        EXPECT_EQ(servers[n]->WaitFinished(4).resumes, std::vector<int>{3});
    }
}
