#include "platform/TlsSession.h"

#include "platform/File.h"

#include "platform/TlsTransport.h"

#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

using SLink = CTlsSession::SLink;

SLink* LinkOf(BIO* pBio)
{
    return static_cast<SLink*>(BIO_get_data(pBio));
}

int ReadFromTransport(BIO* pBio, char* pBuffer, size_t nLength, size_t* pnRead)
{
    SLink* pLink = LinkOf(pBio);
    BIO_clear_retry_flags(pBio);
    *pnRead = 0;
    int64_t n = pLink->pTransport->Receive(pBuffer, nLength);
    if (n > 0) {
        *pnRead = static_cast<size_t>(n);
        return 1;
    }
    if (n == 0) {
        pLink->bEndOfStream = true;
        return 0;
    }
    int nError = pLink->pTransport->GetLastError();
    if (nError == EWOULDBLOCK)
        BIO_set_retry_read(pBio);
    else
        pLink->nError = nError;
    return 0;
}

int WriteToTransport(BIO* pBio, const char* pData, size_t nLength, size_t* pnWritten)
{
    SLink* pLink = LinkOf(pBio);
    BIO_clear_retry_flags(pBio);
    *pnWritten = 0;
    if (pLink->bBlocking) {
        if (!pLink->pTransport->SendAll(pData, nLength)) {
            pLink->nError = pLink->pTransport->GetLastError();
            return 0;
        }
        *pnWritten = nLength;
        return 1;
    }
    int64_t n = pLink->pTransport->Send(pData, nLength);
    if (n > 0) {
        *pnWritten = static_cast<size_t>(n);
        return 1;
    }
    int nError = pLink->pTransport->GetLastError();
    if (n < 0 && nError == EWOULDBLOCK)
        BIO_set_retry_write(pBio);
    else
        pLink->nError = n < 0 ? nError : EPIPE;
    return 0;
}

long ControlTransport(BIO* pBio, int nCommand, long /*nArgument*/, void* /*pArgument*/)
{
    switch (nCommand) {
    case BIO_CTRL_FLUSH:
        return 1; // every write goes straight to the socket
    case BIO_CTRL_EOF:
        return LinkOf(pBio)->bEndOfStream ? 1 : 0;
    default:
        return 0;
    }
}

int CreateTransportBio(BIO* pBio)
{
    BIO_set_init(pBio, 1);
    return 1;
}

// OpenSSL reads and writes through the connection's own socket calls, so
// the socket's readiness notifications stay armed exactly as without TLS.
const BIO_METHOD* TransportMethod()
{
    static BIO_METHOD* s_pMethod = [] {
        BIO_METHOD* pMethod = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "quorix transport");
        BIO_meth_set_read_ex(pMethod, ReadFromTransport);
        BIO_meth_set_write_ex(pMethod, WriteToTransport);
        BIO_meth_set_ctrl(pMethod, ControlTransport);
        BIO_meth_set_create(pMethod, CreateTransportBio);
        return pMethod;
    }();
    return s_pMethod;
}

const char* LegacyVersionName(int nVersion)
{
    switch (nVersion) {
    case SSL3_VERSION:
        return "SSLv3";
    case TLS1_VERSION:
        return "TLSv1";
    case TLS1_1_VERSION:
        return "TLSv1.1";
    default:
        return nullptr;
    }
}

bool IsUnexpectedEnd(unsigned long nError)
{
    return ERR_GET_LIB(nError) == ERR_LIB_SSL && ERR_GET_REASON(nError) == SSL_R_UNEXPECTED_EOF_WHILE_READING;
}

bool IsUnsupportedVersion(unsigned long nError)
{
    return ERR_GET_LIB(nError) == ERR_LIB_SSL && ERR_GET_REASON(nError) == SSL_R_UNSUPPORTED_PROTOCOL;
}

} // namespace

CTlsSession::CTlsSession(std::shared_ptr<const CTlsContext> pContext, CTlsTransport& transport, ETlsRole eRole)
    : m_pContext(std::move(pContext))
{
    m_Link.pTransport = &transport;
    m_pSsl = SSL_new(m_pContext->Native());
    BIO* pBio = m_pSsl ? BIO_new(TransportMethod()) : nullptr;
    if (!pBio || RAND_bytes(m_NewFamilyTag.data(), static_cast<int>(m_NewFamilyTag.size())) != 1) {
        m_strError = "TLS cannot be set up: out of memory";
        m_eStatus = TLS_FAILED;
        m_bBroken = true;
        BIO_free(pBio);
        return;
    }
    BIO_set_data(pBio, &m_Link);
    SSL_set_bio(m_pSsl, pBio, pBio);
    SSL_set_accept_state(m_pSsl);
    SetNewFamilyTag(m_pSsl, &m_NewFamilyTag);
    if (eRole == TLS_ROLE_CONTROL) {
        SSL_set_mode(m_pSsl, SSL_MODE_RELEASE_BUFFERS);
    } else {
        SSL_set_num_tickets(m_pSsl, 0);
        SSL_set_read_ahead(m_pSsl, 1);
        SSL_set_default_read_buffer_len(m_pSsl, DATA_INPUT_BUFFER);
    }
}

