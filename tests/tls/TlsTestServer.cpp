/*
 * Runs a small TLS server that a test drives from outside and then asks what it saw. An accepting
 * thread gives each client the next index and a blank record, then posts the socket to the loop
 * thread, which builds and drives the connection there. A connection moves from handshake to
 * serving to shutdown, and its socket notifications lead into the same step method, which goes as
 * far as it can without blocking. Results travel back as whole record copies under the lock, and a
 * condition variable wakes the test waiting for them.
 */
#include "tests/tls/TlsTestServer.h"

#include "platform/AsyncSocket.h"
#include "platform/File.h"
#include "platform/TlsSession.h"
#include "platform/TlsTransport.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr size_t FILE_CHUNK = 1 << 20;
// A turn ends after this much, as the engine's transfers do, so that the
// loop serves other connections in between.
constexpr uint64_t TURN_BYTES = 4 << 20;
// Uploads are taken in turns of one chunk that ends inside a TLS record, so
// that a turn often ends with bytes left in OpenSSL.
constexpr size_t RECEIVE_CHUNK = 100000;
const char GREETING[] = "hello\n";

} // namespace

// One connection: the way a control or data socket of the engine drives its
// TLS session from the socket's notifications.
class CTlsTestServer::CConnection : public CAsyncSocket
{
public:
    CConnection(CTlsTestServer& server, int nIndex)
        : CAsyncSocket(server.m_Loop),
          m_Server(server),
          m_nIndex(nIndex),
          m_Transport(*this),
          m_Session(server.Context(), m_Transport, server.Role(nIndex))
    {
    }
    void Start(Handle hSocket)
    {
        if (!Attach(hSocket)) {
            m_Record.strError = "attach failed";
            Finish(TLS_FAILED);
            return;
        }
        Step();
    }

    // ResumedBy compares sessions through this, also those of connections long finished, so a
    // connection must keep its session after Close.
    const CTlsSession& Session() const { return m_Session; }

protected:
    void OnReceive(int /*nError*/) override { Step(); }
    void OnSend(int /*nError*/) override { Step(); }
    // The client closed or reset the TCP connection before TLS said so.
    void OnClose(int nError) override
    {
        // An ending already recorded stands; without this test a late TCP close would overwrite
        // it.
        if (m_bFinished)
            return;
        m_Record.strError = nError ? std::strerror(nError) : "closed without close_notify";
        Close();
        Finish(nError ? TLS_FAILED : TLS_EOF);
    }

private:
    enum class EState
    {
        HANDSHAKE,
        SERVING,
        SHUTTING_DOWN,
        FINISHED,
    };

    // Runs the stages with separate tests instead of else branches, so one call can go from the
    // handshake through a short reply into the shutdown. Once the state is FINISHED no test
    // matches, so a leftover posted call does nothing.
    void Step()
    {
        if (m_State == EState::HANDSHAKE && !StepHandshake())
            return;
        if (m_State == EState::SERVING) {
            switch (m_Server.Behaviour()) {
            case ETlsBehaviour::GREET:
                StepGreet();
                break;
            case ETlsBehaviour::SEND_FILE:
                StepSend();
                break;
            case ETlsBehaviour::RECEIVE_FILE:
                StepReceive();
                break;
            }
        }
        if (m_State == EState::SHUTTING_DOWN)
            StepShutDown();
    }

    bool StepHandshake()
    {
        ETlsStatus eStatus = m_Session.Handshake();
        if (IsTlsWaiting(eStatus))
            return false;
        m_Record.nHandshakeStatus = eStatus;
        if (eStatus != TLS_DONE) {
            m_Record.strError = m_Session.GetErrorText();
            Close();
            Finish(eStatus);
            return false;
        }
        m_Record.strProtocol = m_Session.GetProtocol();
        m_Record.strCipher = m_Session.GetCipher();
        m_Record.bResumed = m_Session.WasResumed();
        m_Record.resumes = m_Server.ResumedBy(m_nIndex);
        // Published before the data starts, so a WaitFinished that times out still returns the
        // handshake details.
        m_Server.Update(m_nIndex, m_Record);
        if (!OpenFile())
            return false;
        m_State = EState::SERVING;
        return true;
    }

