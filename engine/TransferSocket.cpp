#include "engine/TransferSocket.h"

#include "engine/ConnectionContext.h"
#include "engine/EngineTypes.h"
#include "engine/Replies.h"
#include "engine/TransferOwner.h"
#include "engine/TransferPacer.h"
#include "platform/TlsSession.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <random>

namespace {

constexpr int PASSIVE_BACKLOG = 5;
// Passive ports are drawn from above the well-known ports.
constexpr uint16_t FIRST_PASSIVE_PORT = 1024;
constexpr uint16_t LAST_PASSIVE_PORT = 65535;
constexpr int PASSIVE_BIND_ATTEMPTS = 8;
// Listings go out in chunks of this size.
constexpr size_t LIST_CHUNK = 4096;
// Downloads are handed to the kernel in large pieces straight from the file,
// and uploads go from the socket to the file through a kernel pipe: nothing
// is copied through user memory, so memory per transfer stays flat.
constexpr size_t SEND_FILE_CHUNK = 1 << 20;
constexpr size_t RECEIVE_CHUNK = 1 << 20;
constexpr uint64_t SEND_FILE_TURN = 16 << 20;
constexpr uint64_t RECEIVE_TURN = 16 << 20;

uint16_t RandomPort(uint16_t nLow, uint16_t nHigh)
{
    thread_local std::minstd_rand generator(std::random_device{}());
    return std::uniform_int_distribution<uint16_t>(nLow, nHigh)(generator);
}

uint64_t NextSocketId()
{
    static std::atomic<uint64_t> s_nLastId{0};
    return ++s_nLastId;
}

} // namespace

CTransferSocket::CTransferSocket(CMessageLoop& loop, CConnectionContext& context, CTransferOwner& owner,
                                 CClosingSockets& closing, ETransferKind eKind)
    : CAsyncSocket(loop), m_Context(context), m_Owner(owner), m_Closing(closing), m_nId(NextSocketId()), m_eKind(eKind)
{
}

CTransferSocket::~CTransferSocket() = default;

// The system's own choice of port (port 0) never takes a port on which
// earlier connections linger in TIME_WAIT, so at a high rate of data
// connections it runs out of ports for a minute. A port named here is taken
// although such connections linger on it (the socket layer listens with
// address reuse); one that is really in use is tried elsewhere a few times,
// and the system's choice comes last. A configured range is walked from a
// random port on, each port once, and never left: a firewall lets only
// those through.
bool CTransferSocket::ListenPassive(const std::string& strAddress, uint16_t nMin, uint16_t nMax)
{
    if (nMin == 0 || nMax < nMin) {
        for (int nAttempt = 0; nAttempt < PASSIVE_BIND_ATTEMPTS; ++nAttempt) {
            if (Listen(strAddress, RandomPort(FIRST_PASSIVE_PORT, LAST_PASSIVE_PORT), PASSIVE_BACKLOG))
                return true;
            if (GetLastError() != EADDRINUSE)
                break;
        }
        return Listen(strAddress, 0, PASSIVE_BACKLOG);
    }
    const uint32_t nCount = uint32_t{nMax} - nMin + 1;
    const uint32_t nFirst = RandomPort(0, static_cast<uint16_t>(nCount - 1));
    for (uint32_t nStep = 0; nStep < nCount; ++nStep) {
        uint16_t nPort = static_cast<uint16_t>(nMin + (nFirst + nStep) % nCount);
        if (Listen(strAddress, nPort, PASSIVE_BACKLOG))
            return true;
        if (GetLastError() != EADDRINUSE)
            return false;
    }
    return false;
}

bool CTransferSocket::ConnectActive(const std::string& strHost, uint16_t nPort)
{
    m_bActive = true;
    return Connect(strHost, nPort);
}

void CTransferSocket::SetData(const std::string& strData)
{
    m_strData = strData;
    m_nPosition = 0;
    m_nEnd = strData.size();
}

void CTransferSocket::Abort()
{
    m_File.Close();
    Close();
    m_eState = STATE_IDLE;
}

// Every outcome ends the same way: the connection closes, the reply goes out
// on the control connection, the outcome is counted, and the owner hears
// that the transfer ended (it releases this socket once the current
// notification has returned).
void CTransferSocket::Finish(const char* pReply, ETransferEvent eEvent)
{
    m_File.Close();
    Close();
    m_nPosition = 0;
    m_nEnd = 0;
    m_eState = STATE_IDLE;
    m_Owner.TransferReply(pReply);
    m_Context.CountTransferEvent(eEvent);
    m_Owner.TransferEnded(m_nId);
}

