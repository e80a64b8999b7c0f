// TLS on the control and the data connections, spoken by a client of our
// own (OpenSSL) on 127.0.0.1: the commands' replies in step before and
// after AUTH TLS, transfers over PROT P in both modes, the ways a data
// connection can fail, RequireTls, TlsRequireSessionReuse, and a reload
// that does not change the TLS of connections already made.
#include "engine/ExtensionConfig.h"
#include "tests/ftps/TlsProtocolFixture.h"
#include "tests/support/ExpectedReplies.h"
#include "tests/support/ExpectedTlsReplies.h"

#include <openssl/ssl.h>

#include <cstring>
#include <filesystem>
#include <thread>

using namespace Expected;

namespace fs = std::filesystem;

namespace {

// Sends each line over TLS and expects its reply.
void ExpectSecuredReplies(CTlsClient& client, const std::vector<SReplyCase>& cases)
{
    for (const SReplyCase& test : cases) {
        SCOPED_TRACE(test.strLine);
        EXPECT_EQ(client.Command(test.strLine).value_or("<none>"), test.strReply);
    }
}

} // namespace

TEST_F(ProtocolTest, TlsCommandsAreUnknownWithoutACertificate)
{
    auto pClient = LogIn();
    ExpectReplies(*pClient, {
                                {"AUTH TLS", NOT_UNDERSTOOD},
                                {"PBSZ 0", NOT_UNDERSTOOD},
                                {"PROT P", NOT_UNDERSTOOD},
                                {"CCC", NOT_UNDERSTOOD},
                                {"HELP AUTH", "501 Unknown command AUTH"},
                            });
    std::string strHelp = pClient->Command("HELP").value_or("");
    EXPECT_TRUE(strHelp.ends_with("\r\nUSER\r\n214 HELP command successful.")) << strHelp;
}

TEST_F(TlsProtocolTest, CommandsBeforeAuthTls)
{
    auto pClient = Connect();
    ExpectReplies(*pClient,
                  {
                      {"PBSZ 0", PBSZ_NOT_SECURED},
                      {"PROT P", PROT_NOT_SECURED},
                      {"CCC", CCC_NOT_SECURED},
                      {"AUTH", PARAMETER_COUNT},
                      {"AUTH SSL", AUTH_UNSUPPORTED},
                      {"AUTH KERBEROS_V4", AUTH_UNSUPPORTED},
                      {"NOOP", PLEASE_LOGIN},
                      {"USER anna", USER_OK},
                      {"PASS any", LOGGED_IN},
                      {"HELP AUTH", "214 Secure the control connection with TLS: AUTH TLS"},
                      {"help prot", "214 Set the protection of data connections, clear or private: PROT [C | P]"},
                      {"HELP PBSZ", "214 Set the protection buffer size (0 with TLS): PBSZ 0"},
                      {"HELP CCC", "214 Clear the command channel (refused here): CCC"},
                  });
    // The TLS commands come after the base set.
    std::string strHelp = pClient->Command("HELP").value_or("");
    EXPECT_TRUE(strHelp.ends_with("\r\nUSER\r\nAUTH\r\nPBSZ\r\nPROT\r\nCCC\r\n214 HELP command successful."))
        << strHelp;
}

TEST_F(TlsProtocolTest, SecuredConnectionAnswersInStep)
{
    SSecuredClient client = LogInSecured(false);
    ASSERT_TRUE(client);
    EXPECT_TRUE(m_Sink.WaitForText("TLS established: TLSv1.3, "));
    ExpectSecuredReplies(*client.pTls, {
                                           {"PROT P", PROT_NEEDS_PBSZ},
                                           {"PBSZ abc", PBSZ_INVALID},
                                           {"PBSZ 1024", PBSZ_OK},
                                           {"PBSZ 0", PBSZ_OK},
                                           {"PROT S", PROT_S_WITH_TLS},
                                           {"PROT E", PROT_E_WITH_TLS},
                                           {"PROT X", PROT_UNKNOWN},
                                           {"PROT c", PROT_CLEAR},
                                           {"PROT P", PROT_PRIVATE},
                                           {"AUTH TLS", AUTH_ALREADY_SECURED},
                                           {"CCC", CCC_REFUSED},
                                           {"PWD", "257 \"/\" is current directory."},
                                       });
    // Several commands in one record, and one command over two records.
    ASSERT_TRUE(client.pTls->SendRaw("NOOP\r\nSYST\r\nPWD\r\n"));
    EXPECT_EQ(client.pTls->ReadReply().value_or(""), NOOP_OK);
    EXPECT_EQ(client.pTls->ReadReply().value_or(""), "215 UNIX emulated by Quorix FTP Server.");
    EXPECT_EQ(client.pTls->ReadReply().value_or(""), "257 \"/\" is current directory.");
    ASSERT_TRUE(client.pTls->SendRaw("NO"));
    ASSERT_TRUE(client.pTls->SendRaw("OP\r\n"));
    EXPECT_EQ(client.pTls->ReadReply().value_or(""), NOOP_OK);
    // QUIT: the farewell, then close_notify.
    EXPECT_EQ(client.pTls->Command("QUIT").value_or(""), GOODBYE);
    EXPECT_EQ(client.pTls->ReadToEnd().value_or("<failed>"), "");
    EXPECT_TRUE(client.pTls->ClosedCleanly());
}

