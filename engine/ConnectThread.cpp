#include "engine/ConnectThread.h"

#include "engine/Replies.h"
#include "engine/ServerEngine.h"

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

CConnectThread::CConnectThread(CServerEngine* pEngine)
    : m_pHandle(std::make_shared<CThreadHandle>()),
      m_pEngine(pEngine),
      m_ControlSocket(m_pHandle->Loop()),
      m_IdleTimer(m_pHandle->Loop().Context()),
      m_nLastActivity(NowSeconds())
{
    m_ControlSocket.m_pThread = this;
}

CConnectThread::~CConnectThread() = default;

bool CConnectThread::Resume()
{
    std::shared_ptr<CThreadHandle> pHandle = m_pHandle;
    try {
        std::thread([this, pHandle] {
            pHandle->Loop().BindToCurrentThread();
            pHandle->m_Started.Set();
            CServerEngine* pEngine = m_pEngine;
            Run();
            delete this;
            pEngine->ThreadExited();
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
    m_ControlSocket.Attach(m_hAcceptedSocket);
    m_ControlSocket.SetNoDelay();
    std::string strPeerAddress;
    m_ControlSocket.GetPeerAddress(strPeerAddress);
    m_pEngine->SendClientConnected(this);
    // The limit is tested before the filter, so a blocked client that meets
    // a full server hears that the server is full.
    if (m_pEngine->IsFull()) {
        m_ControlSocket.SendReply(Reply::TOO_MANY_USERS);
        PostQuit();
    } else if (!m_pEngine->IsAddressAdmitted(strPeerAddress)) {
        m_ControlSocket.SendReply(Reply::ADDRESS_REJECTED);
        PostQuit();
    } else {
        m_ControlSocket.SendReply(Reply::GREETING, m_pEngine->GetWelcomeMessage().c_str());
        m_bIdleTimerSet = true;
        ArmIdleTimer();
    }
}

void CConnectThread::ExitInstance()
{
    m_pEngine->RemoveThread(this);
    m_pEngine->SendClientDisconnected(this);
}

void CConnectThread::NoteActivity()
{
    m_nLastActivity = NowSeconds();
}

void CConnectThread::NoteBytesSent(int64_t nBytes)
{
    NoteActivity();
    m_pEngine->PostServerCounters(COUNTER_BYTES_SENT, nBytes);
}

void CConnectThread::NoteBytesReceived(int64_t nBytes)
{
    NoteActivity();
    m_pEngine->PostServerCounters(COUNTER_BYTES_RECEIVED, nBytes);
}

void CConnectThread::NoteTransferEvent(int nEvent)
{
    m_pEngine->PostServerCounters(COUNTER_EVENT, nEvent);
}

void CConnectThread::PostControl(int nControl, uint64_t nDataSocketId)
{
    Loop().Post([this, nControl, nDataSocketId] { OnConnectionControl(nControl, nDataSocketId); });
}

void CConnectThread::PostQuit()
{
    m_pHandle->Quit();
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
        if (error || !m_bIdleTimerSet)
            return;
        OnIdleCheck();
        if (!Loop().IsQuitRequested())
            ArmIdleTimer();
    });
}

// The timeout is read at every tick, so a new setting applies at once.
void CConnectThread::OnIdleCheck()
{
    int64_t nDeadline = m_nLastActivity + static_cast<int64_t>(m_pEngine->GetTimeout()) * 60;
    if (nDeadline < NowSeconds()) {
        m_ControlSocket.SendReply(Reply::TIMED_OUT);
        PostQuit();
    }
}