void CTransferSocket::StartTransfer(ETransferKind eKind)
{
    m_eKind = eKind;
    m_bCommandGiven = true;
    m_bProtectionChosen = false;
    m_bHandshakeDone = false;
    m_bBegun = false;
    BeginWhenReady();
}

// Once the command and the connection are both there, a passive connection
// says so (an active one did with the command) and the control connection is
// asked whether the transfer is protected: with TLS the handshake comes
// back here when it is done.
void CTransferSocket::BeginWhenReady()
{
    if (!m_bCommandGiven || !m_bConnected || m_bBegun)
        return;
    if (!m_bProtectionChosen) {
        m_bProtectionChosen = true;
        if (!m_bActive)
            m_Owner.TransferReply(Reply::CONNECTION_ACCEPTED);
        if (BeginsWithTls())
            return;
        m_bHandshakeDone = true;
    }
    if (m_bHandshakeDone)
        Begin();
}

// An active download in the clear starts sending at the socket's first
// write notification. An upload's data arrives through OnReceive; under TLS
// its first records may already be in the session, so they are read at once.
void CTransferSocket::Begin()
{
    m_bBegun = true;
    switch (m_eKind) {
    case TRANSFER_LIST:
        m_eState = STATE_SENDING_LIST;
        SendListStep();
        break;
    case TRANSFER_RETRIEVE:
        if (OpenTransferFile() && (m_pTls || !m_bActive))
            SendFileStep();
        break;
    case TRANSFER_STORE:
        // In TLS 1.3 the client's Finished is the handshake's last message
        // and nothing answers it; a client without TCP_NODELAY (Python's
        // ftplib) would hold its first data back for the delayed ACK.
        if (m_pTls)
            AcknowledgeNow();
        if (OpenTransferFile() && m_pTls)
            ReceiveTurn();
        break;
    default:
        break;
    }
}

// Opens the file of a download or an upload once the data connection is
// there. A file that cannot be opened ends the transfer. Only the active
// mode's reply is worded in lower case: the server has always answered so,
// and scripts that watch for one wording or the other keep working.
bool CTransferSocket::OpenTransferFile()
{
    const char* pCantAccess = m_bActive ? Reply::CANT_ACCESS_FILE_ACTIVE : Reply::CANT_ACCESS_FILE;
    if (m_eKind == TRANSFER_RETRIEVE) {
        if (!OpenForReading(m_strData)) {
            Finish(pCantAccess, EVENT_NONE);
            return false;
        }
        m_eState = STATE_SENDING_FILE;
        m_pPacer = CTransferPacer::For(Loop(), m_pLimits, false);
    } else {
        if (!OpenForWriting(m_strData)) {
            Finish(pCantAccess, EVENT_UPLOAD_FAILED);
            return false;
        }
        m_eState = STATE_RECEIVING_FILE;
        m_pPacer = CTransferPacer::For(Loop(), m_pLimits, true);
        SetDataExpected(true);
    }
    return true;
}

bool CTransferSocket::OpenForReading(const std::string& strPath)
{
    if (!m_File.OpenForReading(strPath))
        return false;
    m_nEnd = m_File.GetLength();
    // An offset at or beyond the end sends the whole file.
    m_nPosition = m_nRestartOffset < m_nEnd ? m_nRestartOffset : 0;
    return true;
}

bool CTransferSocket::OpenForWriting(const std::string& strPath)
{
    if (!m_File.OpenForWriting(strPath))
        return false;
    m_nPosition = 0;
    // Without REST an existing file is emptied; with it the file is cut or
    // extended to the offset and the upload continues from there.
    // (A file that already has that length is left alone: truncating makes
    // some file systems flush the whole upload when the file is closed.)
    // APPE keeps the file whole and continues at its end.
    const uint64_t nLength = m_bAppend ? m_File.GetLength() : m_nRestartOffset;
    bool bLengthOk = m_File.GetLength() == nLength || m_File.SetLength(nLength);
    if (!bLengthOk || !m_File.SeekToEnd()) {
        m_File.Close();
        return false;
    }
    return true;
}

