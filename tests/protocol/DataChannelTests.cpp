// The data channel: passive and active transfers with their replies, restart
// offsets, failures, the client-only rules for data connections, file
// sharing between transfers, large files and the transfer statistics.
#include "tests/protocol/ProtocolFixture.h"
#include "tests/support/ExpectedReplies.h"

#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <csignal>
#include <unistd.h>

using namespace Expected;

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> PASSIVE_OK = {CONNECTION_ACCEPTED, TRANSFER_COMPLETE};
const std::vector<std::string> ACTIVE_FILE_OK = {OPENING_FILE, TRANSFER_COMPLETE};

constexpr uint64_t GIB = 1024ull * 1024 * 1024;

// A file of this size that takes no disk space: holes, then the tail.
void MakeSparseFile(const std::string& strPath, uint64_t nSize, const std::string& strTail)
{
    int hFile = ::open(strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(hFile, 0);
    ASSERT_EQ(::ftruncate(hFile, static_cast<off_t>(nSize)), 0);
    ASSERT_EQ(::pwrite(hFile, strTail.data(), strTail.size(), static_cast<off_t>(nSize - strTail.size())),
              static_cast<ssize_t>(strTail.size()));
    ::close(hFile);
}

// Lowers this process's file size limit (the server writes in this process)
// so writes beyond it fail as on a full disk.
class CFileSizeLimit
{
public:
    explicit CFileSizeLimit(rlim_t nBytes)
    {
        m_OldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_Old);
        rlimit limit = m_Old;
        limit.rlim_cur = nBytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~CFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_Old);
        std::signal(SIGXFSZ, m_OldHandler);
    }

private:
    rlimit m_Old{};
    void (*m_OldHandler)(int);
};

} // namespace

// REST before RETR: an offset inside the file sends from there, an offset at
// or beyond the end sends the whole file.
TEST_F(ProtocolTest, RestartOffsetsForDownloads)
{
    const std::string strContent = Pattern(1000);
    m_Root.WriteFile("thousand.bin", strContent);
    struct SCase
    {
        uint64_t nOffset;
        std::string strExpected;
    };
    const std::vector<SCase> cases = {
        {0, strContent},    {100, strContent.substr(100)}, {999, strContent.substr(999)}, {1000, strContent},
        {5000, strContent}, {4 * GIB + 100, strContent},
    };
    auto pClient = LogIn();
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.nOffset);
        std::optional<SPassiveAddress> address = Pasv(*pClient);
        ASSERT_TRUE(address);
        EXPECT_EQ(pClient->Command("REST " + std::to_string(test.nOffset)).value_or(""),
                  "350 Restarting at " + std::to_string(test.nOffset) + ".");
        CDataSocket data;
        ASSERT_TRUE(data.Connect(address->strHost, address->nPort));
        EXPECT_EQ(pClient->Command("RETR thousand.bin").value_or(""), CONNECTION_ACCEPTED);
        EXPECT_EQ(data.ReadToEnd().value_or("<timeout>"), test.strExpected);
        EXPECT_EQ(pClient->ReadReply().value_or(""), TRANSFER_COMPLETE);
    }
    // The offset went with the data socket: the next download is whole.
    EXPECT_EQ(PassiveDownload(*pClient, "RETR thousand.bin").strData, strContent);
}

// REST before STOR: the file is cut or extended to the offset and the upload
// written from there; without REST the file holds exactly the upload.
TEST_F(ProtocolTest, RestartOffsetsForUploads)
{
    const std::string strOld = Pattern(1000, 1);
    const std::string strUpload = Pattern(50, 2);
    struct SCase
    {
        const char* pName;
        std::optional<uint64_t> offset;
        std::string strExpected;
    };
    const std::vector<SCase> cases = {
        {"no REST over a longer file", std::nullopt, strUpload},
        {"REST 0", 0, strUpload},
        {"REST inside", 100, strOld.substr(0, 100) + strUpload},
        {"REST at the end", 1000, strOld + strUpload},
        {"REST beyond the end", 1500, strOld + std::string(500, '\0') + strUpload},
    };
    auto pClient = LogIn();
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.pName);
        m_Root.WriteFile("target.bin", strOld);
        std::optional<SPassiveAddress> address = Pasv(*pClient);
        ASSERT_TRUE(address);
        if (test.offset) {
            EXPECT_EQ(pClient->Command("REST " + std::to_string(*test.offset)).value_or("").substr(0, 4), "350 ");
        }
        CDataSocket data;
        ASSERT_TRUE(data.Connect(address->strHost, address->nPort));
        EXPECT_EQ(pClient->Command("STOR target.bin").value_or(""), CONNECTION_ACCEPTED);
        ASSERT_TRUE(data.SendAll(strUpload));
        data.Close();
        EXPECT_EQ(pClient->ReadReply().value_or(""), TRANSFER_COMPLETE);
        EXPECT_EQ(m_Root.ReadFile("target.bin"), test.strExpected);
    }
}

