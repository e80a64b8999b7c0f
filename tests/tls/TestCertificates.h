#pragma once
#include "tests/support/TempDir.h"

#include <string>

// Certificates and keys for the TLS tests, made once per test program with
// the openssl command in a temporary folder: a CA, a server certificate for
// "localhost" signed by it (alone and as a chain with the CA), and files
// that must be refused.
class CTestCertificates
{
public:
    // The set of this test program; made at the first call.
    static const CTestCertificates& Get();

    std::string m_strCa;              // the CA's certificate: what clients trust
    std::string m_strCaKey;           // the CA's key (the CA is self-signed)
    std::string m_strChain;           // server certificate followed by the CA's
    std::string m_strKey;             // the server certificate's key (RSA 2048)
    std::string m_strCombined;        // chain and key in one file
    std::string m_strOtherKey;        // an EC key that matches nothing
    std::string m_strProtectedKey;    // the server key under a passphrase
    std::string m_strWeakCertificate; // self-signed with RSA 1024
    std::string m_strWeakKey;
    std::string m_strGarbage; // not PEM at all
    std::string m_strFolder;  // the folder itself
    bool m_bMade = false;

private:
    CTestCertificates();
    CTempDir m_Dir;
};
