#pragma once
#include "platform/MessageLoop.h"

#include <asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class CFile;

// A non-blocking stream socket (IPv4 or IPv6) owned by one thread, whose notifications
// are dispatched by that thread's message loop:
//   OnReceive  data can be read (re-armed by the next Receive call);
//   OnClose    the peer closed or reset the connection (reported once);
//   OnSend     after a connect, and after a send that would have blocked;
//   OnAccept   a listening socket has a connection pending;
//   OnConnect  an outgoing connection attempt has completed.
// Every operation must be called on the owning thread. A failed operation
// leaves its error number (errno values; EWOULDBLOCK for "would block") in
// GetLastError().
class CAsyncSocket
{
public:
    explicit CAsyncSocket(CMessageLoop& loop);
    virtual ~CAsyncSocket();
    CAsyncSocket(const CAsyncSocket&) = delete;
    CAsyncSocket& operator=(const CAsyncSocket&) = delete;

    using Handle = int;
    static constexpr Handle INVALID_HANDLE = -1;

    // Takes over a connected handle (for instance one accepted on another
    // thread) and starts its notifications.
    bool Attach(Handle hSocket);
    // Listens on the given port (0: the system picks) of one local address,
    // IPv4 or IPv6 ("0.0.0.0" every IPv4 address, "::" every IPv6 one), with
    // address reuse: a port whose earlier connections linger in TIME_WAIT can
    // be listened on again at once; one in real use cannot. An IPv6 listener
    // takes IPv6 only, so "0.0.0.0" and "::" can be listened on side by side
    // on one port.
    bool Listen(const std::string& strAddress, uint16_t nPort, int nBacklog);
    // Accepts a pending connection; the caller owns the returned handle.
    // OnAccept comes again only after an Accept that found nothing pending,
    // so a handler accepts until INVALID_HANDLE. When the process or the
    // system is out of descriptors (EMFILE, ENFILE) or memory, the pending
    // connection stays and OnAccept does not come again until
    // ResumeAccepting: asking at once would only fail again.
    Handle Accept();
    void ResumeAccepting();
    static bool IsOutOfResources(int nError);
    // Starts connecting to an IPv4 or IPv6 address; OnConnect reports the
    // result.
    bool Connect(const std::string& strHost, uint16_t nPort);

    // >0 bytes read; 0 the peer closed; -1 failure (GetLastError).
    int64_t Receive(void* pBuffer, size_t nLength);
    // >0 bytes taken; -1 failure, EWOULDBLOCK arms OnSend.
    int64_t Send(const void* pData, size_t nLength);
    // Sends straight from a file at an offset; same results as Send.
    int64_t SendFile(int hFile, uint64_t nOffset, size_t nLength);
    // While data is expected (an upload), readiness goes straight to
    // OnReceive without the peek that tells data from a close: the receive
    // itself then reports the close (0) or the reset (-1).
    void SetDataExpected(bool bExpected) { m_bDataExpected = bExpected; }
    // Asks for an OnSend at the loop's next turn (when the socket can take
    // more), so that other notifications get their turn in between.
    void RequestSend() { ArmWrite(); }
    // Moves received bytes into a file: one receive (of up to 1 MiB, the
    // buffer growing with the upload), then writes until the file has all of
    // it. Same results as Receive; on a failed write to the file, -1 with
    // *pbWriteFailed set.
    int64_t ReceiveToFile(CFile& file, size_t nLength, bool* pbWriteFailed);
    // Blocks until every byte is taken; FALSE on failure, when the owning
    // loop was asked to quit meanwhile, or when the send deadline passes
    // first (ETIMEDOUT): a peer that never reads cannot hold the thread.
    bool SendAll(const void* pData, size_t nLength);
    // For the next SendAll calls; none until set.
    void SetSendDeadline(std::chrono::steady_clock::time_point deadline) { m_SendDeadline = deadline; }
    // Readable with a zero timeout: 1 yes, 0 no, -1 failure.
    int PollReadable();
    // Peeks one byte: 1 a byte is waiting, 0 orderly close, -1 failure.
    int PeekByte();

