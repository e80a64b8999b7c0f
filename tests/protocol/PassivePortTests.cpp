// Passive ports under a high rate of data connections: each finished
// download leaves a TIME_WAIT socket on the server's passive port, and the
// system's own choice of port (port 0) never takes such a port. Here the
// system's range of ports is made ten ports small, in a network of the
// test's own, so that it runs out after ten downloads instead of after a
// minute of heavy load.
#include "engine/ServerEngine.h"
#include "tests/accounts/AccountBuilders.h"
#include "tests/support/DataSocket.h"
#include "tests/support/LineClient.h"
#include "tests/support/OwnNetwork.h"
#include "tests/support/TempDir.h"
#include "tests/support/ExpectedReplies.h"

#include <gtest/gtest.h>

using namespace Expected;

namespace {

constexpr int DOWNLOADS = 40;
const char SMALL_RANGE[] = "40000 40009";

void DownloadOverAndOver()
{
    ASSERT_TRUE(WriteSystemSetting("/proc/sys/net/ipv4/ip_local_port_range", SMALL_RANGE));
    CTempDir root;
    root.WriteFile("f.txt", "the file");
    std::string strRoot = root.Path();
    strRoot.pop_back();
    CServerEngine engine;
    engine.GetAccountStore().SetFileName(root / "users.dat");
    engine.GetAddressFilter().SetFileName(root / "security.dat");
    ASSERT_TRUE(engine.GetAccountStore().ReplaceUsers({Account("anna", {Grant(strRoot, "", "D", true)})}));
    engine.SetPort(0);
    ASSERT_TRUE(engine.Start());

    CLineClient client;
    ASSERT_TRUE(client.Connect(engine.GetListeningPort()));
    ASSERT_EQ(client.ReadReply().value_or(""), WELCOME);
    ASSERT_EQ(client.Command("USER anna").value_or(""), USER_OK);
    ASSERT_EQ(client.Command("PASS x").value_or(""), LOGGED_IN);
    for (int nDownload = 0; nDownload < DOWNLOADS; ++nDownload) {
        SCOPED_TRACE(nDownload);
        std::string strReply = client.Command("PASV").value_or("<none>");
        std::optional<SPassiveAddress> address = ParsePassiveReply(strReply);
        ASSERT_TRUE(address) << strReply;
        CDataSocket data;
        ASSERT_TRUE(data.Connect(address->strHost, address->nPort));
        ASSERT_EQ(client.Command("RETR f.txt").value_or(""), CONNECTION_ACCEPTED);
        ASSERT_EQ(data.ReadToEnd().value_or("<timeout>"), "the file");
        ASSERT_EQ(client.ReadReply().value_or(""), TRANSFER_COMPLETE);
    }
    engine.Stop();
}

} // namespace

TEST(PassivePorts, KeepComingWhileTheSystemsPortsLingerInTimeWait)
{
    ENetworkRun result = RunInOwnNetwork(DownloadOverAndOver, std::chrono::seconds(60));
    if (result == ENetworkRun::Unavailable)
        GTEST_SKIP() << "no network namespace of its own (needs root)";
    EXPECT_EQ(result, ENetworkRun::Passed);
}
