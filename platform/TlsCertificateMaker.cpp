#include "platform/TlsCertificateMaker.h"

#include "platform/AtomicFile.h"
#include "platform/HostIdentity.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr int RSA_KEY_BITS = 3072;
constexpr int SERIAL_BITS = 159; // positive and at most 20 bytes
// Clocks of clients a little behind ours still take a fresh certificate.
constexpr long BACKDATE_SECONDS = long{5} * 60;

template <auto Free> struct SFree
{
    template <typename T> void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, SFree<EVP_PKEY_free>>;
using CertificatePtr = std::unique_ptr<X509, SFree<X509_free>>;
using NamesPtr = std::unique_ptr<GENERAL_NAMES, SFree<GENERAL_NAMES_free>>;
using BioPtr = std::unique_ptr<BIO, SFree<BIO_free>>;
using NumberPtr = std::unique_ptr<BIGNUM, SFree<BN_free>>;

std::string OpenSslReason()
{
    const unsigned long nError = ERR_peek_error();
    const char* pReason = nError ? ERR_reason_error_string(nError) : nullptr;
    ERR_clear_error();
    return pReason ? pReason : "unknown error";
}

KeyPtr MakeKey(ECertificateKey nKey)
{
    if (nKey == ECertificateKey::RSA_3072)
        return KeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(RSA_KEY_BITS)));
    return KeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
}

// The request's names, each once: the common name first.
std::vector<std::string> DnsNamesOf(const SCertificateRequest& request)
{
    std::vector<std::string> names;
    auto add = [&names](const std::string& strName) {
        if (!strName.empty() && std::find(names.begin(), names.end(), strName) == names.end())
            names.push_back(strName);
    };
    add(request.m_strCommonName);
    for (const std::string& strName : request.m_DnsNames)
        add(strName);
    return names;
}

std::vector<std::string> AddressesOf(const SCertificateRequest& request)
{
    std::vector<std::string> addresses;
    for (const std::string& strAddress : request.m_IpAddresses)
        if (std::find(addresses.begin(), addresses.end(), strAddress) == addresses.end())
            addresses.push_back(strAddress);
    return addresses;
}

// Hands the value to a new name of that kind, and the name to the list.
bool PushName(GENERAL_NAMES* pNames, int nKind, void* pValue, void (*freeValue)(void*))
{
    GENERAL_NAME* pName = GENERAL_NAME_new();
    if (!pName) {
        freeValue(pValue);
        return false;
    }
    GENERAL_NAME_set0_value(pName, nKind, pValue);
    if (sk_GENERAL_NAME_push(pNames, pName) == 0) {
        GENERAL_NAME_free(pName);
        return false;
    }
    return true;
}

void FreeString(void* pString)
{
    ASN1_STRING_free(static_cast<ASN1_STRING*>(pString));
}

bool AddDnsName(GENERAL_NAMES* pNames, const std::string& strName)
{
    ASN1_IA5STRING* pText = ASN1_IA5STRING_new();
    if (!pText || !ASN1_STRING_set(pText, strName.data(), static_cast<int>(strName.size()))) {
        ASN1_IA5STRING_free(pText);
        return false;
    }
    return PushName(pNames, GEN_DNS, pText, FreeString);
}

bool AddAddress(GENERAL_NAMES* pNames, const std::string& strAddress, std::string& strError)
{
    ASN1_OCTET_STRING* pBytes = a2i_IPADDRESS(strAddress.c_str());
    if (!pBytes) {
        ERR_clear_error();
        strError = "'" + strAddress + "' is not an IP address";
        return false;
    }
    return PushName(pNames, GEN_IPADD, pBytes, FreeString);
}

bool AddAlternativeNames(X509* pCertificate, const SCertificateRequest& request, std::string& strError)
{
    NamesPtr pNames(sk_GENERAL_NAME_new_null());
    if (!pNames)
        return false;
    for (const std::string& strName : DnsNamesOf(request))
        if (!AddDnsName(pNames.get(), strName))
            return false;
    for (const std::string& strAddress : AddressesOf(request))
        if (!AddAddress(pNames.get(), strAddress, strError))
            return false;
    return X509_add1_ext_i2d(pCertificate, NID_subject_alt_name, pNames.get(), 0, X509V3_ADD_DEFAULT) == 1;
}

bool AddExtension(X509* pCertificate, X509V3_CTX& context, int nNid, const char* pValue)
{
    X509_EXTENSION* pExtension = X509V3_EXT_conf_nid(nullptr, &context, nNid, pValue);
    const bool bAdded = pExtension && X509_add_ext(pCertificate, pExtension, -1) == 1;
    X509_EXTENSION_free(pExtension);
    return bAdded;
}

// A server's certificate that is its own issuer: not a CA (browsers refuse
// a CA's certificate as a server's), for TLS servers only.
bool AddExtensions(X509* pCertificate, ECertificateKey nKey)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, pCertificate, pCertificate, nullptr, nullptr, 0);
    const char* pKeyUsage =
        nKey == ECertificateKey::RSA_3072 ? "critical,digitalSignature,keyEncipherment" : "critical,digitalSignature";
    return AddExtension(pCertificate, context, NID_basic_constraints, "critical,CA:FALSE") &&
           AddExtension(pCertificate, context, NID_key_usage, pKeyUsage) &&
           AddExtension(pCertificate, context, NID_ext_key_usage, "serverAuth") &&
           AddExtension(pCertificate, context, NID_subject_key_identifier, "hash");
}

