#include "engine/ConnectThread.h"

#include "engine/ConnectionHost.h"
#include "engine/EngineTypes.h"
#include "engine/ExtensionConfig.h"
#include "engine/FormatText.h"
#include "engine/Replies.h"

#include <system_error>
#include <thread>

namespace {

constexpr auto IDLE_CHECK_PERIOD = std::chrono::seconds(1);

int64_t NowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

CConnectThread::CConnectThread(CConnectionHost& host, int hAcceptedSocket)
    : m_pHandle(std::make_shared<CThreadHandle>()),
      m_Host(host),
      m_pExtensions(host.GetExtensionConfig()),
      m_hAcceptedSocket(hAcceptedSocket),
      m_ControlSocket(m_pHandle->Loop(), *this),
      m_IdleTimer(m_pHandle->Loop().Context()),
      m_nLastActivity(NowSeconds())
{
}

CConnectThread::~CConnectThread() = default;

bool CConnectThread::Resume()
{
    std::shared_ptr<CThreadHandle> pHandle = m_pHandle;
    try {
        std::thread([this, pHandle] {
            pHandle->Loop().BindToCurrentThread();
            pHandle->m_Started.Set();
            CConnectionHost& host = m_Host;
            Run();
            delete this;
            host.ThreadExited();
            pHandle->m_Ended.Set();
        }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    pHandle->m_Started.Wait();
    return true;
}

void CConnectThread::Run()
{
    InitInstance();
    Loop().Run();
    ExitInstance();
}

void CConnectThread::InitInstance()
{
    m_ControlSocket.Open(m_hAcceptedSocket);
    const std::string& strPeerAddress = m_ControlSocket.PeerAddress();
    m_Host.ClientConnected(ThreadId(), strPeerAddress);
    // The limit is tested before the filter, so a blocked client that meets
    // a full server hears that the server is full. A banned address hears
    // that it is banned, whatever the lists say of it (an address allowed
    // under BlockAll can still guess); the limit per address comes last.
    if (m_Host.IsFull()) {
        m_ControlSocket.SendReply(Reply::TOO_MANY_USERS);
        PostQuit();
    } else if (m_Host.IsBanned(strPeerAddress)) {
        m_ControlSocket.SendReply(Reply::TOO_MANY_FAILED_LOGINS);
        PostQuit();
    } else if (!m_Host.IsAddressAdmitted(strPeerAddress)) {
        m_ControlSocket.SendReply(Reply::ADDRESS_REJECTED);
        PostQuit();
    } else if (m_Host.IsAddressFull(strPeerAddress)) {
        m_ControlSocket.SendReply(Reply::TOO_MANY_FROM_ADDRESS);
        PostQuit();
    } else {
        m_ControlSocket.SendReply(Reply::GREETING, m_Host.GetWelcomeMessage().c_str());
        ArmIdleTimer();
    }
}

void CConnectThread::ExitInstance()
{
    m_Host.RemoveThread(*m_pHandle);
    m_Host.ClientDisconnected(ThreadId());
}

void CConnectThread::PostQuit()
{
    m_pHandle->Quit();
}

void CConnectThread::PostControl(int nControl, uint64_t nDataSocketId)
{
    Loop().Post([this, nControl, nDataSocketId] { OnConnectionControl(nControl, nDataSocketId); });
}

void CConnectThread::OnConnectionControl(int nControl, uint64_t nDataSocketId)
{
    if (nControl == CONTROL_RELEASE_DATA)
        m_ControlSocket.ReleaseDataSocket(nDataSocketId);
    else if (nControl == CONTROL_QUIT)
        PostQuit();
}

void CConnectThread::ArmIdleTimer()
{
    m_IdleTimer.expires_after(IDLE_CHECK_PERIOD);
    m_IdleTimer.async_wait([this](const asio::error_code& error) {
        if (error)
            return;
        OnIdleCheck();
        if (!Loop().IsQuitRequested())
            ArmIdleTimer();
    });
}

// The timeout is read at every tick, so a new setting applies at once.
void CConnectThread::OnIdleCheck()
{
    int64_t nDeadline = m_nLastActivity + static_cast<int64_t>(m_Host.GetTimeout()) * 60;
    if (nDeadline < NowSeconds()) {
        m_ControlSocket.SendReply(Reply::TIMED_OUT);
        PostQuit();
    }
}

void CConnectThread::NoteActivity()
{
    m_nLastActivity = NowSeconds();
}

const CAccountStore& CConnectThread::Accounts() const
{
    return m_Host.Accounts();
}

CLoginCache& CConnectThread::LoginCache()
{
    return m_Host.LoginCache();
}

std::string CConnectThread::GetGoodbyeMessage() const
{
    return m_Host.GetGoodbyeMessage();
}

int32_t CConnectThread::GetFailedLoginDelay() const
{
    return m_Host.GetFailedLoginDelay();
}

const SConfiguration& CConnectThread::Extensions() const
{
    return *m_pExtensions;
}

void CConnectThread::Trace(int nType, const std::string& strText)
{
    m_Host.TraceLine(nType, FormatText(TraceText::CONNECTION_LINE, ThreadId(), strText.c_str()));
}

void CConnectThread::UserNamed(const std::string& strUserName, const std::string& strPeerAddress)
{
    m_Host.UserNamed(ThreadId(), strUserName, strPeerAddress);
}

bool CConnectThread::IsBanned(const std::string& strAddress) const
{
    return m_Host.IsBanned(strAddress);
}

void CConnectThread::LoginFailed(const std::string& strUserName, const std::string& strAddress,
                                 ELoginFailure eReason)
{
    m_Host.LoginFailed(strUserName, strAddress, eReason);
}

std::shared_ptr<CTransferLimits> CConnectThread::TransferLimits() const
{
    return m_Host.TransferLimits();
}

void CConnectThread::NoteBytesSent(int64_t nBytes)
{
    NoteActivity();
    m_Host.AddToCounters(COUNTER_BYTES_SENT, nBytes);
}

void CConnectThread::NoteBytesReceived(int64_t nBytes)
{
    NoteActivity();
    m_Host.AddToCounters(COUNTER_BYTES_RECEIVED, nBytes);
}

void CConnectThread::NoteTransferEvent(int nEvent)
{
    m_Host.AddToCounters(COUNTER_EVENT, nEvent);
}
