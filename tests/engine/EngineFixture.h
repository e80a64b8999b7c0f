#pragma once
#include "engine/ServerEngine.h"
#include "tests/support/LineClient.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Collects everything the engine reports, and lets a test wait (bounded) for
// a line or an event to arrive.
class CRecordingSink : public CServerEventSink
{
public:
    void OnUserName(uint32_t nThreadId, const std::string& strUserName, const std::string& strPeerAddress) override;
    void OnClientDisconnected(uint32_t nThreadId, const std::string& strUserName) override;
    void OnTraceLine(int nType, const std::string& strText) override;
    void OnCounter(int nIndex, int64_t nValue) override;

    struct SLine
    {
        int nType;
        std::string strText;
    };
    std::vector<SLine> Lines();
    std::vector<std::string> Texts();
    std::vector<std::string> Disconnects();
    std::vector<std::string> UserNames();
    // The client's address of each USER, as the online users show it.
    std::vector<std::string> UserAddresses();
    int TickCount();
    bool WaitForCounterCalls(int nCount, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits until the predicate over the collected lines holds.
    bool WaitFor(const std::function<bool(const std::vector<SLine>&)>& predicate,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool WaitForText(const std::string& strText, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Lines whose text contains the fragment.
    int Count(const std::string& strFragment);
    void Clear();

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<SLine> m_Lines;
    std::vector<std::string> m_Disconnects;
    std::vector<std::string> m_UserNames;
    std::vector<std::string> m_UserAddresses;
    int m_nCounterCalls = 0;
};

// An engine on a free loopback port with its data files in a temp folder.
class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the engine on a port the system chooses.
    void StartServer();
    uint16_t Port() const { return m_pEngine->GetListeningPort(); }
    // Connects and reads the greeting (or refusal).
    std::unique_ptr<CLineClient> Connect(std::string* pstrFirstReply = nullptr, const std::string& strSource = "");
    // Waits until the engine counts this many current connections.
    bool WaitForCurrentConnections(int64_t nCount);

    CTempDir m_Data;
    CRecordingSink m_Sink;
    std::unique_ptr<CServerEngine> m_pEngine;
};
