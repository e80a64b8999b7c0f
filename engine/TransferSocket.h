#pragma once
#include "engine/EngineTypes.h"
#include "engine/TransferOwner.h"
#include "platform/AsyncSocket.h"
#include "platform/File.h"
#include "platform/TlsTransport.h"

#include <cstdint>
#include <memory>
#include <string>

class CClosingSockets;
class CConnectionContext;
class CTlsSession;
class CTransferLimits;
class CTransferPacer;

// What a data connection carries.
enum ETransferKind : int
{
    TRANSFER_NONE = -1,
    TRANSFER_LIST = 0,
    TRANSFER_RETRIEVE = 1,
    TRANSFER_STORE = 2,
};

// Where a data connection stands.
enum ETransferState : int
{
    STATE_IDLE = 0,
    STATE_SENDING_LIST = 1,
    STATE_SENDING_FILE = 2,
    STATE_RECEIVING_FILE = 3,
    STATE_CONNECT_FAILED = 4,
    // PROT P: the TLS handshake before the transfer, and the close_notify
    // after it.
    STATE_TLS_HANDSHAKE = 5,
    STATE_TLS_SHUTDOWN = 6,
};

// The data connection of one transfer, active (connects to the PORT the
// client gave) or passive (accepts one connection on the port announced by
// PASV). It sends a listing from memory, sends a file from a restart offset,
// or receives a file, then replies on the control connection, reports the
// outcome and asks to be released. It counts and traces through the
// connection's context, and knows of its owner only what CTransferOwner
// offers. Lives on the connection thread.
//
// Its bytes move in three places only (SendListStep, SendFileStep,
// ReceiveFileData); with PROT P all three go through the data connection's
// TLS session (TransferTls.cpp).
class CTransferSocket : private CAsyncSocket
{
public:
    // A connection whose TLS session ended with close_notify goes to
    // closing, to take the client's own close_notify after it.
    CTransferSocket(CMessageLoop& loop, CConnectionContext& context, CTransferOwner& owner, CClosingSockets& closing,
                    ETransferKind eKind);
    ~CTransferSocket() override;

    // Listens on a local address ("0.0.0.0" or "::" for all of one network
    // protocol) on a port from nMin to nMax; 0, 0: anywhere above the
    // well-known ports.
    bool ListenPassive(const std::string& strAddress, uint16_t nMin, uint16_t nMax);
    // The port a passive socket listens on.
    using CAsyncSocket::GetLocalPort;
    // An active connection to the client; its 150 has gone out with the
    // command.
    bool ConnectActive(const std::string& strHost, uint16_t nPort);
    void SetRestartOffset(uint64_t nOffset) { m_nRestartOffset = nOffset; }
    // An upload adds to the end of the file (APPE) instead of replacing it.
    void SetAppend(bool bAppend) { m_bAppend = bAppend; }
    void SetData(const std::string& strData);
    // The rate caps a file transfer on this connection keeps to.
    void SetLimits(std::shared_ptr<CTransferLimits> pLimits) { m_pLimits = std::move(pLimits); }
    // The transfer command: the first of the three things a transfer waits
    // for (the command, the connection, the TLS handshake), in any order.
    // A second command on the same connection starts over.
    void StartTransfer(ETransferKind eKind);
    // Stops the transfer at once (ABOR): no further data, reply or event.
    void Abort();
    // No transfer is under way, and no connection attempt has failed.
    bool IsIdle() const { return m_eState == STATE_IDLE; }
    // Unique in the process: names this socket in release requests.
    uint64_t Id() const { return m_nId; }

private:
    void OnReceive(int nError) override;
    void OnSend(int nError) override;
    void OnAccept(int nError) override;
    void OnConnect(int nError) override;
    void OnClose(int nError) override;

    bool OpenForReading(const std::string& strPath);
    bool OpenForWriting(const std::string& strPath);
    int64_t ReceiveFileData(size_t nMax);
    // Of a chunk, what a capped transfer may move now; 0 when it must wait
    // (it goes on by itself when it may).
    uint64_t PacedChunk(uint64_t nChunk);
    bool TookChunk(int64_t nSent, ETransferEvent eFailedEvent);
    void SendListStep();
    void SendFileStep();
    void Finish(const char* pReply, ETransferEvent eEvent);
    bool OpenTransferFile();
    // Runs as each of the three arrives; the transfer begins with the last.
    void BeginWhenReady();
    void Begin();
    void ReceiveTurn();
    bool WouldBlock() const;

    // TLS (TransferTls.cpp): with PROT P the transfer begins once the
    // handshake is done, and a complete one ends with close_notify.
    bool BeginsWithTls();
    void StepHandshake();
    void Complete(ETransferEvent eEvent);
    void StepShutDown();
    void ContinueTls();
    void FailTls(const char* pReply, const std::string& strTrace);
    ETransferEvent FailedEvent() const;

    CConnectionContext& m_Context;
    CTransferOwner& m_Owner;
    CClosingSockets& m_Closing;
    const uint64_t m_nId;
    CFile m_File;
    uint64_t m_nRestartOffset = 0;
    // What the transfer waits for, and whether, with the command and the
    // connection there, the passive 150 has gone out and TLS been chosen or
    // not (the handshake is then done, or none is needed).
    bool m_bCommandGiven = false;
    bool m_bConnected = false;
    bool m_bProtectionChosen = false;
    bool m_bHandshakeDone = false;
    bool m_bBegun = false;
    // Connected to the client (PORT, EPRT) rather than by it.
    bool m_bActive = false;
    uint64_t m_nPosition = 0;
    uint64_t m_nEnd = 0;
    ETransferKind m_eKind;
    std::string m_strData;
    ETransferState m_eState = STATE_IDLE;

    // Rate caps: the pacer of a file transfer when a cap applies to it.
    std::shared_ptr<CTransferLimits> m_pLimits;
    std::unique_ptr<CTransferPacer> m_pPacer;

    // APPE: the upload starts at the file's end, whatever the restart offset.
    bool m_bAppend = false;
    // TLS: the data connection's session (PROT P), what it must resume, and
    // what a transfer whose close_notify is still going out will report.
    CAsyncSocketTransport m_TlsTransport{*this};
    std::unique_ptr<CTlsSession> m_pTls;
    SDataProtection m_Protection;
    ETransferEvent m_eCompletedEvent = EVENT_NONE;
};