// A REST before LIST is used up with the listing's data socket.
TEST_F(ProtocolTest, RestBeforeListIsClearedWithIt)
{
    const std::string strContent = Pattern(1000);
    m_Root.WriteFile("f.bin", strContent);
    auto pClient = LogIn();
    CDataSocket data = OpenPassive(*pClient);
    EXPECT_EQ(pClient->Command("REST 100").value_or(""), "350 Restarting at 100.");
    EXPECT_EQ(pClient->Command("LIST").value_or(""), CONNECTION_ACCEPTED);
    std::string strListing = data.ReadToEnd().value_or("");
    EXPECT_TRUE(strListing.starts_with("-")) << strListing;
    EXPECT_TRUE(strListing.ends_with(" f.bin\r\n")) << strListing;
    EXPECT_EQ(pClient->ReadReply().value_or(""), TRANSFER_COMPLETE);
    EXPECT_EQ(PassiveDownload(*pClient, "RETR f.bin").strData, strContent);
}

TEST_F(ProtocolTest, EmptyFileAndEmptyFolder)
{
    m_Root.WriteFile("empty.txt", "");
    m_Root.MakeDir("nothing");
    auto pClient = LogIn();
    const std::vector<std::string> commands = {"RETR empty.txt", "LIST nothing"};
    for (const std::string& strCommand : commands) {
        SCOPED_TRACE(strCommand);
        STransfer passive = PassiveDownload(*pClient, strCommand);
        EXPECT_EQ(passive.replies, PASSIVE_OK);
        EXPECT_EQ(passive.strData, "");
        STransfer active = ActiveDownload(*pClient, strCommand);
        EXPECT_EQ(active.replies.front(), strCommand.starts_with("LIST") ? OPENING_LIST : OPENING_FILE);
        EXPECT_EQ(active.replies.back(), TRANSFER_COMPLETE);
        EXPECT_EQ(active.strData, "");
    }
    STransfer upload = PassiveUpload(*pClient, "STOR new empty.txt", "");
    EXPECT_EQ(upload.replies, PASSIVE_OK);
    EXPECT_TRUE(fs::exists(Local("new empty.txt")));
    EXPECT_EQ(fs::file_size(Local("new empty.txt")), 0u);
}

// Passive: CONNECTION_ACCEPTED comes as soon as both the command and
// the connection are there, in either order.
TEST_F(ProtocolTest, Passive150InEitherOrder)
{
    const std::string strContent = Pattern(3000);
    m_Root.WriteFile("f.bin", strContent);
    auto pClient = LogIn();

    CDataSocket first = OpenPassive(*pClient);
    EXPECT_EQ(pClient->Command("RETR f.bin").value_or(""), CONNECTION_ACCEPTED);
    EXPECT_EQ(first.ReadToEnd().value_or(""), strContent);
    EXPECT_EQ(pClient->ReadReply().value_or(""), TRANSFER_COMPLETE);

    std::optional<SPassiveAddress> address = Pasv(*pClient);
    ASSERT_TRUE(address);
    ASSERT_TRUE(pClient->SendLine("RETR f.bin"));
    EXPECT_TRUE(pClient->NothingWithin(std::chrono::milliseconds(200))) << "waits for the connection";
    CDataSocket second;
    ASSERT_TRUE(second.Connect(address->strHost, address->nPort));
    EXPECT_EQ(pClient->ReadReply().value_or(""), CONNECTION_ACCEPTED);
    EXPECT_EQ(second.ReadToEnd().value_or(""), strContent);
    EXPECT_EQ(pClient->ReadReply().value_or(""), TRANSFER_COMPLETE);

    // Uploads alike, command first.
    address = Pasv(*pClient);
    ASSERT_TRUE(address);
    ASSERT_TRUE(pClient->SendLine("STOR up.bin"));
    EXPECT_TRUE(pClient->NothingWithin(std::chrono::milliseconds(100)));
    CDataSocket third;
    ASSERT_TRUE(third.Connect(address->strHost, address->nPort));
    EXPECT_EQ(pClient->ReadReply().value_or(""), CONNECTION_ACCEPTED);
    ASSERT_TRUE(third.SendAll(strContent));
    third.Close();
    EXPECT_EQ(pClient->ReadReply().value_or(""), TRANSFER_COMPLETE);
    EXPECT_EQ(m_Root.ReadFile("up.bin"), strContent);
}

