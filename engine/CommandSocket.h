#pragma once
#include "platform/AsyncSocket.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class CAccountStore;
class CUser;
class CConnectThread;
class CServerEngine;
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
    // Releases the data socket only if it is still the one with this id.
    void ReleaseDataSocket(uint64_t nDataSocketId);

    uint32_t ThreadId() const;

    // Command handlers (general commands, then file commands).
    void OnUser(const std::string& strArgument);
    void OnPass(const std::string& strArgument);
    void OnQuit(const std::string& strArgument);
    void OnHelp(const std::string& strArgument);
    void OnNoop(const std::string& strArgument);
    void OnSyst(const std::string& strArgument);
    void OnType(const std::string& strArgument);
    void OnRest(const std::string& strArgument);
    void OnPwd(const std::string& strArgument);
    void OnCwd(const std::string& strArgument);
    void OnCdup(const std::string& strArgument);
    void OnPort(const std::string& strArgument);
    void OnPasv(const std::string& strArgument);
    void OnAbor(const std::string& strArgument);
    void OnList(const std::string& strArgument);
    void OnRetr(const std::string& strArgument);
    void OnStor(const std::string& strArgument);
    void OnSize(const std::string& strArgument);
    void OnDele(const std::string& strArgument);
    void OnMkd(const std::string& strArgument);
    void OnRmd(const std::string& strArgument);
    void OnRnfr(const std::string& strArgument);
    void OnRnto(const std::string& strArgument);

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
    CServerEngine& Engine() const;
    CAccountStore& Store() const;
    bool PasswordAccepted(const CUser& user, const std::string& strPassword);
    void RefuseLogin();
    bool DataConnectionReady();
    bool PathAccepted(int32_t nResult, const char* pNotFoundReply);
    int32_t CheckFile(const std::string& strArgument, int32_t nOperation, std::string& strLocal);
    void StartTransfer(int nKind, const std::string& strData);

    // TRUE while the rest of an over-long line is being thrown away.
    bool m_bDiscardingLine = false;
};
