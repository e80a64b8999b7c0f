/*
 * Runs one client connection from its accepted socket to its end. Resume starts a detached thread
 * that calls InitInstance, the loop and ExitInstance in turn, then deletes the object.
 * InitInstance admits, refuses or greets the client; a refusal posts a quit before the loop
 * starts, so ExitInstance still runs. While the loop runs, a timer measures silence and login time
 * against the host's settings, and the control socket's calls are passed on to the host or noted
 * as activity.
 */
#include "engine/ConnectThread.h"

#include "engine/ConnectionHost.h"
#include "engine/EngineTypes.h"
#include "engine/ExtensionConfig.h"
#include "engine/FormatText.h"
#include "engine/ProxyAdmission.h"
#include "engine/Replies.h"
#include "platform/TlsThreadState.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

namespace {

constexpr auto IDLE_CHECK_PERIOD = std::chrono::seconds(1);
constexpr auto MIN_REPLY_WAIT = std::chrono::seconds(1);

// Whole seconds of the steady clock, so a change of the system's time neither ends a connection
// nor prolongs it.
int64_t NowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// The handle has to be made first, since the control socket and the timer are both built on its
// loop; the members' declaration order ensures this.
CConnectThread::CConnectThread(CConnectionHost& host, int hAcceptedSocket)
    : m_pHandle(std::make_shared<CThreadHandle>()),
      m_Host(host),
      m_pExtensions(host.GetExtensionConfig()),
      m_hAcceptedSocket(hAcceptedSocket),
      m_ControlSocket(m_pHandle->Loop(), *this),
      m_IdleTimer(m_pHandle->Loop().Context()),
      m_nConnected(NowSeconds()),
      m_nLastActivity(m_nConnected)
{
}

CConnectThread::~CConnectThread() = default;

// The accepted socket is only stored by construction, and is not closed here when that fails.
CConnectThread* CConnectThread::Create(CConnectionHost& host, int hAcceptedSocket, std::string& strError)
{
    try {
        return new CConnectThread(host, hAcceptedSocket);
    } catch (const std::exception& error) {
        strError = error.what();
    }
    return nullptr;
}

bool CConnectThread::Resume()
{
    // A copy of its own, because the new thread may already have deleted this object when Resume
    // waits on the handle below.
    std::shared_ptr<CThreadHandle> pHandle = m_pHandle;
    try {
        std::thread([this, pHandle] {
            pHandle->Loop().BindToCurrentThread();
            pHandle->m_Started.Set();
            // Taken before the object is deleted, as m_Host goes with it while ThreadExited is
            // still to be called.
            CConnectionHost& host = m_Host;
            Run();
            delete this;
            // Once it has said so, the server may be gone and the process
            // ending before this thread has: its TLS state is freed first.
            ReleaseThreadTlsState();
            host.ThreadExited();
            // Set last, through the captured handle, so a successful WaitEnded means that the
            // thread has made its final call to the host.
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
    std::string strPeerAddress;
    CAsyncSocket::PeerAddressOf(m_hAcceptedSocket, strPeerAddress);
    const SProxyAdmission admission = AdmitControlConnection(m_hAcceptedSocket, strPeerAddress, *m_pExtensions,
                                                             [this] { return Loop().IsQuitRequested(); });
    if (admission.eResult != EProxyAdmission::Admitted) {
        if (admission.eResult == EProxyAdmission::HealthCheck)
            CAsyncSocket::SendAtOnce(m_hAcceptedSocket, m_Host.HealthCheckReply() + "\r\n");
        else
            m_Host.ProxyHeaderRefused(ThreadId(), strPeerAddress, admission.strReason);
        // The control socket has not been given this descriptor yet, so it is closed here by hand.
        CAsyncSocket::CloseHandle(m_hAcceptedSocket);
        PostQuit();
        return;
    }
    // Set before the host decides, so a connection refused below is still reported as disconnected
    // by ExitInstance.
    m_bCounted = true;
    m_ControlSocket.Open(m_hAcceptedSocket, admission.origin);
    const SClientOrigin& origin = admission.origin;
    const EConnectRefusal eRefusal = m_Host.ClientConnected(ThreadId(), origin.strClient, origin.strBalancer);
    if (eRefusal != EConnectRefusal::None) {
        // The reply goes through "%s" so that its text is not read as a format.
        m_ControlSocket.SendReply("%s", ConnectRefusalReply(eRefusal));
        PostQuit();
        return;
    }
    m_ControlSocket.SendReply(Reply::GREETING, m_Host.GetWelcomeMessage().c_str());
    ArmIdleTimer();
}

void CConnectThread::ExitInstance()
{
    m_Host.RemoveThread(*m_pHandle);
    if (m_bCounted)
        m_Host.ClientDisconnected(ThreadId());
}

void CConnectThread::PostQuit()
{
    m_pHandle->Quit();
}

void CConnectThread::RequestDataRelease(uint64_t nDataSocketId)
{
    PostControl(CONTROL_RELEASE_DATA, nDataSocketId);
}

void CConnectThread::RequestQuit()
{
    PostControl(CONTROL_QUIT, 0);
}

// The work is handed to the loop instead of being done inside the caller, which may be the very
// socket that asks for its release.
void CConnectThread::PostControl(EConnectionControl eControl, uint64_t nDataSocketId)
{
    Loop().Post([this, eControl, nDataSocketId] { OnConnectionControl(eControl, nDataSocketId); });
}

void CConnectThread::OnConnectionControl(EConnectionControl eControl, uint64_t nDataSocketId)
{
    if (eControl == CONTROL_RELEASE_DATA)
        m_ControlSocket.ReleaseDataSocket(nDataSocketId);
    else if (eControl == CONTROL_QUIT)
        PostQuit();
}

void CConnectThread::ArmIdleTimer()
{
    m_IdleTimer.expires_after(IDLE_CHECK_PERIOD);
    m_IdleTimer.async_wait([this](const asio::error_code& error) {
        // A cancelled wait arrives with an error, possibly when this object is gone, so no member
        // may be touched before this test.
        if (error)
            return;
        OnIdleCheck();
        if (!Loop().IsQuitRequested())
            ArmIdleTimer();
    });
}

std::optional<int64_t> CConnectThread::LoginDeadline() const
{
    const int32_t nLoginTimeout = m_Host.GetLoginTimeout();
    if (m_ControlSocket.IsLoggedIn() || nLoginTimeout <= 0)
        return std::nullopt;
    return m_nConnected + nLoginTimeout;
}

// The timeouts are read at every tick, so a new setting applies at once. A
// connection not logged in by the login timeout ends as an idle one does,
// whatever it sends and wherever its TLS handshake stands.
void CConnectThread::OnIdleCheck()
{
    // A tick that came due while a reply waited in vain finds the control
    // connection closed and its end on the way: nothing more to tell.
    if (!m_ControlSocket.IsOpen())
        return;
    // Minutes become seconds in 64 bits, so a large setting cannot overflow. Last activity at 1000
    // with a timeout of 10 gives 1600.
    int64_t nDeadline = m_nLastActivity + static_cast<int64_t>(m_Host.GetTimeout()) * 60;
    if (std::optional<int64_t> login = LoginDeadline())
        nDeadline = std::min(nDeadline, *login);
    // The deadline second itself still counts as in time: with 1600, the connection ends at the
    // first tick that reads 1601 or later.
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

// The idle timeout (at least a second, as an idle check takes): a client
// that does not take a reply within it is as gone as a silent one.
std::chrono::steady_clock::time_point CConnectThread::ReplyDeadline() const
{
    // A timeout of 0 minutes would leave no time to send anything, so it becomes one second.
    const auto limit = std::max<std::chrono::seconds>(std::chrono::minutes(m_Host.GetTimeout()), MIN_REPLY_WAIT);
    auto deadline = std::chrono::steady_clock::now() + limit;
    if (std::optional<int64_t> login = LoginDeadline()) {
        // One second is added because the idle check acts only after the deadline has passed: a
        // login deadline of 130 gives 131. Once that is past, a reply still gets MIN_REPLY_WAIT,
        // which the timeout reply itself relies on.
        const auto loginAt = std::chrono::steady_clock::time_point(std::chrono::seconds(*login + 1));
        deadline = std::min(deadline, std::max(loginAt, std::chrono::steady_clock::now() + MIN_REPLY_WAIT));
    }
    return deadline;
}

void CConnectThread::Trace(ETraceType eType, const std::string& strText)
{
    m_Host.TraceLine(eType, FormatText(TraceText::CONNECTION_LINE, ThreadId(), strText.c_str()));
}

void CConnectThread::UserNamed(const std::string& strUserName, const std::string& strPeerAddress)
{
    m_Host.UserNamed(ThreadId(), strUserName, strPeerAddress);
}

bool CConnectThread::IsBanned(const std::string& strAddress) const
{
    return m_Host.IsBanned(strAddress);
}

void CConnectThread::LoginFailed(const std::string& strUserName, const std::string& strAddress, ELoginFailure eReason)
{
    m_Host.LoginFailed(strUserName, strAddress, eReason);
}

std::shared_ptr<CTransferLimits> CConnectThread::TransferLimits() const
{
    return m_Host.TransferLimits();
}

// Data progress counts as activity, so a long transfer does not time out while the control
// connection is silent.
void CConnectThread::NoteBytesSent(int64_t nBytes)
{
    NoteActivity();
    m_Host.AddBytes(COUNTER_BYTES_SENT, nBytes);
}

void CConnectThread::NoteBytesReceived(int64_t nBytes)
{
    NoteActivity();
    m_Host.AddBytes(COUNTER_BYTES_RECEIVED, nBytes);
}

// Leaves the activity time alone, so a client sending bytes without completing a command line
// still times out.
void CConnectThread::CountControlBytes(ECounterReport eDirection, int64_t nBytes)
{
    m_Host.AddBytes(eDirection, nBytes);
}

void CConnectThread::NoteCommandLine()
{
    NoteActivity();
}

void CConnectThread::CountTransferEvent(ETransferEvent eEvent)
{
    if (eEvent != EVENT_NONE)
        m_Host.CountTransferEvent(eEvent);
}
