#include "engine/CommandSocket.h"

#include "engine/EngineTypes.h"
#include "engine/FormatText.h"
#include "engine/ProxyHeader.h"
#include "engine/Replies.h"
#include "engine/SessionHost.h"
#include "engine/TransferSocket.h"
#include "platform/TlsSession.h"

#include <cerrno>
#include <cstdarg>

namespace {

constexpr size_t RECEIVE_CHUNK = 4096;
const std::string LINE_END = "\r\n";

} // namespace

CCommandSocket::CCommandSocket(CMessageLoop& loop, CSessionHost& host) : CAsyncSocket(loop), m_Host(host) {}

CCommandSocket::~CCommandSocket()
{
    ReleaseDataSocket();
}

bool CCommandSocket::Open(int hSocket, const SClientOrigin& origin)
{
    bool bAttached = Attach(hSocket);
    SetNoDelay();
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
    m_Host.PostControl(CONTROL_QUIT, 0);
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
            ProcessCommand(strLine);
            break;
        }
    }
}

bool CCommandSocket::SendReply(const char* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    std::string strText = FormatTextV(pFormat, args);
    va_end(args);
    return Deliver(strText);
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
        m_Host.PostControl(CONTROL_QUIT, 0);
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

void CCommandSocket::TransferBytesSent(int64_t nBytes)
{
    m_Host.NoteBytesSent(nBytes);
}

void CCommandSocket::TransferBytesReceived(int64_t nBytes)
{
    m_Host.NoteBytesReceived(nBytes);
}

void CCommandSocket::TransferEnded(uint64_t nDataSocketId, int nEvent)
{
    m_Host.PostControl(CONTROL_RELEASE_DATA, nDataSocketId);
    if (nEvent != EVENT_NONE)
        m_Host.NoteTransferEvent(nEvent);
}

bool CCommandSocket::IsClientAddress(const std::string& strAddress) const
{
    return strAddress == m_strPeerAddress;
}

bool CCommandSocket::AdmitsPassivePeer(int hAccepted, const std::string& strPeer, std::string& strRefusal)
{
    return IsSessionDataPeer(hAccepted, strPeer, m_Origin, m_Host.Extensions(), strRefusal);
}

void CCommandSocket::TraceTransfer(int nType, const std::string& strText)
{
    m_Host.Trace(nType, strText);
}
