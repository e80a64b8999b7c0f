// Rate caps: a capped download or upload takes its time (per connection,
// and the total over connections), arrives whole, and a capped transfer
// still answers ABOR, a stop and a kick at once, since its waits are on
// the connection's own loop. How close the rate comes to the cap is
// measured by the benchmark, not here.
#include "tests/protocol/ProtocolFixture.h"
#include "tests/support/ExpectedReplies.h"

#include <atomic>
#include <future>
#include <thread>

using namespace Expected;

namespace {

constexpr size_t MIB = size_t{1024} * 1024;
const std::vector<std::string> PASSIVE_OK = {CONNECTION_ACCEPTED, TRANSFER_COMPLETE};

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct SCapCase
{
    const char* name;
    SServerLimits limits;
    bool bUpload;
    int nConnections;
    size_t nBytesEach;
    double fAtLeastSeconds; // a little under bytes / cap
};

SServerLimits Caps(int32_t nDownload, int32_t nUpload, int32_t nTotalDownload, int32_t nTotalUpload)
{
    SServerLimits limits;
    limits.m_nMaxDownloadKBps = nDownload;
    limits.m_nMaxUploadKBps = nUpload;
    limits.m_nTotalDownloadKBps = nTotalDownload;
    limits.m_nTotalUploadKBps = nTotalUpload;
    return limits;
}

class RateCapTest : public ProtocolTest
{
protected:
    // A download that the client reads slowly enough for the server to be
    // in its wait when a command comes: 20 MiB at 1 MiB/s.
    CDataSocket StartCappedDownload(CLineClient& client)
    {
        m_Root.WriteFile("big.bin", Pattern(20 * MIB));
        m_pEngine->SetLimits(Caps(1024, 0, 0, 0));
        CDataSocket data = OpenPassive(client);
        EXPECT_EQ(client.Command("RETR big.bin").value_or(""), CONNECTION_ACCEPTED);
        EXPECT_EQ(data.ReadSome(size_t{256} * 1024).size(), 256u * 1024) << "the transfer is under way";
        return data;
    }
};

TEST_F(RateCapTest, CappedTransfersTakeTheirTimeAndArriveWhole)
{
    const SCapCase cases[] = {
        {"download per connection", Caps(1024, 0, 0, 0), false, 1, 2 * MIB, 1.7},
        {"upload per connection", Caps(0, 1024, 0, 0), true, 1, 2 * MIB, 1.7},
        {"download total over two", Caps(0, 0, 1024, 0), false, 2, 1 * MIB, 1.7},
        {"upload total over two", Caps(0, 0, 0, 1024), true, 2, 1 * MIB, 1.7},
        // The lower of the two caps holds.
        {"download both caps", Caps(4096, 0, 1024, 0), false, 1, 2 * MIB, 1.7},
        {"the other direction is free", Caps(0, 1024, 0, 1024), false, 1, 2 * MIB, 0},
    };
    for (const SCapCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_pEngine->SetLimits(c.limits);
        std::vector<std::unique_ptr<CLineClient>> clients;
        for (int n = 0; n < c.nConnections; ++n) {
            clients.push_back(LogIn());
            m_Root.WriteFile("file" + std::to_string(n), Pattern(c.nBytesEach, static_cast<unsigned>(n)));
        }
        const Clock::time_point start = Clock::now();
        std::vector<std::future<STransfer>> transfers;
        for (int n = 0; n < c.nConnections; ++n) {
            CLineClient& client = *clients[static_cast<size_t>(n)];
            const std::string strName = "file" + std::to_string(n);
            const std::string strData = Pattern(c.nBytesEach, static_cast<unsigned>(n) + 7);
            transfers.push_back(std::async(std::launch::async, [&, strName, strData] {
                return c.bUpload ? PassiveUpload(client, "STOR " + strName, strData)
                                 : PassiveDownload(client, "RETR " + strName);
            }));
        }
        for (int n = 0; n < c.nConnections; ++n) {
            STransfer transfer = transfers[static_cast<size_t>(n)].get();
            EXPECT_EQ(transfer.replies, PASSIVE_OK);
            const std::string strName = "file" + std::to_string(n);
            const unsigned nSeed = static_cast<unsigned>(n) + (c.bUpload ? 7 : 0);
            EXPECT_TRUE((c.bUpload ? m_Root.ReadFile(strName) : transfer.strData) == Pattern(c.nBytesEach, nSeed))
                << "the data arrive whole";
        }
        EXPECT_GE(SecondsSince(start), c.fAtLeastSeconds);
    }
}

TEST_F(RateCapTest, AborDuringACappedDownloadIsAnsweredAtOnce)
{
    auto pClient = LogIn();
    CDataSocket data = StartCappedDownload(*pClient);
    EXPECT_EQ(pClient->Command("ABOR").value_or(""), ABOR_DATA_CLOSED);
    EXPECT_EQ(pClient->ReadReply().value_or(""), ABOR_OK);
    const std::optional<std::string> rest = data.ReadToEnd();
    ASSERT_TRUE(rest.has_value()) << "the data connection closes";
    // At the cap the whole file would take 20 s; the ABOR came after about
    // a quarter of a second, and the transfer stopped there.
    EXPECT_LT(rest->size(), 8 * MIB);
    EXPECT_TRUE(pClient->NothingWithin(std::chrono::milliseconds(300))) << "no Transfer complete";
    EXPECT_EQ(pClient->Command("NOOP").value_or(""), NOOP_OK);
}

TEST_F(RateCapTest, AborDuringACappedUploadIsAnsweredAtOnce)
{
    m_pEngine->SetLimits(Caps(0, 1024, 0, 0));
    auto pClient = LogIn();
    CDataSocket data = OpenPassive(*pClient);
    EXPECT_EQ(pClient->Command("STOR big.bin").value_or(""), CONNECTION_ACCEPTED);
    std::atomic<bool> bSent{false};
    std::thread sender([&] { bSent = data.SendAll(Pattern(20 * MIB)); });
    ASSERT_TRUE(WaitUntil([&] { return m_pEngine->GetBytesReceived() > uint64_t{256} * 1024; }));
    EXPECT_EQ(pClient->Command("ABOR").value_or(""), ABOR_DATA_CLOSED);
    EXPECT_EQ(pClient->ReadReply().value_or(""), ABOR_OK);
    sender.join();
    EXPECT_FALSE(bSent) << "the server closed the data connection before the 20 MiB were through";
    EXPECT_LT(m_Root.ReadFile("big.bin").size(), 8 * MIB);
}

TEST_F(RateCapTest, StopAndKickEndACappedTransferAtOnce)
{
    auto pKicked = LogIn();
    CDataSocket kickedData = StartCappedDownload(*pKicked);
    // The thread id is the bracketed number of the connection's lines.
    std::string strTag;
    for (const std::string& strText : m_Sink.Texts()) {
        if (strText.ends_with("] RETR big.bin"))
            strTag = strText.substr(1, strText.find(']') - 1);
    }
    ASSERT_FALSE(strTag.empty());
    ASSERT_TRUE(m_pEngine->KickThread(static_cast<uint32_t>(std::stoul(strTag))));
    EXPECT_TRUE(pKicked->WaitClosed());
    EXPECT_TRUE(kickedData.WaitClosed());

    auto pStopped = LogIn();
    CDataSocket stoppedData = StartCappedDownload(*pStopped);
    m_pEngine->Stop();
    EXPECT_EQ(m_Sink.Count("Thread successfully stopped."), 1);
    EXPECT_EQ(m_Sink.Count("Problem while killing thread."), 0);
    EXPECT_TRUE(stoppedData.WaitClosed());
}

} // namespace
