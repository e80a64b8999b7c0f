#include "engine/ServerEngine.h"

#include "common/AsciiText.h"
#include "engine/AcceptSocket.h"
#include "engine/ConnectThread.h"
#include "engine/DataConnection.h"
#include "engine/FormatText.h"
#include "engine/LoginFailure.h"
#include "engine/Replies.h"
#include "platform/AddressGroup.h"
#include "platform/SystemError.h"

#include "platform/DescriptorLimit.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <sys/socket.h>
#include <vector>

namespace {

// A short queue makes a burst of clients wait seconds for the system to
// retry their connection attempts, so the queue is as long as allowed.
constexpr int LISTEN_BACKLOG = SOMAXCONN;
constexpr auto THREAD_STOP_WAIT = std::chrono::milliseconds(5000);
constexpr uint32_t MAX_PORT = 65535;
// How often the system's choice of a control port is made again when the
// port it chose for the first address is taken on another.
constexpr int PORT_CHOICE_ATTEMPTS = 8;
// A connection in a transfer: its socket, its message loop's three, the
// data listener and socket, the file, and the finished TLS data connections
// still waiting for the client's close_notify.
constexpr uint64_t DESCRIPTORS_PER_CONNECTION = 7 + CDataConnection::MAX_CLOSING;
constexpr int DESCRIPTORS_OF_A_NEW_CONNECTION = 8;
// The process's own: standard streams, listeners, the trace file, the
// engine's loop, the data files while read.
constexpr uint64_t DESCRIPTORS_OF_THE_PROCESS = 32;
constexpr uint32_t LOWEST_UNPRIVILEGED_PORT = 1024;

// The system's reason, and what the administrator can do about the usual
// one.
std::string ListenFailureReason(uint32_t nPort, int nError)
{
    if (nPort > MAX_PORT)
        return TraceText::NO_SUCH_PORT;
    std::string strReason = SystemErrorText(nError);
    if (nError == EACCES && nPort != 0 && nPort < LOWEST_UNPRIVILEGED_PORT)
        strReason += TraceText::LOW_PORT_HINT;
    return strReason;
}

} // namespace

CServerEngine::CServerEngine(const std::string& strDataFolder)
    : m_StatisticsTimer(m_Loop.Context()), m_BanTimer(m_Loop.Context())
{
    SetLimits(SServerLimits());
    if (!strDataFolder.empty()) {
        m_AccountStore.SetFileName(strDataFolder + USERS_FILE_NAME);
        m_AddressFilter.SetFileName(strDataFolder + SECURITY_FILE_NAME);
    }
    LoadDataFiles();
    m_LoopThread = std::thread([this] { m_Loop.Run(); });
}

SDataFilesLoad CServerEngine::LoadDataFiles()
{
    SDataFilesLoad result;
    std::vector<CUser> users;
    bool bHadPlain = false;
    const SDataFileLoad accounts = CAccountStore::ReadUsersFile(m_AccountStore.GetFileName(), users, &bHadPlain);
    std::vector<std::string> blocked, allowed;
    const SDataFileLoad lists = CAddressFilter::ReadListsFile(m_AddressFilter.GetFileName(), blocked, allowed);
    for (const auto& [load, strFile] :
         {std::pair{accounts, m_AccountStore.GetFileName()}, std::pair{lists, m_AddressFilter.GetFileName()}}) {
        if (!load)
            result.m_Problems.push_back(load.m_strProblem);
        else if (load.m_bMissing)
            result.m_Missing.push_back(strFile);
    }
    m_LastLoad = result;
    if (!result.IsGood())
        return result;
    m_AccountStore.AdoptUsers(std::move(users));
    m_AddressFilter.AdoptLists(std::move(blocked), std::move(allowed));
    // No secret may stay on disk in the clear until some later change.
    int nError = 0;
    if (!bHadPlain || m_AccountStore.SaveUsers(&nError))
        return result;
    const std::string strFailure = m_AccountStore.GetFileName() + ": " + SystemErrorText(nError);
    TraceError(FormatText(TraceText::SAVE_FAILED, strFailure.c_str()));
    return result;
}

