// What a login costs and what a guess costs: a refused password is answered
// after a pause that holds up its own connection only, and a password that
// logged an account in a moment ago is known again without a new
// verification, while a wrong or replaced one never is.
#include "accounts/PasswordVerification.h"
#include "tests/accounts/AccountBuilders.h"
#include "tests/protocol/ProtocolFixture.h"
#include "tests/support/ExpectedReplies.h"

#include <sodium.h>

using namespace Expected;

namespace {

const std::string PASSWORD = "correct horse battery staple";

// A verifier that costs this many passes over 8 MiB to check (the cost is
// written in the verifier itself; 100 passes take a few tenths of a
// second), so that a verification that runs shows in the order of replies.
std::string CostlyVerifier(const std::string& strPassword, unsigned long long nPasses)
{
    char szVerifier[crypto_pwhash_STRBYTES];
    EXPECT_EQ(sodium_init() >= 0, true);
    EXPECT_EQ(crypto_pwhash_str(szVerifier, strPassword.data(), strPassword.size(), nPasses, 8 << 20), 0);
    return szVerifier;
}

// The "[id]"s that start the trace lines of the connections that sent this
// command line, in the order they sent it.
std::vector<std::string> TagsOf(const std::vector<std::string>& texts, const std::string& strLine)
{
    std::vector<std::string> tags;
    for (const std::string& strText : texts) {
        size_t nEnd = strText.find("] ");
        if (strText.starts_with("[") && nEnd != std::string::npos && strText.substr(nEnd + 2) == strLine)
            tags.push_back(strText.substr(0, nEnd + 1));
    }
    return tags;
}

// Where a trace line comes in the trace; -1 when it is not there.
std::ptrdiff_t PositionOf(const std::vector<std::string>& texts, const std::string& strText)
{
    auto found = std::find(texts.begin(), texts.end(), strText);
    return found == texts.end() ? -1 : found - texts.begin();
}

} // namespace

TEST_F(ProtocolTest, RefusedPasswordIsAnsweredAfterThePauseOfItsConnectionOnly)
{
    EXPECT_EQ(m_pEngine->GetFailedLoginDelay(), 1000) << "the default pause";
    m_pEngine->SetFailedLoginDelay(3000);
    std::string strGreeting;
    auto pGuesser = Connect(&strGreeting);
    EXPECT_EQ(pGuesser->Command("USER nobody").value_or(""), USER_OK);
    ASSERT_TRUE(pGuesser->SendLine("PASS guess"));
    // Meanwhile another client logs in and works as usual.
    auto pOther = LogIn();
    ExpectReplies(*pOther, {{"NOOP", NOOP_OK}, {"PWD", "257 \"/\" is current directory."}});
    EXPECT_TRUE(pGuesser->NothingWithin(std::chrono::milliseconds(10))) << "the pause is still running";
    EXPECT_EQ(pGuesser->ReadReply().value_or(""), LOGIN_INCORRECT);
    // The reply text and the connection are as before; the next guess waits
    // again, after a change of the setting its new pause.
    m_pEngine->SetFailedLoginDelay(400);
    ASSERT_TRUE(pGuesser->SendLine("PASS another"));
    EXPECT_TRUE(pGuesser->NothingWithin(std::chrono::milliseconds(300)));
    EXPECT_EQ(pGuesser->ReadReply().value_or(""), LOGIN_INCORRECT);
    m_pEngine->SetFailedLoginDelay(-5);
    EXPECT_EQ(m_pEngine->GetFailedLoginDelay(), 0);
    ExpectReplies(*pGuesser, {{"PASS again", LOGIN_INCORRECT}, {"USER anna", USER_OK}, {"PASS x", LOGGED_IN}});
}

// Stopping the server (or kicking the client) ends a pause at once, and the
// refusal is never sent.
TEST_F(ProtocolTest, StopEndsTheRefusalPauseWithoutAReply)
{
    m_pEngine->SetFailedLoginDelay(60000);
    std::string strGreeting;
    auto pGuesser = Connect(&strGreeting);
    EXPECT_EQ(pGuesser->Command("USER nobody").value_or(""), USER_OK);
    ASSERT_TRUE(pGuesser->SendLine("PASS guess"));
    // The failure is traced as the pause begins.
    ASSERT_TRUE(m_Sink.WaitFor([](const std::vector<CRecordingSink::SLine>& lines) {
        return !lines.empty() && lines.back().strText == "Login failed for user 'nobody' from 127.0.0.1: unknown user";
    }));
    m_pEngine->Stop();
    EXPECT_TRUE(pGuesser->WaitClosed());
    EXPECT_EQ(m_Sink.Count(LOGIN_INCORRECT), 0);
    EXPECT_EQ(m_Sink.Count("Thread successfully stopped."), 1);
}

