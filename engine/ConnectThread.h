#pragma once
#include "engine/CommandSocket.h"
#include "platform/MessageLoop.h"
#include "platform/WaitableEvent.h"

#include <asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class CServerEngine;

// What outlives a connection thread object: its message loop (so a quit can
// be posted at any time) and the event that says the thread has ended. The
// engine keeps a copy while it waits for the thread in Stop.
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
// messages and its idle check, until a quit ends it. The object deletes
// itself when its thread ends.
class CConnectThread
{
public:
    explicit CConnectThread(CServerEngine* pEngine);
    ~CConnectThread();
    CConnectThread(const CConnectThread&) = delete;
    CConnectThread& operator=(const CConnectThread&) = delete;

    // Starts the thread; returns once its id is known. FALSE when no thread
    // could be created (the caller still owns the object then).
    bool Resume();

    uint32_t ThreadId() const { return m_pHandle->ThreadId(); }
    const std::shared_ptr<CThreadHandle>& Handle() const { return m_pHandle; }
    CMessageLoop& Loop() { return m_pHandle->Loop(); }

    // Called on this thread by its sockets.
    void NoteBytesSent(int64_t nBytes);
    void NoteBytesReceived(int64_t nBytes);
    void NoteTransferEvent(int nEvent);
    // The connection control message: acted on after the current
    // notification has returned. A release names the data socket it is
    // meant for (CTransferSocket::Id), so that a request still queued when
    // a newer PASV has replaced that socket leaves the new one alone.
    void PostControl(int nControl, uint64_t nDataSocketId = 0);
    void PostQuit();

private:
    std::shared_ptr<CThreadHandle> m_pHandle;

public:
    std::string m_strPeerAddress;
    CServerEngine* m_pEngine;
    int m_hAcceptedSocket = -1;
    CCommandSocket m_ControlSocket;

private:
    void Run();
    void InitInstance();
    void ExitInstance();
    void OnConnectionControl(int nControl, uint64_t nDataSocketId);
    void ArmIdleTimer();
    void OnIdleCheck();
    void NoteActivity();

    asio::steady_timer m_IdleTimer;
    bool m_bIdleTimerSet = false;
    int64_t m_nLastActivity;
};