// Traced now, or (before a sink is set) when it is set.
void CServerEngine::TraceError(const std::string& strText)
{
    if (m_pEventSink.load()) {
        TraceLine(TRACE_ERROR, strText);
    } else {
        std::lock_guard<std::mutex> lock(m_PendingLock);
        m_PendingTraces.push_back(strText);
    }
}

void CServerEngine::SetEventSink(CServerEventSink* pSink)
{
    m_pEventSink = pSink;
    std::vector<std::string> pending;
    {
        std::lock_guard<std::mutex> lock(m_PendingLock);
        pending.swap(m_PendingTraces);
    }
    for (const std::string& strText : pending)
        TraceLine(TRACE_ERROR, strText);
}

CServerEngine::~CServerEngine()
{
    Stop();
    // A thread that removed itself from the list just before Stop still has
    // its disconnect to report; the engine must outlive that.
    {
        std::unique_lock<std::mutex> lock(m_LiveLock);
        m_LiveChanged.wait_for(lock, THREAD_STOP_WAIT, [this] { return m_nLiveThreads == 0; });
    }
    m_Loop.Send([this] {
        m_StatisticsTimer.cancel();
        m_BanTimer.cancel();
        m_ListenSockets.clear();
    });
    m_Loop.Quit();
    m_LoopThread.join();
}

void CServerEngine::ApplySettings(const ServerSettings& settings)
{
    SetPort(settings.m_nPort);
    SetMaxUsers(settings.m_nMaxUsers);
    SetTimeout(settings.m_nTimeout);
    SetWelcomeMessage(settings.m_strWelcomeMsg);
    SetGoodbyeMessage(settings.m_strGoodbyeMsg);
    SetStatisticsInterval(settings.m_nStatisticsInterval);
    SetBlockAll(settings.m_bBlockAll);
    SetFailedLoginDelay(settings.m_nFailedLoginDelay);
    SetLoginTimeout(settings.m_nLoginTimeout);
    SetLimits(settings.m_Limits);
}

void CServerEngine::SetLimits(const SServerLimits& limits)
{
    m_nMaxUsersPerAddress = limits.m_nMaxUsersPerAddress;
    m_pTransferLimits->SetCaps(limits.m_nMaxDownloadKBps, limits.m_nMaxUploadKBps, limits.m_nTotalDownloadKBps,
                               limits.m_nTotalUploadKBps);
    for (const std::string& strGroup :
         m_AutoBan.SetLimits(limits.m_nAutoBanFailures, limits.m_nAutoBanWindow, limits.m_nAutoBanDuration))
        Trace(TRACE_ERROR, TraceText::BAN_LIFTED, strGroup.c_str());
    m_Loop.Post([this] { ArmBanTimer(); });
}

void CServerEngine::SetWelcomeMessage(const std::string& strMessage)
{
    std::lock_guard<std::mutex> lock(m_MessageLock);
    m_strWelcomeMsg = strMessage;
}

void CServerEngine::SetGoodbyeMessage(const std::string& strMessage)
{
    std::lock_guard<std::mutex> lock(m_MessageLock);
    m_strGoodbyeMsg = strMessage;
}

void CServerEngine::SetExtensionConfig(ExtensionConfigPtr pConfig)
{
    if (!pConfig)
        pConfig = std::make_shared<const SConfiguration>();
    std::lock_guard<std::mutex> lock(m_MessageLock);
    m_pExtensionConfig = std::move(pConfig);
}

ExtensionConfigPtr CServerEngine::GetExtensionConfig() const
{
    std::lock_guard<std::mutex> lock(m_MessageLock);
    return m_pExtensionConfig;
}

std::string CServerEngine::GetWelcomeMessage() const
{
    std::lock_guard<std::mutex> lock(m_MessageLock);
    return m_strWelcomeMsg;
}

std::string CServerEngine::GetGoodbyeMessage() const
{
    std::lock_guard<std::mutex> lock(m_MessageLock);
    return m_strGoodbyeMsg;
}

void CServerEngine::SetStatisticsInterval(uint32_t nMilliseconds)
{
    m_nStatisticsInterval = nMilliseconds;
    m_Loop.Post([this] {
        m_StatisticsTimer.cancel();
        ++m_nTimerGeneration;
        if (m_bRunning)
            ArmStatisticsTimer();
    });
}