void CTransferSocket::OnAccept(int nError)
{
    if (nError != 0 || !IsListening())
        return;
    // Only the client that asked for the passive port may use it; anyone
    // else is turned away and the port goes on waiting for the client.
    for (;;) {
        Handle hAccepted = Accept();
        if (hAccepted == INVALID_HANDLE)
            return;
        std::string strAddress, strRefusal;
        PeerAddressOf(hAccepted, strAddress);
        if (m_Owner.AdmitsPassivePeer(hAccepted, strAddress, strRefusal)) {
            Attach(hAccepted); // closes the listener: one connection only
            break;
        }
        CloseHandle(hAccepted);
        m_Context.Trace(TRACE_ERROR, strRefusal);
    }
    m_bConnected = true;
    BeginWhenReady();
}

void CTransferSocket::OnConnect(int nError)
{
    if (nError != 0) {
        m_eState = STATE_CONNECT_FAILED;
        m_Owner.TransferReply(Reply::CANT_OPEN_DATA);
        m_Owner.TransferEnded(m_nId);
        return;
    }
    m_bConnected = true;
    BeginWhenReady();
}

void CTransferSocket::OnSend(int /*nError*/)
{
    if (m_eState == STATE_SENDING_LIST)
        SendListStep();
    else if (m_eState == STATE_SENDING_FILE)
        SendFileStep();
    else if (m_pTls)
        ContinueTls();
}

// After one send of a listing or a file: TRUE to go on. FALSE when the
// socket is full (the next write notification continues) or the send failed
// (the transfer is over; nothing sent although bytes remain means the file
// shrank under us).
bool CTransferSocket::TookChunk(int64_t nSent, ETransferEvent eFailedEvent)
{
    if (nSent < 0 && WouldBlock())
        return false;
    if (nSent <= 0) {
        Finish(Reply::TRANSFER_ABORTED, eFailedEvent);
        return false;
    }
    m_nPosition += static_cast<uint64_t>(nSent);
    if (m_pPacer)
        m_pPacer->Took(static_cast<uint64_t>(nSent));
    m_Context.NoteBytesSent(nSent);
    return true;
}

// A capped transfer moves what its caps allow, in the same zero-copy calls
// as an uncapped one, and then waits on this connection's loop; the wait
// ends in the step of its direction.
uint64_t CTransferSocket::PacedChunk(uint64_t nChunk)
{
    if (!m_pPacer)
        return nChunk;
    return m_pPacer->Allowance(nChunk, [this] {
        if (m_eState == STATE_SENDING_FILE)
            SendFileStep();
        else if (m_eState == STATE_RECEIVING_FILE)
            ReceiveTurn();
    });
}

void CTransferSocket::SendListStep()
{
    while (m_nPosition < m_nEnd) {
        size_t nChunk = static_cast<size_t>(std::min<uint64_t>(m_nEnd - m_nPosition, LIST_CHUNK));
        const char* pChunk = m_strData.data() + m_nPosition;
        if (!TookChunk(m_pTls ? m_pTls->Write(pChunk, nChunk) : Send(pChunk, nChunk), EVENT_NONE))
            return;
    }
    m_strData.clear();
    Complete(EVENT_NONE);
}

void CTransferSocket::SendFileStep()
{
    // Each turn sends a bounded amount, so that the control connection (an
    // ABOR, say) is served between two turns however fast the client reads.
    uint64_t nTurnEnd = m_nPosition + SEND_FILE_TURN;
    while (m_nPosition < m_nEnd) {
        if (m_nPosition >= nTurnEnd) {
            RequestSend();
            return;
        }
        size_t nChunk = static_cast<size_t>(PacedChunk(std::min<uint64_t>(m_nEnd - m_nPosition, SEND_FILE_CHUNK)));
        if (nChunk == 0)
            return;
        int64_t nSent =
            m_pTls ? m_pTls->SendFile(m_File, m_nPosition, nChunk) : SendFile(m_File.Handle(), m_nPosition, nChunk);
        if (!TookChunk(nSent, EVENT_DOWNLOAD_FAILED))
            return;
    }
    Complete(EVENT_FILE_DOWNLOADED);
}

void CTransferSocket::OnReceive(int /*nError*/)
{
    if (m_eState == STATE_TLS_HANDSHAKE)
        StepHandshake();
    else
        ReceiveTurn();
}

