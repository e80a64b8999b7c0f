// The control connection under TLS: once AUTH TLS has been answered, every
// byte in and out goes through the connection's TLS session; and the rules
// of RequireTls and PROT that the other commands ask about.
#include "engine/CommandSocket.h"

#include "engine/EngineTypes.h"
#include "engine/ExtensionConfig.h"
#include "engine/FormatText.h"
#include "engine/LoginFailure.h"
#include "engine/Replies.h"
#include "engine/SessionHost.h"
#include "platform/TlsSession.h"

namespace {

// A TLS record holds at most 16 KiB; one Read takes at most one record.
constexpr size_t TLS_READ_CHUNK = 16384;

} // namespace

bool CCommandSocket::IsSecured() const
{
    return m_pTls && m_pTls->IsEstablished();
}

// One step of the handshake; TRUE once it is done. A failed handshake ends
// the connection: the client speaks TLS now, so no reply can reach it.
bool CCommandSocket::StepTlsHandshake()
{
    int nStatus = m_pTls->Handshake();
    if (nStatus == TLS_DONE) {
        m_Host.Trace(TRACE_SERVER, FormatText(TraceText::TLS_ESTABLISHED, m_pTls->GetProtocol().c_str(),
                                              m_pTls->GetCipher().c_str()));
        return true;
    }
    if (IsTlsWaiting(nStatus))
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
        int nStatus = m_pTls->GetStatus();
        if (nRead < 0 && IsTlsWaiting(nStatus))
            return;
        if (nRead < 0 && nStatus == TLS_FAILED)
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

// The close_notify before the connection closes, so that the client knows
// nothing was cut off; it is not waited for.
void CCommandSocket::ShutDownTls()
{
    if (IsSecured() && IsOpen())
        m_pTls->ShutDown();
}

bool CCommandSocket::LoginRefusedWithoutTls(const std::string& strUserName)
{
    const SConfiguration& configuration = m_Host.Extensions();
    if (!configuration.m_bRequireTls || IsSecured())
        return false;
    m_Host.LoginFailed(strUserName, m_strPeerAddress, ELoginFailure::TlsRequired);
    SendReply(configuration.IsTlsOn() ? Reply::TLS_REQUIRED : Reply::TLS_REQUIRED_BUT_OFF);
    return true;
}

bool CCommandSocket::DataProtectionRefused()
{
    if (!m_Host.Extensions().m_bRequireTls || m_bProtectData)
        return false;
    SendReply(Reply::DATA_PROTECTION_REQUIRED);
    return true;
}

SDataProtection CCommandSocket::DataProtection() const
{
    if (!m_bProtectData || !IsSecured())
        return {};
    return {m_pTls.get(), m_Host.Extensions().m_bRequireSessionReuse};
}