// Commands sent behind AUTH TLS in the clear, before the 234 could have
// arrived, are never taken as protected ones.
TEST_F(TlsProtocolTest, WhatFollowsAuthTlsInTheClearIsDropped)
{
    auto pClient = Connect();
    ASSERT_TRUE(pClient->SendRaw("AUTH TLS\r\nUSER anna\r\nPASS any\r\n"));
    EXPECT_EQ(pClient->ReadReply().value_or(""), AUTH_TLS_OK);
    EXPECT_TRUE(pClient->NothingWithin(std::chrono::milliseconds(200)));
    CTlsClient tls;
    ASSERT_TRUE(tls.Start(pClient->Handle(), ClientOptions())) << tls.ErrorText();
    EXPECT_EQ(tls.Command("NOOP").value_or(""), PLEASE_LOGIN);
    EXPECT_EQ(m_Sink.Count("USER anna"), 0);
}

// As after any AUTH, the client logs in again over TLS, and a data
// connection set up in the clear is gone.
TEST_F(TlsProtocolTest, AuthTlsAfterALoginInTheClearAsksForANewLogin)
{
    auto pClient = LogIn();
    EXPECT_TRUE(Pasv(*pClient).has_value());
    SSecuredClient client = Secure(std::move(pClient));
    ASSERT_TRUE(client);
    ExpectSecuredReplies(*client.pTls, {
                                           {"NOOP", PLEASE_LOGIN},
                                           {"USER anna", USER_OK},
                                           {"PASS any", LOGGED_IN},
                                           {"RETR anything", BAD_SEQUENCE},
                                       });
}

TEST_F(TlsProtocolTest, FailedHandshakeEndsTheConnection)
{
    auto pClient = Connect();
    EXPECT_EQ(pClient->Command("AUTH TLS").value_or(""), AUTH_TLS_OK);
    ASSERT_TRUE(pClient->SendLine("USER anna"));
    EXPECT_TRUE(pClient->WaitClosed());
    EXPECT_TRUE(m_Sink.WaitForText("TLS handshake failed: "));
    EXPECT_TRUE(WaitForCurrentConnections(0));
}

class TlsTransferTest : public TlsProtocolTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        TlsProtocolTest::SetUp();
        m_strContent = Pattern(300000, 7);
        m_Root.WriteFile("file.bin", m_strContent);
        m_Root.WriteFile("empty.bin", "");
        m_Root.WriteFile("big.bin", Pattern(32 << 20, 3));
    }
    SDataBehaviour Mode() const
    {
        SDataBehaviour behaviour;
        behaviour.bPassive = GetParam();
        return behaviour;
    }

    std::string m_strContent;
};

INSTANTIATE_TEST_SUITE_P(Modes, TlsTransferTest, ::testing::Values(true, false), ModeName);

