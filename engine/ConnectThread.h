#pragma once
#include "engine/CommandSocket.h"
#include "engine/SessionHost.h"
#include "platform/MessageLoop.h"
#include "platform/WaitableEvent.h"

#include <asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CConnectionHost;

// What outlives a connection thread object: its message loop (so a quit can
// be posted at any time) and the event that says the thread has ended. The
// server keeps one per thread, for Stop and for kicking.
class CThreadHandle
{
public:
    CMessageLoop& Loop() { return m_Loop; }
    uint32_t ThreadId() const { return m_Loop.ThreadId(); }
    void Quit() { m_Loop.Quit(); }
    bool WaitEnded(std::chrono::milliseconds timeout) { return m_Ended.Wait(timeout); }

private:
    friend class CConnectThread;
    CMessageLoop m_Loop;
    CWaitableEvent m_Started;
    CWaitableEvent m_Ended;
};

// Serves one control connection on a thread of its own: refuses the client
// when the server is full or the address is not admitted, otherwise greets it
// and runs the loop that dispatches its sockets' notifications, its control
// messages and its idle check, until a quit ends it. Of the server it knows
// only CConnectionHost; to its control connection it is the CSessionHost.
// The object deletes itself when its thread ends.
class CConnectThread final : private CSessionHost
{
public:
    CConnectThread(CConnectionHost& host, int hAcceptedSocket);
    ~CConnectThread();
    // A new connection thread object, or null with the reason when the
    // process lacks what one takes (descriptors for its message loop, say).
    static CConnectThread* Create(CConnectionHost& host, int hAcceptedSocket, std::string& strError);
    CConnectThread(const CConnectThread&) = delete;
    CConnectThread& operator=(const CConnectThread&) = delete;

    // Starts the thread; returns once its id is known. FALSE when no thread
    // could be created (the caller still owns the object then).
    bool Resume();

    const std::shared_ptr<CThreadHandle>& Handle() const { return m_pHandle; }

private:
    uint32_t ThreadId() const { return m_pHandle->ThreadId(); }
    CMessageLoop& Loop() { return m_pHandle->Loop(); }

    void Run();
    void InitInstance();
    void ExitInstance();
    void PostControl(EConnectionControl eControl, uint64_t nDataSocketId);
    void OnConnectionControl(EConnectionControl eControl, uint64_t nDataSocketId);
    void PostQuit();
    void ArmIdleTimer();
    void OnIdleCheck();
    // The time by which the connection must be logged in; none when it is
    // logged in, or when there is no limit.
    std::optional<int64_t> LoginDeadline() const;
    void NoteActivity();

    // CConnectionContext: what both sockets of the connection share.
    const CAccountStore& Accounts() const override;
    const SConfiguration& Extensions() const override;
    std::shared_ptr<CTransferLimits> TransferLimits() const override;
    void Trace(ETraceType eType, const std::string& strText) override;
    void NoteBytesSent(int64_t nBytes) override;
    void NoteBytesReceived(int64_t nBytes) override;
    void CountControlBytes(ECounterReport eDirection, int64_t nBytes) override;
    void CountTransferEvent(ETransferEvent eEvent) override;

    // CSessionHost: what the control connection may ask of this thread
    // besides.
    CLoginCache& LoginCache() override;
    std::string GetGoodbyeMessage() const override;
    int32_t GetFailedLoginDelay() const override;
    std::chrono::steady_clock::time_point ReplyDeadline() const override;
    void UserNamed(const std::string& strUserName, const std::string& strPeerAddress) override;
    bool IsBanned(const std::string& strAddress) const override;
    void LoginFailed(const std::string& strUserName, const std::string& strAddress, ELoginFailure eReason) override;
    void NoteCommandLine() override;
    void RequestDataRelease(uint64_t nDataSocketId) override;
    void RequestQuit() override;

    std::shared_ptr<CThreadHandle> m_pHandle;
    CConnectionHost& m_Host;
    // Taken before the control connection exists, so it sees one
    // configuration from its first to its last command.
    const std::shared_ptr<const SConfiguration> m_pExtensions;
    const int m_hAcceptedSocket;
    CCommandSocket m_ControlSocket;
    asio::steady_timer m_IdleTimer;
    const int64_t m_nConnected;
    int64_t m_nLastActivity;
    // Among the server's connections (a load balancer's health check and a
    // connection it did not name a client for never are).
    bool m_bCounted = false;
};