TEST_F(ProtocolTest, ActiveTransfersBothWays)
{
    const std::string strContent = Pattern(200000);
    m_Root.WriteFile("f.bin", strContent);
    auto pClient = LogIn();
    STransfer download = ActiveDownload(*pClient, "RETR f.bin");
    EXPECT_EQ(download.replies, ACTIVE_FILE_OK);
    EXPECT_EQ(download.strData, strContent);
    STransfer upload = ActiveUpload(*pClient, "STOR copy of f.bin", strContent);
    EXPECT_EQ(upload.replies, ACTIVE_FILE_OK);
    EXPECT_EQ(m_Root.ReadFile("copy of f.bin"), strContent);
    STransfer listing = ActiveDownload(*pClient, "LIST");
    EXPECT_EQ(listing.replies, (std::vector<std::string>{OPENING_LIST, TRANSFER_COMPLETE}));
    EXPECT_NE(listing.strData.find(" copy of f.bin\r\n"), std::string::npos) << listing.strData;
}

TEST_F(ProtocolTest, ActiveConnectFailureGets150Then425)
{
    m_Root.WriteFile("f.txt", "abc");
    auto pClient = LogIn();
    for (const std::string strCommand : {"RETR f.txt", "LIST", "STOR g.txt"}) {
        SCOPED_TRACE(strCommand);
        EXPECT_EQ(pClient->Command(PortCommand("127.0.0.1", UnusedLoopbackPort())).value_or(""), PORT_OK);
        EXPECT_EQ(pClient->Command(strCommand).value_or("").substr(0, 4), "150 ");
        EXPECT_EQ(pClient->ReadReply().value_or(""), CANT_OPEN_DATA);
        EXPECT_EQ(pClient->Command("RETR f.txt").value_or(""), BAD_SEQUENCE) << "the set-up is used up";
    }
    EXPECT_FALSE(fs::exists(Local("g.txt")));
    ASSERT_TRUE(WaitForCounter(COUNTER_TOTAL_CONNECTIONS, 1));
    EXPECT_TRUE(TransferCountersAre({0, 0, 0, 0}));
}

TEST_F(ProtocolTest, EveryTransferNeedsItsOwnSetUp)
{
    m_Root.WriteFile("f.txt", "abc");
    auto pClient = LogIn();
    EXPECT_EQ(PassiveDownload(*pClient, "RETR f.txt").replies, PASSIVE_OK);
    EXPECT_EQ(pClient->Command("RETR f.txt").value_or(""), BAD_SEQUENCE);
    EXPECT_EQ(ActiveDownload(*pClient, "RETR f.txt").replies, ACTIVE_FILE_OK);
    EXPECT_EQ(pClient->Command("RETR f.txt").value_or(""), BAD_SEQUENCE);
    EXPECT_EQ(pClient->Command("LIST").value_or(""), BAD_SEQUENCE);
}

// ABOR during a download: 426 and 226, the data connection ends, no
// "Transfer complete" and no transfer event.
TEST_F(ProtocolTest, AborDuringDownload)
{
    MakeSparseFile(Local("big.bin"), 2 * GIB, "tail");
    auto pClient = LogIn();
    CDataSocket data = OpenPassive(*pClient);
    data.LimitReceiveBuffer();
    EXPECT_EQ(pClient->Command("RETR big.bin").value_or(""), CONNECTION_ACCEPTED);
    EXPECT_EQ(data.ReadSome(1000).size(), 1000u) << "the transfer is under way";
    EXPECT_EQ(pClient->Command("ABOR").value_or(""), ABOR_DATA_CLOSED);
    EXPECT_EQ(pClient->ReadReply().value_or(""), ABOR_OK);
    EXPECT_TRUE(data.WaitClosed());
    EXPECT_TRUE(pClient->NothingWithin(std::chrono::milliseconds(200))) << "no Transfer complete";
    EXPECT_EQ(pClient->Command("RETR big.bin").value_or(""), BAD_SEQUENCE);

    m_Root.WriteFile("small.txt", "x");
    EXPECT_EQ(PassiveDownload(*pClient, "RETR small.txt").replies, PASSIVE_OK);
    ASSERT_TRUE(WaitForCounter(COUNTER_FILES_DOWNLOADED, 1));
    EXPECT_TRUE(TransferCountersAre({1, 0, 0, 0})) << "the aborted download counts nothing";
}

