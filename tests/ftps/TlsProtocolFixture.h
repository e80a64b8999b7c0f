#pragma once
#include "platform/TlsContext.h"
#include "tests/protocol/ProtocolFixture.h"
#include "tests/ftps/TlsClient.h"
#include "tests/tls/TestCertificates.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A control connection after AUTH TLS: the socket (which owns the handle)
// and the TLS over it.
struct SSecuredClient
{
    std::unique_ptr<CLineClient> pSocket;
    std::unique_ptr<CTlsClient> pTls;
    explicit operator bool() const { return pTls != nullptr; }
};

// What a client saw of one transfer over a data connection it secured
// (or not) itself.
struct STlsTransfer
{
    std::vector<std::string> replies;
    std::string strData;
    bool bHandshakeDone = false;
    bool bResumed = false;
    // The server ended the data with close_notify.
    bool bClosedCleanly = false;
    // With a late close_notify: the error the data socket had after it
    // (EPIPE, ECONNRESET: the server reset the connection), 0 for none.
    int nErrorAfterCloseNotify = 0;
};

// How the client side of one transfer's data connection behaves.
struct SDataBehaviour
{
    bool bPassive = true;
    // TLS on the data connection (PROT P); FALSE: the bytes go in the clear.
    bool bTls = true;
    // Resume the control connection's session (as curl does) or make a new
    // one (as Python's ftplib does).
    bool bResume = false;
    // Or this session (another connection's, say); not owned.
    ssl_session_st* pSession = nullptr;
    int nMaxVersion = 0;
    // A slow client: reads the final reply first, and sends its
    // close_notify this long after it.
    std::chrono::milliseconds lateCloseNotify{0};
};

// The protocol fixture with TLS on: the test certificate and its key
// loaded as the settings would load them.
class TlsProtocolTest : public ProtocolTest
{
protected:
    void SetUp() override;

    // The settings for connections made from now on; a new context unless
    // one is given (a reload loads the files again); bExtensions turns the
    // extended commands on beside TLS.
    void Configure(bool bRequireTls, bool bRequireSessionReuse, bool bTlsOn = true, bool bExtensions = false);
    const CTestCertificates& Certificates() const { return CTestCertificates::Get(); }
    CTlsClient::SOptions ClientOptions(int nMaxVersion = 0) const;

    // AUTH TLS on a connection that has had its greeting, and the handshake.
    SSecuredClient Secure(std::unique_ptr<CLineClient> pClient, int nMaxVersion = 0);
    // Connects, secures, logs in; with bProtect also PBSZ 0 and PROT P.
    SSecuredClient LogInSecured(bool bProtect = true, const std::string& strUser = "anna", int nMaxVersion = 0);

    // One transfer: PASV or PORT, the command, and the data connection
    // secured as asked; an upload sends its bytes and ends with
    // close_notify.
    STlsTransfer Transfer(SSecuredClient& client, const std::string& strCommand,
                          const std::optional<std::string>& upload, const SDataBehaviour& behaviour = {});

    std::shared_ptr<const CTlsContext> m_pContext;
};
