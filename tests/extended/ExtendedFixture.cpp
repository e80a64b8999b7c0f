#include "tests/extended/ExtendedFixture.h"

#include "tests/extended/ExtendedReplies.h"
#include "tests/support/ExpectedReplies.h"

void ExtendedTest::SetUp()
{
    ProtocolTest::SetUp();
    Configure([](SConfiguration&) {}, true);
}

void ExtendedTest::Configure(const std::function<void(SConfiguration&)>& change, bool bRestart)
{
    auto pConfiguration = std::make_shared<SConfiguration>();
    pConfiguration->m_bExtensions = true;
    pConfiguration->m_ListenAddresses = {"127.0.0.1", "::1"};
    change(*pConfiguration);
    m_pEngine->SetExtensionConfig(pConfiguration);
    if (bRestart) {
        m_pEngine->Stop();
        StartServer();
    }
}

std::unique_ptr<CLineClient> ExtendedTest::ConnectTo(const std::string& strHost, std::string* pstrGreeting)
{
    auto pClient = std::make_unique<CLineClient>();
    EXPECT_TRUE(pClient->Connect(Port(), strHost)) << strHost;
    std::string strGreeting = pClient->ReadReply().value_or("<none>");
    if (pstrGreeting)
        *pstrGreeting = strGreeting;
    else
        EXPECT_EQ(strGreeting, Expected::WELCOME);
    return pClient;
}

std::unique_ptr<CLineClient> ExtendedTest::LogInAt(const std::string& strHost, const std::string& strUser)
{
    auto pClient = ConnectTo(strHost);
    EXPECT_EQ(pClient->Command("USER " + strUser).value_or(""), Expected::USER_OK);
    EXPECT_EQ(pClient->Command("PASS any").value_or(""), Expected::LOGGED_IN);
    return pClient;
}

CDataSocket ExtendedTest::OpenExtendedPassive(CLineClient& client, const std::string& strHost)
{
    CDataSocket data;
    std::string strReply = client.Command("EPSV").value_or("<none>");
    std::optional<uint16_t> port = ParseExtendedPassiveReply(strReply);
    EXPECT_TRUE(port.has_value()) << strReply;
    if (port) {
        EXPECT_TRUE(data.Connect(strHost, *port));
    }
    return data;
}

STransfer ExtendedTest::ExtendedTransfer(CLineClient& client, const std::string& strHost, EDataMode eMode,
                                         const std::string& strCommand, const std::optional<std::string>& upload)
{
    CDataSocket data;
    CDataListener listener(strHost);
    const bool bPassive = eMode == EDataMode::Epsv;
    if (bPassive)
        data = OpenExtendedPassive(client, strHost);
    else
        EXPECT_EQ(client.Command(listener.EprtCommand()).value_or(""), Expected::EPRT_OK);
    return FinishTransfer(client, std::move(data), bPassive ? nullptr : &listener, strCommand, upload);
}