// The client closing the data connection in mid-download: 426, and a failed
// download in the statistics (never a failed upload).
TEST_F(ProtocolTest, ClientClosesDuringDownload)
{
    MakeSparseFile(Local("big.bin"), 2 * GIB, "tail");
    auto pClient = LogIn();
    for (bool bReset : {false, true}) {
        SCOPED_TRACE(bReset ? "reset" : "orderly close");
        CDataSocket data = OpenPassive(*pClient);
        data.LimitReceiveBuffer();
        EXPECT_EQ(pClient->Command("RETR big.bin").value_or(""), CONNECTION_ACCEPTED);
        EXPECT_EQ(data.ReadSome(1000).size(), 1000u);
        if (bReset)
            data.Abort();
        else
            data.Close();
        EXPECT_EQ(pClient->ReadReply().value_or(""), TRANSFER_ABORTED);
        EXPECT_TRUE(pClient->NothingWithin(std::chrono::milliseconds(100)));
    }
    ASSERT_TRUE(WaitForCounter(COUNTER_FAILED_DOWNLOADS, 2));
    EXPECT_TRUE(TransferCountersAre({0, 0, 2, 0}));
}

// An upload ended by a reset instead of the end of its data fails; an
// orderly end is the upload's completion.
TEST_F(ProtocolTest, ClientResetsDuringUpload)
{
    auto pClient = LogIn();
    CDataSocket data = OpenPassive(*pClient);
    EXPECT_EQ(pClient->Command("STOR cut.bin").value_or(""), CONNECTION_ACCEPTED);
    ASSERT_TRUE(data.SendAll(Pattern(100000)));
    data.Abort();
    EXPECT_EQ(pClient->ReadReply().value_or(""), TRANSFER_ABORTED);
    EXPECT_TRUE(pClient->NothingWithin(std::chrono::milliseconds(100)));
    EXPECT_EQ(PassiveUpload(*pClient, "STOR whole.bin", "complete").replies, PASSIVE_OK);
    ASSERT_TRUE(WaitForCounter(COUNTER_FILES_UPLOADED, 1));
    EXPECT_TRUE(TransferCountersAre({0, 1, 0, 1}));
}

// A listing cut off by the client, and a passive connection closed before any
// command, are no transfer outcome.
TEST_F(ProtocolTest, ClosedListingOrWaitingConnectionCountsNothing)
{
    // A listing larger than what the socket buffers hold (about 6 MB).
    const std::string strLongName(200, 'n');
    for (int n = 0; n < 24000; ++n)
        m_Root.WriteFile("many/" + strLongName + std::to_string(n), "");
    auto pClient = LogIn();
    CDataSocket listing = OpenPassive(*pClient);
    listing.LimitReceiveBuffer();
    EXPECT_EQ(pClient->Command("LIST many").value_or(""), CONNECTION_ACCEPTED);
    EXPECT_EQ(listing.ReadSome(100).size(), 100u);
    listing.Abort();
    EXPECT_EQ(pClient->ReadReply().value_or(""), TRANSFER_ABORTED);

    CDataSocket waiting = OpenPassive(*pClient);
    waiting.Close();
    EXPECT_TRUE(pClient->NothingWithin(std::chrono::milliseconds(200))) << "no transfer, no reply";

    m_Root.WriteFile("small.txt", "x");
    EXPECT_EQ(PassiveDownload(*pClient, "RETR small.txt").replies, PASSIVE_OK);
    ASSERT_TRUE(WaitForCounter(COUNTER_FILES_DOWNLOADED, 1));
    EXPECT_TRUE(TransferCountersAre({1, 0, 0, 0}));
}