// A capped transfer under TLS keeps its cap and still ends with
// close_notify.
TEST_P(TlsTransferTest, CappedTransfersOverPrivateDataConnections)
{
    SServerLimits limits;
    limits.m_nMaxDownloadKBps = 1024;
    limits.m_nMaxUploadKBps = 1024;
    m_pEngine->SetLimits(limits);
    const std::string strContent = Pattern(size_t{1536} * 1024, 9);
    m_Root.WriteFile("capped.bin", strContent);
    SSecuredClient client = LogInSecured();
    ASSERT_TRUE(client);
    const std::string strStart = Mode().bPassive ? CONNECTION_ACCEPTED : OPENING_FILE;
    for (bool bUpload : {false, true}) {
        SCOPED_TRACE(bUpload ? "upload" : "download");
        const auto started = std::chrono::steady_clock::now();
        STlsTransfer transfer = bUpload ? Transfer(client, "STOR up.bin", strContent, Mode())
                                        : Transfer(client, "RETR capped.bin", std::nullopt, Mode());
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1200));
        EXPECT_EQ(transfer.replies, (std::vector<std::string>{strStart, TRANSFER_COMPLETE}));
        EXPECT_TRUE(transfer.bClosedCleanly);
        EXPECT_TRUE((bUpload ? m_Root.ReadFile("up.bin") : transfer.strData) == strContent);
    }
}

// A client may read the 226 before it answers the server's close_notify
// with its own: the data connection must still be open to take it, or the
// server's reset fails the client's shutdown (a busy system drops a closed
// connection's state early). Downloads and listings only: an upload's
// client has sent its close_notify first.
TEST_P(TlsTransferTest, LateCloseNotifyOfTheClientMeetsAnOpenConnection)
{
    SSecuredClient client = LogInSecured();
    ASSERT_TRUE(client);
    const std::string strStart = Mode().bPassive ? CONNECTION_ACCEPTED : OPENING_FILE;
    SDataBehaviour behaviour = Mode();
    behaviour.lateCloseNotify = std::chrono::milliseconds(50);
    for (const char* pCommand : {"LIST", "RETR file.bin", "RETR empty.bin"}) {
        SCOPED_TRACE(pCommand);
        STlsTransfer transfer = Transfer(client, pCommand, std::nullopt, behaviour);
        EXPECT_EQ(transfer.replies.back(), TRANSFER_COMPLETE);
        EXPECT_TRUE(transfer.bClosedCleanly);
        EXPECT_EQ(transfer.nErrorAfterCloseNotify, 0) << std::strerror(transfer.nErrorAfterCloseNotify);
    }
    // The control connection is still in step.
    EXPECT_EQ(client.pTls->Command("NOOP").value_or("<none>"), NOOP_OK);
}

TEST_P(TlsTransferTest, ListingsDownloadsAndUploadsOverPrivateDataConnections)
{
    SSecuredClient client = LogInSecured();
    ASSERT_TRUE(client);
    const std::string strStart = Mode().bPassive ? CONNECTION_ACCEPTED : OPENING_FILE;

    STlsTransfer listing = Transfer(client, "LIST", std::nullopt, Mode());
    EXPECT_EQ(listing.replies,
              (std::vector<std::string>{Mode().bPassive ? CONNECTION_ACCEPTED : OPENING_LIST, TRANSFER_COMPLETE}));
    EXPECT_NE(listing.strData.find(" file.bin\r\n"), std::string::npos) << listing.strData;
    EXPECT_TRUE(listing.bClosedCleanly);

    STlsTransfer download = Transfer(client, "RETR file.bin", std::nullopt, Mode());
    EXPECT_EQ(download.replies, (std::vector<std::string>{strStart, TRANSFER_COMPLETE}));
    EXPECT_TRUE(download.strData == m_strContent) << download.strData.size();
    EXPECT_TRUE(download.bClosedCleanly);

    EXPECT_EQ(client.pTls->Command("REST 1000").value_or(""), "350 Restarting at 1000.");
    STlsTransfer tail = Transfer(client, "RETR file.bin", std::nullopt, Mode());
    EXPECT_TRUE(tail.strData == m_strContent.substr(1000)) << tail.strData.size();

    STlsTransfer empty = Transfer(client, "RETR empty.bin", std::nullopt, Mode());
    EXPECT_EQ(empty.replies, (std::vector<std::string>{strStart, TRANSFER_COMPLETE}));
    EXPECT_EQ(empty.strData, "");
    EXPECT_TRUE(empty.bClosedCleanly);

    // The server answers the client's close_notify with its own.
    STlsTransfer upload = Transfer(client, "STOR uploaded.bin", m_strContent, Mode());
    EXPECT_EQ(upload.replies, (std::vector<std::string>{strStart, TRANSFER_COMPLETE}));
    EXPECT_TRUE(upload.bClosedCleanly);
    EXPECT_TRUE(m_Root.ReadFile("uploaded.bin") == m_strContent);

    // PROT C: the control connection stays secured, the data goes in the clear.
    EXPECT_EQ(client.pTls->Command("PROT C").value_or(""), PROT_CLEAR);
    SDataBehaviour clear = Mode();
    clear.bTls = false;
    STlsTransfer plain = Transfer(client, "RETR file.bin", std::nullopt, clear);
    EXPECT_EQ(plain.replies, (std::vector<std::string>{strStart, TRANSFER_COMPLETE}));
    EXPECT_TRUE(plain.strData == m_strContent);

    EXPECT_EQ(client.pTls->Command("NOOP").value_or(""), NOOP_OK);
    ASSERT_TRUE(WaitForCounter(COUNTER_FILES_UPLOADED, 1));
    EXPECT_TRUE(TransferCountersAre({4, 1, 0, 0}));
}