bool CServerEngine::IsFull() const
{
    return m_nCounters[COUNTER_CURRENT_CONNECTIONS].load() > m_nMaxUsers.load();
}

void CServerEngine::Trace(ETraceType eType, const char* pFormat, ...)
{
    if (!m_pEventSink.load())
        return;
    va_list args;
    va_start(args, pFormat);
    std::string strText = FormatTextV(pFormat, args);
    va_end(args);
    TraceLine(eType, strText);
}

int64_t CServerEngine::GetCounter(int nIndex) const
{
    if (nIndex < 0 || nIndex >= COUNTER_COUNT)
        return 0;
    return m_nCounters[nIndex].load();
}

bool CServerEngine::Start(const BeforeAccepting& beforeAccepting)
{
    bool bStarted = false;
    m_Loop.Send([&] { bStarted = StartOnLoop(beforeAccepting); });
    return bStarted;
}

// The step before accepting runs here, on the thread that accepts, so no
// connection is taken before it is done.
bool CServerEngine::StartOnLoop(const BeforeAccepting& beforeAccepting)
{
    if (m_bRunning)
        return false;
    uint32_t nPort = m_nPort;
    if (!ListenOnLoop(nPort))
        return false;
    if (beforeAccepting && !beforeAccepting()) {
        StopListeningOnLoop();
        return false;
    }
    m_bRunning = true;
    ArmStatisticsTimer();
    // With the port 0 the line names the one the system chose.
    Trace(TRACE_SERVER, TraceText::STARTED, unsigned{m_nListeningPort.load()});
    WarnOfDescriptorLimit();
    return true;
}

// Each connection takes descriptors (its socket and message loop, and a
// transfer's listener, socket, file and pipe): a MaxUsers the process's
// limit cannot serve is said at start, not found out when clients are
// refused.
void CServerEngine::WarnOfDescriptorLimit()
{
    const int32_t nMaxUsers = m_nMaxUsers;
    const uint64_t nLimit = GetDescriptorLimit();
    const uint64_t nNeeded =
        static_cast<uint64_t>(std::max(nMaxUsers, 0)) * DESCRIPTORS_PER_CONNECTION + DESCRIPTORS_OF_THE_PROCESS;
    if (nLimit == 0 || nNeeded <= nLimit)
        return;
    const uint64_t nServed =
        nLimit > DESCRIPTORS_OF_THE_PROCESS ? (nLimit - DESCRIPTORS_OF_THE_PROCESS) / DESCRIPTORS_PER_CONNECTION : 0;
    Trace(TRACE_SERVER, TraceText::MAX_USERS_BEYOND_LIMIT, nMaxUsers, static_cast<unsigned long long>(nNeeded),
          static_cast<unsigned long long>(nLimit), static_cast<unsigned long long>(nServed));
}

// Every address of the configuration, or none: a server that listens on
// only some of them would be reachable where it was not meant to be, or not
// where it was. The default (all IPv4 addresses) traces as it always has; a
// list set by the administrator names each address.
bool CServerEngine::ListenOnLoop(uint32_t nPort)
{
    const std::vector<std::string> addresses = GetExtensionConfig()->m_ListenAddresses;
    if (addresses.empty()) {
        Trace(TRACE_ERROR, TraceText::NO_LISTEN_ADDRESS, nPort);
        return false;
    }
    const bool bDefault = addresses == std::vector<std::string>{LISTEN_ALL_IPV4};
    // A number beyond 16 bits is no port at all: cut down to 16 bits it
    // would name another one.
    std::string strFailed = addresses.front();
    int nError = 0;
    if (nPort <= MAX_PORT) {
        // With the port 0 the system's choice for the first address serves
        // the others too; when that port is taken on another address, the
        // choice is made again.
        const int nAttempts = nPort == 0 ? PORT_CHOICE_ATTEMPTS : 1;
        for (int nAttempt = 0; nAttempt < nAttempts; ++nAttempt) {
            if (ListenOnAll(addresses, static_cast<uint16_t>(nPort), strFailed, nError)) {
                for (size_t n = 0; !bDefault && n < addresses.size(); ++n)
                    Trace(TRACE_SERVER, TraceText::LISTENING_ON, addresses[n].c_str(),
                          unsigned{m_nListeningPort.load()});
                return true;
            }
            if (nError != EADDRINUSE || strFailed == addresses.front())
                break;
        }
    }
    const std::string strReason = ListenFailureReason(nPort, nError);
    if (!bDefault)
        Trace(TRACE_ERROR, TraceText::LISTEN_FAILED_ON, strFailed.c_str(), nPort, strReason.c_str());
    Trace(TRACE_ERROR, TraceText::LISTEN_FAILED, nPort, strReason.c_str());
    return false;
}