// A data connection that no transfer used, closed by the client, goes
// without a word: every later command still gets its own reply. Clients
// that connect the passive port before they send the command close it so
// after a refusal.
TEST_F(ProtocolTest, UnusedDataConnectionClosedByTheClientGetsNoReply)
{
    struct SCase
    {
        const char* pName;
        std::string strUser;
        std::optional<SReplyCase> refused;
        bool bReset;
    };
    const std::vector<SCase> cases = {
        {"missing file", "anna", SReplyCase{"RETR missing.txt", FILE_NOT_FOUND}, false},
        {"missing file, reset", "anna", SReplyCase{"RETR missing.txt", FILE_NOT_FOUND}, true},
        {"upload refused", "reader", SReplyCase{"STOR up.bin", PERMISSION_DENIED}, false},
        {"upload into a missing folder", "anna", SReplyCase{"STOR no/up.bin", FILENAME_INVALID}, false},
        {"listing refused", "anna", SReplyCase{"LIST missing", DIRECTORY_NOT_FOUND}, false},
        {"unknown transfer command", "anna", SReplyCase{"NLST", NOT_UNDERSTOOD}, true},
        {"no command at all", "anna", std::nullopt, false},
    };
    m_Root.WriteFile("f.txt", "the file");
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.pName);
        m_Sink.Clear();
        auto pClient = LogIn(test.strUser);
        CDataSocket data = OpenPassive(*pClient);
        ASSERT_TRUE(data.IsOpen());
        if (test.refused)
            ExpectReplies(*pClient, {*test.refused});
        if (test.bReset)
            data.Abort();
        else
            data.Close();
        EXPECT_TRUE(pClient->NothingWithin(std::chrono::milliseconds(200))) << "a reply nobody asked for";
        ExpectReplies(*pClient, {{"NOOP", NOOP_OK}, {"PWD", "257 \"/\" is current directory."}});
        // The passive set-up went with the connection.
        EXPECT_EQ(pClient->Command("RETR f.txt").value_or(""), BAD_SEQUENCE);
        EXPECT_EQ(PassiveDownload(*pClient, "RETR f.txt").strData, "the file");
        EXPECT_EQ(m_Sink.Count(TRANSFER_ABORTED), 0);
    }
    ASSERT_TRUE(WaitForCounter(COUNTER_FILES_DOWNLOADED, static_cast<int64_t>(cases.size())));
    EXPECT_TRUE(TransferCountersAre({static_cast<int64_t>(cases.size()), 0, 0, 0}))
        << "an unused connection is no transfer outcome";
}

// The next PASV may arrive while the server is still releasing the closed
// connection (or the aborted one): the new passive port must not go with
// the old one.
TEST_F(ProtocolTest, PassiveRightAfterClosingAnUnusedConnection)
{
    m_Root.WriteFile("f.txt", "the file");
    auto pClient = LogIn();
    for (int nRound = 0; nRound < 40; ++nRound) {
        SCOPED_TRACE(nRound);
        CDataSocket unused = OpenPassive(*pClient);
        ASSERT_EQ(pClient->Command("RETR missing.txt").value_or(""), FILE_NOT_FOUND);
        unused.Close();
        STransfer transfer = PassiveDownload(*pClient, "RETR f.txt");
        ASSERT_EQ(transfer.replies, PASSIVE_OK);
        ASSERT_EQ(transfer.strData, "the file");
    }
    // The same for ABOR followed at once by PASV in one segment.
    ASSERT_TRUE(Pasv(*pClient));
    ASSERT_TRUE(pClient->SendRaw("ABOR\r\nPASV\r\n"));
    EXPECT_EQ(pClient->ReadReply().value_or(""), ABOR_OK);
    std::optional<SPassiveAddress> address = ParsePassiveReply(pClient->ReadReply().value_or(""));
    ASSERT_TRUE(address);
    CDataSocket data;
    ASSERT_TRUE(data.Connect(address->strHost, address->nPort));
    EXPECT_EQ(pClient->Command("RETR f.txt").value_or(""), CONNECTION_ACCEPTED);
    EXPECT_EQ(data.ReadToEnd().value_or("<timeout>"), "the file");
    EXPECT_EQ(pClient->ReadReply().value_or(""), TRANSFER_COMPLETE);
}

TEST_F(ProtocolTest, StatisticsOfCompletedTransfers)
{
    const std::string strContent = Pattern(100000);
    m_Root.WriteFile("f.bin", strContent);
    auto pClient = LogIn();
    uint64_t nSentBefore = m_pEngine->GetBytesSent();
    EXPECT_EQ(PassiveDownload(*pClient, "RETR f.bin").replies, PASSIVE_OK);
    EXPECT_EQ(ActiveDownload(*pClient, "RETR f.bin").replies, ACTIVE_FILE_OK);
    EXPECT_EQ(PassiveUpload(*pClient, "STOR g.bin", strContent).replies, PASSIVE_OK);
    EXPECT_EQ(PassiveDownload(*pClient, "LIST").replies, PASSIVE_OK);
    ASSERT_TRUE(WaitForCounter(COUNTER_FILES_UPLOADED, 1));
    EXPECT_TRUE(TransferCountersAre({2, 1, 0, 0}));
    EXPECT_GE(m_pEngine->GetBytesSent() - nSentBefore, 2 * strContent.size());
    EXPECT_GE(m_pEngine->GetBytesReceived(), strContent.size());
}