    // Opens the file before serving begins. Uploads get one file each: with the path /tmp/up,
    // connection 2 writes /tmp/up2.
    bool OpenFile()
    {
        ETlsBehaviour behaviour = m_Server.Behaviour();
        if (behaviour == ETlsBehaviour::GREET)
            return true;
        bool bSend = behaviour == ETlsBehaviour::SEND_FILE;
        bool bOpen = bSend ? m_File.OpenForReading(m_Server.File())
                           : m_File.OpenForWriting(m_Server.File() + std::to_string(m_nIndex));
        if (!bOpen) {
            m_Record.strError = "cannot open the file";
            Close();
            Finish(TLS_FAILED);
            return false;
        }
        m_nEnd = m_File.GetLength();
        if (!bSend)
            SetDataExpected(true);
        return true;
    }

    void StepGreet()
    {
        if (m_Session.Write(GREETING, sizeof GREETING - 1) < 0) {
            EndWith(m_Session.GetStatus());
            return;
        }
        m_nCloseStatus = TLS_DONE;
        m_State = EState::SHUTTING_DOWN;
    }

    // Sends from offset nBytes, which also keeps the place between calls. If every chunk goes out
    // whole, a 10 MiB file takes turns of 4, 4 and 2 MiB. An empty file skips the loop and goes
    // straight to the shutdown.
    void StepSend()
    {
        uint64_t nTurnEnd = m_Record.nBytes + TURN_BYTES;
        while (m_Record.nBytes < m_nEnd) {
            if (m_Record.nBytes >= nTurnEnd) {
                // The turn ends here by choice and not because the socket is full, so the next
                // call has to be requested.
                RequestSend();
                return;
            }
            size_t nChunk = static_cast<size_t>(std::min<uint64_t>(m_nEnd - m_Record.nBytes, FILE_CHUNK));
            int64_t nSent = m_Session.SendFile(m_File, m_Record.nBytes, nChunk);
            if (nSent < 0 && m_Session.GetStatus() == TLS_WANT_WRITE)
                return;
            if (nSent <= 0) {
                EndWith(nSent == 0 ? TLS_FAILED : m_Session.GetStatus());
                return;
            }
            m_Record.nBytes += static_cast<uint64_t>(nSent);
        }
        m_nCloseStatus = TLS_DONE;
        m_State = EState::SHUTTING_DOWN;
    }

    void StepReceive()
    {
        uint64_t nTaken = 0;
        // A full TLS record carries 16384 bytes, so 100000 bytes are six records and 1696 bytes of
        // a seventh. The limit is tested before each read, so a turn can pass it by almost one
        // chunk.
        while (nTaken < RECEIVE_CHUNK) {
            bool bWriteFailed = false;
            int64_t nReceived = m_Session.ReceiveToFile(m_File, RECEIVE_CHUNK, &bWriteFailed);
            if (nReceived > 0) {
                nTaken += static_cast<uint64_t>(nReceived);
                m_Record.nBytes += static_cast<uint64_t>(nReceived);
                continue;
            }
            if (nReceived == 0) {
                m_nCloseStatus = TLS_CLOSED;
                m_State = EState::SHUTTING_DOWN;
                return;
            }
            int nStatus = m_Session.GetStatus();
            if (nStatus != TLS_WANT_READ && nStatus != TLS_WANT_WRITE)
                EndWith(nStatus);
            return;
        }
        // OpenSSL may hold records the socket no longer announces.
        if (m_Session.HasBufferedInput()) {
            m_Record.bSawBufferedInput = true;
            // Posting instead of looping lets other connections run first. Capturing this relies
            // on connections being destroyed only after the loop thread has ended.
            Loop().Post([this] { Step(); });
        }
    }

    void StepShutDown()
    {
        ETlsStatus eStatus = m_Session.ShutDown();
        if (IsTlsWaiting(eStatus))
            return;
        if (eStatus != TLS_DONE) {
            EndWith(eStatus);
            return;
        }
        Close();
        Finish(m_nCloseStatus);
    }

    void EndWith(int nStatus)
    {
        m_Record.strError = m_Session.GetErrorText();
        Close();
        Finish(nStatus);
    }

    void Finish(int nEndStatus)
    {
        m_State = EState::FINISHED;
        m_bFinished = true;
        m_Record.bFinished = true;
        m_Record.nEndStatus = nEndStatus;
        m_Server.Update(m_nIndex, m_Record);
    }

    CTlsTestServer& m_Server;
    const int m_nIndex;
    // Declared before the session, which is built over it and is therefore destroyed first.
    CAsyncSocketTransport m_Transport;
    CTlsSession m_Session;
    EState m_State = EState::HANDSHAKE;
    STlsConnectionRecord m_Record;
    bool m_bFinished = false;
    CFile m_File;
    uint64_t m_nEnd = 0;
    int m_nCloseStatus = TLS_DONE;
};

