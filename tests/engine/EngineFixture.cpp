/*
 * Records what a running engine reports and gives each test an engine of its own to do the
 * reporting. The engine's callbacks append to the sink's lists under one mutex and wake the
 * waiters, while the test reads copies of those lists or blocks in a bounded wait on the same
 * condition variable. A test goes from SetUp, through any settings it changes, to StartServer and
 * then Connect, which needs the listening port; TearDown destroys the engine.
 */
#include "tests/engine/EngineFixture.h"

void CRecordingSink::OnUserName(uint32_t, const std::string& strUserName, const std::string& strPeerAddress)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_UserNames.push_back(strUserName);
    m_UserAddresses.push_back(strPeerAddress);
    m_Changed.notify_all();
}

void CRecordingSink::OnClientDisconnected(uint32_t, const std::string& strUserName)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Disconnects.push_back(strUserName);
    m_Changed.notify_all();
}

void CRecordingSink::OnTraceLine(int nType, const std::string& strText)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Lines.push_back({nType, strText});
    m_Changed.notify_all();
}

void CRecordingSink::OnCounter(int, int64_t)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    ++m_nCounterCalls;
    m_Changed.notify_all();
}

std::vector<CRecordingSink::SLine> CRecordingSink::Lines()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Lines;
}

std::vector<std::string> CRecordingSink::Texts()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<std::string> texts;
    for (const SLine& line : m_Lines)
        texts.push_back(line.strText);
    return texts;
}

std::vector<std::string> CRecordingSink::Disconnects()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Disconnects;
}

std::vector<std::string> CRecordingSink::UserAddresses()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_UserAddresses;
}

std::vector<std::string> CRecordingSink::UserNames()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_UserNames;
}

int CRecordingSink::TickCount()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_nCounterCalls;
}

bool CRecordingSink::WaitForCounterCalls(int nCount, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // The condition is checked before sleeping and after each wake, so calls that came earlier
    // count too; false means the time ran out.
    return m_Changed.wait_for(lock, timeout, [&] { return m_nCounterCalls >= nCount; });
}

bool CRecordingSink::WaitFor(const std::function<bool(const std::vector<SLine>&)>& predicate,
                             std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // The predicate runs with the mutex held: it must work on the lines passed to it, as calling
    // back into the sink would lock the same mutex twice.
    return m_Changed.wait_for(lock, timeout, [&] { return predicate(m_Lines); });
}

bool CRecordingSink::WaitForText(const std::string& strText, std::chrono::milliseconds timeout)
{
    return WaitFor(
        [&](const std::vector<SLine>& lines) {
            for (const SLine& line : lines) {
                if (line.strText.find(strText) != std::string::npos)
                    return true;
            }
            return false;
        },
        timeout);
}

int CRecordingSink::Count(const std::string& strFragment)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    int nCount = 0;
    for (const SLine& line : m_Lines)
        nCount += line.strText.find(strFragment) != std::string::npos;
    return nCount;
}

// Empties the four lists but keeps the counter tally, so WaitForCounterCalls still counts from the
// sink's creation.
void CRecordingSink::Clear()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Lines.clear();
    m_Disconnects.clear();
    m_UserNames.clear();
    m_UserAddresses.clear();
}

void EngineTest::SetUp()
{
    m_pEngine = std::make_unique<CServerEngine>();
    // Both paths must be set before LoadDataFiles, so that it works on the temp folder. The sink
    // is attached last and records nothing of the loading.
    m_pEngine->GetAccountStore().SetFileName(m_Data / "users.dat");
    m_pEngine->GetAddressFilter().SetFileName(m_Data / "security.dat");
    m_pEngine->LoadDataFiles();
    m_pEngine->SetEventSink(&m_Sink);
}

void EngineTest::TearDown()
{
    // The engine holds a pointer to the sink, so it goes while the sink and the temp folder still
    // exist.
    m_pEngine.reset();
}

void EngineTest::StartServer()
{
    m_pEngine->SetPort(0);
    ASSERT_TRUE(m_pEngine->Start());
    ASSERT_NE(Port(), 0);
}

std::unique_ptr<CLineClient> EngineTest::Connect(std::string* pstrFirstReply, const std::string& strSource)
{
    auto pClient = std::make_unique<CLineClient>();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and do not
    // compile in a function that returns one.
    EXPECT_TRUE(pClient->Connect(Port(), "127.0.0.1", strSource));
    std::optional<std::string> reply = pClient->ReadReply();
    EXPECT_TRUE(reply.has_value());
    if (pstrFirstReply)
        *pstrFirstReply = reply.value_or("");
    return pClient;
}

bool EngineTest::WaitForCurrentConnections(int64_t nCount)
{
    return WaitUntil([&] { return m_pEngine->GetCounter(COUNTER_CURRENT_CONNECTIONS) == nCount; });
}
