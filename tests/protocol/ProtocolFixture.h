#pragma once
#include "tests/engine/EngineFixture.h"
#include "tests/support/DataSocket.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What a client saw of one transfer: the replies on the control connection
// in order, and the bytes of the data connection.
struct STransfer
{
    std::vector<std::string> replies;
    std::string strData;
};

// A running server with accounts whose home folder is m_Root:
//   anna   any password, every right
//   reader any password, download only
//   off    disabled
class ProtocolTest : public EngineTest
{
protected:
    void SetUp() override;

    // Adds an account with a real password (costly: one verifier).
    void AddPasswordAccount(const std::string& strName, const std::string& strPassword);

    // Connects (optionally from another loopback address) and logs in.
    std::unique_ptr<CLineClient> LogIn(const std::string& strUser = "anna", const std::string& strSource = "");

    // PASV and the announced address.
    std::optional<SPassiveAddress> Pasv(CLineClient& client);
    // PASV, then a connection to the announced port.
    CDataSocket OpenPassive(CLineClient& client, const std::string& strSource = "");

    // A whole passive transfer: PASV, connect, the command, its replies and
    // the data. An upload sends strUpload and then ends its data.
    // Active mode: PORT to a listener of ours instead of PASV.
    STransfer Transfer(CLineClient& client, bool bPassive, const std::string& strCommand,
                       const std::optional<std::string>& upload);
    // The rest of a transfer whose data connection is set up: the command,
    // then our connection (data) or, after the 150 reply, the server's to
    // pListener; the bytes and the final reply.
    STransfer FinishTransfer(CLineClient& client, CDataSocket data, CDataListener* pListener,
                             const std::string& strCommand, const std::optional<std::string>& upload);
    STransfer PassiveDownload(CLineClient& client, const std::string& strCommand)
    {
        return Transfer(client, true, strCommand, std::nullopt);
    }
    STransfer PassiveUpload(CLineClient& client, const std::string& strCommand, const std::string& strUpload)
    {
        return Transfer(client, true, strCommand, strUpload);
    }
    STransfer ActiveDownload(CLineClient& client, const std::string& strCommand)
    {
        return Transfer(client, false, strCommand, std::nullopt);
    }
    STransfer ActiveUpload(CLineClient& client, const std::string& strCommand, const std::string& strUpload)
    {
        return Transfer(client, false, strCommand, strUpload);
    }

    // Waits (bounded) until the engine's counter has this value.
    bool WaitForCounter(int nIndex, int64_t nValue);
    // The counters of transfer outcomes: downloaded, uploaded, failed
    // downloads, failed uploads.
    std::vector<int64_t> TransferCounters() const;
    // Waits (bounded) until the counters of transfer outcomes hold these
    // values: an outcome is counted just after its last reply.
    ::testing::AssertionResult TransferCountersAre(const std::vector<int64_t>& expected) const;

    std::string Local(const std::string& strRelative) const { return m_Root / strRelative; }
    // The home folder as the accounts store names it.
    std::string RootDir() const;

    CTempDir m_Root;
    std::vector<CUser> m_Users;
};

// One command and its expected reply.
struct SReplyCase
{
    std::string strLine;
    std::string strReply;
};
// Sends each line in turn and expects its reply.
void ExpectReplies(CLineClient& client, const std::vector<SReplyCase>& cases);

// Makes a file or folder immutable, which even root cannot write to, and
// undoes it at the end.
class CImmutable
{
public:
    explicit CImmutable(const std::string& strPath) : m_strPath(strPath) { m_bSet = Change(true); }
    ~CImmutable()
    {
        if (m_bSet)
            Change(false);
    }
    CImmutable(const CImmutable&) = delete;
    CImmutable& operator=(const CImmutable&) = delete;
    bool IsSet() const { return m_bSet; }

private:
    bool Change(bool bOn);
    std::string m_strPath;
    bool m_bSet = false;
};

// The names of the two modes, for tests that run in both (TRUE: "Passive",
// FALSE: "Active").
std::string ModeName(const ::testing::TestParamInfo<bool>& info);

// Bytes that differ from position to position, so an offset error shows.
std::string Pattern(size_t nLength, unsigned nSeed = 0);