// Each failure of a protected data connection is answered once, counted,
// and leaves the control connection in step.
TEST_P(TlsTransferTest, FailedDataConnectionsAreAnsweredOnce)
{
    SSecuredClient client = LogInSecured();
    ASSERT_TRUE(client);

    // The client sends its upload in the clear: nothing of it is written.
    SDataBehaviour clear = Mode();
    clear.bTls = false;
    STlsTransfer inClear = Transfer(client, "STOR clear.bin", "not a TLS record\r\n", clear);
    EXPECT_EQ(inClear.replies.back(), DATA_TLS_FAILED);
    EXPECT_FALSE(fs::exists(Local("clear.bin")));
    EXPECT_TRUE(m_Sink.WaitForText("TLS handshake failed: "));

    // The client closes the data connection instead of the handshake.
    STlsTransfer closed = Transfer(client, "RETR file.bin", "", clear);
    EXPECT_EQ(closed.replies.back(), DATA_TLS_FAILED);

    EXPECT_EQ(client.pTls->Command("NOOP").value_or(""), NOOP_OK);
    ASSERT_TRUE(WaitForCounter(COUNTER_FAILED_DOWNLOADS, 1));
    EXPECT_TRUE(TransferCountersAre({0, 0, 1, 1}));
}

namespace {

// The data connection of a transfer the test drives by hand: PASV or PORT,
// the command and its 150, then the client's TLS.
struct SOpenTransfer
{
    CDataSocket data;
    CTlsClient tls;
    std::string strStartReply;
};

} // namespace

class TlsCutShortTest : public TlsTransferTest
{
protected:
    std::unique_ptr<SOpenTransfer> Open(SSecuredClient& client, const std::string& strCommand)
    {
        auto pOpen = std::make_unique<SOpenTransfer>();
        CDataListener listener;
        if (Mode().bPassive) {
            std::optional<SPassiveAddress> address = ParsePassiveReply(client.pTls->Command("PASV").value_or(""));
            EXPECT_TRUE(address && pOpen->data.Connect(address->strHost, address->nPort));
        } else {
            EXPECT_EQ(client.pTls->Command(listener.PortCommand()).value_or(""), PORT_OK);
        }
        pOpen->strStartReply = client.pTls->Command(strCommand).value_or("<none>");
        if (!Mode().bPassive)
            pOpen->data = listener.Accept();
        EXPECT_TRUE(pOpen->tls.Start(pOpen->data.Handle(), ClientOptions())) << pOpen->tls.ErrorText();
        return pOpen;
    }
};

INSTANTIATE_TEST_SUITE_P(Modes, TlsCutShortTest, ::testing::Values(true, false), ModeName);

// An upload that ends without close_notify may have been cut short by
// someone on the way: it is not reported complete.
TEST_P(TlsCutShortTest, UploadEndingWithoutCloseNotifyFails)
{
    SSecuredClient client = LogInSecured();
    ASSERT_TRUE(client);
    auto pOpen = Open(client, "STOR cut.bin");
    ASSERT_TRUE(pOpen->tls.SendRaw(m_strContent));
    pOpen->data.Close();
    EXPECT_EQ(client.pTls->ReadReply().value_or(""), TRANSFER_ABORTED);
    EXPECT_TRUE(m_Sink.WaitForText("without close_notify"));
    EXPECT_EQ(client.pTls->Command("NOOP").value_or(""), NOOP_OK);
    ASSERT_TRUE(WaitForCounter(COUNTER_FAILED_UPLOADS, 1));
    EXPECT_TRUE(TransferCountersAre({0, 0, 0, 1}));
}

