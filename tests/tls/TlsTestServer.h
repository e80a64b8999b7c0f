#pragma once
#include "platform/MessageLoop.h"
#include "platform/TlsContext.h"
#include "platform/TlsSession.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What each connection of the test server does once TLS is up.
enum class ETlsBehaviour
{
    // Writes "hello\n", shuts TLS down and closes: the client has read its
    // tickets by then, so it can resume the session.
    GREET,
    // Sends a file with SendFile, then shuts down and closes (a download).
    SEND_FILE,
    // Writes what arrives to a file with ReceiveToFile until the client
    // ends, then shuts down and closes (an upload).
    RECEIVE_FILE,
};

// What the server saw of one connection.
struct STlsConnectionRecord
{
    bool bFinished = false;
    int nHandshakeStatus = -1; // TLS_DONE, TLS_FAILED, ...
    int nEndStatus = -1;       // how the data ended: TLS_CLOSED, TLS_EOF, TLS_FAILED, TLS_DONE (sent all)
    std::string strError;
    std::string strProtocol;
    std::string strCipher;
    bool bResumed = false;
    // The earlier connections whose session this one resumed.
    std::vector<int> resumes;
    uint64_t nBytes = 0;
    bool bSawBufferedInput = false;
};

// A TLS server on 127.0.0.1 for tests: an accepting thread hands every
// connection to one message loop thread, where a CAsyncSocket with a
// CTlsSession over it serves it as the engine's sockets will. Every
// connection object lives until the server goes, so later connections can
// be compared with earlier ones.
class CTlsTestServer
{
public:
    // Serves every connection in the behaviour given, with the file given
    // (RECEIVE_FILE: the n-th upload goes to that path followed by n).
    CTlsTestServer(std::shared_ptr<const CTlsContext> pContext, ETlsBehaviour behaviour, std::string strFile = "");
    ~CTlsTestServer();

    uint16_t Port() const { return m_nPort; }
    // The role of each connection in turn (the last one for all after it);
    // TLS_ROLE_DATA for all unless set.
    void SetRoles(std::vector<ETlsRole> roles);
    // The record of the n-th connection (from 0) once it has finished, or
    // what is known when the time passes.
    STlsConnectionRecord WaitFinished(int nConnection, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    int ConnectionCount();

    // Used by the connections, on the loop thread.
    const std::shared_ptr<const CTlsContext>& Context() const { return m_pContext; }
    ETlsBehaviour Behaviour() const { return m_Behaviour; }
    const std::string& File() const { return m_strFile; }
    ETlsRole Role(int nConnection);
    void Update(int nConnection, const STlsConnectionRecord& record);
    std::vector<int> ResumedBy(int nConnection);

private:
    class CConnection;
    void AcceptLoop();

    std::shared_ptr<const CTlsContext> m_pContext;
    ETlsBehaviour m_Behaviour;
    std::string m_strFile;
    std::vector<ETlsRole> m_Roles;
    int m_hListener = -1;
    uint16_t m_nPort = 0;
    CMessageLoop m_Loop;
    std::thread m_LoopThread;
    std::thread m_AcceptThread;
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_bStopping = false;
    std::vector<STlsConnectionRecord> m_Records;
    std::vector<std::unique_ptr<CConnection>> m_Connections; // loop thread only
};
