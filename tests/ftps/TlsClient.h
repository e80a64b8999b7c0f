#pragma once
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

struct ssl_ctx_st;
struct ssl_st;
struct ssl_session_st;

// The client's side of TLS over a connected socket that the caller owns (a
// CLineClient's after AUTH TLS, a CDataSocket's): OpenSSL, blocking, every
// wait bounded by the timeout. It checks the server's certificate against
// the CA it is given and the name 127.0.0.1, as a real client does.
class CTlsClient
{
public:
    struct SOptions
    {
        std::string strCaFile;
        // TLS1_2_VERSION to offer TLS 1.2 at most; 0 for the library's best.
        int nMaxVersion = 0;
        // A session to resume (the control connection's, for a data
        // connection); not owned.
        ssl_session_st* pResume = nullptr;
    };

    explicit CTlsClient(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    ~CTlsClient();
    CTlsClient(const CTlsClient&) = delete;
    CTlsClient& operator=(const CTlsClient&) = delete;

    // The handshake; FALSE with the reason in ErrorText().
    bool Start(int hSocket, const SOptions& options);
    const std::string& ErrorText() const { return m_strError; }
    bool WasResumed() const;
    std::string Protocol() const;
    // The session to resume later (the caller frees it with FreeSession),
    // taken after a reply has been read so that TLS 1.3 tickets are in.
    ssl_session_st* TakeSession() const;
    static void FreeSession(ssl_session_st* pSession);

    bool SendRaw(const std::string& strBytes);
    bool SendLine(const std::string& strLine) { return SendRaw(strLine + "\r\n"); }
    std::optional<std::string> ReadLine();
    // A whole reply, multi-line ones included.
    std::optional<std::string> ReadReply();
    std::optional<std::string> Command(const std::string& strLine);

    // Reads until the server ends TLS or the connection; nullopt on a
    // failure (a reset, a broken record) or timeout. ClosedCleanly says
    // whether it ended with close_notify.
    std::optional<std::string> ReadToEnd();
    // Reads until this many bytes have come (fewer at the end).
    std::string ReadSome(size_t nBytes);
    bool ClosedCleanly() const { return m_eEnd == EEnd::CloseNotify; }
    // Sends close_notify (the server's is not awaited).
    bool CloseNotify();

private:
    bool Fill();

    std::chrono::milliseconds m_Timeout;
    ssl_ctx_st* m_pContext = nullptr;
    ssl_st* m_pSsl = nullptr;
    std::string m_strBuffer;
    std::string m_strError;
    enum class EEnd
    {
        None,
        CloseNotify,
        WithoutCloseNotify,
        Failed,
    };
    EEnd m_eEnd = EEnd::None;
};
