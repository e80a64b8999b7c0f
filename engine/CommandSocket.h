#pragma once
#include "accounts/MachineListing.h"
#include "engine/LineAssembler.h"
#include "engine/ProxyAdmission.h"
#include "engine/TransferOwner.h"
#include "platform/AsyncSocket.h"
#include "platform/TlsTransport.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CSessionHost;
class CUser;
class CTransferSocket;
class CTlsSession;
struct SCommand;
struct SCommandSet;
struct SCommandRequest;
enum class ELoginFailure;

// The control connection of one client and the state of its FTP dialogue
// (login, working directory, data set-up, pending rename). It cuts received
// bytes into lines, dispatches them one at a time through the command table,
// and sends and traces every reply. It owns the data socket of the current
// transfer. Of the thread that serves it, it knows only CSessionHost. Lives
// on the connection thread only.
//
// Its bytes move in two places only (OnReceive, Deliver, with the probe of
// IsDisconnected before each reply); after AUTH TLS both hand them to the
// connection's TLS session (ControlTls.cpp).
class CCommandSocket : private CAsyncSocket, private CTransferOwner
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
    const std::string& PeerAddress() const { return m_strPeerAddress; }
    bool IsLoggedIn() const { return m_bLoggedIn; }

    // Formats, probes, sends with CR LF (blocking until all is taken) and
    // traces. FALSE when the client could not be reached; the thread has then
    // been asked to end.
    bool SendReply(const char* pFormat, ...) __attribute__((format(printf, 2, 3)));

    // Releases the data socket only if it is still the one with this id.
    void ReleaseDataSocket(uint64_t nDataSocketId);

