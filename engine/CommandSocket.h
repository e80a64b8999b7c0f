#pragma once
#include "engine/CommandContext.h"
#include "engine/DataConnection.h"
#include "engine/LineAssembler.h"
#include "engine/ProxyAdmission.h"
#include "engine/TransferOwner.h"
#include "platform/AsyncSocket.h"
#include "platform/TlsTransport.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class CSessionHost;
class CTlsSession;

// The control connection of one client and the state of its FTP dialogue
// (login, working directory, data set-up, pending rename). It cuts received
// bytes into lines and hands them one at a time to the dispatcher, which
// runs the command table's handlers on it as their CCommandContext; it
// sends and traces every reply. It owns the data connection. Of the thread
// that serves it, it knows only CSessionHost. Lives on the connection thread
// only.
//
// Its bytes move in two places only (OnReceive, Deliver, with the probe of
// IsDisconnected before each reply); after AUTH TLS both hand them to the
// connection's TLS session. The connection is CommandSocket.cpp, the
// dispatcher CommandDispatcher.cpp.
class CCommandSocket : private CAsyncSocket, private CTransferOwner, private CCommandContext
{
public:
    CCommandSocket(CMessageLoop& loop, CSessionHost& host);
    ~CCommandSocket() override;

    // Takes over the accepted connection and notes whom it is for: the
    // client's address (a load balancer's header names it), and the
    // balancer's.
    bool Open(int hSocket, const SClientOrigin& origin);
    // The client's address in dotted form, as it was when the connection
    // was opened ("" when it could not be read).
    const std::string& PeerAddress() const override { return m_strPeerAddress; }
    bool IsLoggedIn() const { return m_Dialogue.m_bLoggedIn; }
    // FALSE once the connection is closed (a reply could not be delivered,
    // the client went): the thread's end is then on its way.
    bool IsOpen() const { return CAsyncSocket::IsOpen(); }

    // Formats, probes, sends with CR LF (blocking until all is taken) and
    // traces. FALSE when the client could not be reached; the thread has then
    // been asked to end.
    using CCommandContext::SendReply;

    // Releases the data socket only if it is still the one with this id.
    void ReleaseDataSocket(uint64_t nDataSocketId);

private:
    // The socket's notifications.
    void OnReceive(int nError) override;
    void OnSend(int nError) override;
    void OnClose(int nError) override;

    // CTransferOwner: what the data socket may ask of this connection.
    void TransferReply(const char* pReply) override;
    void TransferEnded(uint64_t nDataSocketId) override;
    bool IsClientAddress(const std::string& strAddress) const override;
    bool AdmitsPassivePeer(int hAccepted, const std::string& strPeer, std::string& strRefusal) override;
    SDataProtection DataProtection() const override;

    // CCommandContext: what the handlers may reach of this session.
    bool Deliver(const std::string& strText) override;
    SDialogue& Dialogue() override { return m_Dialogue; }
    CSessionHost& Host() override { return m_Host; }
    const CSessionHost& Host() const override { return m_Host; }
    CDataConnection& Data() override { return m_Data; }
    std::string LocalAddress() const override;
    const SClientOrigin& Origin() const override { return m_Origin; }
    bool IsIPv6() const override { return CAsyncSocket::IsIPv6(); }
    bool Pause(std::chrono::milliseconds duration) override;
    void CloseAndQuit() override;
    bool HasTls() const override { return m_pTls != nullptr; }
    bool IsSecured() const override;
    void StartTls() override;

    // A PROXY header in the client's first bytes ends the connection.
    bool EndsAtProxyHeader(const char* pData, size_t nLength);
    void AssembleLines();
    bool IsDisconnected();
    // The bytes once AUTH TLS has been accepted.
    void ReceiveSecured();
    bool StepTlsHandshake();
    void ShutDownTls();

    CSessionHost& m_Host;
    CLineAssembler m_Lines;
    bool m_bReceivedAny = false;
    // The client's address, and how it reached the server.
    std::string m_strPeerAddress;
    SClientOrigin m_Origin;
    SDialogue m_Dialogue;
    CDataConnection m_Data;
    // TLS: the control connection's session from AUTH TLS on (its bytes then
    // go through it).
    CAsyncSocketTransport m_TlsTransport{*this};
    std::unique_ptr<CTlsSession> m_pTls;
};

// The dispatcher: every line is traced, looked up in the command table and
// checked by the rules of its row; only then does the handler run on the
// session (CommandDispatcher.cpp).
void DispatchCommand(CCommandContext& context, const std::string& strLine);
