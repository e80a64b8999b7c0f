#pragma once
#include "accounts/AccountStore.h"
#include "accounts/LoginCache.h"
#include "engine/ConnectionHost.h"
#include "engine/EngineTypes.h"
#include "engine/ExtensionConfig.h"
#include "engine/ServerEventSink.h"
#include "engine/ServerSettings.h"
#include "engine/TransferLimits.h"
#include "filter/AddressFilter.h"
#include "filter/AutoBan.h"
#include "platform/MessageLoop.h"

#include <asio/steady_timer.hpp>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class CAcceptSocket;
class CThreadHandle;

// The server: listens for control connections, runs one connection thread
// per client, counts connections, bytes and transfers, and reports to its
// sink. Each thread knows the server only as its CConnectionHost.
//
// The engine has a thread of its own (its message loop): the listening
// socket, the statistics timer and the handlers of the connected,
// disconnected and counters messages run there, one at a time, in the order
// they were sent. Start, Stop and the setters are called from outside that
// thread (the window's or the daemon's main thread); connection threads call
// the getters, Trace and the CConnectionHost operations.
// What loading the data files found: when both could be used, they are in
// force; otherwise neither changed, and the problems name the files and why.
struct SDataFilesLoad
{
    std::vector<std::string> m_Problems;
    // Files that do not exist (loaded as empty).
    std::vector<std::string> m_Missing;

    bool IsGood() const { return m_Problems.empty(); }
};

class CServerEngine : private CConnectionHost
{
public:
    // The data files lie in strDataFolder (ending with "/"; empty: the
    // program's folder) and are loaded at once.
    explicit CServerEngine(const std::string& strDataFolder = std::string());
    ~CServerEngine();
    CServerEngine(const CServerEngine&) = delete;
    CServerEngine& operator=(const CServerEngine&) = delete;

    // A step to take once the listeners are bound and before the first
    // connection is accepted (giving up root, say); FALSE fails the start.
    using BeforeAccepting = std::function<bool()>;

    bool Start(const BeforeAccepting& beforeAccepting = {});
    void Stop();
    bool IsRunning() const { return m_bRunning.load(); }

    // Every server-wide setting at once, in the order of the setters below.
    void ApplySettings(const ServerSettings& settings);
    void SetPort(uint32_t nPort) { m_nPort = nPort; }
    void SetMaxUsers(int32_t nMaxUsers) { m_nMaxUsers = nMaxUsers; }
    void SetTimeout(int32_t nMinutes) { m_nTimeout = nMinutes; }
    void SetWelcomeMessage(const std::string& strMessage);
    void SetGoodbyeMessage(const std::string& strMessage);
    // The address filter's mode (CAddressFilter::SetBlockAll).
    void SetBlockAll(bool bBlockAll) { m_AddressFilter.SetBlockAll(bBlockAll); }
    // The pause before a refused PASS is answered, in milliseconds (below 0
    // reads as 0). It bounds guessing at one password per pause and
    // connection, however cheap a check is.
    void SetFailedLoginDelay(int32_t nMilliseconds) { m_nFailedLoginDelay = nMilliseconds < 0 ? 0 : nMilliseconds; }
    // Seconds a connection may stay without a login, whatever it sends; 0
    // (or below) turns the limit off. Read at every idle check.
    void SetLoginTimeout(int32_t nSeconds) { m_nLoginTimeout = nSeconds < 0 ? 0 : nSeconds; }
    void SetStatisticsInterval(uint32_t nMilliseconds);
    // The automatic ban, connections per address and the rate caps; a
    // change counts from the next failed login, connection or transfer.
    void SetLimits(const SServerLimits& limits);
    // The checked extended settings; connections made afterwards use them.
    void SetExtensionConfig(ExtensionConfigPtr pConfig);
    void SetEventSink(CServerEventSink* pSink);

    std::string GetWelcomeMessage() const override;
    std::string GetGoodbyeMessage() const override;
    int32_t GetTimeout() const override { return m_nTimeout; }
    int32_t GetFailedLoginDelay() const override { return m_nFailedLoginDelay; }
    int32_t GetLoginTimeout() const override { return m_nLoginTimeout; }
    ExtensionConfigPtr GetExtensionConfig() const override;

    void Trace(ETraceType eType, const char* pFormat, ...) __attribute__((format(printf, 3, 4)));

    // The bans in force (address group, failures, time left), and lifting
    // one by an address or its group (traced); FALSE when it is not banned.
    std::vector<SBanInfo> GetBans() const;
    bool LiftBan(const std::string& strAddress, std::string& strGroup);

    // The port actually listened on (the system's choice when the setting is
    // 0, the same on every listened address); 0 while stopped.
    uint16_t GetListeningPort() const { return m_nListeningPort.load(); }

    // Ends the connection thread with this id, as the server's own stop does
    // (no reply). FALSE when no such thread is registered.
    bool KickThread(uint32_t nThreadId);

    // Counter values, for the views and for tests.
    uint64_t GetBytesReceived() const { return m_nBytesReceived.load(); }
    uint64_t GetBytesSent() const { return m_nBytesSent.load(); }
    int64_t GetCounter(int nIndex) const;

    // Reloads users.dat and security.dat from their files (at construction,
    // and when the administrator asks for it), both or neither: a file that
    // cannot be read or does not parse leaves the accounts and lists as they
    // were. A failure to rewrite users.dat (its plain passwords made
    // verifiers) is traced (or, before a sink is set, traced when it is set).
    SDataFilesLoad LoadDataFiles();
    // What the last load found.
    const SDataFilesLoad& GetLastLoad() const { return m_LastLoad; }