private:
    // The command sets: the base commands (CommandTable.cpp), the extended
    // ones (ExtendedCommands.cpp) and those of TLS (TlsCommands.cpp); the
    // sets this connection's settings switch on, in HELP's order; and the
    // row of a verb given in upper case among them.
    static const SCommandSet& BaseCommands();
    static const SCommandSet& ExtendedCommands();
    static const SCommandSet& TlsCommands();
    std::vector<const SCommandSet*> EnabledCommandSets() const;
    const SCommand* FindCommand(std::string_view strVerb) const;
    // A base command's row under another verb and help (the X-variants).
    static SCommand VariantOf(const char* pBaseVerb, const char* pVerb, const char* pHelp);

    // The socket's notifications.
    void OnReceive(int nError) override;
    void OnClose(int nError) override;

    // CTransferOwner: what the data socket may ask of this connection.
    void TransferReply(const char* pReply) override;
    void TransferBytesSent(int64_t nBytes) override;
    void TransferBytesReceived(int64_t nBytes) override;
    void TransferEnded(uint64_t nDataSocketId, int nEvent) override;
    bool IsClientAddress(const std::string& strAddress) const override;
    bool AdmitsPassivePeer(int hAccepted, const std::string& strPeer, std::string& strRefusal) override;
    void TraceTransfer(int nType, const std::string& strText) override;
    SDataProtection DataProtection() const override;

    bool EndsAtProxyHeader(const char* pData, size_t nLength);
    void AssembleLines();
    void ProcessCommand(const std::string& strLine);
    bool Deliver(const std::string& strText);
    bool IsDisconnected();
    void CloseAndQuit();

    // The dispatcher's checks, in their order (CommandDispatcher.cpp).
    bool ArgumentAccepted(const SCommand* pCommand, const std::string& strArgument);
    bool LoginAccepted(const SCommand& command);
    bool PreconditionMet(const SCommand& command);
    bool PlaceAccepted(const SCommand& command, SCommandRequest& request);

    // Data connections (DataConnection.cpp).
    std::unique_ptr<CTransferSocket> NewDataSocket(int nKind);
    bool OpenDataConnection(int nKind, const std::string& strData, bool bAppend = false);
    void ReleaseDataSocket();
    // Forgets PORT, PASV and REST.
    void ClearDataSetUp();
    void StartTransfer(int nKind, const std::string& strData, bool bAppend = false);

    // Login (GeneralCommands.cpp).
    // bVerified: a verification was made.
    bool PasswordAccepted(const CUser& user, const std::string& strPassword, bool& bVerified);
    void RefuseLogin(ELoginFailure eReason);

    // The handlers: each does its command's work once the dispatcher's
    // checks have passed (general commands, then file commands).
    void OnUser(const SCommandRequest& request);
    void OnPass(const SCommandRequest& request);
    void OnQuit(const SCommandRequest& request);
    void OnHelp(const SCommandRequest& request);
    void OnNoop(const SCommandRequest& request);
    void OnSyst(const SCommandRequest& request);
    void OnType(const SCommandRequest& request);
    void OnRest(const SCommandRequest& request);
    void OnPwd(const SCommandRequest& request);
    void OnCwd(const SCommandRequest& request);
    void OnPort(const SCommandRequest& request);
    void OnPasv(const SCommandRequest& request);
    void OnAbor(const SCommandRequest& request);
    void OnList(const SCommandRequest& request);
    void OnRetr(const SCommandRequest& request);
    void OnStor(const SCommandRequest& request);
    void OnSize(const SCommandRequest& request);
    void OnDele(const SCommandRequest& request);
    void OnMkd(const SCommandRequest& request);
    void OnRmd(const SCommandRequest& request);
    void OnRnfr(const SCommandRequest& request);
    void OnRnto(const SCommandRequest& request);

    // The extended commands (on with the Extensions setting): FEAT and OPTS
    // (ExtendedGeneralCommands.cpp), EPSV and EPRT (ExtendedDataCommands.cpp),
    // the listings in facts and names, MDTM and APPE
    // (ExtendedFileCommands.cpp); the X-variants run the handlers above.
    void OnFeat(const SCommandRequest& request);
    void OnOpts(const SCommandRequest& request);
    void OnEpsv(const SCommandRequest& request);
    void OnEprt(const SCommandRequest& request);
    void OnMlsd(const SCommandRequest& request);
    void OnMlst(const SCommandRequest& request);
    void OnMdtm(const SCommandRequest& request);
    void OnNlst(const SCommandRequest& request);
    void OnAppe(const SCommandRequest& request);
    // In extended mode the replies that the RFCs word otherwise (MKD, PWD,
    // QUIT, RNTO) are given as they say.
    bool RfcReplies() const;
    // A passive listener for PASV and EPSV on the connection's own network
    // protocol, in the configured range of ports; FALSE with the reply sent.
    bool OpenPassiveSocket();
    // After EPSV ALL only EPSV sets up data connections; TRUE with the
    // refusal sent.
    bool RefusedAfterEpsvAll();
    // NET_PROTOCOL_IPV4 or NET_PROTOCOL_IPV6: what the client is connected by.
    int ConnectionProtocol() const;
    // TLS: the commands (TlsCommands.cpp), and the control connection's
    // bytes once AUTH TLS has been accepted, the rules of RequireTls
    // (ControlTls.cpp).
    void OnAuth(const SCommandRequest& request);
    void OnPbsz(const SCommandRequest& request);
    void OnProt(const SCommandRequest& request);
    void OnCcc(const SCommandRequest& request);
    void OnSend(int nError) override;
    void ReceiveSecured();
    bool StepTlsHandshake();
    bool IsSecured() const;
    void ShutDownTls();
    // Refuses USER and PASS (with the reply, and the failed login traced
    // for the name given) while RequireTls wants TLS first.
    bool LoginRefusedWithoutTls(const std::string& strUserName);
    // Refuses a transfer (with the reply) that RequireTls wants protected.
    bool DataProtectionRefused();

    CSessionHost& m_Host;
    CLineAssembler m_Lines;
    bool m_bReceivedAny = false;
    // The client's address, and how it reached the server.
    std::string m_strPeerAddress;
    SClientOrigin m_Origin;

    // The dialogue.
    bool m_bLoggedIn = false;
    std::string m_strUserName; // lower case
    std::string m_strCurrentDir;

    // The data set-up: PORT, PASV and REST, used up by the next transfer.
    bool m_bPassiveMode = false;
    int32_t m_nDataPort = -1;
    std::string m_strDataHost;
    int64_t m_nRestartOffset = 0;
    std::unique_ptr<CTransferSocket> m_pDataSocket;

    // The pending rename: the local path RNFR named, and whether it is a
    // file (else a folder).
    bool m_bRenameFile = false;
    std::string m_strRenameSource;

    // Extended mode: the virtual path RNFR named (what RNTO's replies show),
    // EPSV ALL, and the facts the client chose for MLSD and MLST.
    std::string m_strRenameSourcePath;
    bool m_bEpsvAll = false;
    uint32_t m_nMachineFacts = FACTS_ALL;
    // TLS: the control connection's session from AUTH TLS on (its bytes then
    // go through it), PBSZ given, and PROT P asked for data connections.
    CAsyncSocketTransport m_TlsTransport{*this};
    std::unique_ptr<CTlsSession> m_pTls;
    bool m_bProtectionBufferSet = false;
    bool m_bProtectData = false;
};