TEST_P(TlsCutShortTest, ResetDuringADownloadFails)
{
    SSecuredClient client = LogInSecured();
    ASSERT_TRUE(client);
    auto pOpen = Open(client, "RETR big.bin");
    EXPECT_EQ(pOpen->tls.ReadSome(100000).size(), 100000u);
    pOpen->data.Abort();
    EXPECT_EQ(client.pTls->ReadReply().value_or(""), TRANSFER_ABORTED);
    EXPECT_EQ(client.pTls->Command("NOOP").value_or(""), NOOP_OK);
    ASSERT_TRUE(WaitForCounter(COUNTER_FAILED_DOWNLOADS, 1));
    EXPECT_TRUE(TransferCountersAre({0, 0, 1, 0}));
}

TEST_P(TlsCutShortTest, AborDuringADownloadStopsIt)
{
    SSecuredClient client = LogInSecured();
    ASSERT_TRUE(client);
    auto pOpen = Open(client, "RETR big.bin");
    EXPECT_EQ(client.pTls->Command("ABOR").value_or(""), ABOR_DATA_CLOSED);
    EXPECT_EQ(client.pTls->ReadReply().value_or(""), ABOR_OK);
    EXPECT_EQ(client.pTls->Command("NOOP").value_or(""), NOOP_OK);
    EXPECT_FALSE(pOpen->tls.ReadToEnd().has_value() && pOpen->tls.ClosedCleanly());
    EXPECT_TRUE(TransferCountersAre({0, 0, 0, 0}));
}

TEST_F(TlsProtocolTest, RequireTlsRefusesTheClearBeforeLoginAndForData)
{
    Configure(true, false);
    m_Root.WriteFile("file.bin", "secret bytes");
    auto pClient = Connect();
    ExpectReplies(*pClient, {
                                {"USER anna", TLS_REQUIRED},
                                {"PASS any", TLS_REQUIRED},
                                {"NOOP", PLEASE_LOGIN},
                            });
    EXPECT_EQ(m_Sink.UserNames(), std::vector<std::string>{});
    // Each refused login command is a failed login of its own, no guess.
    EXPECT_EQ(m_Sink.Count("Login failed for user 'anna' from 127.0.0.1: TLS required"), 1);
    EXPECT_EQ(m_Sink.Count("Login failed for user '' from 127.0.0.1: TLS required"), 1);
    EXPECT_TRUE(m_pEngine->GetBans().empty());
    SSecuredClient client = Secure(std::move(pClient));
    ASSERT_TRUE(client);
    ExpectSecuredReplies(*client.pTls, {
                                           {"USER anna", USER_OK},
                                           {"PASS any", LOGGED_IN},
                                           {"PBSZ 0", PBSZ_OK},
                                           {"PROT C", PROT_CLEAR},
                                       });
    // Each transfer in the clear is refused at its command, before any 150.
    SDataBehaviour clear;
    clear.bTls = false;
    for (const char* pCommand : {"LIST", "RETR file.bin", "STOR new.bin"}) {
        SCOPED_TRACE(pCommand);
        STlsTransfer refused = Transfer(client, pCommand, std::nullopt, clear);
        EXPECT_EQ(refused.replies, std::vector<std::string>{DATA_PROTECTION_REQUIRED});
        EXPECT_EQ(client.pTls->Command("NOOP").value_or(""), NOOP_OK);
    }
    EXPECT_FALSE(fs::exists(Local("new.bin")));
    EXPECT_EQ(client.pTls->Command("PROT P").value_or(""), PROT_PRIVATE);
    STlsTransfer download = Transfer(client, "RETR file.bin", std::nullopt);
    EXPECT_EQ(download.replies, (std::vector<std::string>{CONNECTION_ACCEPTED, TRANSFER_COMPLETE}));
    EXPECT_EQ(download.strData, "secret bytes");
}

TEST_F(TlsProtocolTest, RequireTlsWithTlsOffRefusesEveryLogin)
{
    Configure(true, false, false);
    auto pClient = Connect();
    ExpectReplies(*pClient, {
                                {"AUTH TLS", NOT_UNDERSTOOD},
                                {"USER anna", TLS_REQUIRED_BUT_OFF},
                                {"PASS any", TLS_REQUIRED_BUT_OFF},
                            });
}

