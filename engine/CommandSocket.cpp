#include "engine/CommandSocket.h"

#include "engine/EngineTypes.h"
#include "engine/ExtensionConfig.h"
#include "engine/FormatText.h"
#include "engine/ProxyHeader.h"
#include "engine/Replies.h"
#include "engine/SessionHost.h"
#include "platform/TlsSession.h"

#include <cerrno>

namespace {

constexpr size_t RECEIVE_CHUNK = 4096;
// Replies are short: a client that pipelines commands and never reads what
// comes back ties up this much of the system's memory, not megabytes.
constexpr int CONTROL_SEND_BUFFER = 64 * 1024;
// A TLS record holds at most 16 KiB; one Read takes at most one record.
constexpr size_t TLS_READ_CHUNK = 16384;
const std::string LINE_END = "\r\n";

} // namespace

CCommandSocket::CCommandSocket(CMessageLoop& loop, CSessionHost& host)
    : CAsyncSocket(loop), m_Host(host), m_Data(loop, host, *this)
{
}

CCommandSocket::~CCommandSocket()
{
    m_Data.Release();
}

void CCommandSocket::ReleaseDataSocket(uint64_t nDataSocketId)
{
    m_Data.Release(nDataSocketId);
}

bool CCommandSocket::Open(int hSocket, const SClientOrigin& origin)
{
    bool bAttached = Attach(hSocket);
    SetNoDelay();
    LimitSendBuffer(CONTROL_SEND_BUFFER);
    m_Origin = origin;
    if (m_Origin.strClient.empty())
        GetPeerAddress(m_Origin.strClient);
    m_strPeerAddress = m_Origin.strClient;
    return bAttached;
}

void CCommandSocket::CloseAndQuit()
{
    ShutDownTls();
    Close();
    m_Host.RequestQuit();
}

void CCommandSocket::OnReceive(int /*nError*/)
{
    if (m_pTls) {
        ReceiveSecured();
        return;
    }
    char buffer[RECEIVE_CHUNK];
    int64_t nReceived = Receive(buffer, sizeof buffer);
    if (nReceived > 0) {
        m_Host.CountControlBytes(COUNTER_BYTES_RECEIVED, nReceived);
        if (EndsAtProxyHeader(buffer, static_cast<size_t>(nReceived)))
            return;
        m_Lines.AppendChunk(buffer, static_cast<size_t>(nReceived));
        AssembleLines();
    } else if (nReceived == 0) {
        CloseAndQuit();
    } else if (GetLastError() != EWOULDBLOCK) {
        // A broken connection ends like a client close, but leaves a trace.
        m_Host.Trace(TRACE_ERROR, FormatText(TraceText::RECEIVE_ERROR, GetLastError()));
        CloseAndQuit();
    }
}

// A PROXY header in the client's first bytes: one that came too late to be
// refused before the greeting, or one a client behind the balancer sent to
// name itself someone else. The connection ends.
bool CCommandSocket::EndsAtProxyHeader(const char* pData, size_t nLength)
{
    const bool bFirst = !m_bReceivedAny;
    m_bReceivedAny = true;
    if (!bFirst || !CProxyHeaderReader::BeginsWithHeader(pData, nLength))
        return false;
    m_Host.Trace(TRACE_ERROR, FormatText(TraceText::CLOSED_CONNECTION, TraceText::PROXY_HEADER_UNLISTED));
    CloseAndQuit();
    return true;
}

// A reset or another failure shows here as a close with an error (the
// socket layer's peek is the receive that failed); it is traced like a
// failed receive and ends the connection the same way.
void CCommandSocket::OnClose(int nError)
{
    if (nError != 0)
        m_Host.Trace(TRACE_ERROR, FormatText(TraceText::RECEIVE_ERROR, nError));
    CloseAndQuit();
}

// Each line is dispatched as soon as its CR LF is there, before the next is
// cut; once a command has closed the connection (QUIT) the rest is left.
void CCommandSocket::AssembleLines()
{
    std::string strLine;
    while (IsOpen()) {
        switch (m_Lines.Next(strLine)) {
        case CLineAssembler::EResult::None:
            return;
        case CLineAssembler::EResult::TooLong:
            SendReply(Reply::LINE_TOO_LONG);
            break;
        case CLineAssembler::EResult::Line:
            m_Host.NoteCommandLine();
            DispatchCommand(*this, strLine);
            break;
        }
    }
}

bool CCommandSocket::Deliver(const std::string& strReply)
{
    const std::string strText = PrintableReply(strReply);
    if (IsDisconnected()) {
        m_Host.Trace(TRACE_REPLY, TraceText::REPLY_FAILED);
        CloseAndQuit();
        return false;
    }
    std::string strWire = strText + LINE_END;
    SetSendDeadline(m_Host.ReplyDeadline());
    // Once AUTH TLS is accepted, nothing goes out in the clear: a reply
    // while the handshake is still under way is not delivered.
    bool bSent = m_pTls ? m_pTls->IsEstablished() && m_pTls->WriteAll(strWire.data(), strWire.size())
                        : SendAll(strWire.data(), strWire.size());
    if (!bSent) {
        Close();
        m_Host.Trace(TRACE_REPLY, TraceText::REPLY_FAILED);
        m_Host.RequestQuit();
        return false;
    }
    m_Host.Trace(TRACE_REPLY, strText);
    m_Host.CountControlBytes(COUNTER_BYTES_SENT, static_cast<int64_t>(strWire.size()));
    return true;
}

