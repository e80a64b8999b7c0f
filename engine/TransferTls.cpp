// Data connections under TLS (PROT P). The server is the TLS server in
// both modes; the client starts the handshake once it has its connection
// and the 150 reply, so the transfer waits for the handshake, not the 150.
// A complete transfer ends with close_notify, so the client can tell it
// from one cut short; a failed one just closes.
#include "engine/TransferSocket.h"

#include "engine/ConnectionContext.h"
#include "engine/EngineTypes.h"
#include "engine/FormatText.h"
#include "engine/Replies.h"
#include "engine/TransferOwner.h"
#include "platform/ClosingSockets.h"
#include "platform/TlsSession.h"

// Whether this transfer is protected, asked of the control connection when
// the command and the connection are both there. The data connection's
// session uses the control connection's context (a reload since does not
// change it), so that it can resume that session.
bool CTransferSocket::BeginsWithTls()
{
    m_Protection = m_Owner.DataProtection();
    if (!m_Protection.pControlSession)
        return false;
    m_pTls = std::make_unique<CTlsSession>(m_Protection.pControlSession->GetContext(), m_TlsTransport, TLS_ROLE_DATA);
    m_eState = STATE_TLS_HANDSHAKE;
    StepHandshake();
    return true;
}

// The peer-address check has let the connection in; with
// TlsRequireSessionReuse its session must also be one the client holds from
// the control connection.
void CTransferSocket::StepHandshake()
{
    ETlsStatus eStatus = m_pTls->Handshake();
    if (IsTlsWaiting(eStatus))
        return;
    if (eStatus != TLS_DONE) {
        FailTls(Reply::DATA_TLS_FAILED, m_pTls->GetErrorText());
        return;
    }
    if (m_Protection.bMustResume && !m_pTls->IsResumptionOf(*m_Protection.pControlSession)) {
        const char* pWhat = m_pTls->WasResumed() ? "resumed from another connection" : "a new session";
        FailTls(Reply::DATA_TLS_NOT_RESUMED, FormatText(TraceText::DATA_TLS_NOT_RESUMED, pWhat));
        return;
    }
    m_bHandshakeDone = true;
    BeginWhenReady();
}

void CTransferSocket::FailTls(const char* pReply, const std::string& strTrace)
{
    m_Context.Trace(TRACE_ERROR, strTrace);
    Finish(pReply, FailedEvent());
}

ETransferEvent CTransferSocket::FailedEvent() const
{
    switch (m_eKind) {
    case TRANSFER_RETRIEVE:
        return EVENT_DOWNLOAD_FAILED;
    case TRANSFER_STORE:
        return EVENT_UPLOAD_FAILED;
    default:
        return EVENT_NONE;
    }
}

// A transfer whose bytes are all handed over: without TLS it is complete;
// with TLS once what the session still holds and the close_notify are out.
void CTransferSocket::Complete(ETransferEvent eEvent)
{
    if (!m_pTls) {
        Finish(Reply::TRANSFER_COMPLETE, eEvent);
        return;
    }
    m_eCompletedEvent = eEvent;
    m_eState = STATE_TLS_SHUTDOWN;
    StepShutDown();
}

// An upload is on disk whatever becomes of the close_notify; a download or
// a listing whose last bytes could not go out is not complete. Once ours is
// out, the client answers with its own close_notify, which must not meet a
// closed socket: the reset would fail the client's shutdown.
void CTransferSocket::StepShutDown()
{
    ETlsStatus eStatus = m_pTls->ShutDown();
    if (IsTlsWaiting(eStatus))
        return;
    if (eStatus == TLS_DONE)
        m_Closing.Add(ReleaseHandle());
    if (eStatus == TLS_DONE || m_eCompletedEvent == EVENT_FILE_UPLOADED) {
        Finish(Reply::TRANSFER_COMPLETE, m_eCompletedEvent);
        return;
    }
    m_Context.Trace(TRACE_ERROR, m_pTls->GetErrorText());
    Finish(Reply::TRANSFER_ABORTED, FailedEvent());
}

// The socket has room again: a handshake or a close_notify that waited for
// it, or an upload whose session holds records the socket no longer
// announces (or that had to write while reading).
void CTransferSocket::ContinueTls()
{
    switch (m_eState) {
    case STATE_TLS_HANDSHAKE:
        StepHandshake();
        break;
    case STATE_TLS_SHUTDOWN:
        StepShutDown();
        break;
    case STATE_RECEIVING_FILE:
        ReceiveTurn();
        break;
    default:
        break;
    }
}