    // Sends small writes at once instead of holding one back until the
    // previous one is acknowledged: a reply that follows another (150, then
    // 226) would otherwise wait for the client's delayed acknowledgement.
    void SetNoDelay();
    // Bounds what the system holds for a peer that does not read (the
    // kernel doubles the figure for its own bookkeeping); left alone, a send
    // buffer grows to megabytes.
    void LimitSendBuffer(int nBytes);
    // Acknowledges what has arrived now instead of after the delayed-ACK
    // pause: a peer whose small last write is unacknowledged holds its next
    // one back (Nagle) until then.
    void AcknowledgeNow();
    void ShutDownSend();
    void Close();
    // Gives up the connected handle to the caller, who then owns it; the
    // socket is closed as far as this object is concerned. INVALID_HANDLE
    // when there is none.
    Handle ReleaseHandle();
    bool IsOpen() const;
    bool IsListening() const;
    int GetLastError() const { return m_nLastError; }

    // Addresses in their usual text: "192.0.2.7", "2001:db8::7".
    bool GetPeerAddress(std::string& strAddress, uint16_t* pPort = nullptr) const;
    bool GetLocalAddress(std::string& strAddress, uint16_t* pPort = nullptr) const;
    // The connection (or the listener) is over IPv6.
    bool IsIPv6() const;
    // The local port (of the listener, when listening); 0 when there is none.
    uint16_t GetLocalPort() const;

    CMessageLoop& Loop() { return m_Loop; }

    // For handles not (yet) attached to a socket object.
    static bool PeerAddressOf(Handle hSocket, std::string& strAddress);
    // As much of the text as the socket takes at once, without waiting: the
    // one reply to a connection about to be closed.
    static void SendAtOnce(Handle hSocket, const std::string& strText);
    // Waits up to the time given for bytes to arrive and copies up to
    // nLength of those there without taking them: their count, 0 when the
    // peer has closed, -1 on an error or when nothing came in time (nError
    // then says which: EWOULDBLOCK for the time).
    static int64_t PeekWithin(Handle hSocket, void* pBuffer, size_t nLength, std::chrono::milliseconds wait,
                              int& nError);
    // Takes up to nLength bytes already there, without waiting.
    static int64_t ReceiveAtOnce(Handle hSocket, void* pBuffer, size_t nLength);
    static void CloseHandle(Handle hSocket);

protected:
    virtual void OnReceive(int /*nError*/) {}
    virtual void OnSend(int /*nError*/) {}
    virtual void OnAccept(int /*nError*/) {}
    virtual void OnConnect(int /*nError*/) {}
    virtual void OnClose(int /*nError*/) {}

private:
    void ArmRead();
    void ArmWrite();
    void ArmAccept();
    void OnReadable();
    void GrowFileBuffer();
    template <class Handler> auto Guard(Handler handler);
    // The local end of the connection or listener, asked of the system once
    // (a PASV asks for it four times); FALSE when there is none.
    bool LocalEndpoint(asio::ip::tcp::endpoint& endpoint) const;

    CMessageLoop& m_Loop;
    asio::ip::tcp::socket m_Socket;
    asio::ip::tcp::acceptor m_Acceptor;
    std::shared_ptr<int> m_pAlive;
    uint64_t m_nGeneration = 0;
    bool m_bReadArmed = false;
    bool m_bWriteArmed = false;
    bool m_bCloseReported = false;
    bool m_bDataExpected = false;
    std::unique_ptr<char[]> m_pFileBuffer; // ReceiveToFile's, from its first call
    size_t m_nFileBufferSize = 0;
    int m_nLastError = 0;
    mutable asio::ip::tcp::endpoint m_LocalEndpoint;
    mutable bool m_bLocalEndpointKnown = false;
    bool m_bConnectedEnd = false; // attached, or connected by Connect
    std::chrono::steady_clock::time_point m_SendDeadline = std::chrono::steady_clock::time_point::max();
};