class TlsSessionReuseTest : public TlsProtocolTest, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        TlsProtocolTest::SetUp();
        Configure(false, true);
        m_Root.WriteFile("file.bin", "the file");
    }
    SDataBehaviour Resuming(bool bResume) const
    {
        SDataBehaviour behaviour;
        behaviour.bResume = bResume;
        behaviour.nMaxVersion = GetParam();
        return behaviour;
    }
};

INSTANTIATE_TEST_SUITE_P(Versions, TlsSessionReuseTest, ::testing::Values(TLS1_3_VERSION, TLS1_2_VERSION),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == TLS1_3_VERSION ? "Tls13" : "Tls12";
                         });

// A data connection that resumes the control connection's session is
// served; a new session, or one resumed from another client's connection,
// is refused after the handshake.
TEST_P(TlsSessionReuseTest, DataConnectionsMustResumeTheControlConnection)
{
    SSecuredClient client = LogInSecured(true, "anna", GetParam());
    ASSERT_TRUE(client);
    STlsTransfer resumed = Transfer(client, "RETR file.bin", std::nullopt, Resuming(true));
    EXPECT_TRUE(resumed.bResumed);
    EXPECT_EQ(resumed.replies, (std::vector<std::string>{CONNECTION_ACCEPTED, TRANSFER_COMPLETE}));
    EXPECT_EQ(resumed.strData, "the file");

    STlsTransfer fresh = Transfer(client, "RETR file.bin", std::nullopt, Resuming(false));
    EXPECT_FALSE(fresh.bResumed);
    EXPECT_EQ(fresh.replies, (std::vector<std::string>{CONNECTION_ACCEPTED, DATA_TLS_NOT_RESUMED}));
    EXPECT_EQ(fresh.strData, "");
    EXPECT_TRUE(m_Sink.WaitForText("does not resume the control connection's"));

    // Another client's session, resumed on this client's data connection.
    SSecuredClient other = LogInSecured(true, "anna", GetParam());
    ASSERT_TRUE(other);
    EXPECT_EQ(other.pTls->Command("NOOP").value_or(""), NOOP_OK);
    SDataBehaviour borrowed = Resuming(false);
    borrowed.pSession = other.pTls->TakeSession();
    STlsTransfer foreign = Transfer(client, "RETR file.bin", std::nullopt, borrowed);
    CTlsClient::FreeSession(borrowed.pSession);
    EXPECT_TRUE(foreign.bResumed);
    EXPECT_EQ(foreign.replies, (std::vector<std::string>{CONNECTION_ACCEPTED, DATA_TLS_NOT_RESUMED}));

    EXPECT_EQ(client.pTls->Command("NOOP").value_or(""), NOOP_OK);
    ASSERT_TRUE(WaitForCounter(COUNTER_FAILED_DOWNLOADS, 2));
    EXPECT_TRUE(TransferCountersAre({1, 0, 2, 0}));
}

// A reload gives new connections a new context (with other ticket keys);
// a connection made before it goes on with its own, so that its data
// connections can still resume its session.
TEST_F(TlsProtocolTest, ConnectionsKeepTheirTlsAcrossAReload)
{
    Configure(false, true);
    m_Root.WriteFile("file.bin", "the file");
    SSecuredClient before = LogInSecured();
    ASSERT_TRUE(before);
    Configure(false, true);
    SSecuredClient after = LogInSecured();
    ASSERT_TRUE(after);
    SDataBehaviour resuming;
    resuming.bResume = true;
    for (SSecuredClient* pClient : {&before, &after}) {
        STlsTransfer transfer = Transfer(*pClient, "RETR file.bin", std::nullopt, resuming);
        EXPECT_TRUE(transfer.bResumed);
        EXPECT_EQ(transfer.replies, (std::vector<std::string>{CONNECTION_ACCEPTED, TRANSFER_COMPLETE}));
    }
}

// A client that asks for TLS and then never finishes its handshake holds
// its slot only until the login timeout.
TEST_F(TlsProtocolTest, StalledHandshakeEndsAtTheLoginTimeout)
{
    m_pEngine->SetLoginTimeout(2);
    auto pClient = Connect();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(pClient->Command("AUTH TLS").value_or(""), AUTH_TLS_OK);
    EXPECT_TRUE(pClient->WaitClosed());
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_TRUE(WaitForCurrentConnections(0));
}
