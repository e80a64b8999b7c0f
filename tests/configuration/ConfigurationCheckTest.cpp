/*
 * Runs application settings through CheckConfiguration and compares the resulting configuration
 * and its list of problems with what is expected. A table of small setter functions changes one
 * topic at a time, starting from default settings. Two further tests pass the checked
 * configuration to DescribeConfiguration and compare the lines it writes for an administrator. The
 * certificates and keys come from CTestCertificates, which has to have made its files before any
 * TLS case can mean something.
 */
#include "settings/ConfigurationCheck.h"
#include "tests/tls/TestCertificates.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The initial values are the outcome for default settings. A case therefore names just the fields
// in which it differs, and every other field is still compared.
struct SExpected
{
    bool bTls = false;
    std::vector<std::string> listen{"0.0.0.0"};
    // 0 for both ends means that there is no range and the system chooses the ports. Settings
    // whose range is refused must end up here as well.
    uint16_t nPassiveMin = 0, nPassiveMax = 0;
    std::string strPassiveAddress{};
    std::vector<std::string> balancers{};
    // Each problem: the settings it names and a part of its text.
    std::vector<std::pair<std::string, std::string>> problems{};
};

struct SCase
{
    const char* pName;
    // Applied to freshly made settings, so a case does not see what another one changed.
    std::function<void(CAppSettings&)> set;
    SExpected expected;
};

// Gives a working TLS setup, from which the failing cases then spoil one part. It switches the
// extensions on as well, so a case that wants them off has to do that after this call.
void UseCertificate(CAppSettings& settings)
{
    settings.m_bExtensions = true;
    settings.m_strTlsCertificate = CTestCertificates::Get().m_strChain;
    settings.m_strTlsKey = CTestCertificates::Get().m_strKey;
}

// Takes 32-bit values, wider than the ports in the result, so that -5 and 70000 can be set as they
// might stand in a configuration. The lambda copies both numbers, because it runs long after this
// function has returned.
std::function<void(CAppSettings&)> Ports(int32_t nMin, int32_t nMax)
{
    return [=](CAppSettings& s) {
        s.m_nPassivePortMin = nMin;
        s.m_nPassivePortMax = nMax;
    };
}

std::function<void(CAppSettings&)> PassiveAddress(const std::string& strAddress)
{
    return [=](CAppSettings& s) { s.m_strPassiveAddress = strAddress; };
}

std::function<void(CAppSettings&)> Listen(const std::string& strList)
{
    return [=](CAppSettings& s) { s.m_strListenAddresses = strList; };
}

// Sets the list and the data flag together, since one of the cases is about the flag being set
// while the list is blank.
std::function<void(CAppSettings&)> Balancers(const std::string& strList, bool bOnData)
{
    return [=](CAppSettings& s) {
        s.m_strProxyProtocolFrom = strList;
        s.m_bProxyProtocolOnData = bOnData;
    };
}

// The problem shared by the cases with an unusable range. Those cases mostly add a second entry
// with empty settings, which looks for the particular reason in the same problem's text.
const std::pair<std::string, std::string> PORTS_IGNORED{"PassivePortMin, PassivePortMax",
                                                        "the system chooses passive ports"};

} // namespace