bool SetSerialNumber(X509* pCertificate)
{
    NumberPtr pSerial(BN_new());
    return pSerial && BN_rand(pSerial.get(), SERIAL_BITS, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
           BN_to_ASN1_INTEGER(pSerial.get(), X509_get_serialNumber(pCertificate)) != nullptr;
}

bool SetSubject(X509* pCertificate, const std::string& strCommonName)
{
    X509_NAME* pName = X509_get_subject_name(pCertificate);
    const auto* pText = reinterpret_cast<const unsigned char*>(strCommonName.c_str());
    return X509_NAME_add_entry_by_txt(pName, "CN", MBSTRING_UTF8, pText, -1, -1, 0) == 1 &&
           X509_set_issuer_name(pCertificate, pName) == 1;
}

bool SetValidity(X509* pCertificate, int nDays)
{
    return X509_gmtime_adj(X509_getm_notBefore(pCertificate), -BACKDATE_SECONDS) != nullptr &&
           X509_time_adj_ex(X509_getm_notAfter(pCertificate), nDays, 0, nullptr) != nullptr;
}

std::string PemOf(int (*write)(BIO*, void*), void* pObject)
{
    BioPtr pText(BIO_new(BIO_s_mem()));
    if (!pText || write(pText.get(), pObject) != 1)
        return std::string();
    char* pData = nullptr;
    const long nLength = BIO_get_mem_data(pText.get(), &pData);
    return std::string(pData, nLength > 0 ? static_cast<size_t>(nLength) : 0);
}

int WriteCertificate(BIO* pText, void* pCertificate)
{
    return PEM_write_bio_X509(pText, static_cast<X509*>(pCertificate));
}

int WriteKey(BIO* pText, void* pKey)
{
    return PEM_write_bio_PrivateKey(pText, static_cast<EVP_PKEY*>(pKey), nullptr, nullptr, 0, nullptr, nullptr);
}

} // namespace

bool MakeSelfSignedCertificate(const SCertificateRequest& request, std::string& strCertificatePem,
                               std::string& strKeyPem, std::string& strError)
{
    strError.clear();
    if (request.m_strCommonName.empty()) {
        strError = "the certificate needs a name (the machine has no host name)";
        return false;
    }
    ERR_clear_error();
    KeyPtr pKey = MakeKey(request.m_nKey);
    if (!pKey) {
        strError = "no key could be made: " + OpenSslReason();
        return false;
    }
    CertificatePtr pCertificate(X509_new());
    const bool bMade = pCertificate && X509_set_version(pCertificate.get(), X509_VERSION_3) == 1 &&
                       SetSerialNumber(pCertificate.get()) && SetValidity(pCertificate.get(), request.m_nDays) &&
                       X509_set_pubkey(pCertificate.get(), pKey.get()) == 1 &&
                       SetSubject(pCertificate.get(), request.m_strCommonName) &&
                       AddExtensions(pCertificate.get(), request.m_nKey) &&
                       AddAlternativeNames(pCertificate.get(), request, strError) &&
                       X509_sign(pCertificate.get(), pKey.get(), EVP_sha256()) > 0;
    if (!bMade) {
        if (strError.empty())
            strError = "the certificate could not be made: " + OpenSslReason();
        ERR_clear_error();
        return false;
    }
    strCertificatePem = PemOf(WriteCertificate, pCertificate.get());
    strKeyPem = PemOf(WriteKey, pKey.get());
    if (strCertificatePem.empty() || strKeyPem.empty()) {
        strError = "the certificate could not be written out: " + OpenSslReason();
        return false;
    }
    return true;
}

bool WriteSelfSignedCertificate(const SCertificateRequest& request, const std::string& strCertificateFile,
                                const std::string& strKeyFile, std::string& strError)
{
    std::string strCertificatePem, strKeyPem;
    if (!MakeSelfSignedCertificate(request, strCertificatePem, strKeyPem, strError))
        return false;
    int nError = 0;
    if (!ReplaceFileAtomically(strKeyFile, strKeyPem, &nError)) {
        strError = "cannot write the key file " + strKeyFile + ": " + std::strerror(nError);
        return false;
    }
    if (!ReplaceFileAtomically(strCertificateFile, strCertificatePem, &nError)) {
        strError = "cannot write the certificate file " + strCertificateFile + ": " + std::strerror(nError);
        return false;
    }
    return true;
}

std::string DescribeAlternativeNames(const SCertificateRequest& request)
{
    std::string strText;
    auto add = [&strText](const char* pKind, const std::string& strValue) {
        strText += (strText.empty() ? "" : ", ") + std::string(pKind) + strValue;
    };
    for (const std::string& strName : DnsNamesOf(request))
        add("DNS:", strName);
    for (const std::string& strAddress : AddressesOf(request))
        add("IP:", strAddress);
    return strText;
}

SCertificateRequest MachineCertificateRequest(ECertificateKey nKey)
{
    SCertificateRequest request;
    request.m_nKey = nKey;
    const std::string strHostName = GetHostName();
    const std::string strFullName = GetFullHostName(strHostName);
    request.m_strCommonName = !strFullName.empty() ? strFullName : !strHostName.empty() ? strHostName : "localhost";
    request.m_DnsNames = {strHostName, "localhost"};
    request.m_IpAddresses = GetInterfaceAddresses();
    return request;
}
