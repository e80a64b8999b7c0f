#pragma once
#include "accounts/AccountStore.h"
#include "accounts/LoginCache.h"
#include "engine/EngineTypes.h"
#include "engine/ServerSettings.h"
#include "filter/AddressFilter.h"
#include "engine/ServerEventSink.h"
#include "platform/MessageLoop.h"

#include <asio/steady_timer.hpp>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CAcceptSocket;
class CConnectThread;
class CThreadHandle;

// The server: listens for control connections, runs one CConnectThread per
// client, counts connections, bytes and transfers, and reports to its sink.
//
// The engine has a thread of its own (its message loop): the listening
// socket, the statistics timer and the handlers of the connected,
// disconnected and counters messages run there, one at a time, in the order
// they were sent. Start, Stop and the setters are called from outside that
// thread (the window's or the daemon's main thread); connection threads call
// the getters, IsFull, IsAddressAdmitted, Trace and the message senders.
class CServerEngine
{
public:
    CServerEngine();
    ~CServerEngine();
    CServerEngine(const CServerEngine&) = delete;
    CServerEngine& operator=(const CServerEngine&) = delete;

    bool Start();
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
    void SetStatisticsInterval(uint32_t nMilliseconds);
    void SetEventSink(CServerEventSink* pSink);

    std::string GetWelcomeMessage() const;
    std::string GetGoodbyeMessage() const;
    int32_t GetTimeout() const { return m_nTimeout; }
    int32_t GetFailedLoginDelay() const { return m_nFailedLoginDelay; }
    bool IsFull() const;
    bool IsAddressAdmitted(const std::string& strAddress) const { return m_AddressFilter.IsAddressAdmitted(strAddress); }

    void Trace(int nType, const char* pFormat, ...) __attribute__((format(printf, 3, 4)));

    // The port actually listened on (the system's choice when the setting is
    // 0); 0 while stopped.
    uint16_t GetListeningPort() const { return m_nListeningPort.load(); }

    // Ends the connection thread with this id, as the server's own stop does
    // (no reply). FALSE when no such thread is registered.
    bool KickThread(uint32_t nThreadId);

    // Messages from connection threads. The first two return only after
    // their handler has run on the engine's thread; the counters message is
    // posted and never waits.
    void SendClientConnected(CConnectThread* pThread);
    void SendClientDisconnected(CConnectThread* pThread);
    // Byte counts and transfer events. Connection threads add them straight
    // to the engine's atomic totals: a busy transfer never waits for, or
    // wakes, the engine's thread.
    void PostServerCounters(int nWhat, int64_t nValue);
    // The last call a connection thread makes on the engine: after it the
    // engine may be destroyed.
    void ThreadExited();

    // A client sent USER (called on its connection thread).
    void NotifyUserName(uint32_t nThreadId, const std::string& strUserName, const std::string& strPeerAddress);

    // Called by a connection thread as it exits.
    void RemoveThread(CConnectThread* pThread);
    // Called by the listening socket for each accepted connection.
    void OnAcceptedConnection(int hSocket);

    // Counter values, for the views and for tests.
    uint64_t GetBytesReceived() const { return m_nBytesReceived.load(); }
    uint64_t GetBytesSent() const { return m_nBytesSent.load(); }
    int64_t GetCounter(int nIndex) const;

    CMessageLoop& Loop() { return m_Loop; }

    // Reloads users.dat and security.dat from their files (at construction,
    // and when the administrator asks for it). A failure to rewrite users.dat
    // is traced (or, before a sink is set, traced when it is set).
    void LoadDataFiles();

    // The accounts and the address lists the running server uses; the
    // window edits them in place, so a change applies at once.
    CAccountStore& GetAccountStore() { return m_AccountStore; }
    CAddressFilter& GetAddressFilter() { return m_AddressFilter; }

    CAccountStore m_AccountStore;
    CAddressFilter m_AddressFilter;
    // Recent successful logins of this run (connection threads use it at
    // PASS).
    CLoginCache m_LoginCache;

private:
    bool StartOnLoop();
    void StopListeningOnLoop();
    void OnClientConnected(CConnectThread* pThread);
    void OnClientDisconnected(CConnectThread* pThread);
    void OnServerCounters(int nWhat, int64_t nValue);
    void ArmStatisticsTimer();
    void OnStatisticsTick();
    bool StopOneThread();

    CMessageLoop m_Loop;
    std::mutex m_ThreadLock;
    std::list<CConnectThread*> m_ThreadList;
    std::unique_ptr<CAcceptSocket> m_pListenSocket;
    asio::steady_timer m_StatisticsTimer;
    std::atomic<CServerEventSink*> m_pEventSink{nullptr};

    std::atomic<uint32_t> m_nPort{DEFAULT_PORT};
    std::atomic<int32_t> m_nMaxUsers{DEFAULT_MAX_USERS};
    mutable std::mutex m_MessageLock;
    std::string m_strWelcomeMsg{DEFAULT_WELCOME_MSG};
    std::string m_strGoodbyeMsg{DEFAULT_GOODBYE_MSG};
    std::atomic<int32_t> m_nTimeout{DEFAULT_TIMEOUT_MINUTES};
    std::atomic<int32_t> m_nFailedLoginDelay{DEFAULT_FAILED_LOGIN_DELAY_MS};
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
    std::mutex m_PendingLock;
    std::vector<std::string> m_PendingTraces;
    std::thread m_LoopThread;
};
