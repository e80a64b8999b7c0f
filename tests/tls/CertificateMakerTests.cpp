// The self-signed certificates the window makes: what the openssl command
// reads in them, that a client taking the certificate as its trust anchor
// accepts it for the names and addresses given, that the key is the
// owner's alone, and that the server loads the pair.
#include "platform/TlsCertificateMaker.h"
#include "platform/TlsContext.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

namespace {

constexpr int DAY_SECONDS = 24 * 60 * 60;

struct SKeyCase
{
    const char* pName;
    ECertificateKey nKey;
    std::vector<std::string> expectedText; // parts of "openssl x509 -text"
};

SProcessResult OpenSsl(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{"openssl"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunProcess(command, std::chrono::seconds(60));
}

SCertificateRequest SampleRequest(ECertificateKey nKey)
{
    SCertificateRequest request;
    request.m_nKey = nKey;
    request.m_strCommonName = "ftp.example.test";
    request.m_DnsNames = {"ftp", "localhost", "ftp"};
    request.m_IpAddresses = {"127.0.0.1", "::1", "192.0.2.7", "127.0.0.1"};
    return request;
}

mode_t ModeOf(const std::string& strPath)
{
    struct stat info
    {
    };
    return ::stat(strPath.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

} // namespace

TEST(CertificateMaker, MakesAServerCertificateThatClientsAndTheServerAccept)
{
    if (!ProgramAvailable("openssl"))
        GTEST_SKIP() << "the openssl command is not installed";
    const SKeyCase cases[] = {
        {"EC P-256",
         ECertificateKey::EC_P256,
         {"Signature Algorithm: ecdsa-with-SHA256", "Public-Key: (256 bit)", "NIST CURVE: P-256"}},
        {"RSA 3072",
         ECertificateKey::RSA_3072,
         {"Signature Algorithm: sha256WithRSAEncryption", "Public-Key: (3072 bit)", "Key Encipherment"}},
    };
    for (const SKeyCase& test : cases) {
        SCOPED_TRACE(test.pName);
        CTempDir folder;
        const std::string strCertificate = folder / "server-certificate.pem";
        const std::string strKey = folder / "server-key.pem";
        std::string strError;
        ASSERT_TRUE(WriteSelfSignedCertificate(SampleRequest(test.nKey), strCertificate, strKey, strError)) << strError;
        EXPECT_EQ(ModeOf(strKey), 0600u);

        const SProcessResult text = OpenSsl({"x509", "-noout", "-text", "-in", strCertificate});
        ASSERT_EQ(text.nExitCode, 0) << text.strErr;
        // openssl prints all the alternative names on one line.
        const std::string strAlternativeNames = "DNS:ftp.example.test, DNS:ftp, DNS:localhost, IP Address:127.0.0.1, "
                                                "IP Address:0:0:0:0:0:0:0:1, IP Address:192.0.2.7\n";
        std::vector<std::string> expected = test.expectedText;
        expected.insert(expected.end(),
                        {"Version: 3", "Subject: CN = ftp.example.test", "Issuer: CN = ftp.example.test", "CA:FALSE",
                         "Digital Signature", "TLS Web Server Authentication", strAlternativeNames});
        for (const std::string& strPart : expected)
            EXPECT_NE(text.strOut.find(strPart), std::string::npos) << strPart << " in\n" << text.strOut;

        // 825 days: valid in 824 days, no longer in 826.
        EXPECT_EQ(OpenSsl({"x509", "-noout", "-checkend", std::to_string(824 * DAY_SECONDS), "-in", strCertificate})
                      .nExitCode,
                  0);
        EXPECT_EQ(OpenSsl({"x509", "-noout", "-checkend", std::to_string(826 * DAY_SECONDS), "-in", strCertificate})
                      .nExitCode,
                  1);

        // A client that trusts this very certificate accepts it for a TLS
        // server of each name and address it carries, and for no other.
        const struct
        {
            const char* pOption;
            const char* pValue;
            bool bAccepted;
        } peers[] = {
            {"-verify_hostname", "ftp.example.test", true},
            {"-verify_hostname", "localhost", true},
            {"-verify_ip", "127.0.0.1", true},
            {"-verify_ip", "::1", true},
            {"-verify_hostname", "other.example.test", false},
            {"-verify_ip", "192.0.2.8", false},
        };
        for (const auto& peer : peers) {
            SCOPED_TRACE(peer.pValue);
            const SProcessResult verify = OpenSsl({"verify", "-CAfile", strCertificate, "-purpose", "sslserver",
                                                   peer.pOption, peer.pValue, strCertificate});
            EXPECT_EQ(verify.nExitCode == 0, peer.bAccepted) << verify.strOut << verify.strErr;
        }

        auto pContext = CTlsContext::Load(strCertificate, strKey, strError);
        ASSERT_NE(pContext, nullptr) << strError;
        EXPECT_EQ(pContext->GetCertificateInfo().m_strSubject, "CN=ftp.example.test");
        EXPECT_TRUE(pContext->GetCertificateInfo().m_bSelfSigned);
        EXPECT_FALSE(pContext->GetCertificateInfo().m_bExpired);
    }
}

TEST(CertificateMaker, EachCertificateHasAKeyOfItsOwn)
{
    std::string strFirstCertificate, strFirstKey, strSecondCertificate, strSecondKey, strError;
    ASSERT_TRUE(
        MakeSelfSignedCertificate(SampleRequest(ECertificateKey::EC_P256), strFirstCertificate, strFirstKey, strError));
    ASSERT_TRUE(MakeSelfSignedCertificate(SampleRequest(ECertificateKey::EC_P256), strSecondCertificate, strSecondKey,
                                          strError));
    EXPECT_NE(strFirstKey, strSecondKey);
    EXPECT_NE(strFirstCertificate, strSecondCertificate);
    EXPECT_NE(strFirstKey.find("-----BEGIN PRIVATE KEY-----"), std::string::npos);
    EXPECT_NE(strFirstCertificate.find("-----BEGIN CERTIFICATE-----"), std::string::npos);
}

TEST(CertificateMaker, RefusesARequestItCannotMakeAndWritesNothing)
{
    const struct
    {
        const char* pName;
        std::string strCommonName;
        std::vector<std::string> addresses;
        std::string strReason;
    } cases[] = {
        {"no name", "", {}, "the certificate needs a name (the machine has no host name)"},
        {"an address that is none",
         "ftp.example.test",
         {"127.0.0.1", "ftp.example.test"},
         "'ftp.example.test' is not an IP address"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pName);
        CTempDir folder;
        SCertificateRequest request;
        request.m_strCommonName = test.strCommonName;
        request.m_IpAddresses = test.addresses;
        std::string strError;
        EXPECT_FALSE(WriteSelfSignedCertificate(request, folder / "c.pem", folder / "k.pem", strError));
        EXPECT_EQ(strError, test.strReason);
        EXPECT_EQ(ModeOf(folder / "c.pem"), 0u);
        EXPECT_EQ(ModeOf(folder / "k.pem"), 0u);
    }
}

TEST(CertificateMaker, AFolderThatCannotBeWrittenIsNamedWithTheSystemsReason)
{
    CTempDir folder;
    std::string strError;
    EXPECT_FALSE(WriteSelfSignedCertificate(SampleRequest(ECertificateKey::EC_P256), folder / "none/c.pem",
                                            folder / "none/k.pem", strError));
    EXPECT_EQ(strError, "cannot write the key file " + folder / "none/k.pem" + ": No such file or directory");
}

TEST(CertificateMaker, ThisMachinesRequestNamesItAndItsLoopback)
{
    const SCertificateRequest request = MachineCertificateRequest(ECertificateKey::RSA_3072);
    EXPECT_EQ(request.m_nKey, ECertificateKey::RSA_3072);
    EXPECT_FALSE(request.m_strCommonName.empty());
    EXPECT_NE(std::find(request.m_DnsNames.begin(), request.m_DnsNames.end(), "localhost"), request.m_DnsNames.end());
    // Loopback is up wherever these tests run: they talk over it.
    EXPECT_NE(std::find(request.m_IpAddresses.begin(), request.m_IpAddresses.end(), "127.0.0.1"),
              request.m_IpAddresses.end());
    for (const std::string& strAddress : request.m_IpAddresses)
        EXPECT_NE(strAddress.rfind("fe80:", 0), 0u) << strAddress;
    EXPECT_EQ(request.m_nDays, 825);
}