// Listens on each address on one port (0: the system's choice for the
// first); FALSE with the address that failed and its error, and nothing
// left listening.
bool CServerEngine::ListenOnAll(const std::vector<std::string>& addresses, uint16_t nPort, std::string& strFailed,
                                int& nError)
{
    std::vector<std::unique_ptr<CAcceptSocket>> listeners;
    for (const std::string& strAddress : addresses) {
        auto pListener = std::make_unique<CAcceptSocket>(
            m_Loop, [this](int hAccepted) { OnAcceptedConnection(hAccepted); },
            [this](int nError) { Trace(TRACE_SERVER, TraceText::ACCEPT_STARVED, std::strerror(nError)); });
        if (!pListener->Listen(strAddress, nPort, LISTEN_BACKLOG)) {
            strFailed = strAddress;
            nError = pListener->GetLastError();
            return false;
        }
        nPort = pListener->GetLocalPort();
        listeners.push_back(std::move(pListener));
    }
    m_nListeningPort = nPort;
    m_ListenSockets = std::move(listeners);
    return true;
}

void CServerEngine::StopListeningOnLoop()
{
    m_StatisticsTimer.cancel();
    ++m_nTimerGeneration;
    m_bRunning = false;
    m_nListeningPort = 0;
    m_ListenSockets.clear();
}

void CServerEngine::Stop()
{
    bool bWasRunning = false;
    m_Loop.Send([&] {
        bWasRunning = m_bRunning;
        if (bWasRunning)
            StopListeningOnLoop();
    });
    if (!bWasRunning)
        return;
    while (StopOneThread()) {
    }
    Trace(TRACE_SERVER, TraceText::STOPPED);
}

// Ends the first registered thread; FALSE when none is left. The engine's
// own thread keeps handling the disconnect messages of ending threads
// meanwhile, so the wait cannot deadlock.
bool CServerEngine::StopOneThread()
{
    std::shared_ptr<CThreadHandle> pHandle;
    {
        std::lock_guard<std::mutex> lock(m_ThreadLock);
        if (m_ThreadList.empty())
            return false;
        pHandle = m_ThreadList.front();
    }
    uint32_t nThreadId = pHandle->ThreadId();
    Trace(TRACE_SERVER, TraceText::SHUTTING_DOWN, nThreadId);
    pHandle->Quit();
    if (pHandle->WaitEnded(THREAD_STOP_WAIT)) {
        Trace(TRACE_SERVER, TraceText::THREAD_STOPPED, nThreadId);
    } else {
        Trace(TRACE_SERVER, TraceText::THREAD_NOT_STOPPED, nThreadId);
    }
    // A thread that did not end is no longer tracked; one that ended has
    // removed itself already.
    RemoveThread(*pHandle);
    return true;
}

bool CServerEngine::KickThread(uint32_t nThreadId)
{
    std::lock_guard<std::mutex> lock(m_ThreadLock);
    for (const std::shared_ptr<CThreadHandle>& pHandle : m_ThreadList) {
        if (pHandle->ThreadId() == nThreadId) {
            pHandle->Quit();
            return true;
        }
    }
    return false;
}

