#pragma once
#include "platform/AsyncSocket.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class CConnectThread;
class CTransferSocket;

// The control connection of one client and the state of its FTP dialogue.
// It assembles received bytes into CR LF lines, parses and dispatches them
// one at a time, and sends and traces every reply. Lives on the connection
// thread only.
class CCommandSocket : public CAsyncSocket
{
public:
    explicit CCommandSocket(CMessageLoop& loop);
    ~CCommandSocket() override;

    // Formats, probes, sends with CR LF (blocking until all is taken) and
    // traces. FALSE when the client could not be reached; the thread has then
    // been asked to end.
    bool SendReply(const char* pFormat, ...) __attribute__((format(printf, 2, 3)));
    bool IsDisconnected();
    bool GetCommand(std::string& strVerb, std::string& strArgument);
    void TraceLine(const std::string& strText, int nType);

    void ProcessCommand();
    bool OpenDataConnection(int nKind, const std::string& strData);
    void ReleaseDataSocket();

    uint32_t ThreadId() const;

    bool m_bPassiveMode = false;
    int32_t m_nDataPort = -1;
    std::string m_strDataHost;
    std::unique_ptr<CTransferSocket> m_pDataSocket;
    CConnectThread* m_pThread = nullptr;
    bool m_bLoggedIn = false;
    std::string m_strUserName;
    std::deque<std::string> m_CommandQueue;
    bool m_bRenameFile = false;
    int64_t m_nRestartOffset = 0;
    std::string m_strRenameSource;
    std::string m_strReceiveBuffer;
    std::string m_strCurrentDir;

protected:
    void OnReceive(int nError) override;
    void OnClose(int nError) override;

private:
    void AssembleLines();
    bool DiscardLongLine();
    void CloseAndQuit();
    bool Deliver(const std::string& strText);

    // TRUE while the rest of an over-long line is being thrown away.
    bool m_bDiscardingLine = false;
};