TEST(ConfigurationCheck, SaysWhatEachSettingTurnsOnAndWhyNot)
{
    const CTestCertificates& files = CTestCertificates::Get();
    // Without the files each TLS case would fail for a reason that has nothing to do with the
    // settings, so the test ends here.
    ASSERT_TRUE(files.m_bMade);
    // An unusable value costs only its own feature: a bad range falls back to the system's ports,
    // a bad passive address to none, and a name among the listen addresses is left out while the
    // others stay. With no listen address left, a second problem says that the server does not
    // start. Lists may be separated by commas, semicolons or spaces, brackets are removed and a
    // repeated address is kept once.
    const SCase cases[] = {
        {"defaults", [](CAppSettings&) {}, {}},
        {"certificate and key", UseCertificate, {.bTls = true}},
        {"one file with both",
         [&](CAppSettings& s) {
             UseCertificate(s);
             // One file may hold both the certificate and the key, and both settings then name it.
             s.m_strTlsCertificate = s.m_strTlsKey = files.m_strCombined;
         },
         {.bTls = true}},
        {"certificate without the extensions",
         [](CAppSettings& s) {
             UseCertificate(s);
             // Has to follow UseCertificate, which sets this flag to true. TLS is expected to be
             // on even so, as it does not depend on the extensions.
             s.m_bExtensions = false;
         },
         {.bTls = true}},
        {"key of another certificate",
         [&](CAppSettings& s) {
             UseCertificate(s);
             // Both files are readable here, so the fault lies in the pair. It is reported under
             // TlsKey, and TLS stays off.
             s.m_strTlsKey = files.m_strOtherKey;
         },
         {.problems = {{"TlsKey", "does not match the certificate in " + files.m_strChain + ": TLS is off"}}}},
        {"unreadable certificate",
         [](CAppSettings& s) {
             UseCertificate(s);
             s.m_strTlsCertificate = "/nonexistent/server.pem";
         },
         {.problems = {{"TlsCertificate", "/nonexistent/server.pem cannot be read: No such file or directory"}}}},
        {"certificate without key",
         [](CAppSettings& s) {
             UseCertificate(s);
             // A value of spaces must count as not set, not as a file name.
             s.m_strTlsKey = "  ";
         },
         {.problems = {{"TlsKey", "TlsKey is not set (TlsCertificate is): TLS is off"}}}},
        {"key without certificate",
         [](CAppSettings& s) {
             UseCertificate(s);
             s.m_strTlsCertificate.clear();
         },
         {.problems = {{"TlsCertificate", "TlsCertificate is not set (TlsKey is)"}}}},
        {"TLS required but off",
         [](CAppSettings& s) { s.m_bRequireTls = true; },
         {.problems = {{"RequireTls", "every login is refused"}}}},
        {"TLS required and on",
         [](CAppSettings& s) {
             UseCertificate(s);
             s.m_bRequireTls = s.m_bTlsRequireSessionReuse = true;
         },
         {.bTls = true}},
        {"port range", Ports(50000, 50100), {.nPassiveMin = 50000, .nPassiveMax = 50100}},
        {"one port", Ports(2121, 2121), {.nPassiveMin = 2121, .nPassiveMax = 2121}},
        {"inverted range", Ports(50100, 50000), {.problems = {PORTS_IGNORED, {"", "50100-50000 is inverted"}}}},
        {"only the lower end", Ports(50000, 0), {.problems = {PORTS_IGNORED, {"", "sets only one end"}}}},
        {"only the upper end", Ports(0, 50000), {.problems = {PORTS_IGNORED, {"", "sets only one end"}}}},
        {"beyond the ports", Ports(1, 70000), {.problems = {PORTS_IGNORED, {"", "1-70000 is not a range"}}}},
        {"negative port", Ports(-5, 10), {.problems = {PORTS_IGNORED}}},
        {"public address", PassiveAddress(" 203.0.113.9 "), {.strPassiveAddress = "203.0.113.9"}},
        {"host name",
         PassiveAddress("ftp.example.com"),
         {.problems = {{"PassiveAddress", "'ftp.example.com' is not an IPv4 address"}}}},
        {"IPv6 passive address",
         PassiveAddress("2001:db8::7"),
         {.problems = {{"PassiveAddress", "is not an IPv4 address: PASV announces the local address"}}}},
        {"any address",
         PassiveAddress("0.0.0.0"),
         {.problems = {{"PassiveAddress", "0.0.0.0 is no address a client can connect to"}}}},
        {"multicast address", PassiveAddress("224.0.0.1"), {.problems = {{"PassiveAddress", "no address a client"}}}},
        {"two addresses", Listen("127.0.0.1, ::1"), {.listen = {"127.0.0.1", "::1"}}},
        {"all IPv6 and all IPv4", Listen("0.0.0.0;::"), {.listen = {"0.0.0.0", "::"}}},
        {"bracketed and repeated", Listen("[::1] 127.0.0.1,127.0.0.1"), {.listen = {"::1", "127.0.0.1"}}},
        {"a name among addresses",
         Listen("127.0.0.1 localhost"),
         {.listen = {"127.0.0.1"}, .problems = {{"ListenAddresses", "'localhost' is not an IPv4 or IPv6 address"}}}},
        {"nothing usable",
         Listen("localhost"),
         {.listen = {},
          .problems = {{"ListenAddresses", "'localhost'"},
                       {"ListenAddresses", "the server does not start until this is corrected"}}}},
        {"two balancers", Balancers("10.0.0.5, 10.0.1.*", false), {.balancers = {"10.0.0.5", "10.0.1.*"}}},
        {"a header on data from no balancer",
         Balancers(" ", true),
         {.problems = {{"ProxyProtocolOnData", "while ProxyProtocolFrom is empty"}}}},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.pName);
        CAppSettings settings;
        test.set(settings);
        SConfiguration configuration = CheckConfiguration(settings);
        // On a failure the reason why TLS is off is printed too, which usually explains the
        // mismatch.
        EXPECT_EQ(configuration.IsTlsOn(), test.expected.bTls) << configuration.m_strTlsOff;
        EXPECT_EQ(configuration.m_ListenAddresses, test.expected.listen);
        EXPECT_EQ(configuration.m_nPassivePortMin, test.expected.nPassiveMin);
        EXPECT_EQ(configuration.m_nPassivePortMax, test.expected.nPassiveMax);
        EXPECT_EQ(configuration.m_strPassiveAddress, test.expected.strPassiveAddress);
        EXPECT_EQ(configuration.m_ProxyProtocolFrom, test.expected.balancers);
        // The requirement is carried over even when TLS is off. If it were dropped, the server
        // would let clients log in unencrypted although the settings forbid it.
        EXPECT_EQ(configuration.m_bRequireTls, settings.m_bRequireTls);
        // Problems come in a fixed order; "" as the settings means the
        // previous problem again, told by another part of its text.
        std::vector<SConfigurationProblem> problems = configuration.m_Problems;
        // Counts the problems reached so far, so the current one is at nProblem - 1. For the
        // inverted range the first entry raises it to 1, the second has empty settings and looks
        // into problem 0 again, and the final size must be 1. The first entry of a list must name
        // its settings, or the index would fall below 0.
        size_t nProblem = 0;
        for (const auto& [strSettings, strText] : test.expected.problems) {
            if (!strSettings.empty())
                ++nProblem;
            // Must stop the test rather than merely note the failure, because the next line
            // indexes the list.
            ASSERT_GE(problems.size(), nProblem);
            const SConfigurationProblem& problem = problems[nProblem - 1];
            if (!strSettings.empty()) {
                EXPECT_EQ(problem.m_strSettings, strSettings);
            }
            EXPECT_NE(problem.m_strText.find(strText), std::string::npos) << problem.m_strText;
        }
        // Catches problems that no entry expected. For a case without entries the list has to be
        // empty.
        EXPECT_EQ(problems.size(), nProblem);
    }
}