void CServerEngine::OnAcceptedConnection(int hSocket)
{
    // A connection is taken only while the process could still open what
    // one takes (its message loop's and a transfer's): otherwise it is
    // refused before anything is made for it, and the connections already
    // served keep the descriptors their transfers need.
    int nError = 0;
    if (!CanOpenDescriptors(DESCRIPTORS_OF_A_NEW_CONNECTION, nError)) {
        RefuseWithoutResources(hSocket, std::strerror(nError));
        return;
    }
    std::string strError;
    CConnectThread* pThread = CConnectThread::Create(*this, hSocket, strError);
    if (!pThread) {
        RefuseWithoutResources(hSocket, strError);
        return;
    }
    std::shared_ptr<CThreadHandle> pHandle = pThread->Handle();
    {
        std::lock_guard<std::mutex> lock(m_ThreadLock);
        m_ThreadList.push_back(pHandle);
    }
    {
        std::lock_guard<std::mutex> lock(m_LiveLock);
        ++m_nLiveThreads;
    }
    if (!pThread->Resume()) {
        RemoveThread(*pHandle);
        delete pThread;
        ThreadExited();
        RefuseWithoutResources(hSocket, std::strerror(EAGAIN));
    }
}

// A connection the process lacks the resources to serve gets the refusal's
// reply if its socket takes it at once, and is closed, traced and counted as
// any refused one; the server goes on. It has no thread, so its line has no
// id and is the server's own (shown at every level).
void CServerEngine::RefuseWithoutResources(int hSocket, const std::string& strReason)
{
    std::string strAddress;
    CAsyncSocket::PeerAddressOf(hSocket, strAddress);
    CAsyncSocket::SendAtOnce(hSocket, std::string(ConnectRefusalReply(EConnectRefusal::NoResources)) + "\r\n");
    CAsyncSocket::CloseHandle(hSocket);
    ++m_nCounters[COUNTER_TOTAL_CONNECTIONS];
    TraceRefusal(0, strAddress,
                 std::string(ConnectRefusalReason(EConnectRefusal::NoResources)) + " (" + strReason + ")");
}

// The one line of a refused connection; with a thread, its id in front (0:
// none).
void CServerEngine::TraceRefusal(uint32_t nThreadId, const std::string& strAddress, const std::string& strReason)
{
    const std::string strLine = FormatText(TraceText::REFUSED_CONNECTION, strAddress.c_str(), strReason.c_str());
    if (nThreadId == 0)
        TraceLine(TRACE_SERVER, strLine);
    else
        TraceLine(TRACE_SERVER, FormatText(TraceText::CONNECTION_LINE, nThreadId, strLine.c_str()));
}

void CServerEngine::RemoveThread(const CThreadHandle& handle)
{
    std::lock_guard<std::mutex> lock(m_ThreadLock);
    m_ThreadList.remove_if(
        [&handle](const std::shared_ptr<CThreadHandle>& pHandle) { return pHandle.get() == &handle; });
}

void CServerEngine::ThreadExited()
{
    std::lock_guard<std::mutex> lock(m_LiveLock);
    --m_nLiveThreads;
    m_LiveChanged.notify_all();
}

// Client text reaches the trace with every line: escaped here, nothing a
// client sends can forge a trace line or reach the administrator's terminal
// as a control sequence, in the trace file, on standard output or in the
// window alike.
void CServerEngine::TraceLine(ETraceType eType, const std::string& strText)
{
    if (CServerEventSink* pSink = m_pEventSink.load())
        pSink->OnTraceLine(eType, EscapedTraceText(strText));
}

// On the connection's thread, as the sink expects; the name joins the
// connection's record on the engine's thread, before its disconnect (the
// loop runs messages in the order they were sent).
void CServerEngine::UserNamed(uint32_t nThreadId, const std::string& strUserName, const std::string& strPeerAddress)
{
    if (CServerEventSink* pSink = m_pEventSink.load())
        pSink->OnUserName(nThreadId, strUserName, strPeerAddress);
    m_Loop.Post([this, nThreadId, strUserName] {
        if (auto it = m_Connections.find(nThreadId); it != m_Connections.end())
            it->second.strUserName = strUserName;
    });
}

bool CServerEngine::IsBanned(const std::string& strAddress) const
{
    return m_AutoBan.IsBanned(strAddress, CAutoBan::Clock::now());
}

// More connections from the address's group (this one counted) than
// MaxUsersPerAddress allows.
bool CServerEngine::IsAddressFull(const std::string& strAddress) const
{
    const int32_t nMax = m_nMaxUsersPerAddress.load();
    if (nMax <= 0)
        return false;
    auto it = m_AddressCounts.find(AddressGroupOf(strAddress));
    return it != m_AddressCounts.end() && it->second > nMax;
}

