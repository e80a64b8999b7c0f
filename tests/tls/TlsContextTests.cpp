#include "platform/TlsContext.h"
#include "tests/tls/TestCertificates.h"

#include <gtest/gtest.h>

namespace {

struct SLoadCase
{
    const char* pName;
    std::string CTestCertificates::*pCertificate;
    std::string CTestCertificates::*pKey;
    // Empty: the pair loads; otherwise a part of the reason given.
    std::string strReason;
};

std::string Folder()
{
    return CTestCertificates::Get().m_strFolder;
}

} // namespace

TEST(TlsContext, LoadsAGoodPairAndRefusesEveryBadOneWithItsReason)
{
    const CTestCertificates& files = CTestCertificates::Get();
    ASSERT_TRUE(files.m_bMade) << "the openssl command could not make the test certificates";
    using C = CTestCertificates;
    const SLoadCase cases[] = {
        {"chain and key", &C::m_strChain, &C::m_strKey, ""},
        {"one file with chain and key", &C::m_strCombined, &C::m_strCombined, ""},
        {"self-signed CA", &C::m_strCa, &C::m_strCaKey, ""},
        {"key of another certificate", &C::m_strChain, &C::m_strOtherKey,
         "the key in " + files.m_strOtherKey + " does not match the certificate in " + files.m_strChain},
        {"key of the CA", &C::m_strChain, &C::m_strCaKey, "does not match the certificate"},
        {"key under a passphrase", &C::m_strChain, &C::m_strProtectedKey, "is protected by a passphrase"},
        {"not PEM", &C::m_strGarbage, &C::m_strKey,
         "the certificate file " + files.m_strGarbage + " holds no PEM certificate"},
        {"a key as certificate", &C::m_strKey, &C::m_strKey, "holds no PEM certificate"},
        {"a certificate as key", &C::m_strChain, &C::m_strChain, "holds no PEM private key"},
        {"a folder as certificate", &C::m_strFolder, &C::m_strKey, "cannot be read: Is a directory"},
        {"a folder as key", &C::m_strChain, &C::m_strFolder,
         "the key file " + Folder() + " cannot be read: Is a directory"},
        {"RSA 1024", &C::m_strWeakCertificate, &C::m_strWeakKey, "has a key too small to be used"},
    };
    for (const SLoadCase& test : cases) {
        SCOPED_TRACE(test.pName);
        std::string strError = "stale";
        auto pContext = CTlsContext::Load(files.*test.pCertificate, files.*test.pKey, strError);
        if (test.strReason.empty()) {
            EXPECT_NE(pContext, nullptr) << strError;
            EXPECT_EQ(strError, "");
        } else {
            EXPECT_EQ(pContext, nullptr);
            EXPECT_NE(strError.find(test.strReason), std::string::npos) << strError;
        }
    }
}

TEST(TlsContext, MissingFilesAreNamedWithTheSystemsReason)
{
    std::string strError;
    const CTestCertificates& files = CTestCertificates::Get();
    EXPECT_EQ(CTlsContext::Load("/nonexistent/cert.pem", files.m_strKey, strError), nullptr);
    EXPECT_EQ(strError, "the certificate file /nonexistent/cert.pem cannot be read: No such file or directory");
    EXPECT_EQ(CTlsContext::Load(files.m_strChain, "/nonexistent/key.pem", strError), nullptr);
    EXPECT_EQ(strError, "the key file /nonexistent/key.pem cannot be read: No such file or directory");
}

TEST(TlsContext, DescribesItsCertificate)
{
    const CTestCertificates& files = CTestCertificates::Get();
    std::string strError;
    auto pServer = CTlsContext::Load(files.m_strChain, files.m_strKey, strError);
    ASSERT_NE(pServer, nullptr) << strError;
    const STlsCertificateInfo& server = pServer->GetCertificateInfo();
    EXPECT_EQ(server.m_strSubject, "CN=localhost");
    EXPECT_EQ(server.m_strIssuer, "CN=Quorix Test CA");
    EXPECT_FALSE(server.m_bSelfSigned);
    EXPECT_FALSE(server.m_bExpired);
    EXPECT_EQ(server.m_strNotAfter.size(), std::string("2027-05-01 12:00:00 UTC").size()) << server.m_strNotAfter;

    auto pCa = CTlsContext::Load(files.m_strCa, files.m_strCaKey, strError);
    ASSERT_NE(pCa, nullptr) << strError;
    EXPECT_TRUE(pCa->GetCertificateInfo().m_bSelfSigned);
}
