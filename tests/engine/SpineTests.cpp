// The server's spine: start and stop, admission, the idle check, line
// assembly, parsing and the trace of every exchange, over real sockets.
#include "tests/engine/EngineFixture.h"
#include "tests/support/Conversation.h"
#include "tests/support/ExpectedReplies.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Expected;

namespace {

// Holds a port so the server cannot listen on it.
class CPortBlocker
{
public:
    CPortBlocker()
    {
        m_hSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port is 0 and bind lets the system choose a free one. getsockname then
        // tells which port it was.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // Bound on all IPv4 addresses, so the port is taken whichever of them the server tries.
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        EXPECT_EQ(::bind(m_hSocket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::listen(m_hSocket, 1);
        socklen_t nLength = sizeof address;
        ::getsockname(m_hSocket, reinterpret_cast<sockaddr*>(&address), &nLength);
        m_nPort = ntohs(address.sin_port);
    }
    ~CPortBlocker() { ::close(m_hSocket); }
    uint16_t Port() const { return m_nPort; }

private:
    int m_hSocket;
    uint16_t m_nPort;
};

} // namespace

TEST_F(EngineTest, StartTwiceAndStopWhileStopped)
{
    // The engine has not been started yet, so this covers a Stop before the first Start.
    m_pEngine->Stop();
    EXPECT_TRUE(m_Sink.Texts().empty()) << "Stop while stopped does nothing";
    StartServer();
    EXPECT_TRUE(m_pEngine->IsRunning());
    // The second Start is refused without disturbing the running server: the start line stays at
    // one.
    EXPECT_FALSE(m_pEngine->Start());
    EXPECT_EQ(m_Sink.Count("FTP Server started on port"), 1);
    m_pEngine->Stop();
    EXPECT_FALSE(m_pEngine->IsRunning());
    EXPECT_EQ(m_Sink.Texts().back(), "FTP Server stopped.");
}

// The failure names the system's reason, as an error; with the port 0 the
// start line names the port the system chose.
TEST_F(EngineTest, PortInUseThenFreePort)
{
    CPortBlocker blocker;
    m_pEngine->SetPort(blocker.Port());
    EXPECT_FALSE(m_pEngine->Start());
    EXPECT_FALSE(m_pEngine->IsRunning());
    const std::vector<CRecordingSink::SLine> lines = m_Sink.Lines();
    // Exactly one line: the failed start reports its reason and nothing else, neither a start nor
    // a stop.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].strText,
              "FTP Server failed to listen on port " + std::to_string(blocker.Port()) + ": Address already in use.");
    EXPECT_EQ(lines[0].nType, TRACE_ERROR);
    // The blocker still holds its port here. The same engine object must be able to start after a
    // failure once it has another port.
    m_pEngine->SetPort(0);
    EXPECT_TRUE(m_pEngine->Start());
    ASSERT_NE(m_pEngine->GetListeningPort(), 0);
    EXPECT_TRUE(
        HasLine(m_Sink.Texts(), "FTP Server started on port " + std::to_string(m_pEngine->GetListeningPort()) + "."));
    EXPECT_FALSE(HasLine(m_Sink.Texts(), "FTP Server started on port 0."));
    auto pClient = Connect();
}

// A port beyond 16 bits is no port: the start fails instead of listening on
// the number's low bits (65536 would be the system's choice, 65557 port 21).
TEST_F(EngineTest, PortBeyondSixteenBitsFailsTheStart)
{
    // The low 16 bits of these numbers are 0, 21, 65535 and 65535, each of which would be a usable
    // port value if the number were cut down.
    for (uint32_t nPort : {65536u, 65557u, 131071u, 4294967295u}) {
        SCOPED_TRACE(nPort);
        // The expected list below is compared as a whole, so lines from the round before must be
        // gone.
        m_Sink.Clear();
        m_pEngine->SetPort(nPort);
        EXPECT_FALSE(m_pEngine->Start());
        EXPECT_FALSE(m_pEngine->IsRunning());
        EXPECT_EQ(m_pEngine->GetListeningPort(), 0);
        EXPECT_EQ(m_Sink.Texts(),
                  (std::vector<std::string>{"FTP Server failed to listen on port " + std::to_string(nPort) +
                                            ": there is no such port (ports go from 0 to 65535)."}));
        m_pEngine->Stop();
    }
    m_pEngine->SetPort(65535);
    m_Sink.Clear();
    if (m_pEngine->Start()) { // the highest port is a port (unless something holds it)
        EXPECT_EQ(m_pEngine->GetListeningPort(), 65535);
    }
    m_pEngine->Stop();
}

TEST_F(EngineTest, GreetsAndTracesConnectAndDisconnect)
{
    StartServer();
    std::string strGreeting;
    auto pClient = Connect(&strGreeting);
    EXPECT_EQ(strGreeting, WELCOME);
    pClient->Close();
    // Close returns before the engine has noticed it. Without this wait the lines could be copied
    // before the last one is there.
    ASSERT_TRUE(m_Sink.WaitForText("Client disconnected from 127.0.0.1."));
    std::vector<CRecordingSink::SLine> lines = m_Sink.Lines();
    // [id] Client connected, [id] 220 ..., [id] Client disconnected
    ASSERT_GE(lines.size(), 4u);
    std::string strId = lines[1].strText.substr(0, lines[1].strText.find(']') + 1);
    EXPECT_EQ(lines[1].strText, strId + " Client connected from 127.0.0.1.");
    EXPECT_EQ(lines[2].nType, TRACE_REPLY);
    EXPECT_EQ(lines[2].strText, strId + " " + WELCOME);
    EXPECT_EQ(lines.back().strText, strId + " Client disconnected from 127.0.0.1.");
    // Polled instead of read once, as the count need not have dropped by the time the disconnect
    // line is traced.
    EXPECT_TRUE(WaitForCurrentConnections(0));
    EXPECT_EQ(m_pEngine->GetCounter(COUNTER_TOTAL_CONNECTIONS), 1);
}

TEST_F(EngineTest, MaxUsersZeroRefusesEveryoneButCountsThem)
{
    m_pEngine->SetMaxUsers(0);
    StartServer();
    for (int n = 0; n < 2; ++n) {
        std::string strReply;
        auto pClient = Connect(&strReply);
        EXPECT_EQ(strReply, TOO_MANY_USERS);
        // A refused client gets its reply first and is then closed by the server.
        EXPECT_TRUE(pClient->WaitClosed());
    }
    EXPECT_TRUE(WaitForCurrentConnections(0));
    // Both refused connections are in the total, although neither was ever let in.
    EXPECT_EQ(m_pEngine->GetCounter(COUNTER_TOTAL_CONNECTIONS), 2);
}

TEST_F(EngineTest, TenClientsGreetedEleventhRefused)
{
    m_pEngine->SetMaxUsers(10);
    StartServer();
    // Holds the clients for the whole test: a client that went out of scope would close its
    // connection and free a place for the eleventh.
    std::vector<std::unique_ptr<CLineClient>> clients;
    for (int n = 0; n < 10; ++n) {
        std::string strReply;
        clients.push_back(Connect(&strReply));
        EXPECT_EQ(strReply, WELCOME) << "client " << n;
    }
    std::string strReply;
    auto pEleventh = Connect(&strReply);
    EXPECT_EQ(strReply, TOO_MANY_USERS);
    EXPECT_TRUE(pEleventh->WaitClosed());
    // The refusal must leave the ten others alone. PLEASE_LOGIN is the normal answer to NOOP
    // before a login, so it proves that each session still works.
    for (auto& pClient : clients)
        EXPECT_EQ(pClient->Command("NOOP").value_or(""), PLEASE_LOGIN);
}

TEST_F(EngineTest, IdleTimeoutZeroEndsSilentClient)
{
    m_pEngine->SetTimeout(0);
    StartServer();
    auto pClient = Connect();
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(pClient->ReadLine().value_or(""), TIMED_OUT);
    EXPECT_TRUE(pClient->WaitClosed());
    // A generous bound: the end comes from a recurring check and not at the very moment the time
    // is up, but it must not take a normal timeout's length.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST_F(EngineTest, TimeoutChangeAppliesToOpenConnections)
{
    StartServer();
    auto pClient = Connect();
    // Shows that the client outlives this silence under the timeout it connected with, so the end
    // that follows is due to the change.
    EXPECT_TRUE(pClient->NothingWithin(std::chrono::milliseconds(1200)));
    // The client sends nothing after this, so the new value must reach a connection that is
    // already open and silent.
    m_pEngine->SetTimeout(0);
    EXPECT_EQ(pClient->ReadLine().value_or(""), TIMED_OUT);
}

// Line assembly: each case sends its chunks (with a pause between them, so
// they arrive as separate segments) and expects exactly these replies.
struct SAssemblyCase
{
    const char* pName;
    std::vector<std::string> chunks;
    std::vector<std::string> replies;
};

TEST_F(EngineTest, LineAssembly)
{
    // Nobody logs in here, so NOOP and SYST are answered with PLEASE_LOGIN; that reply shows that
    // a line was cut and its verb recognized. "NOOP\n" keeps its LF as part of the line and is not
    // understood. A line of one space is refused, while " NOOP" is accepted with its leading
    // space.
    const std::vector<SAssemblyCase> cases = {
        {"pipelined in one segment", {"USER a\r\nNOOP\r\nSYST\r\n"}, {USER_OK, PLEASE_LOGIN, PLEASE_LOGIN}},
        {"split over two segments", {"NO", "OP\r\n"}, {PLEASE_LOGIN}},
        {"CR and LF in separate segments", {"NOOP\r", "\n"}, {PLEASE_LOGIN}},
        {"LF alone does not end a line", {"NOOP\n", "\r\n"}, {NOT_UNDERSTOOD}},
        {"empty lines get nothing, blank ones a refusal",
         {"\r\n \r\n NOOP\r\nNOOP\r\n"},
         {NOT_UNDERSTOOD, PLEASE_LOGIN, PLEASE_LOGIN}},
        {"lower-case verb", {"noop\r\n"}, {PLEASE_LOGIN}},
        {"any prefix before ABOR", {"\x01xyzABOR\r\n"}, {PLEASE_LOGIN}},
        {"NUL ends the chunk's text", {std::string("NOOP\r\n\0SYST\r\n", 12)}, {PLEASE_LOGIN}},
    };
    StartServer();
    for (const SAssemblyCase& test : cases) {
        SCOPED_TRACE(test.pName);
        // A new connection for each case, so no partial line or user name is left over from the
        // one before.
        auto pClient = Connect();
        for (size_t n = 0; n < test.chunks.size(); ++n) {
            ASSERT_TRUE(pClient->SendRaw(test.chunks[n]));
            // Before the last chunk no line is complete: nothing may come
            // back, and the pause makes the next chunk a segment of its own.
            if (n + 1 < test.chunks.size()) {
                EXPECT_TRUE(pClient->NothingWithin(std::chrono::milliseconds(150))) << "a reply after chunk " << n;
            }
        }
        for (const std::string& strReply : test.replies)
            EXPECT_EQ(pClient->ReadReply().value_or("<none>"), strReply);
        // Catches surplus replies, for example one for an empty line or for the text behind a NUL.
        EXPECT_TRUE(pClient->NothingWithin(std::chrono::milliseconds(150)));
    }
}

TEST_F(EngineTest, PasswordIsMaskedInTheTrace)
{
    StartServer();
    auto pClient = Connect();
    pClient->Command("USER Bob");
    pClient->Command("pass Secret word");
    pClient->Command("PASS");
    std::vector<std::string> texts = m_Sink.Texts();
    std::string strId = texts[1].substr(0, texts[1].find(']') + 1);
    EXPECT_TRUE(HasLine(texts, strId + " USER Bob"));
    // The client typed "pass", yet the trace shows the verb in upper case: a masked line is
    // rebuilt from the parsed verb, with 11 stars for "Secret word".
    EXPECT_TRUE(HasLine(texts, strId + " PASS ***********"));
    EXPECT_TRUE(HasLine(texts, strId + " PASS")) << "a PASS without argument is traced unchanged";
    // Looks through all lines and not just the command's own, since a reply or an error could
    // repeat the password as well.
    for (const std::string& strText : texts)
        EXPECT_EQ(strText.find("Secret"), std::string::npos) << strText;
    // The sink is told the name in lower case, while the command line in the trace keeps the
    // client's spelling "Bob".
    EXPECT_EQ(m_Sink.UserNames(), std::vector<std::string>{"bob"});
}

TEST_F(EngineTest, OverlongLineIsRefusedOnceAndConnectionStays)
{
    StartServer();
    auto pClient = Connect();
    std::string strHuge(70000, 'A');
    // Sent without a line end: the refusal must come as soon as the limit is passed, not when the
    // line is complete.
    ASSERT_TRUE(pClient->SendRaw("NOOP " + strHuge));
    EXPECT_EQ(pClient->ReadLine().value_or(""), LINE_TOO_LONG);
    // Still the same line, so it gets no second refusal. The CR at the end may be the first half
    // of the line end and has to be remembered until the next segment.
    ASSERT_TRUE(pClient->SendRaw(strHuge + "\r"));
    ASSERT_TRUE(pClient->NothingWithin(std::chrono::milliseconds(100)));
    // The LF completes the CR sent before and ends the skipped line; the NOOP behind it is a
    // normal command again.
    ASSERT_TRUE(pClient->SendRaw("\nNOOP\r\n"));
    EXPECT_EQ(pClient->ReadLine().value_or(""), PLEASE_LOGIN);
    // A complete over-long line in one piece is refused the same way.
    ASSERT_TRUE(pClient->SendRaw(strHuge + "\r\nNOOP\r\n"));
    EXPECT_EQ(pClient->ReadLine().value_or(""), LINE_TOO_LONG);
    EXPECT_EQ(pClient->ReadLine().value_or(""), PLEASE_LOGIN);
}

TEST_F(EngineTest, StopWithThreeClientsTracesEachThread)
{
    StartServer();
    std::vector<std::unique_ptr<CLineClient>> clients;
    clients.reserve(3);
    for (int n = 0; n < 3; ++n)
        clients.push_back(Connect());
    clients[0]->Command("USER first");
    // Command has waited for its reply, so the greetings and the USER line are already recorded
    // and this leaves mainly what Stop reports.
    m_Sink.Clear();
    m_pEngine->Stop();
    std::vector<std::string> texts = m_Sink.Texts();
    std::vector<std::string> engineLines;
    for (const std::string& strText : texts) {
        // Picks the stop messages out of the trace, because the clients' disconnect lines are
        // mixed in with them.
        if (strText.find("thread") != std::string::npos || strText.find("Thread") != std::string::npos ||
            strText == "FTP Server stopped.")
            engineLines.push_back(strText);
    }
    // Two lines for each of the three clients plus the closing line: 3 * 2 + 1 = 7.
    ASSERT_EQ(engineLines.size(), 7u);
    // The two lines of a thread must be neighbours: client n has indexes 2n and 2n + 1, so n = 1
    // looks at 2 and 3. Which client comes first is left open.
    for (size_t n = 0; n < 3; ++n) {
        std::string strId = engineLines[2 * n].substr(0, engineLines[2 * n].find(']') + 1);
        EXPECT_EQ(engineLines[2 * n], strId + " Shutting down thread...");
        EXPECT_EQ(engineLines[2 * n + 1], strId + " Thread successfully stopped.");
    }
    EXPECT_EQ(engineLines.back(), "FTP Server stopped.");
    EXPECT_EQ(texts.back(), "FTP Server stopped.");
    // Clients that never sent USER are reported as well, which is why there are three entries but
    // just one name to look for.
    EXPECT_EQ(m_Sink.Disconnects().size(), 3u);
    EXPECT_TRUE(HasLine(m_Sink.Disconnects(), "first"));
    for (auto& pClient : clients)
        EXPECT_TRUE(pClient->WaitClosed()) << "no reply, the connection just closes";
    // Read without waiting: once Stop has returned, no connection may still be counted.
    EXPECT_EQ(m_pEngine->GetCounter(COUNTER_CURRENT_CONNECTIONS), 0);
}

TEST_F(EngineTest, CountersSurviveStopAndStart)
{
    StartServer();
    {
        auto pClient = Connect();
        pClient->Command("NOOP");
    }
    // The block above has closed its client. The stop comes only after that session is over, so
    // the byte count read below is final.
    ASSERT_TRUE(WaitForCurrentConnections(0));
    m_pEngine->Stop();
    uint64_t nSent = m_pEngine->GetBytesSent();
    EXPECT_GT(nSent, 0u);
    StartServer();
    EXPECT_EQ(m_pEngine->GetCounter(COUNTER_TOTAL_CONNECTIONS), 1);
    // Compared before a new client connects, because its greeting would add to the bytes sent.
    EXPECT_EQ(m_pEngine->GetBytesSent(), nSent);
    auto pClient = Connect();
    EXPECT_TRUE(WaitForCurrentConnections(1));
    EXPECT_EQ(m_pEngine->GetCounter(COUNTER_TOTAL_CONNECTIONS), 2);
}

TEST_F(EngineTest, StatisticsTickReportsEveryCounter)
{
    m_pEngine->SetStatisticsInterval(50);
    StartServer();
    // The sink counts single calls, one per counter, so with six counters this waits for 12 calls,
    // or two full ticks.
    EXPECT_TRUE(m_Sink.WaitForCounterCalls(2 * COUNTER_COUNT));
    m_pEngine->Stop();
    // Taken after Stop, when no tick can be under way. A number that COUNTER_COUNT does not divide
    // would mean a tick was cut short.
    int nAfterStop = m_Sink.TickCount();
    EXPECT_EQ(nAfterStop % COUNTER_COUNT, 0) << "each tick reports all six counters";
}

TEST_F(EngineTest, KickEndsTheConnectionWithoutReply)
{
    StartServer();
    auto pClient = Connect();
    std::vector<std::string> texts = m_Sink.Texts();
    // Dropping the bracket turns "[12] Client connected" into "12] Client connected", and stoul
    // stops at the first character that is no digit.
    uint32_t nId = static_cast<uint32_t>(std::stoul(texts[1].substr(1)));
    EXPECT_TRUE(m_pEngine->KickThread(nId));
    EXPECT_TRUE(pClient->WaitClosed());
    EXPECT_TRUE(m_Sink.WaitForText("Client disconnected"));
    // The wait for the disconnect line comes first, as the id must be unknown once its session has
    // ended.
    EXPECT_FALSE(m_pEngine->KickThread(nId));
}

TEST_F(EngineTest, ResetControlConnectionIsTracedAsReceiveError)
{
    StartServer();
    auto pClient = Connect();
    // Lingering switched on with a time of zero makes close send a reset instead of the normal end
    // of the connection.
    linger reset{1, 0};
    ::setsockopt(pClient->Handle(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    pClient->Close();
    // The session's last line, so the receive error must already be recorded when the lines are
    // searched.
    ASSERT_TRUE(m_Sink.WaitForText("Client disconnected"));
    bool bTraced = false;
    for (const CRecordingSink::SLine& line : m_Sink.Lines()) {
        // The error number is taken from the platform's own constant, since its value differs
        // between systems.
        if (line.strText.find("] OnReceive error: " + std::to_string(ECONNRESET)) != std::string::npos)
            bTraced = line.nType == TRACE_ERROR;
    }
    EXPECT_TRUE(bTraced);
}

TEST_F(EngineTest, CommandsPipelinedAfterQuitAreNotRun)
{
    m_Data.WriteFile("home/keep.txt", "still here");
    CUser user;
    user.m_strName = "anna";
    CDirectory home;
    home.m_strDir = m_Data / "home";
    // Deleting is allowed, so a DELE that did run would remove the file. Without this right the
    // file would survive for the wrong reason.
    home.m_bAllowDownload = home.m_bAllowDelete = home.m_bIsHomeDir = true;
    user.m_DirectoryArray.push_back(home);
    ASSERT_TRUE(m_pEngine->GetAccountStore().ReplaceUsers({user}));
    StartServer();
    auto pClient = Connect();
    // Sent in one piece, so DELE can already be in the server's buffer when QUIT is carried out.
    ASSERT_TRUE(pClient->SendRaw("USER anna\r\nPASS x\r\nQUIT\r\nDELE keep.txt\r\n"));
    EXPECT_EQ(pClient->ReadLine().value_or(""), USER_OK);
    EXPECT_EQ(pClient->ReadLine().value_or(""), LOGGED_IN);
    EXPECT_EQ(pClient->ReadLine().value_or(""), GOODBYE);
    EXPECT_TRUE(pClient->WaitClosed());
    // The file is checked only after the session has ended, when a late DELE can no longer follow.
    ASSERT_TRUE(m_Sink.WaitForText("Client disconnected"));
    EXPECT_EQ(m_Data.ReadFile("home/keep.txt"), "still here");
}

// Command text reaches the trace escaped: a line break cannot forge a trace
// line, and an escape sequence cannot reach the administrator's terminal.
TEST_F(EngineTest, ClientTextIsEscapedInTheTrace)
{
    StartServer();
    auto pClient = Connect();
    const std::string strForged = "01/01/2030 00:00:00.000 [4242] 230 User successfully logged in.";
    // A lone LF ends no line, so the server takes all of this as one USER command with the forged
    // text inside its argument.
    ASSERT_TRUE(pClient->Command("USER mallory\n" + strForged));
    ASSERT_TRUE(pClient->Command("NOOP \x1b]0;owned\x07"));
    // The literal is split because the 2 would be read as a further hex digit of \x9b. The bytes
    // c2 9b are valid UTF-8 for a control character and must be escaped, while c3 a9, a letter,
    // must not.
    ASSERT_TRUE(pClient->Command("SYST \xc2\x9b"
                                 "2J and \xc3\xa9t\xc3\xa9"));
    // Each line is traced before its reply is sent.
    std::vector<std::string> texts = m_Sink.Texts();
    std::string strId = texts[1].substr(0, texts[1].find(']') + 1);
    EXPECT_TRUE(HasLine(texts, strId + " USER mallory\\x0a" + strForged));
    EXPECT_TRUE(HasLine(texts, strId + " NOOP \\x1b]0;owned\\x07"));
    EXPECT_TRUE(HasLine(texts, strId + " SYST \\xc2\\x9b2J and \xc3\xa9t\xc3\xa9")) << "UTF-8 text stays as it is";
    for (const std::string& strText : texts) {
        // The cast matters where char is signed: the bytes of the UTF-8 letters would be negative
        // there and count as below 0x20.
        for (char c : strText)
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << strText;
    }
}