// On the engine's thread, as connections come and go.
void CServerEngine::CountAddress(const std::string& strAddress, int nChange)
{
    const std::string strGroup = AddressGroupOf(strAddress);
    int32_t& nCount = m_AddressCounts[strGroup];
    nCount += nChange;
    if (nCount <= 0)
        m_AddressCounts.erase(strGroup);
}

// On the connection's thread. The user name is the client's text: TraceLine
// escapes its control bytes with the rest of the line, so it can neither
// split the line nor forge another (a command line never holds a CR LF).
void CServerEngine::LoginFailed(const std::string& strUserName, const std::string& strAddress, ELoginFailure eReason)
{
    Trace(TRACE_ERROR, TraceText::LOGIN_FAILED, strUserName.c_str(), strAddress.c_str(), LoginFailureText(eReason));
    if (!IsGuess(eReason))
        return;
    // An ended ban is told before a new one of the same address.
    ReportEndedBans();
    if (std::optional<SBanInfo> ban = m_AutoBan.NoteFailure(strAddress, CAutoBan::Clock::now())) {
        Trace(TRACE_ERROR, TraceText::ADDRESS_BANNED, ban->strAddress.c_str(), static_cast<long long>(ban->nDuration),
              ban->nFailures);
        m_Loop.Post([this] { ArmBanTimer(); });
    }
}

void CServerEngine::ReportEndedBans()
{
    for (const std::string& strGroup : m_AutoBan.TakeEnded(CAutoBan::Clock::now()))
        Trace(TRACE_ERROR, TraceText::BAN_ENDED, strGroup.c_str());
}

// On the engine's thread: wakes at the end of the next ban in force.
void CServerEngine::ArmBanTimer()
{
    std::optional<CAutoBan::TimePoint> next = m_AutoBan.NextEnd();
    if (!next) {
        m_BanTimer.cancel();
        return;
    }
    m_BanTimer.expires_at(*next);
    m_BanTimer.async_wait([this](const asio::error_code& error) {
        if (error)
            return;
        ReportEndedBans();
        ArmBanTimer();
    });
}

std::vector<SBanInfo> CServerEngine::GetBans() const
{
    return m_AutoBan.GetBans(CAutoBan::Clock::now());
}

bool CServerEngine::LiftBan(const std::string& strAddress, std::string& strGroup)
{
    if (!m_AutoBan.Lift(strAddress, strGroup))
        return false;
    Trace(TRACE_ERROR, TraceText::BAN_LIFTED, strGroup.c_str());
    m_Loop.Post([this] { ArmBanTimer(); });
    return true;
}

EConnectRefusal CServerEngine::ClientConnected(uint32_t nThreadId, const std::string& strClientAddress,
                                               const std::string& strBalancer)
{
    EConnectRefusal eRefusal = EConnectRefusal::None;
    m_Loop.Send([&] { eRefusal = OnClientConnected(nThreadId, strClientAddress, strBalancer); });
    return eRefusal;
}

// Counted with the connections refused for other reasons; not in the
// connections' list, which it never joined.
void CServerEngine::ProxyHeaderRefused(uint32_t nThreadId, const std::string& strAddress, const std::string& strReason)
{
    m_Loop.Send([&] { ++m_nCounters[COUNTER_TOTAL_CONNECTIONS]; });
    TraceRefusal(nThreadId, strAddress, strReason);
}

// Full when one more would be refused (the check itself is not counted).
std::string CServerEngine::HealthCheckReply() const
{
    if (m_nCounters[COUNTER_CURRENT_CONNECTIONS].load() >= m_nMaxUsers.load())
        return ConnectRefusalReply(EConnectRefusal::Full);
    return FormatText(Reply::GREETING, GetWelcomeMessage().c_str());
}

void CServerEngine::ClientDisconnected(uint32_t nThreadId)
{
    m_Loop.Send([&] { OnClientDisconnected(nThreadId); });
}