TEST_F(ProtocolTest, RecentLoginIsKnownAgainWithoutANewVerification)
{
    m_pEngine->SetFailedLoginDelay(0);
    // Checking warm's verifier takes four times as long as checking cold's.
    for (auto [pName, nPasses] : {std::pair{"warm", 400ull}, std::pair{"cold", 100ull}}) {
        m_Users.push_back(Account(pName, {Grant(RootDir(), "", "D", true)}));
        m_Users.back().m_strPassword = CostlyVerifier(PASSWORD, nPasses);
    }
    ASSERT_TRUE(m_pEngine->GetAccountStore().ReplaceUsers(m_Users));

    auto Login = [&](const std::string& strUser, const std::string& strPassword) {
        std::string strGreeting;
        auto pClient = Connect(&strGreeting);
        EXPECT_EQ(pClient->Command("USER " + strUser).value_or(""), USER_OK);
        return pClient->Command("PASS " + strPassword).value_or("");
    };
    EXPECT_EQ(Login("warm", PASSWORD), LOGGED_IN) << "the first login verifies";

    // A verification for another account is under way when the account that
    // just logged in comes again: it is in at once, before that (shorter)
    // verification ends.
    std::string strGreeting;
    auto pCold = Connect(&strGreeting);
    EXPECT_EQ(pCold->Command("USER cold").value_or(""), USER_OK);
    ASSERT_TRUE(pCold->SendLine("PASS " + PASSWORD));
    const std::string strMasked = "PASS " + std::string(PASSWORD.size(), '*');
    ASSERT_TRUE(m_Sink.WaitFor([&](const std::vector<CRecordingSink::SLine>& lines) {
        std::vector<std::string> texts;
        texts.reserve(lines.size());
        for (const CRecordingSink::SLine& line : lines)
            texts.push_back(line.strText);
        std::vector<std::string> cold = TagsOf(texts, "USER cold");
        return !cold.empty() && PositionOf(texts, cold[0] + " " + strMasked) >= 0;
    }));
    EXPECT_EQ(Login("warm", PASSWORD), LOGGED_IN);
    EXPECT_EQ(pCold->ReadReply().value_or(""), LOGGED_IN);
    // A reply is traced just after it has gone out: wait for both traces.
    ASSERT_TRUE(m_Sink.WaitFor([&](const std::vector<CRecordingSink::SLine>& lines) {
        std::vector<std::string> texts;
        texts.reserve(lines.size());
        for (const CRecordingSink::SLine& line : lines)
            texts.push_back(line.strText);
        std::vector<std::string> warm = TagsOf(texts, "USER warm");
        return warm.size() == 2 && PositionOf(texts, warm[1] + " " + LOGGED_IN) >= 0 &&
               PositionOf(texts, TagsOf(texts, "USER cold")[0] + " " + LOGGED_IN) >= 0;
    }));
    const std::vector<std::string> texts = m_Sink.Texts();
    std::vector<std::string> warm = TagsOf(texts, "USER warm");
    ASSERT_EQ(warm.size(), 2u);
    std::ptrdiff_t nAgain = PositionOf(texts, warm[1] + " " + LOGGED_IN);
    std::ptrdiff_t nCold = PositionOf(texts, TagsOf(texts, "USER cold")[0] + " " + LOGGED_IN);
    ASSERT_GE(nAgain, 0);
    EXPECT_LT(nAgain, nCold) << "the second login of warm waited for a verification";

    // A wrong password never matches; a replaced password takes the old
    // one's entries with it.
    EXPECT_EQ(Login("warm", PASSWORD + "x"), LOGIN_INCORRECT);
    EXPECT_EQ(Login("WARM", PASSWORD), LOGGED_IN) << "names match without case";
    ASSERT_TRUE(m_Users[m_Users.size() - 2].SetPassword("a new one"));
    ASSERT_TRUE(m_pEngine->GetAccountStore().ReplaceUsers(m_Users));
    EXPECT_EQ(Login("warm", PASSWORD), LOGIN_INCORRECT);
    EXPECT_EQ(Login("warm", "a new one"), LOGGED_IN);
    // Nothing of a password reaches the trace.
    for (const std::string& strText : m_Sink.Texts())
        EXPECT_EQ(strText.find("horse"), std::string::npos) << strText;
}

// Every refusal costs one verification, whether or not the name has an
// account, so the time it takes does not tell names apart; a login that
// needs none costs none.
TEST_F(ProtocolTest, EveryRefusedLoginCostsOneVerification)
{
    m_pEngine->SetFailedLoginDelay(0);
    AddPasswordAccount("carol", PASSWORD);
    struct SCase
    {
        std::vector<std::string> lines;
        std::string strReply;
        uint64_t nVerifications;
    };
    const std::vector<SCase> cases = {
        {{"USER carol", "PASS wrong"}, LOGIN_INCORRECT, 1},
        {{"USER nobody", "PASS wrong"}, LOGIN_INCORRECT, 1},
        {{"PASS wrong"}, LOGIN_INCORRECT, 1},
        {{"USER off", "PASS wrong"}, LOGIN_INCORRECT, 1}, // disabled, without a password
        {{"USER anna", "PASS any"}, LOGGED_IN, 0},        // without a password
        {{"USER carol", "PASS " + PASSWORD}, LOGGED_IN, 1},
        {{"USER carol", "PASS " + PASSWORD}, LOGGED_IN, 0}, // known from a moment ago
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.lines.front());
        auto pClient = Connect();
        for (size_t n = 0; n + 1 < test.lines.size(); ++n) {
            EXPECT_EQ(pClient->Command(test.lines[n]).value_or(""), USER_OK);
        }
        const uint64_t nBefore = VerificationsMade();
        EXPECT_EQ(pClient->Command(test.lines.back()).value_or(""), test.strReply);
        EXPECT_EQ(VerificationsMade() - nBefore, test.nVerifications);
    }
}