// A name that is an existing folder, an immutable file and an immutable
// folder: the upload cannot open its file (even for root).
TEST_F(ProtocolTest, UploadToAPlaceThatCannotBeWritten)
{
    m_Root.MakeDir("folder");
    m_Root.WriteFile("locked.txt", "old");
    m_Root.MakeDir("locked dir");
    CImmutable lockedFile(Local("locked.txt"));
    CImmutable lockedDir(Local("locked dir"));
    if (!lockedFile.IsSet() || !lockedDir.IsSet())
        GTEST_SKIP() << "this file system cannot make files immutable";
    auto pClient = LogIn();
    int nFailures = 0;
    for (const std::string strName : {"folder", "locked.txt", "locked dir/new.txt"}) {
        SCOPED_TRACE(strName);
        STransfer passive = PassiveUpload(*pClient, "STOR " + strName, "data");
        EXPECT_EQ(passive.replies, (std::vector<std::string>{CONNECTION_ACCEPTED, CANT_ACCESS_FILE}));
        STransfer active = ActiveUpload(*pClient, "STOR " + strName, "data");
        EXPECT_EQ(active.replies, (std::vector<std::string>{OPENING_FILE, CANT_ACCESS_FILE_ACTIVE}));
        nFailures += 2;
    }
    EXPECT_EQ(m_Root.ReadFile("locked.txt"), "old");
    EXPECT_FALSE(fs::exists(Local("locked dir/new.txt")));
    ASSERT_TRUE(WaitForCounter(COUNTER_FAILED_UPLOADS, nFailures));
    EXPECT_TRUE(TransferCountersAre({0, 0, 0, nFailures}));
}

// A write that fails mid-upload (here: beyond the process's file size limit,
// as on a full disk) ends with 450 and a failed upload.
TEST_F(ProtocolTest, UploadToAFullPlace)
{
    auto pClient = LogIn();
    CDataSocket data = OpenPassive(*pClient);
    EXPECT_EQ(pClient->Command("STOR full.bin").value_or(""), CONNECTION_ACCEPTED);
    std::optional<std::string> reply;
    {
        CFileSizeLimit limit(rlim_t{64} * 1024);
        data.SendAll(Pattern(size_t{1024} * 1024)); // may fail once the server gives up
        reply = pClient->ReadReply();
    }
    EXPECT_EQ(reply.value_or("<none>"), CANT_ACCESS_FILE);
    EXPECT_TRUE(data.WaitClosed());
    ASSERT_TRUE(WaitForCounter(COUNTER_FAILED_UPLOADS, 1));
    EXPECT_TRUE(TransferCountersAre({0, 0, 0, 1}));
}

// A passive port takes a connection only from the client's own address; an
// intruder is closed at once, traced as an error, and the port goes on
// waiting for the client.
TEST_F(ProtocolTest, IntruderOnThePassivePortGetsNothing)
{
    const std::string strContent = Pattern(5000);
    m_Root.WriteFile("secret.bin", strContent);
    auto pClient = LogIn();
    for (const std::string strOrder : {"intruder before the command", "intruder after the command"}) {
        SCOPED_TRACE(strOrder);
        std::optional<SPassiveAddress> address = Pasv(*pClient);
        ASSERT_TRUE(address);
        bool bCommandFirst = strOrder.ends_with("after the command");
        if (bCommandFirst) {
            ASSERT_TRUE(pClient->SendLine("RETR secret.bin"));
        }
        CDataSocket intruder;
        ASSERT_TRUE(intruder.Connect(address->strHost, address->nPort, "127.0.0.2"));
        EXPECT_EQ(intruder.ReadToEnd().value_or("<timeout>"), "") << "closed at once, no data";
        EXPECT_TRUE(m_Sink.WaitFor([](const std::vector<CRecordingSink::SLine>& lines) {
            for (const CRecordingSink::SLine& line : lines) {
                if (line.nType == TRACE_ERROR &&
                    line.strText.ends_with("] Refused data connection from 127.0.0.2: not the client's address."))
                    return true;
            }
            return false;
        }));
        EXPECT_TRUE(pClient->NothingWithin(std::chrono::milliseconds(100))) << "no reply for the intruder";
        CDataSocket data;
        ASSERT_TRUE(data.Connect(address->strHost, address->nPort));
        if (!bCommandFirst) {
            ASSERT_TRUE(pClient->SendLine("RETR secret.bin"));
        }
        EXPECT_EQ(pClient->ReadReply().value_or(""), CONNECTION_ACCEPTED);
        EXPECT_EQ(data.ReadToEnd().value_or("<timeout>"), strContent);
        EXPECT_EQ(pClient->ReadReply().value_or(""), TRANSFER_COMPLETE);
        m_Sink.Clear();
    }
    ASSERT_TRUE(WaitForCounter(COUNTER_FILES_DOWNLOADED, 2));
    EXPECT_TRUE(TransferCountersAre({2, 0, 0, 0}));
}

