/*
 * Runs the client end of one TLS connection on a borrowed socket, and Start has to succeed before
 * anything is sent or read. Received bytes enter through Fill, which appends them to m_strBuffer;
 * the reading methods take from that buffer, so what one leaves behind is there for the next. When
 * Fill gets nothing it records in m_eEnd how the stream ended, which decides ReadToEnd's result
 * and ClosedCleanly.
 */
#include "tests/ftps/TlsClient.h"

#include "tests/support/LineClient.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <sys/socket.h>
#include <sys/time.h>

namespace {

// The limits sit on the socket itself, so they bound each single wait inside OpenSSL, not a whole
// call. 1500 ms becomes 1 s and 500000 us; zero would mean waiting without limit.
void BoundWaits(int hSocket, std::chrono::milliseconds timeout)
{
    timeval limit{};
    limit.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    limit.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    ::setsockopt(hSocket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(hSocket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

std::string LastError(const char* pWhat)
{
    // Takes the oldest queued error and drops the rest, as leftovers in the thread's queue would
    // mislead a later SSL_get_error.
    unsigned long nError = ERR_get_error();
    ERR_clear_error();
    char text[256] = "";
    if (nError)
        ERR_error_string_n(nError, text, sizeof text);
    return std::string(pWhat) + ": " + (nError ? text : "no TLS error (connection closed or timed out)");
}

} // namespace

CTlsClient::CTlsClient(std::chrono::milliseconds timeout) : m_Timeout(timeout)
{
}

CTlsClient::~CTlsClient()
{
    SSL_free(m_pSsl);
    SSL_CTX_free(m_pContext);
}

bool CTlsClient::Start(int hSocket, const SOptions& options)
{
    BoundWaits(hSocket, m_Timeout);
    m_pContext = SSL_CTX_new(TLS_client_method());
    if (!m_pContext || SSL_CTX_load_verify_locations(m_pContext, options.strCaFile.c_str(), nullptr) != 1) {
        m_strError = LastError("client context");
        return false;
    }
    SSL_CTX_set_verify(m_pContext, SSL_VERIFY_PEER, nullptr);
    if (options.nMaxVersion)
        SSL_CTX_set_max_proto_version(m_pContext, options.nMaxVersion);
    m_pSsl = SSL_new(m_pContext);
    // Without this, a certificate from the same CA for another address would pass.
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_pSsl), "127.0.0.1");
    SSL_set_fd(m_pSsl, hSocket);
    // Has to precede SSL_connect. OpenSSL takes its own reference, so the caller may free the
    // session once Start returns.
    if (options.pResume)
        SSL_set_session(m_pSsl, options.pResume);
    if (SSL_connect(m_pSsl) != 1) {
        m_strError = LastError("handshake");
        return false;
    }
    return true;
}

bool CTlsClient::WasResumed() const
{
    return m_pSsl && SSL_session_reused(m_pSsl) == 1;
}

std::string CTlsClient::Protocol() const
{
    return m_pSsl ? SSL_get_version(m_pSsl) : "";
}

ssl_session_st* CTlsClient::TakeSession() const
{
    // Adds a reference, so the session outlives this connection.
    return m_pSsl ? SSL_get1_session(m_pSsl) : nullptr;
}

void CTlsClient::FreeSession(ssl_session_st* pSession)
{
    SSL_SESSION_free(pSession);
}

bool CTlsClient::SendRaw(const std::string& strBytes)
{
    // In blocking mode a write succeeds only once all bytes are taken, so nWritten needs no check.
    size_t nWritten = 0;
    return m_pSsl && (strBytes.empty() || SSL_write_ex(m_pSsl, strBytes.data(), strBytes.size(), &nWritten) == 1);
}

// One record's worth of bytes; FALSE at the end (noted in m_eEnd) or on a
// failure or timeout.
bool CTlsClient::Fill()
{
    char buffer[16384];
    size_t nRead = 0;
    int nResult = SSL_read_ex(m_pSsl, buffer, sizeof buffer, &nRead);
    if (nResult == 1) {
        m_strBuffer.append(buffer, nRead);
        return true;
    }
    // Both queries need the error queue intact, so it is cleared only afterwards. A timeout counts
    // as Failed.
    int nError = SSL_get_error(m_pSsl, nResult);
    unsigned long nReason = ERR_peek_error();
    if (nError == SSL_ERROR_ZERO_RETURN)
        m_eEnd = EEnd::CloseNotify;
    else if (nError == SSL_ERROR_SSL && ERR_GET_REASON(nReason) == SSL_R_UNEXPECTED_EOF_WHILE_READING)
        m_eEnd = EEnd::WithoutCloseNotify;
    else
        m_eEnd = EEnd::Failed;
    ERR_clear_error();
    return false;
}

std::optional<std::string> CTlsClient::ReadLine()
{
    for (;;) {
        if (std::optional<std::string> line = TakeLine(m_strBuffer))
            return line;
        if (!m_pSsl || !Fill())
            return std::nullopt;
    }
}

std::optional<std::string> CTlsClient::ReadReply()
{
    return ReadReplyLines([this] { return ReadLine(); });
}

std::optional<std::string> CTlsClient::Command(const std::string& strLine)
{
    if (!SendLine(strLine))
        return std::nullopt;
    return ReadReply();
}

std::optional<std::string> CTlsClient::ReadToEnd()
{
    while (m_pSsl && Fill()) {
    }
    if (m_eEnd == EEnd::Failed)
        return std::nullopt;
    std::string strData;
    strData.swap(m_strBuffer);
    return strData;
}

std::string CTlsClient::ReadSome(size_t nBytes)
{
    while (m_pSsl && m_strBuffer.size() < nBytes && Fill()) {
    }
    // Surplus stays buffered: asking for 1000 bytes of a 16384-byte record leaves 15384 for the
    // next read.
    std::string strData = m_strBuffer.substr(0, nBytes);
    m_strBuffer.erase(0, strData.size());
    return strData;
}

bool CTlsClient::CloseNotify()
{
    // 0 means ours is sent but the peer's has not come, which is success here; only a negative
    // result is a failure.
    return m_pSsl && SSL_shutdown(m_pSsl) >= 0;
}