    // The accounts and the address lists the running server uses; the
    // window edits them in place, so a change applies at once.
    CAccountStore& GetAccountStore() { return m_AccountStore; }
    CAddressFilter& GetAddressFilter() { return m_AddressFilter; }

private:
    // What the server keeps of each connection from its start to its end:
    // its address and the user name it gave (empty before USER). Touched on
    // the engine's thread only.
    struct SConnection
    {
        std::string strPeerAddress;
        std::string strUserName;
    };

    // CConnectionHost.
    EConnectRefusal ClientConnected(uint32_t nThreadId, const std::string& strClientAddress,
                                    const std::string& strBalancer) override;
    void ProxyHeaderRefused(uint32_t nThreadId, const std::string& strAddress, const std::string& strReason) override;
    std::string HealthCheckReply() const override;
    void ClientDisconnected(uint32_t nThreadId) override;
    void UserNamed(uint32_t nThreadId, const std::string& strUserName, const std::string& strPeerAddress) override;
    bool IsBanned(const std::string& strAddress) const override;
    void LoginFailed(const std::string& strUserName, const std::string& strAddress, ELoginFailure eReason) override;
    std::shared_ptr<CTransferLimits> TransferLimits() const override { return m_pTransferLimits; }
    const CAccountStore& Accounts() const override { return m_AccountStore; }
    CLoginCache& LoginCache() override { return m_LoginCache; }
    void TraceLine(ETraceType eType, const std::string& strText) override;
    void AddBytes(ECounterReport eDirection, int64_t nBytes) override;
    void CountTransferEvent(ETransferEvent eEvent) override;
    void RemoveThread(const CThreadHandle& handle) override;
    void ThreadExited() override;

    bool StartOnLoop(const BeforeAccepting& beforeAccepting);
    void TraceError(const std::string& strText);
    bool ListenOnLoop(uint32_t nPort);
    bool ListenOnAll(const std::vector<std::string>& addresses, uint16_t nPort, std::string& strFailed, int& nError);
    void StopListeningOnLoop();
    void OnAcceptedConnection(int hSocket);
    void RefuseWithoutResources(int hSocket, const std::string& strReason);
    void TraceRefusal(uint32_t nThreadId, const std::string& strAddress, const std::string& strReason);
    void WarnOfDescriptorLimit();
    EConnectRefusal OnClientConnected(uint32_t nThreadId, const std::string& strClientAddress,
                                      const std::string& strBalancer);
    EConnectRefusal RefusalAtConnect(const std::string& strAddress) const;
    bool IsFull() const;
    bool IsAddressFull(const std::string& strAddress) const;
    void OnClientDisconnected(uint32_t nThreadId);
    void ArmStatisticsTimer();
    void OnStatisticsTick();
    void CountAddress(const std::string& strAddress, int nChange);
    void ReportEndedBans();
    void ArmBanTimer();
    bool StopOneThread();

    CAccountStore m_AccountStore;
    CAddressFilter m_AddressFilter;
    // Recent successful logins of this run (connections use it at PASS).
    CLoginCache m_LoginCache;
    // Bans after failed logins, in memory only (m_BanTimer reports their ends).
    CAutoBan m_AutoBan;
    // Connections at once by address group, for MaxUsersPerAddress.
    std::atomic<int32_t> m_nMaxUsersPerAddress{0};
    std::unordered_map<std::string, int32_t> m_AddressCounts; // the engine's thread only
    const std::shared_ptr<CTransferLimits> m_pTransferLimits = std::make_shared<CTransferLimits>();

    CMessageLoop m_Loop;
    std::mutex m_ThreadLock;
    std::list<std::shared_ptr<CThreadHandle>> m_ThreadList;  // guarded by m_ThreadLock
    std::unordered_map<uint32_t, SConnection> m_Connections; // the engine's thread only
    // One listener per address of the configuration's ListenAddresses.
    std::vector<std::unique_ptr<CAcceptSocket>> m_ListenSockets;
    asio::steady_timer m_StatisticsTimer;
    asio::steady_timer m_BanTimer;
    std::atomic<CServerEventSink*> m_pEventSink{nullptr};

    std::atomic<uint32_t> m_nPort{DEFAULT_PORT};
    std::atomic<int32_t> m_nMaxUsers{DEFAULT_MAX_USERS};
    mutable std::mutex m_MessageLock; // guards the texts and the extended settings
    ExtensionConfigPtr m_pExtensionConfig = std::make_shared<const SConfiguration>();
    std::string m_strWelcomeMsg{DEFAULT_WELCOME_MSG};
    std::string m_strGoodbyeMsg{DEFAULT_GOODBYE_MSG};
    std::atomic<int32_t> m_nTimeout{DEFAULT_TIMEOUT_MINUTES};
    std::atomic<int32_t> m_nFailedLoginDelay{DEFAULT_FAILED_LOGIN_DELAY_MS};
    std::atomic<int32_t> m_nLoginTimeout{DEFAULT_LOGIN_TIMEOUT_SECONDS};
    std::atomic<bool> m_bRunning{false};
    std::atomic<uint16_t> m_nListeningPort{0};

    std::atomic<uint64_t> m_nBytesReceived{0};
    std::atomic<uint64_t> m_nBytesSent{0};
    std::atomic<int64_t> m_nCounters[COUNTER_COUNT] = {};
    std::atomic<uint32_t> m_nStatisticsInterval{0};
    uint64_t m_nTimerGeneration = 0;

    // Connection threads that have not yet made their last call on the
    // engine; the destructor waits for them.
    std::mutex m_LiveLock;
    std::condition_variable m_LiveChanged;
    int m_nLiveThreads = 0;
    // Touched by LoadDataFiles' caller only.
    SDataFilesLoad m_LastLoad;
    std::mutex m_PendingLock;
    std::vector<std::string> m_PendingTraces; // save problems, traced once a sink is set
    std::thread m_LoopThread;
};
