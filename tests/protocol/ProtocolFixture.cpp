#include "tests/protocol/ProtocolFixture.h"

#include "tests/accounts/AccountBuilders.h"
#include "tests/support/ExpectedReplies.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

std::string Pattern(size_t nLength, unsigned nSeed)
{
    std::string strData(nLength, '\0');
    uint32_t nState = 2463534242u + nSeed;
    for (size_t n = 0; n < nLength; ++n) {
        nState ^= nState << 13;
        nState ^= nState >> 17;
        nState ^= nState << 5;
        strData[n] = static_cast<char>(nState & 0xff);
    }
    return strData;
}

void ExpectReplies(CLineClient& client, const std::vector<SReplyCase>& cases)
{
    for (const SReplyCase& test : cases) {
        SCOPED_TRACE(test.strLine);
        EXPECT_EQ(client.Command(test.strLine).value_or("<none>"), test.strReply);
    }
}

std::string ProtocolTest::RootDir() const
{
    std::string strDir = m_Root.Path();
    strDir.pop_back();
    return strDir;
}

void ProtocolTest::SetUp()
{
    EngineTest::SetUp();
    m_Users = {
        Account("anna", {Grant(RootDir(), "", "DURXM", true)}),
        Account("reader", {Grant(RootDir(), "", "D", true)}),
        Account("off", {Grant(RootDir(), "", "DURXM", true)}),
    };
    m_Users[2].m_bAccountDisabled = true;
    ASSERT_TRUE(m_pEngine->GetAccountStore().ReplaceUsers(m_Users));
    StartServer();
}

void ProtocolTest::AddPasswordAccount(const std::string& strName, const std::string& strPassword)
{
    CUser user = Account(strName, {Grant(RootDir(), "", "DURXM", true)});
    ASSERT_TRUE(user.SetPassword(strPassword));
    m_Users.push_back(user);
    ASSERT_TRUE(m_pEngine->GetAccountStore().ReplaceUsers(m_Users));
}

std::unique_ptr<CLineClient> ProtocolTest::LogIn(const std::string& strUser, const std::string& strSource)
{
    std::string strGreeting;
    auto pClient = Connect(&strGreeting, strSource);
    EXPECT_EQ(strGreeting, Expected::WELCOME);
    EXPECT_EQ(pClient->Command("USER " + strUser).value_or(""), Expected::USER_OK);
    EXPECT_EQ(pClient->Command("PASS any").value_or(""), Expected::LOGGED_IN);
    return pClient;
}

std::optional<SPassiveAddress> ProtocolTest::Pasv(CLineClient& client)
{
    std::string strReply = client.Command("PASV").value_or("<none>");
    std::optional<SPassiveAddress> address = ParsePassiveReply(strReply);
    EXPECT_TRUE(address.has_value()) << strReply;
    return address;
}

CDataSocket ProtocolTest::OpenPassive(CLineClient& client, const std::string& strSource)
{
    CDataSocket data;
    std::optional<SPassiveAddress> address = Pasv(client);
    if (address) {
        EXPECT_TRUE(data.Connect(address->strHost, address->nPort, strSource));
    }
    return data;
}

// The data connection comes from our side (passive) or from the server to
// a listener of ours (active); the replies are the same in shape.
STransfer ProtocolTest::Transfer(CLineClient& client, bool bPassive, const std::string& strCommand,
                                 const std::optional<std::string>& upload)
{
    CDataSocket data;
    CDataListener listener;
    if (bPassive)
        data = OpenPassive(client);
    else
        EXPECT_EQ(client.Command(listener.PortCommand()).value_or(""), Expected::PORT_OK);
    return FinishTransfer(client, std::move(data), bPassive ? nullptr : &listener, strCommand, upload);
}

STransfer ProtocolTest::FinishTransfer(CLineClient& client, CDataSocket data, CDataListener* pListener,
                                       const std::string& strCommand, const std::optional<std::string>& upload)
{
    STransfer transfer;
    transfer.replies.push_back(client.Command(strCommand).value_or("<none>"));
    if (transfer.replies.back().compare(0, 3, "150") != 0)
        return transfer;
    if (pListener) {
        data = pListener->Accept();
        EXPECT_TRUE(data.IsOpen());
    }
    if (upload) {
        data.SendAll(*upload); // a refused upload may close the connection first
        data.Close();
    } else {
        transfer.strData = data.ReadToEnd().value_or("<timeout>");
    }
    transfer.replies.push_back(client.ReadReply().value_or("<none>"));
    return transfer;
}

bool ProtocolTest::WaitForCounter(int nIndex, int64_t nValue)
{
    return WaitUntil([&] { return m_pEngine->GetCounter(nIndex) == nValue; });
}

std::vector<int64_t> ProtocolTest::TransferCounters() const
{
    return {m_pEngine->GetCounter(COUNTER_FILES_DOWNLOADED), m_pEngine->GetCounter(COUNTER_FILES_UPLOADED),
            m_pEngine->GetCounter(COUNTER_FAILED_DOWNLOADS), m_pEngine->GetCounter(COUNTER_FAILED_UPLOADS)};
}

::testing::AssertionResult ProtocolTest::TransferCountersAre(const std::vector<int64_t>& expected) const
{
    if (WaitUntil([&] { return TransferCounters() == expected; }))
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure() << "the counters are";
    for (int64_t nValue : TransferCounters())
        failure << " " << nValue;
    return failure;
}

bool CImmutable::Change(bool bOn)
{
    int hFile = ::open(m_strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (hFile < 0)
        return false;
    int nFlags = 0;
    bool bDone = ::ioctl(hFile, FS_IOC_GETFLAGS, &nFlags) == 0;
    nFlags = bOn ? (nFlags | FS_IMMUTABLE_FL) : (nFlags & ~FS_IMMUTABLE_FL);
    bDone = bDone && ::ioctl(hFile, FS_IOC_SETFLAGS, &nFlags) == 0;
    ::close(hFile);
    return bDone;
}

std::string ModeName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "Passive" : "Active";
}