CTlsTestServer::CTlsTestServer(std::shared_ptr<const CTlsContext> pContext, ETlsBehaviour behaviour,
                               std::string strFile)
    : m_pContext(std::move(pContext)), m_Behaviour(behaviour), m_strFile(std::move(strFile))
{
    m_hListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the system picks a free one and getsockname reads it back; if any of
    // the calls fails, m_nPort stays 0.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLength = sizeof address;
    if (m_hListener >= 0 && ::bind(m_hListener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(m_hListener, 16) == 0 &&
        ::getsockname(m_hListener, reinterpret_cast<sockaddr*>(&address), &nLength) == 0)
        m_nPort = ntohs(address.sin_port);
    m_LoopThread = std::thread([this] { m_Loop.Run(); });
    m_AcceptThread = std::thread([this] { AcceptLoop(); });
}

CTlsTestServer::~CTlsTestServer()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bStopping = true;
    }
    // The order matters: no new connection can be posted once the accepting thread is gone, and
    // the connections may go only when the loop thread no longer runs their code.
    m_AcceptThread.join();
    m_Loop.Quit();
    m_LoopThread.join();
    m_Connections.clear();
    if (m_hListener >= 0)
        ::close(m_hListener);
}

void CTlsTestServer::AcceptLoop()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            if (m_bStopping)
                return;
        }
        pollfd pfd{m_hListener, POLLIN, 0};
        // The wait of 50 ms bounds how long the destructor waits for this thread to see
        // m_bStopping.
        if (::poll(&pfd, 1, 50) <= 0)
            continue;
        int hSocket = ::accept4(m_hListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (hSocket < 0)
            continue;
        int nIndex;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            // The index is the order of acceptance, and the record exists before the connection
            // object, so ConnectionCount includes a client not yet served.
            nIndex = static_cast<int>(m_Records.size());
            m_Records.emplace_back();
        }
        m_Loop.Post([this, nIndex, hSocket] {
            m_Connections.resize(std::max<size_t>(m_Connections.size(), static_cast<size_t>(nIndex) + 1));
            m_Connections[static_cast<size_t>(nIndex)] = std::make_unique<CConnection>(*this, nIndex);
            // Started only once it is in the vector, because a handshake that completes looks this
            // connection up there through ResumedBy.
            m_Connections[static_cast<size_t>(nIndex)]->Start(hSocket);
        });
    }
}

void CTlsTestServer::SetRoles(std::vector<ETlsRole> roles)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // A role is read when its connection object is built, so roles set after that do not reach the
    // connection.
    m_Roles = std::move(roles);
}

ETlsRole CTlsTestServer::Role(int nConnection)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Roles.empty())
        return TLS_ROLE_DATA;
    // With two roles set, connection 0 gets the first, and connections 1 and 5 both get the
    // second, as min(5, 1) is 1.
    return m_Roles[std::min(static_cast<size_t>(nConnection), m_Roles.size() - 1)];
}

void CTlsTestServer::Update(int nConnection, const STlsConnectionRecord& record)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Records[static_cast<size_t>(nConnection)] = record;
    m_Changed.notify_all();
}

std::vector<int> CTlsTestServer::ResumedBy(int nConnection)
{
    std::vector<int> resumed;
    const CTlsSession& session = m_Connections[static_cast<size_t>(nConnection)]->Session();
    for (int nEarlier = 0; nEarlier < nConnection; ++nEarlier) {
        const auto& pEarlier = m_Connections[static_cast<size_t>(nEarlier)];
        if (pEarlier && session.IsResumptionOf(pEarlier->Session()))
            resumed.push_back(nEarlier);
    }
    return resumed;
}

STlsConnectionRecord CTlsTestServer::WaitFinished(int nConnection, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Changed.wait_for(lock, timeout, [&] {
        return static_cast<int>(m_Records.size()) > nConnection &&
               m_Records[static_cast<size_t>(nConnection)].bFinished;
    });
    // No such client came in time: the default record has both statuses at -1 and bFinished false.
    if (static_cast<int>(m_Records.size()) <= nConnection)
        return STlsConnectionRecord();
    return m_Records[static_cast<size_t>(nConnection)];
}

int CTlsTestServer::ConnectionCount()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return static_cast<int>(m_Records.size());
}