// Reads until the socket is empty, up to a bounded amount per turn so that
// the control connection is served in between. Records that TLS already
// holds are not announced by the socket again: the next turn is asked for.
void CTransferSocket::ReceiveTurn()
{
    uint64_t nTaken = 0;
    while (nTaken < RECEIVE_TURN) {
        const size_t nChunk = static_cast<size_t>(PacedChunk(RECEIVE_CHUNK));
        if (nChunk == 0)
            return;
        int64_t nReceived = ReceiveFileData(nChunk);
        if (nReceived <= 0)
            return;
        nTaken += static_cast<uint64_t>(nReceived);
    }
    if (m_pTls && m_pTls->HasBufferedInput())
        RequestSend();
}

// The last send or receive found the socket full or empty: its notification
// is armed and the transfer goes on there.
bool CTransferSocket::WouldBlock() const
{
    if (!m_pTls)
        return GetLastError() == EWOULDBLOCK;
    ETlsStatus eStatus = m_pTls->GetStatus();
    return IsTlsWaiting(eStatus);
}

int64_t CTransferSocket::ReceiveFileData(size_t nMax)
{
    if (m_eState != STATE_RECEIVING_FILE || !m_File.IsOpen())
        return 0;
    bool bWriteFailed = false;
    int64_t nReceived =
        m_pTls ? m_pTls->ReceiveToFile(m_File, nMax, &bWriteFailed) : ReceiveToFile(m_File, nMax, &bWriteFailed);
    if (nReceived < 0 && bWriteFailed) {
        Finish(Reply::CANT_ACCESS_FILE, EVENT_UPLOAD_FAILED);
        return 0;
    }
    if (nReceived < 0 && WouldBlock())
        return 0;
    if (nReceived < 0) {
        // Under TLS this includes an end without close_notify: what arrived
        // may have been cut short by someone on the way.
        if (m_pTls)
            m_Context.Trace(TRACE_ERROR, m_pTls->GetErrorText());
        Finish(Reply::TRANSFER_ABORTED, EVENT_UPLOAD_FAILED);
        return 0;
    }
    if (nReceived == 0) {
        Complete(EVENT_FILE_UPLOADED);
        return 0;
    }
    if (m_pPacer)
        m_pPacer->Took(static_cast<uint64_t>(nReceived));
    m_Context.NoteBytesReceived(nReceived);
    return nReceived;
}

void CTransferSocket::OnClose(int nError)
{
    if (m_eState == STATE_TLS_HANDSHAKE) {
        FailTls(Reply::DATA_TLS_FAILED, TraceText::DATA_TLS_CLOSED_EARLY);
        return;
    }
    if (m_eState == STATE_TLS_SHUTDOWN) {
        // Everything was handed over; only what TLS still held for the
        // client is lost: an upload is complete, a download is not.
        bool bUpload = m_eCompletedEvent == EVENT_FILE_UPLOADED;
        Finish(bUpload ? Reply::TRANSFER_COMPLETE : Reply::TRANSFER_ABORTED,
               bUpload ? EVENT_FILE_UPLOADED : FailedEvent());
        return;
    }
    if (m_eState == STATE_IDLE) {
        // No transfer is using this connection (the client connected the
        // passive port and then closed it, after a refusal say): nothing
        // was asked of it, so nothing is answered or counted.
        Close();
        m_bConnected = false;
        m_Owner.TransferEnded(m_nId);
        return;
    }
    ShutDownSend();
    if (m_eState == STATE_RECEIVING_FILE && nError != 0) {
        // A reset cuts the upload short: whatever was still buffered is
        // gone, so the file is incomplete.
        Finish(Reply::TRANSFER_ABORTED, EVENT_UPLOAD_FAILED);
    } else if (m_eState == STATE_RECEIVING_FILE) {
        // Drain what is still buffered; ends with the completion or a failure.
        while (ReceiveFileData(RECEIVE_CHUNK) != 0) {
        }
    } else {
        // Only a download counts as failed here, not a listing.
        ETransferEvent eEvent = (m_eState == STATE_SENDING_FILE) ? EVENT_DOWNLOAD_FAILED : EVENT_NONE;
        Finish(Reply::TRANSFER_ABORTED, eEvent);
    }
    m_eState = STATE_IDLE;
    m_bConnected = false;
}