CTlsSession::~CTlsSession()
{
    if (!m_pSsl)
        return;
    // A connection that ended without close_notify (a reset, ABOR) is no
    // sign that its session was attacked: keep it resumable. After a TLS
    // protocol failure OpenSSL has already dropped it.
    if (m_bEstablished && !m_bShutDown)
        SSL_set_shutdown(m_pSsl, SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
    SSL_free(m_pSsl);
}

// The status of a call that did not succeed, with its reason as text for
// the trace when it ends the session.
ETlsStatus CTlsSession::Fail(const char* pOperation, int nResult)
{
    int nError = SSL_get_error(m_pSsl, nResult);
    unsigned long nFirst = ERR_peek_error();
    switch (nError) {
    case SSL_ERROR_WANT_READ:
        m_eStatus = TLS_WANT_READ;
        return m_eStatus;
    case SSL_ERROR_WANT_WRITE:
        m_eStatus = TLS_WANT_WRITE;
        return m_eStatus;
    case SSL_ERROR_ZERO_RETURN:
        m_eStatus = TLS_CLOSED;
        return m_eStatus;
    default:
        break;
    }
    m_bBroken = true;
    std::string strReason;
    if (IsUnexpectedEnd(nFirst) || (nError == SSL_ERROR_SYSCALL && m_Link.nError == 0)) {
        m_eStatus = TLS_EOF;
        strReason = "the client closed the connection without close_notify";
    } else if (nError == SSL_ERROR_SYSCALL) {
        m_eStatus = TLS_FAILED;
        strReason = std::strerror(m_Link.nError);
    } else {
        m_eStatus = TLS_FAILED;
        const char* pReason = nFirst ? ERR_reason_error_string(nFirst) : nullptr;
        strReason = pReason ? pReason : "protocol error";
        const char* pOffered = LegacyVersionName(SSL_client_version(m_pSsl));
        if (IsUnsupportedVersion(nFirst) && pOffered)
            strReason += std::string(" (the client offers ") + pOffered + " at most)";
    }
    m_strError = std::string("TLS ") + pOperation + " failed: " + strReason;
    ERR_clear_error();
    return m_eStatus;
}

ETlsStatus CTlsSession::Handshake()
{
    if (m_bBroken)
        return m_eStatus;
    if (m_bEstablished)
        return TLS_DONE;
    ERR_clear_error();
    int nResult = SSL_do_handshake(m_pSsl);
    if (nResult == 1) {
        m_bEstablished = true;
        m_eStatus = TLS_DONE;
        return TLS_DONE;
    }
    ETlsStatus eStatus = Fail("handshake", nResult);
    if (eStatus == TLS_CLOSED) {
        // A close_notify in place of a handshake ends it as surely.
        m_bBroken = true;
        m_eStatus = TLS_FAILED;
        m_strError = "TLS handshake failed: the client ended the session before it began";
    }
    return m_eStatus;
}

int64_t CTlsSession::Read(void* pBuffer, size_t nLength)
{
    if (m_eDeferredClose != TLS_DONE)
        return TakeDeferredClose();
    if (m_bBroken)
        return -1;
    if (nLength == 0)
        return 0;
    ERR_clear_error();
    size_t nRead = 0;
    int nResult = SSL_read_ex(m_pSsl, pBuffer, nLength, &nRead);
    if (nResult == 1)
        return static_cast<int64_t>(nRead);
    return Fail("read", nResult) == TLS_CLOSED ? 0 : -1;
}

int64_t CTlsSession::TakeDeferredClose()
{
    m_eStatus = m_eDeferredClose;
    m_eDeferredClose = TLS_DONE;
    return m_eStatus == TLS_CLOSED ? 0 : -1;
}

// Writes one chunk; when the socket is full, what OpenSSL has not sent yet
// of it is kept in m_WriteBuffer (OpenSSL needs the same bytes again), and
// the chunk counts as taken.
int64_t CTlsSession::WriteChunk(const uint8_t* pData, size_t nLength)
{
    ERR_clear_error();
    size_t nWritten = 0;
    int nResult = SSL_write_ex(m_pSsl, pData, nLength, &nWritten);
    if (nResult == 1)
        return static_cast<int64_t>(nWritten);
    ETlsStatus eStatus = Fail("write", nResult);
    if (eStatus != TLS_WANT_WRITE && eStatus != TLS_WANT_READ)
        return -1;
    if (pData != m_WriteBuffer.data()) {
        m_WriteBuffer.resize(WRITE_CHUNK);
        std::memcpy(m_WriteBuffer.data(), pData, nLength);
    }
    m_nPendingLength = nLength;
    return static_cast<int64_t>(nLength);
}

bool CTlsSession::FlushPending()
{
    if (!WriteWhole(m_WriteBuffer.data(), m_nPendingLength))
        return false;
    m_nPendingLength = 0;
    return true;
}

int64_t CTlsSession::Write(const void* pData, size_t nLength)
{
    if (m_bBroken || !FlushPending())
        return -1;
    if (nLength == 0)
        return 0;
    return WriteChunk(static_cast<const uint8_t*>(pData), std::min(nLength, WRITE_CHUNK));
}

// TRUE once all the bytes are written; otherwise the status says why
// (TLS_WANT_WRITE: again with the same bytes). Whether it waits for the
// socket is the link's choice (bBlocking).
bool CTlsSession::WriteWhole(const void* pData, size_t nLength)
{
    if (nLength == 0)
        return true;
    ERR_clear_error();
    size_t nWritten = 0;
    int nResult = SSL_write_ex(m_pSsl, pData, nLength, &nWritten);
    if (nResult == 1)
        return true;
    Fail("write", nResult);
    return false;
}

bool CTlsSession::WriteAll(const void* pData, size_t nLength)
{
    if (m_bBroken)
        return false;
    // Whatever an earlier write left behind goes first.
    m_Link.bBlocking = true;
    bool bDone = FlushPending() && WriteWhole(pData, nLength);
    m_Link.bBlocking = false;
    return bDone;
}

int64_t CTlsSession::SendFile(CFile& file, uint64_t nOffset, size_t nLength)
{
    if (m_bBroken || !FlushPending())
        return -1;
    m_WriteBuffer.resize(WRITE_CHUNK);
    nLength = std::min(nLength, WRITE_CHUNK);
    int64_t nRead = file.ReadAt(m_WriteBuffer.data(), nLength, nOffset);
    if (nRead < 0) {
        m_eStatus = TLS_FAILED;
        m_strError = std::string("TLS write failed: the file cannot be read: ") + std::strerror(errno);
        return -1;
    }
    if (nRead == 0)
        return 0;
    return WriteChunk(m_WriteBuffer.data(), static_cast<size_t>(nRead));
}

int64_t CTlsSession::ReceiveToFile(CFile& file, size_t nLength, bool* pbWriteFailed)
{
    *pbWriteFailed = false;
    if (m_eDeferredClose != TLS_DONE)
        return TakeDeferredClose();
    if (m_bBroken)
        return -1;
    m_ReadBuffer.resize(READ_CHUNK);
    nLength = std::min(nLength, READ_CHUNK);
    size_t nTaken = 0;
    ETlsStatus eStatus = TLS_DONE;
    // Several records at once, so that the file gets large writes.
    while (nTaken < nLength) {
        ERR_clear_error();
        size_t nRead = 0;
        int nResult = SSL_read_ex(m_pSsl, m_ReadBuffer.data() + nTaken, nLength - nTaken, &nRead);
        if (nResult != 1) {
            eStatus = Fail("read", nResult);
            break;
        }
        nTaken += nRead;
    }
    if (nTaken == 0)
        return eStatus == TLS_CLOSED ? 0 : -1;
    if (!file.Write(m_ReadBuffer.data(), nTaken)) {
        m_eStatus = TLS_FAILED;
        m_strError = std::string("TLS read failed: the file cannot be written: ") + std::strerror(errno);
        *pbWriteFailed = true;
        return -1;
    }
    if (eStatus == TLS_CLOSED || eStatus == TLS_EOF || eStatus == TLS_FAILED)
        m_eDeferredClose = eStatus;
    m_eStatus = TLS_DONE;
    return static_cast<int64_t>(nTaken);
}

ETlsStatus CTlsSession::ShutDown()
{
    if (m_bShutDown)
        return TLS_DONE;
    if (m_bBroken || !m_bEstablished) {
        m_eStatus = TLS_FAILED;
        return m_eStatus;
    }
    if (!FlushPending())
        return m_eStatus;
    ERR_clear_error();
    int nResult = SSL_shutdown(m_pSsl);
    if (nResult >= 0) {
        // 0: our close_notify is out; the client's is not awaited.
        m_bShutDown = true;
        m_eStatus = TLS_DONE;
        return TLS_DONE;
    }
    return Fail("shutdown", nResult);
}

bool CTlsSession::HasBufferedInput() const
{
    return m_pSsl && (SSL_has_pending(m_pSsl) == 1 || m_eDeferredClose != TLS_DONE);
}

bool CTlsSession::WasResumed() const
{
    return m_bEstablished && SSL_session_reused(m_pSsl) == 1;
}

bool CTlsSession::IsResumptionOf(const CTlsSession& other) const
{
    return WasResumed() && other.m_bEstablished && InSameFamily(m_pSsl, other.m_pSsl);
}

std::string CTlsSession::GetProtocol() const
{
    return m_bEstablished ? SSL_get_version(m_pSsl) : "";
}

std::string CTlsSession::GetCipher() const
{
    const char* pName = m_bEstablished ? SSL_get_cipher_name(m_pSsl) : nullptr;
    return pName ? pName : "";
}