// Before each reply: has the client gone? Only a close or a reset that is
// already waiting says so; a probe that tells nothing counts as still there.
bool CCommandSocket::IsDisconnected()
{
    if (!IsOpen())
        return true;
    if (PollReadable() != 1)
        return false;
    int nPeek = PeekByte();
    if (nPeek == 1)
        return false;
    if (nPeek == 0)
        return true;
    int nError = GetLastError();
    return nError == ENETRESET || nError == ECONNABORTED || nError == ECONNRESET || nError == EINVAL;
}

void CCommandSocket::TransferReply(const char* pReply)
{
    SendReply("%s", pReply);
}

void CCommandSocket::TransferEnded(uint64_t nDataSocketId)
{
    m_Host.RequestDataRelease(nDataSocketId);
}

bool CCommandSocket::IsClientAddress(const std::string& strAddress) const
{
    return strAddress == m_strPeerAddress;
}

bool CCommandSocket::AdmitsPassivePeer(int hAccepted, const std::string& strPeer, std::string& strRefusal)
{
    return IsSessionDataPeer(hAccepted, strPeer, m_Origin, m_Host.Extensions(), strRefusal);
}

SDataProtection CCommandSocket::DataProtection() const
{
    if (!m_Dialogue.m_bProtectData || !IsSecured())
        return {};
    return {m_pTls.get(), m_Host.Extensions().m_bRequireSessionReuse};
}

std::string CCommandSocket::LocalAddress() const
{
    std::string strAddress;
    if (!GetLocalAddress(strAddress))
        strAddress.clear();
    return strAddress;
}

bool CCommandSocket::Pause(std::chrono::milliseconds duration)
{
    return Loop().Pause(duration);
}

// The control connection under TLS: once AUTH TLS has been answered, every
// byte in and out goes through the connection's TLS session.

bool CCommandSocket::IsSecured() const
{
    return m_pTls && m_pTls->IsEstablished();
}

// One step of the handshake; TRUE once it is done. A failed handshake ends
// the connection: the client speaks TLS now, so no reply can reach it.
bool CCommandSocket::StepTlsHandshake()
{
    ETlsStatus eStatus = m_pTls->Handshake();
    if (eStatus == TLS_DONE) {
        m_Host.Trace(TRACE_SERVER, FormatText(TraceText::TLS_ESTABLISHED, m_pTls->GetProtocol().c_str(),
                                              m_pTls->GetCipher().c_str()));
        return true;
    }
    if (IsTlsWaiting(eStatus))
        return false;
    m_Host.Trace(TRACE_ERROR, m_pTls->GetErrorText());
    CloseAndQuit();
    return false;
}

// Reads record after record until the socket has nothing more: a read that
// finds nothing has re-armed the notification. The client's close_notify,
// or its close, ends the connection like a close in the clear.
void CCommandSocket::ReceiveSecured()
{
    if (!m_pTls->IsEstablished() && !StepTlsHandshake())
        return;
    char buffer[TLS_READ_CHUNK];
    while (IsOpen()) {
        int64_t nRead = m_pTls->Read(buffer, sizeof buffer);
        if (nRead > 0) {
            m_Host.CountControlBytes(COUNTER_BYTES_RECEIVED, nRead);
            m_Lines.AppendChunk(buffer, static_cast<size_t>(nRead));
            AssembleLines();
            continue;
        }
        ETlsStatus eStatus = m_pTls->GetStatus();
        if (nRead < 0 && IsTlsWaiting(eStatus))
            return;
        if (nRead < 0 && eStatus == TLS_FAILED)
            m_Host.Trace(TRACE_ERROR, m_pTls->GetErrorText());
        CloseAndQuit();
        return;
    }
}

// A TLS step that had to wait for room on the socket: the handshake, or a
// read that had to answer (a TLS 1.3 key update). Replies never wait here:
// they are sent whole.
void CCommandSocket::OnSend(int /*nError*/)
{
    if (m_pTls && IsOpen())
        ReceiveSecured();
}

// What the client sent after the AUTH line before it had the 234 is thrown
// away; everything from here on goes through the session.
void CCommandSocket::StartTls()
{
    m_Lines.Discard();
    m_pTls = std::make_unique<CTlsSession>(m_Host.Extensions().m_pTlsContext, m_TlsTransport, TLS_ROLE_CONTROL);
}

// The close_notify before the connection closes, so that the client knows
// nothing was cut off; it is not waited for.
void CCommandSocket::ShutDownTls()
{
    if (IsSecured() && IsOpen())
        m_pTls->ShutDown();
}