// An intruder cannot inject an upload either.
TEST_F(ProtocolTest, IntruderCannotInjectAnUpload)
{
    auto pClient = LogIn();
    std::optional<SPassiveAddress> address = Pasv(*pClient);
    ASSERT_TRUE(address);
    ASSERT_TRUE(pClient->SendLine("STOR upload.bin"));
    CDataSocket intruder;
    ASSERT_TRUE(intruder.Connect(address->strHost, address->nPort, "127.0.0.2"));
    intruder.SendAll("forged");
    EXPECT_TRUE(intruder.WaitClosed());
    EXPECT_TRUE(m_Sink.WaitForText("Refused data connection from 127.0.0.2"));
    CDataSocket data;
    ASSERT_TRUE(data.Connect(address->strHost, address->nPort));
    EXPECT_EQ(pClient->ReadReply().value_or(""), CONNECTION_ACCEPTED);
    ASSERT_TRUE(data.SendAll("genuine"));
    data.Close();
    EXPECT_EQ(pClient->ReadReply().value_or(""), TRANSFER_COMPLETE);
    EXPECT_EQ(m_Root.ReadFile("upload.bin"), "genuine");
}

// Reads share a file; a write excludes every other transfer of it.
TEST_F(ProtocolTest, DownloadsShareUploadsDoNot)
{
    MakeSparseFile(Local("big.bin"), uint64_t{256} * 1024 * 1024, "end");
    auto pFirst = LogIn();
    auto pSecond = LogIn();

    // A download held open by a client that does not read.
    CDataSocket held = OpenPassive(*pFirst);
    held.LimitReceiveBuffer();
    EXPECT_EQ(pFirst->Command("RETR big.bin").value_or(""), CONNECTION_ACCEPTED);
    EXPECT_EQ(held.ReadSome(100).size(), 100u);

    m_Root.WriteFile("small.txt", "small");
    // A second download of the same file goes through meanwhile: check with a
    // restart offset near the end, so little is read.
    CDataSocket tail = OpenPassive(*pSecond);
    EXPECT_EQ(pSecond->Command("REST " + std::to_string(256 * 1024 * 1024 - 3)).value_or("").substr(0, 4), "350 ");
    EXPECT_EQ(pSecond->Command("RETR big.bin").value_or(""), CONNECTION_ACCEPTED);
    EXPECT_EQ(tail.ReadToEnd().value_or(""), "end");
    EXPECT_EQ(pSecond->ReadReply().value_or(""), TRANSFER_COMPLETE);

    // An upload to the file being downloaded is refused, passive and active.
    EXPECT_EQ(PassiveUpload(*pSecond, "STOR big.bin", "x").replies,
              (std::vector<std::string>{CONNECTION_ACCEPTED, CANT_ACCESS_FILE}));
    EXPECT_EQ(ActiveUpload(*pSecond, "STOR big.bin", "x").replies,
              (std::vector<std::string>{OPENING_FILE, CANT_ACCESS_FILE_ACTIVE}));
    EXPECT_EQ(pFirst->Command("ABOR").value_or(""), ABOR_DATA_CLOSED);
    EXPECT_EQ(pFirst->ReadReply().value_or(""), ABOR_OK);
    EXPECT_TRUE(held.WaitClosed());

    // An upload in progress excludes downloads and other uploads of it.
    CDataSocket upload = OpenPassive(*pFirst);
    EXPECT_EQ(pFirst->Command("STOR growing.bin").value_or(""), CONNECTION_ACCEPTED);
    ASSERT_TRUE(upload.SendAll("part one, "));
    ASSERT_TRUE(
        WaitUntil([&] { return fs::exists(Local("growing.bin")) && fs::file_size(Local("growing.bin")) == 10; }));
    EXPECT_EQ(PassiveDownload(*pSecond, "RETR growing.bin").replies,
              (std::vector<std::string>{CONNECTION_ACCEPTED, CANT_ACCESS_FILE}));
    EXPECT_EQ(ActiveDownload(*pSecond, "RETR growing.bin").replies,
              (std::vector<std::string>{OPENING_FILE, CANT_ACCESS_FILE_ACTIVE}));
    EXPECT_EQ(PassiveUpload(*pSecond, "STOR growing.bin", "intruding").replies,
              (std::vector<std::string>{CONNECTION_ACCEPTED, CANT_ACCESS_FILE}));
    ASSERT_TRUE(upload.SendAll("part two"));
    upload.Close();
    EXPECT_EQ(pFirst->ReadReply().value_or(""), TRANSFER_COMPLETE);
    EXPECT_EQ(m_Root.ReadFile("growing.bin"), "part one, part two");

    // Once the upload is done the file is free again.
    EXPECT_EQ(PassiveDownload(*pSecond, "RETR growing.bin").strData, "part one, part two");
    ASSERT_TRUE(WaitForCounter(COUNTER_FILES_DOWNLOADED, 2));
    EXPECT_TRUE(TransferCountersAre({2, 1, 0, 3}));
}

