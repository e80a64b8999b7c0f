#pragma once
#include "platform/TlsContext.h"
#include "platform/TlsSessionFamily.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFile;
class CTlsTransport;
struct bio_st;
struct ssl_st;

// Where a TLS step stands (the result of Handshake and ShutDown, and
// GetStatus after a call that returned -1).
enum ETlsStatus : int
{
    TLS_DONE = 0,
    // Call again when the socket is readable (OnReceive) or writable
    // (OnSend); the transport has already armed that notification.
    TLS_WANT_READ = 1,
    TLS_WANT_WRITE = 2,
    // The client ended the TLS session with close_notify: everything it
    // sent has arrived.
    TLS_CLOSED = 3,
    // The client closed the connection without close_notify: what arrived
    // may have been cut short.
    TLS_EOF = 4,
    // A refused handshake, a protocol error or a broken connection;
    // GetErrorText says which. Nothing more can be sent or received.
    TLS_FAILED = 5,
};

// The step goes on at the socket's next notification.
constexpr bool IsTlsWaiting(ETlsStatus eStatus)
{
    return eStatus == TLS_WANT_READ || eStatus == TLS_WANT_WRITE;
}

// The connection a session secures. Control sessions keep no buffers while
// idle; data sessions issue no tickets (clients resume their control
// connection's session) and read ahead.
enum ETlsRole : int
{
    TLS_ROLE_CONTROL = 0,
    TLS_ROLE_DATA = 1,
};

// The server's side of TLS on one connection, over a non-blocking transport
// (the connection's CAsyncSocket). Everything runs on the connection's
// thread; the context may be shared with other threads' sessions.
//
// The calls mirror the socket calls they replace, so a connection switches
// to TLS by calling these instead of its socket's:
//   Receive -> Read, Send -> Write, SendAll -> WriteAll,
//   SendFile -> SendFile, ReceiveToFile -> ReceiveToFile (given the CFile
//   rather than its handle: the bytes pass through user memory here).
// Two differences: OpenSSL may hold received bytes that the socket no
// longer announces (HasBufferedInput), and a session must be shut down
// (ShutDown reaching TLS_DONE) before its socket is closed, or the last bytes
// taken by Write or SendFile and the close_notify are lost.
class CTlsSession
{
public:
    CTlsSession(std::shared_ptr<const CTlsContext> pContext, CTlsTransport& transport, ETlsRole eRole);
    ~CTlsSession();
    CTlsSession(const CTlsSession&) = delete;
    CTlsSession& operator=(const CTlsSession&) = delete;

    // One step of the server's handshake: TLS_DONE once established, else
    // TLS_WANT_READ, TLS_WANT_WRITE, TLS_EOF or TLS_FAILED.
    ETlsStatus Handshake();
    bool IsEstablished() const { return m_bEstablished; }

    // >0 bytes read; 0 the client's close_notify; -1: GetStatus() is
    // TLS_WANT_READ (nothing more yet), TLS_WANT_WRITE, TLS_EOF or TLS_FAILED.
    // One call reads at most one TLS record: read until -1.
    int64_t Read(void* pBuffer, size_t nLength);
    // >0 bytes taken (at most WRITE_CHUNK); -1: GetStatus() is
    // TLS_WANT_WRITE (call again at OnSend) or TLS_FAILED. Bytes taken while
    // the socket was full are kept and go out first at the next call.
    int64_t Write(const void* pData, size_t nLength);
    // Blocks until everything is sent (the transport's SendAll); FALSE on
    // failure. For replies on the control connection.
    bool WriteAll(const void* pData, size_t nLength);
    // Reads up to WRITE_CHUNK bytes of a file at an offset and writes them:
    // results as Write; 0 when the file has nothing at that offset.
    int64_t SendFile(CFile& file, uint64_t nOffset, size_t nLength);
    // Reads what has arrived (up to nLength, at most READ_CHUNK) and appends
    // it to a file: >0 bytes; 0 the client's close_notify; -1 as Read, or a
    // failed write to the file with *pbWriteFailed set. Bytes that arrived
    // before a close are returned first; the close comes at the next call.
    int64_t ReceiveToFile(CFile& file, size_t nLength, bool* pbWriteFailed);
    // Sends the bytes still kept by Write or SendFile and then close_notify:
    // TLS_DONE when both are out (the client's close_notify is not awaited),
    // else TLS_WANT_WRITE or TLS_FAILED.
    ETlsStatus ShutDown();

    // Received bytes that OpenSSL holds although the socket may not be
    // readable any more: read on without waiting for OnReceive.
    bool HasBufferedInput() const;
    ETlsStatus GetStatus() const { return m_eStatus; }
    // "TLS handshake failed: unsupported protocol", for the trace.
    const std::string& GetErrorText() const { return m_strError; }

    // After the handshake: the session was resumed, and resumed from the
    // session of that other connection (the control connection's, for a
    // data connection) or from one resumed from the same full handshake.
    bool WasResumed() const;
    bool IsResumptionOf(const CTlsSession& other) const;
    std::string GetProtocol() const; // "TLSv1.3"
    std::string GetCipher() const;   // "TLS_AES_256_GCM_SHA384"
    // The context a data connection of this control connection must use.
    const std::shared_ptr<const CTlsContext>& GetContext() const { return m_pContext; }

    static constexpr size_t WRITE_CHUNK = size_t{64} * 1024;
    static constexpr size_t READ_CHUNK = size_t{256} * 1024;
    // Data connections read ahead: one read takes up to this many bytes of
    // records from the socket.
    static constexpr size_t DATA_INPUT_BUFFER = size_t{128} * 1024;

    // What the transport hands OpenSSL: the session's link to its socket.
    struct SLink
    {
        CTlsTransport* pTransport = nullptr;
        bool bBlocking = false;    // writes wait until taken (WriteAll)
        bool bEndOfStream = false; // the client closed the connection
        int nError = 0;            // the transport's failure, errno
    };

private:
    ETlsStatus Fail(const char* pOperation, int nResult);
    bool FlushPending();
    int64_t WriteChunk(const uint8_t* pData, size_t nLength);
    bool WriteWhole(const void* pData, size_t nLength);
    int64_t TakeDeferredClose();

    std::shared_ptr<const CTlsContext> m_pContext;
    SLink m_Link;
    ssl_st* m_pSsl = nullptr;
    TlsFamilyTag m_NewFamilyTag{};
    bool m_bEstablished = false;
    bool m_bShutDown = false;
    bool m_bBroken = false;
    ETlsStatus m_eStatus = TLS_DONE;
    ETlsStatus m_eDeferredClose = TLS_DONE;
    std::string m_strError;
    std::vector<uint8_t> m_WriteBuffer;
    size_t m_nPendingLength = 0;
    std::vector<uint8_t> m_ReadBuffer;
};
