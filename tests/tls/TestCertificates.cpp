#include "tests/tls/TestCertificates.h"

#include "tests/support/ChildProcess.h"

#include <chrono>
#include <vector>

namespace {

bool RunOpenSsl(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{"openssl"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    SProcessResult result = RunProcess(command, std::chrono::seconds(60));
    return result.bStarted && !result.bTimedOut && result.nExitCode == 0;
}

} // namespace

const CTestCertificates& CTestCertificates::Get()
{
    static const CTestCertificates s_Certificates;
    return s_Certificates;
}

CTestCertificates::CTestCertificates()
{
    m_strFolder = m_Dir.Path();
    m_strCa = m_Dir / "ca.pem";
    m_strCaKey = m_Dir / "ca.key";
    m_strKey = m_Dir / "server.key";
    m_strChain = m_Dir / "chain.pem";
    m_strCombined = m_Dir / "combined.pem";
    m_strOtherKey = m_Dir / "other.key";
    m_strProtectedKey = m_Dir / "protected.key";
    m_strWeakCertificate = m_Dir / "weak.pem";
    m_strWeakKey = m_Dir / "weak.key";
    m_strGarbage = m_Dir / "garbage.pem";
    std::string strRequest = m_Dir / "server.csr", strServer = m_Dir / "server.pem";
    std::string strExtensions = m_Dir / "server.ext";
    m_Dir.WriteFile("server.ext", "subjectAltName=DNS:localhost,IP:127.0.0.1\n");
    m_Dir.WriteFile("garbage.pem", "this is not a certificate\n");
    m_bMade =
        RunOpenSsl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", m_strCaKey, "-out", m_strCa, "-days",
                    "2", "-subj", "/CN=Quorix Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                    "keyUsage=keyCertSign"}) &&
        RunOpenSsl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", m_strKey, "-out", strRequest, "-subj",
                    "/CN=localhost"}) &&
        RunOpenSsl({"x509", "-req", "-in", strRequest, "-CA", m_strCa, "-CAkey", m_strCaKey, "-set_serial", "2",
                    "-days", "2", "-extfile", strExtensions, "-out", strServer}) &&
        RunOpenSsl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", m_strOtherKey}) &&
        RunOpenSsl({"pkey", "-in", m_strKey, "-aes256", "-passout", "pass:secret", "-out", m_strProtectedKey}) &&
        RunOpenSsl({"req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", m_strWeakKey, "-out",
                    m_strWeakCertificate, "-days", "2", "-subj", "/CN=weak"});
    if (m_bMade) {
        std::string strServerPem = m_Dir.ReadFile("server.pem"), strCaPem = m_Dir.ReadFile("ca.pem");
        m_Dir.WriteFile("chain.pem", strServerPem + strCaPem);
        m_Dir.WriteFile("combined.pem", strServerPem + strCaPem + m_Dir.ReadFile("server.key"));
    }
}
