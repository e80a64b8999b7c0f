#include "platform/TlsContext.h"

#include "platform/TlsSessionFamily.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names this server's sessions in its session cache: a session of another
// program sharing nothing with us is never resumed here.
constexpr unsigned char SESSION_ID_CONTEXT[] = "Quorix FTP Server";
// How long a session may be resumed. A data connection resumes its control
// connection's session, and a control connection may stay open for hours.
constexpr long SESSION_LIFETIME_SECONDS = long{24} * 60 * 60;
// TLS 1.2: forward secrecy and authenticated encryption only. TLS 1.3's
// suites are all of that kind, and stay OpenSSL's.
constexpr const char TLS12_CIPHERS[] = "ECDHE+AESGCM:ECDHE+CHACHA20";

struct SFailure
{
    unsigned long nError = 0; // the first (root) error of OpenSSL's queue
    std::string strReason;
};

SFailure TakeOpenSslFailure()
{
    SFailure failure;
    failure.nError = ERR_peek_error();
    const char* pReason = failure.nError ? ERR_reason_error_string(failure.nError) : nullptr;
    failure.strReason = pReason ? pReason : "unknown error";
    ERR_clear_error();
    return failure;
}

bool IsReason(const SFailure& failure, int nLibrary, int nReason)
{
    return ERR_GET_LIB(failure.nError) == nLibrary && ERR_GET_REASON(failure.nError) == nReason;
}

// The file can be opened for reading and is a plain file; otherwise the
// reason, as the system words it.
bool CheckReadable(const std::string& strPath, const char* pWhat, std::string& strError)
{
    int hFile = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info
    {
    };
    int nError = 0;
    if (hFile < 0 || ::fstat(hFile, &info) != 0)
        nError = errno;
    else if (S_ISDIR(info.st_mode))
        nError = EISDIR;
    if (hFile >= 0)
        ::close(hFile);
    if (nError == 0)
        return true;
    strError = std::string("the ") + pWhat + " file " + strPath + " cannot be read: " + std::strerror(nError);
    return false;
}

// A key file must never make the server wait for a passphrase on a
// terminal; being asked for one tells that the key is protected.
int RefusePassphrase(char* /*pBuffer*/, int /*nSize*/, int /*nReadWrite*/, void* pAsked)
{
    *static_cast<bool*>(pAsked) = true;
    return -1;
}

std::string CertificateFailureText(const std::string& strPath, const SFailure& failure)
{
    if (IsReason(failure, ERR_LIB_PEM, PEM_R_NO_START_LINE))
        return "the certificate file " + strPath + " holds no PEM certificate";
    if (IsReason(failure, ERR_LIB_SSL, SSL_R_EE_KEY_TOO_SMALL))
        return "the certificate in " + strPath + " has a key too small to be used (at least 2048-bit RSA)";
    if (IsReason(failure, ERR_LIB_SSL, SSL_R_CA_MD_TOO_WEAK))
        return "the certificate in " + strPath + " is signed with a digest too weak to be used";
    return "the certificate in " + strPath + " cannot be used: " + failure.strReason;
}

std::string KeyFailureText(const std::string& strKeyPath, const std::string& strCertificatePath,
                           const SFailure& failure, bool bPassphraseAsked)
{
    if (bPassphraseAsked)
        return "the key in " + strKeyPath + " is protected by a passphrase; the server needs it without one";
    // A key of another type than the certificate's is taken for a
    // certificate not loaded: no certificate is assigned to it.
    if (IsReason(failure, ERR_LIB_X509, X509_R_KEY_VALUES_MISMATCH) ||
        IsReason(failure, ERR_LIB_X509, X509_R_KEY_TYPE_MISMATCH) ||
        IsReason(failure, ERR_LIB_SSL, SSL_R_PRIVATE_KEY_MISMATCH) ||
        IsReason(failure, ERR_LIB_SSL, SSL_R_NO_CERTIFICATE_ASSIGNED))
        return "the key in " + strKeyPath + " does not match the certificate in " + strCertificatePath;
    if (IsReason(failure, ERR_LIB_PEM, PEM_R_NO_START_LINE) || ERR_GET_LIB(failure.nError) == ERR_LIB_OSSL_DECODER)
        return "the key file " + strKeyPath + " holds no PEM private key";
    return "the key in " + strKeyPath + " cannot be used: " + failure.strReason;
}

