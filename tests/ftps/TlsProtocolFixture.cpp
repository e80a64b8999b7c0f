/*
 * Builds the TLS side of the protocol tests: it configures the engine, turns a plain control
 * connection into a secured one, and runs single transfers over it. LogInSecured goes through
 * Secure, and its result is what Transfer needs, since Transfer uses pTls without checking it.
 * Transfer checks only its own setup steps and returns the replies, data and TLS outcome for the
 * test to judge. Configure replaces the engine's whole extension configuration at each call.
 */
#include "tests/ftps/TlsProtocolFixture.h"

#include "engine/ExtensionConfig.h"
#include "tests/support/ExpectedReplies.h"
#include "tests/support/ExpectedTlsReplies.h"

#include <thread>

void TlsProtocolTest::SetUp()
{
    // The base comes first because Configure needs m_pEngine.
    ProtocolTest::SetUp();
    ASSERT_TRUE(Certificates().m_bMade) << "the openssl command could not make the test certificates";
    Configure(false, false);
    ASSERT_TRUE(m_pContext);
}

void TlsProtocolTest::Configure(bool bRequireTls, bool bRequireSessionReuse, bool bTlsOn, bool bExtensions)
{
    auto pConfiguration = std::make_shared<SConfiguration>();
    // With TLS off the configuration carries no context, though bRequireTls can still be set;
    // m_pContext keeps its former value.
    if (bTlsOn) {
        std::string strError;
        m_pContext = CTlsContext::Load(Certificates().m_strChain, Certificates().m_strKey, strError);
        EXPECT_TRUE(m_pContext) << strError;
        pConfiguration->m_pTlsContext = m_pContext;
    }
    pConfiguration->m_bRequireTls = bRequireTls;
    pConfiguration->m_bRequireSessionReuse = bRequireSessionReuse;
    pConfiguration->m_bExtensions = bExtensions;
    m_pEngine->SetExtensionConfig(pConfiguration);
}

CTlsClient::SOptions TlsProtocolTest::ClientOptions(int nMaxVersion) const
{
    CTlsClient::SOptions options;
    options.strCaFile = Certificates().m_strCa;
    options.nMaxVersion = nMaxVersion;
    return options;
}

SSecuredClient TlsProtocolTest::Secure(std::unique_ptr<CLineClient> pClient, int nMaxVersion)
{
    SSecuredClient secured;
    EXPECT_EQ(pClient->Command("AUTH TLS").value_or("<none>"), Expected::AUTH_TLS_OK);
    auto pTls = std::make_unique<CTlsClient>();
    // From here the TLS client reads the same handle directly, so nothing more may be read or sent
    // through pClient.
    bool bStarted = pTls->Start(pClient->Handle(), ClientOptions(nMaxVersion));
    EXPECT_TRUE(bStarted) << pTls->ErrorText();
    // The socket is handed over even after a failed handshake, while pTls stays null so that the
    // result tests false. Moving the pointer leaves the handle valid for the TLS object.
    secured.pSocket = std::move(pClient);
    if (bStarted)
        secured.pTls = std::move(pTls);
    return secured;
}

SSecuredClient TlsProtocolTest::LogInSecured(bool bProtect, const std::string& strUser, int nMaxVersion)
{
    std::string strGreeting;
    SSecuredClient secured = Secure(Connect(&strGreeting), nMaxVersion);
    EXPECT_EQ(strGreeting, Expected::WELCOME);
    if (!secured)
        return secured;
    EXPECT_EQ(secured.pTls->Command("USER " + strUser).value_or(""), Expected::USER_OK);
    EXPECT_EQ(secured.pTls->Command("PASS any").value_or(""), Expected::LOGGED_IN);
    if (bProtect) {
        // PBSZ has to come first: the server refuses PROT P without it.
        EXPECT_EQ(secured.pTls->Command("PBSZ 0").value_or(""), Expected::PBSZ_OK);
        EXPECT_EQ(secured.pTls->Command("PROT P").value_or(""), Expected::PROT_PRIVATE);
    }
    return secured;
}

// The data connection is made as the client of each mode makes it; the
// client's TLS begins once it has the 150 reply, as real clients do.
STlsTransfer TlsProtocolTest::Transfer(SSecuredClient& client, const std::string& strCommand,
                                       const std::optional<std::string>& upload, const SDataBehaviour& behaviour)
{
    STlsTransfer transfer;
    CTlsClient& control = *client.pTls;
    CDataSocket data;
    CDataListener listener;
    if (behaviour.bPassive) {
        std::string strReply = control.Command("PASV").value_or("<none>");
        std::optional<SPassiveAddress> address = ParsePassiveReply(strReply);
        EXPECT_TRUE(address.has_value()) << strReply;
        if (address) {
            EXPECT_TRUE(data.Connect(address->strHost, address->nPort));
        }
    } else {
        EXPECT_EQ(control.Command(listener.PortCommand()).value_or(""), Expected::PORT_OK);
    }
    transfer.replies.push_back(control.Command(strCommand).value_or("<none>"));
    // A refused command leaves just its one reply, and returning here avoids waiting in Accept for
    // a connection that was not announced.
    if (!transfer.replies.back().starts_with("150"))
        return transfer;
    if (!behaviour.bPassive)
        data = listener.Accept();
    if (!behaviour.bTls) {
        // In the clear, closing the socket is what marks the end of the file. An upload of ""
        // still counts as one: nothing is sent and the connection closes at once.
        if (upload) {
            data.SendAll(*upload);
            data.Close();
        } else {
            transfer.strData = data.ReadToEnd().value_or("<timeout>");
        }
    } else {
        CTlsClient dataTls;
        CTlsClient::SOptions options = ClientOptions(behaviour.nMaxVersion);
        // Only the session taken here is freed below; behaviour.pSession wins if both are set and
        // stays the caller's.
        ssl_session_st* pOwnSession = behaviour.bResume ? control.TakeSession() : nullptr;
        options.pResume = behaviour.pSession ? behaviour.pSession : pOwnSession;
        transfer.bHandshakeDone = dataTls.Start(data.Handle(), options);
        CTlsClient::FreeSession(pOwnSession);
        transfer.bResumed = dataTls.WasResumed();
        if (transfer.bHandshakeDone && upload) {
            EXPECT_TRUE(dataTls.SendRaw(*upload));
            // Ends the upload before ReadToEnd waits for the server's own close_notify; the other
            // way round, each side would wait for the other.
            dataTls.CloseNotify();
        }
        if (transfer.bHandshakeDone) {
            transfer.strData = dataTls.ReadToEnd().value_or("<failed>");
            transfer.bClosedCleanly = dataTls.ClosedCleanly();
        }
        // The final reply is read while the data socket is still open. With 50 ms, close_notify
        // goes out 50 ms after that reply, and another 50 ms gives a reset time to arrive before
        // PendingError looks. Returning here keeps the code below from waiting for a second final
        // reply.
        if (behaviour.lateCloseNotify.count() > 0) {
            transfer.replies.push_back(control.ReadReply().value_or("<none>"));
            std::this_thread::sleep_for(behaviour.lateCloseNotify);
            dataTls.CloseNotify();
            std::this_thread::sleep_for(behaviour.lateCloseNotify);
            transfer.nErrorAfterCloseNotify = data.PendingError();
            data.Close();
            return transfer;
        }
        // An upload has already sent its close_notify above.
        if (!upload)
            dataTls.CloseNotify();
    }
    // Reached after a failed handshake too, so the server's answer to that is also collected as
    // the last reply.
    data.Close();
    transfer.replies.push_back(control.ReadReply().value_or("<none>"));
    return transfer;
}
