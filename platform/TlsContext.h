#pragma once
#include <memory>
#include <string>

struct ssl_ctx_st;

// What the loaded certificate says of itself, for the administrator.
struct STlsCertificateInfo
{
    std::string m_strSubject; // "CN=ftp.example.com"
    std::string m_strIssuer;
    std::string m_strNotAfter; // "2027-05-01 12:00:00 UTC"
    bool m_bExpired = false;
    bool m_bSelfSigned = false;
};

// The server's side of TLS, shared by all its connections: the certificate
// (with its chain) and private key from PEM files, TLS 1.2 and 1.3 only,
// forward-secret AEAD ciphers for TLS 1.2, and one session cache and one set
// of ticket keys, so that a data connection can resume the TLS session of
// its control connection.
//
// Load once, then share read-only between connection threads by shared_ptr.
// A reload makes a new context; a connection keeps the one it started with,
// and its data connections must use that same one (ticket keys are per
// context: a session of one context cannot be resumed with another).
class CTlsContext
{
public:
    // The context, or nullptr with the reason in strError (one sentence that
    // names the file, for a trace line or the configuration check) and, if
    // asked, whether the key file is the one at fault.
    static std::shared_ptr<const CTlsContext> Load(const std::string& strCertificateFile, const std::string& strKeyFile,
                                                   std::string& strError, bool* pbKeyAtFault = nullptr);

    ~CTlsContext();
    CTlsContext(const CTlsContext&) = delete;
    CTlsContext& operator=(const CTlsContext&) = delete;

    const STlsCertificateInfo& GetCertificateInfo() const { return m_CertificateInfo; }
    ssl_ctx_st* Native() const { return m_pContext; }

private:
    explicit CTlsContext(ssl_ctx_st* pContext);

    ssl_ctx_st* m_pContext;
    STlsCertificateInfo m_CertificateInfo;
};