std::string NameText(const X509_NAME* pName)
{
    BIO* pText = BIO_new(BIO_s_mem());
    if (!pText)
        return std::string();
    X509_NAME_print_ex(pText, pName, 0, XN_FLAG_RFC2253);
    char* pData = nullptr;
    long nLength = BIO_get_mem_data(pText, &pData);
    std::string strText(pData, nLength > 0 ? static_cast<size_t>(nLength) : 0);
    BIO_free(pText);
    return strText;
}

std::string TimeText(const ASN1_TIME* pTime)
{
    std::tm when{};
    if (!ASN1_TIME_to_tm(pTime, &when))
        return std::string();
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &when);
    return text;
}

STlsCertificateInfo DescribeCertificate(X509* pCertificate)
{
    STlsCertificateInfo info;
    if (!pCertificate)
        return info;
    info.m_strSubject = NameText(X509_get_subject_name(pCertificate));
    info.m_strIssuer = NameText(X509_get_issuer_name(pCertificate));
    info.m_strNotAfter = TimeText(X509_get0_notAfter(pCertificate));
    info.m_bExpired = X509_cmp_current_time(X509_get0_notAfter(pCertificate)) < 0;
    info.m_bSelfSigned = X509_self_signed(pCertificate, 0) == 1;
    return info;
}

bool ConfigureProtocol(SSL_CTX* pContext)
{
    SSL_CTX_set_options(pContext, SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION);
    // A write that would block is retried from the session's own copy.
    SSL_CTX_set_mode(pContext, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_session_cache_mode(pContext, SSL_SESS_CACHE_SERVER);
    SSL_CTX_set_timeout(pContext, SESSION_LIFETIME_SECONDS);
    InstallSessionFamilies(pContext);
    return SSL_CTX_set_min_proto_version(pContext, TLS1_2_VERSION) == 1 &&
           SSL_CTX_set_max_proto_version(pContext, TLS1_3_VERSION) == 1 &&
           SSL_CTX_set_cipher_list(pContext, TLS12_CIPHERS) == 1 &&
           SSL_CTX_set_session_id_context(pContext, SESSION_ID_CONTEXT, sizeof SESSION_ID_CONTEXT - 1) == 1;
}

} // namespace

CTlsContext::CTlsContext(ssl_ctx_st* pContext)
    : m_pContext(pContext), m_CertificateInfo(DescribeCertificate(SSL_CTX_get0_certificate(pContext)))
{
}

CTlsContext::~CTlsContext()
{
    SSL_CTX_free(m_pContext);
}

std::shared_ptr<const CTlsContext> CTlsContext::Load(const std::string& strCertificateFile,
                                                     const std::string& strKeyFile, std::string& strError,
                                                     bool* pbKeyAtFault)
{
    bool bKeyAtFault = false;
    if (pbKeyAtFault == nullptr)
        pbKeyAtFault = &bKeyAtFault;
    *pbKeyAtFault = false;
    if (!CheckReadable(strCertificateFile, "certificate", strError))
        return nullptr;
    if (!CheckReadable(strKeyFile, "key", strError)) {
        *pbKeyAtFault = true;
        return nullptr;
    }
    ERR_clear_error();
    SSL_CTX* pContext = SSL_CTX_new(TLS_server_method());
    if (!pContext || !ConfigureProtocol(pContext)) {
        strError = "TLS cannot be set up: " + TakeOpenSslFailure().strReason;
        SSL_CTX_free(pContext);
        return nullptr;
    }
    if (SSL_CTX_use_certificate_chain_file(pContext, strCertificateFile.c_str()) != 1) {
        strError = CertificateFailureText(strCertificateFile, TakeOpenSslFailure());
        SSL_CTX_free(pContext);
        return nullptr;
    }
    bool bPassphraseAsked = false;
    SSL_CTX_set_default_passwd_cb(pContext, RefusePassphrase);
    SSL_CTX_set_default_passwd_cb_userdata(pContext, &bPassphraseAsked);
    bool bKeyUsable = SSL_CTX_use_PrivateKey_file(pContext, strKeyFile.c_str(), SSL_FILETYPE_PEM) == 1 &&
                      SSL_CTX_check_private_key(pContext) == 1;
    SSL_CTX_set_default_passwd_cb_userdata(pContext, nullptr);
    if (!bKeyUsable) {
        *pbKeyAtFault = true;
        strError = KeyFailureText(strKeyFile, strCertificateFile, TakeOpenSslFailure(), bPassphraseAsked);
        SSL_CTX_free(pContext);
        return nullptr;
    }
    strError.clear();
    return std::shared_ptr<const CTlsContext>(new CTlsContext(pContext));
}