// Byte counts and transfer events go straight to the atomic totals: a busy
// transfer never waits for, or wakes, the engine's thread.
void CServerEngine::AddBytes(ECounterReport eDirection, int64_t nBytes)
{
    if (eDirection == COUNTER_BYTES_SENT)
        m_nBytesSent += static_cast<uint64_t>(nBytes);
    else if (eDirection == COUNTER_BYTES_RECEIVED)
        m_nBytesReceived += static_cast<uint64_t>(nBytes);
}

void CServerEngine::CountTransferEvent(ETransferEvent eEvent)
{
    if (int nCounter = CounterOfEvent(eEvent); nCounter >= 0)
        ++m_nCounters[nCounter];
}

// Counted first, then tested, all on this thread: the limits see every
// connection that came before, this one included.
EConnectRefusal CServerEngine::OnClientConnected(uint32_t nThreadId, const std::string& strClientAddress,
                                                 const std::string& strBalancer)
{
    ++m_nCounters[COUNTER_TOTAL_CONNECTIONS];
    ++m_nCounters[COUNTER_CURRENT_CONNECTIONS];
    m_Connections[nThreadId] = SConnection{strClientAddress, std::string()};
    CountAddress(strClientAddress, 1);
    const EConnectRefusal eRefusal = RefusalAtConnect(strClientAddress);
    if (eRefusal != EConnectRefusal::None)
        TraceRefusal(nThreadId, strClientAddress, ConnectRefusalReason(eRefusal));
    else if (strBalancer.empty())
        Trace(TRACE_SERVER, TraceText::CLIENT_CONNECTED, nThreadId, strClientAddress.c_str());
    else
        Trace(TRACE_SERVER, TraceText::CLIENT_CONNECTED_THROUGH, nThreadId, strClientAddress.c_str(),
              strBalancer.c_str());
    return eRefusal;
}

// The tests of a connection that has its thread, in the order of
// EConnectRefusal (the process's room was tested when it was accepted).
EConnectRefusal CServerEngine::RefusalAtConnect(const std::string& strAddress) const
{
    if (IsBanned(strAddress))
        return EConnectRefusal::Banned;
    if (IsAddressFull(strAddress))
        return EConnectRefusal::AddressFull;
    if (IsFull())
        return EConnectRefusal::Full;
    if (!m_AddressFilter.IsAddressAdmitted(strAddress))
        return EConnectRefusal::Rejected;
    return EConnectRefusal::None;
}

void CServerEngine::OnClientDisconnected(uint32_t nThreadId)
{
    SConnection connection;
    if (auto it = m_Connections.find(nThreadId); it != m_Connections.end()) {
        connection = std::move(it->second);
        m_Connections.erase(it);
        CountAddress(connection.strPeerAddress, -1);
    }
    --m_nCounters[COUNTER_CURRENT_CONNECTIONS];
    Trace(TRACE_SERVER, TraceText::CLIENT_DISCONNECTED, nThreadId, connection.strPeerAddress.c_str());
    if (CServerEventSink* pSink = m_pEventSink.load())
        pSink->OnClientDisconnected(nThreadId, connection.strUserName);
}

void CServerEngine::ArmStatisticsTimer()
{
    uint32_t nInterval = m_nStatisticsInterval;
    if (nInterval == 0)
        return;
    // A tick already queued when the timer was reset must not arm a second
    // timer: only the newest arming counts.
    uint64_t nGeneration = ++m_nTimerGeneration;
    m_StatisticsTimer.expires_after(std::chrono::milliseconds(nInterval));
    m_StatisticsTimer.async_wait([this, nGeneration](const asio::error_code& error) {
        if (error || !m_bRunning || nGeneration != m_nTimerGeneration)
            return;
        OnStatisticsTick();
        ArmStatisticsTimer();
    });
}

void CServerEngine::OnStatisticsTick()
{
    CServerEventSink* pSink = m_pEventSink.load();
    if (!pSink)
        return;
    pSink->OnBytesSent(m_nBytesSent);
    pSink->OnBytesReceived(m_nBytesReceived);
    for (int nIndex = 0; nIndex < COUNTER_COUNT; ++nIndex)
        pSink->OnCounter(nIndex, m_nCounters[nIndex]);
}
