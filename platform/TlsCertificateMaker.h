#pragma once
#include <string>
#include <vector>

// Self-signed server certificates, for a server that has none yet: clients
// are asked once whether to trust it, and TLS is on from then on.

enum class ECertificateKey
{
    EC_P256,  // ECDSA on P-256: small and fast, taken by every TLS 1.2 client
    RSA_3072, // for clients that know no elliptic curves
};

inline constexpr int SELF_SIGNED_CERTIFICATE_DAYS = 825;

struct SCertificateRequest
{
    ECertificateKey m_nKey = ECertificateKey::EC_P256;
    // The subject's common name; also the first DNS name.
    std::string m_strCommonName;
    // Further DNS names and the IP addresses (IPv4 or IPv6) of the
    // subjectAltName; repeats are left out.
    std::vector<std::string> m_DnsNames;
    std::vector<std::string> m_IpAddresses;
    int m_nDays = SELF_SIGNED_CERTIFICATE_DAYS;
};

// The certificate (X.509 v3, SHA-256, a server's key usage) and its key
// (PKCS #8, no passphrase) as PEM texts; FALSE with the reason in strError.
// Generating an RSA key takes a noticeable time: not for the GUI thread.
bool MakeSelfSignedCertificate(const SCertificateRequest& request, std::string& strCertificatePem,
                               std::string& strKeyPem, std::string& strError);

// The same, written to the two files (each replaced whole, readable by the
// owner only); FALSE with the reason (naming the file) in strError.
bool WriteSelfSignedCertificate(const SCertificateRequest& request, const std::string& strCertificateFile,
                                const std::string& strKeyFile, std::string& strError);

// A request for this machine: its full host name (or, when the resolver
// knows none, its host name) as the common name, the host name and
// "localhost" as DNS names, and every address of its interfaces. Asks the
// resolver: not for the GUI thread.
SCertificateRequest MachineCertificateRequest(ECertificateKey nKey);

// The subjectAltName as a certificate shows it: "DNS:ftp, IP:192.0.2.7".
std::string DescribeAlternativeNames(const SCertificateRequest& request);