// Two clients downloading one whole file at the same moment both get all of
// it.
TEST_F(ProtocolTest, TwoSimultaneousDownloadsOfOneFile)
{
    const std::string strContent = Pattern(size_t{8} * 1024 * 1024, 7);
    m_Root.WriteFile("shared.bin", strContent);
    auto pFirst = LogIn();
    auto pSecond = LogIn();
    CDataSocket first = OpenPassive(*pFirst);
    CDataSocket second = OpenPassive(*pSecond);
    first.LimitReceiveBuffer();
    second.LimitReceiveBuffer();
    EXPECT_EQ(pFirst->Command("RETR shared.bin").value_or(""), CONNECTION_ACCEPTED);
    EXPECT_EQ(pSecond->Command("RETR shared.bin").value_or(""), CONNECTION_ACCEPTED);
    std::string strFirst = first.ReadSome(4096);
    EXPECT_EQ(second.ReadToEnd().value_or(""), strContent);
    EXPECT_EQ(pSecond->ReadReply().value_or(""), TRANSFER_COMPLETE);
    EXPECT_EQ(strFirst + first.ReadToEnd().value_or(""), strContent);
    EXPECT_EQ(pFirst->ReadReply().value_or(""), TRANSFER_COMPLETE);
    ASSERT_TRUE(WaitForCounter(COUNTER_FILES_DOWNLOADED, 2));
}

// Sizes and offsets beyond 4 GiB: SIZE, the listing and a restart near the
// end of a sparse 5 GiB file, and an upload continued beyond 4 GiB.
TEST_F(ProtocolTest, FilesBeyondFourGiB)
{
    const uint64_t nSize = 5 * GIB;
    MakeSparseFile(Local("huge.bin"), nSize, "0123456789");
    auto pClient = LogIn();
    EXPECT_EQ(pClient->Command("SIZE huge.bin").value_or(""), "213 5368709120");
    STransfer listing = PassiveDownload(*pClient, "LIST huge.bin");
    EXPECT_EQ(listing.replies, PASSIVE_OK);
    EXPECT_NE(listing.strData.find("     5368709120 "), std::string::npos) << listing.strData;

    CDataSocket data = OpenPassive(*pClient);
    EXPECT_EQ(pClient->Command("REST " + std::to_string(nSize - 10)).value_or(""), "350 Restarting at 5368709110.");
    EXPECT_EQ(pClient->Command("RETR huge.bin").value_or(""), CONNECTION_ACCEPTED);
    EXPECT_EQ(data.ReadToEnd().value_or("<timeout>"), "0123456789");
    EXPECT_EQ(pClient->ReadReply().value_or(""), TRANSFER_COMPLETE);

    CDataSocket upload = OpenPassive(*pClient);
    EXPECT_EQ(pClient->Command("REST " + std::to_string(4 * GIB + 6)).value_or("").substr(0, 4), "350 ");
    EXPECT_EQ(pClient->Command("STOR huge.bin").value_or(""), CONNECTION_ACCEPTED);
    ASSERT_TRUE(upload.SendAll("abcd"));
    upload.Close();
    EXPECT_EQ(pClient->ReadReply().value_or(""), TRANSFER_COMPLETE);
    EXPECT_EQ(pClient->Command("SIZE huge.bin").value_or(""), "213 " + std::to_string(4 * GIB + 10));
    CDataSocket check = OpenPassive(*pClient);
    EXPECT_EQ(pClient->Command("REST " + std::to_string(4 * GIB)).value_or("").substr(0, 4), "350 ");
    EXPECT_EQ(pClient->Command("RETR huge.bin").value_or(""), CONNECTION_ACCEPTED);
    EXPECT_EQ(check.ReadToEnd().value_or("<timeout>"), std::string(6, '\0') + "abcd");
    EXPECT_EQ(pClient->ReadReply().value_or(""), TRANSFER_COMPLETE);
}