TEST(ConfigurationCheck, DescribesTheDefaultsAsTheServerWithoutThem)
{
    const std::vector<std::string> expected = {
        "Listening on (ListenAddresses): all IPv4 addresses, port 21",
        "Extended commands (Extensions): off",
        "TLS (AUTH TLS): off: TlsCertificate and TlsKey are not set",
        "TLS required before login and for data (RequireTls): no",
        "Data connections must resume the control connection's TLS session (TlsRequireSessionReuse): no",
        "Passive ports (PassivePortMin, PassivePortMax): chosen by the system",
        "Address in PASV replies (PassiveAddress): the control connection's local address",
        "PROXY header from balancers (ProxyProtocolFrom): none, every address is the client's own",
    };
    // The port is an argument of the description and not part of the checked configuration.
    EXPECT_EQ(DescribeConfiguration(CheckConfiguration(CAppSettings()), 21), expected);
}

TEST(ConfigurationCheck, DescribesWhatIsOnAndListsTheProblems)
{
    CAppSettings settings;
    UseCertificate(settings);
    settings.m_nPassivePortMin = 50000;
    settings.m_nPassivePortMax = 50099;
    settings.m_strPassiveAddress = "203.0.113.9";
    // The last entry is no address. It must vanish from the first line of the description and turn
    // up in the problems instead.
    settings.m_strListenAddresses = "127.0.0.1 ::1 nowhere";
    settings.m_strProxyProtocolFrom = "192.0.2.10";
    settings.m_bProxyProtocolOnData = true;
    const SConfiguration configuration = CheckConfiguration(settings);
    std::vector<std::string> lines = DescribeConfiguration(configuration, 2121);
    // The lines below are picked by position, so a wrong count has to end the test first.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "Listening on (ListenAddresses): 127.0.0.1, ::1, port 2121");
    EXPECT_EQ(lines[1], "Extended commands (Extensions): on");
    // Searching backwards from position 0 finds the text only at the very start, which makes this
    // a test for a prefix. The prefix ends within the year, so the rest of the expiry date is not
    // compared.
    EXPECT_EQ(lines[2].rfind("TLS (AUTH TLS): on, TLS 1.2 and 1.3; certificate CN=localhost, issued by CN=Quorix "
                             "Test CA, valid until 20",
                             0),
              0u)
        << lines[2];
    // Both ends belong to the range: 50099 - 50000 + 1 = 100.
    EXPECT_EQ(lines[5], "Passive ports (PassivePortMin, PassivePortMax): 50000-50099 (100 ports)");
    EXPECT_EQ(lines[6], "Address in PASV replies (PassiveAddress): 203.0.113.9 to clients outside private networks, "
                        "the local address to the others");
    EXPECT_EQ(lines[7], "PROXY header from balancers (ProxyProtocolFrom): 192.0.2.10, on passive data connections "
                        "too (ProxyProtocolOnData)");
    // The whole list is compared, so the TLS, port and balancer settings above must not have
    // raised a problem.
    EXPECT_EQ(configuration.m_Problems,
              (std::vector<SConfigurationProblem>{
                  {"ListenAddresses", "'nowhere' is not an IPv4 or IPv6 address: it is left out"}}));

    // Switches to the authority's own certificate, whose issuer is itself, to get the other
    // wording. Certificate and key have to change together, or they would not match and TLS would
    // be off.
    settings.m_strTlsCertificate = CTestCertificates::Get().m_strCa;
    settings.m_strTlsKey = CTestCertificates::Get().m_strCaKey;
    settings.m_bTlsRequireSessionReuse = true;
    lines = DescribeConfiguration(CheckConfiguration(settings), 21);
    EXPECT_NE(lines[2].find("certificate CN=Quorix Test CA (self-signed), valid until"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[4],
              "Data connections must resume the control connection's TLS session (TlsRequireSessionReuse): yes");
}
