/*
 * Plays the session, its host and the owner of its transfers in one object, so that command code
 * can run on the test's own thread. A test fills the public settings and accounts, runs a command
 * against the object and then reads what the overrides recorded. Replies from the handlers and
 * from the data connection end up in the same list, in the order they were given. Nothing here
 * locks, so the recorded fields are meant for one thread at a time.
 */
#pragma once
#include "accounts/AccountStore.h"
#include "accounts/LoginCache.h"
#include "engine/CommandContext.h"
#include "engine/DataConnection.h"
#include "engine/ExtensionConfig.h"
#include "engine/LoginFailure.h"
#include "engine/ProxyAdmission.h"
#include "engine/SessionHost.h"
#include "engine/TransferOwner.h"
#include "platform/MessageLoop.h"

#include <string>
#include <vector>

// A session without sockets for the dispatcher and the handlers: it records
// the replies, the trace, the failed logins and the requests to end, and
// serves the accounts and settings a test gives it. Its data connection is
// real, but a test that makes no transfer opens no socket.
class CSessionDouble final : public CCommandContext, public CSessionHost, public CTransferOwner
{
public:
    // The data connection gets this object for both of its other roles. m_Data is declared last,
    // so the loop and the remaining members exist before it and outlive it.
    CSessionDouble() : m_Data(m_Loop, *this, *this) {}

    std::vector<std::string> m_Replies;
    std::vector<std::string> m_Commands; // the trace of command lines
    std::vector<ELoginFailure> m_LoginFailures;
    std::vector<std::string> m_UserNames;
    // Set by both CloseAndQuit and RequestQuit, so it shows that an end was asked for but not by
    // which way.
    bool m_bClosed = false;
    bool m_bTlsStarted = false;
    // StartTls does not set this. A test that needs a secured session sets it itself.
    bool m_bSecured = false;
    SConfiguration m_Configuration;
    CAccountStore m_Accounts;
    SDialogue m_Dialogue;

    // CCommandContext
    bool Deliver(const std::string& strText) override
    {
        // Delivery succeeds each time, so the path for a client that has gone is not reached
        // through this double.
        m_Replies.push_back(strText);
        return true;
    }
    SDialogue& Dialogue() override { return m_Dialogue; }
    CSessionHost& Host() override { return *this; }
    const CSessionHost& Host() const override { return *this; }
    CDataConnection& Data() override { return m_Data; }
    const std::string& PeerAddress() const override { return m_strPeer; }
    std::string LocalAddress() const override { return "127.0.0.1"; }
    const SClientOrigin& Origin() const override { return m_Origin; }
    bool IsIPv6() const override { return false; }
    // Returns at once, so a delay asked for by a command costs the test no time.
    bool Pause(std::chrono::milliseconds) override { return true; }
    void CloseAndQuit() override { m_bClosed = true; }
    bool HasTls() const override { return m_bTlsStarted; }
    bool IsSecured() const override { return m_bSecured; }
    void StartTls() override { m_bTlsStarted = true; }

    // CSessionHost
    const CAccountStore& Accounts() const override { return m_Accounts; }
    const SConfiguration& Extensions() const override { return m_Configuration; }
    std::shared_ptr<CTransferLimits> TransferLimits() const override { return nullptr; }
    void Trace(ETraceType eType, const std::string& strText) override
    {
        // Other trace types are dropped, which leaves m_Commands with command lines alone.
        if (eType == TRACE_COMMAND)
            m_Commands.push_back(strText);
    }
    void NoteBytesSent(int64_t) override {}
    void NoteBytesReceived(int64_t) override {}
    void CountControlBytes(ECounterReport, int64_t) override {}
    void CountTransferEvent(ETransferEvent) override {}
    CLoginCache& LoginCache() override { return m_LoginCache; }
    std::string GetGoodbyeMessage() const override { return "Bye"; }
    int32_t GetFailedLoginDelay() const override { return 0; }
    std::chrono::steady_clock::time_point ReplyDeadline() const override
    {
        // Counted from each call, so the deadline lies five seconds ahead however long the test
        // has run.
        return std::chrono::steady_clock::now() + std::chrono::seconds(5);
    }
    void UserNamed(const std::string& strUserName, const std::string&) override { m_UserNames.push_back(strUserName); }
    bool IsBanned(const std::string&) const override { return false; }
    void LoginFailed(const std::string&, const std::string&, ELoginFailure eReason) override
    {
        m_LoginFailures.push_back(eReason);
    }
    void NoteCommandLine() override {}
    void RequestDataRelease(uint64_t) override {}
    void RequestQuit() override { m_bClosed = true; }

    // CTransferOwner
    void TransferReply(const char* pReply) override { m_Replies.emplace_back(pReply); }
    void TransferEnded(uint64_t) override {}
    bool IsClientAddress(const std::string& strAddress) const override { return strAddress == m_strPeer; }
    // Only the control connection's own address is admitted, and the reason string stays untouched
    // on a refusal.
    bool AdmitsPassivePeer(int, const std::string& strPeer, std::string&) override { return strPeer == m_strPeer; }
    SDataProtection DataProtection() const override { return {}; }

private:
    // Must stay above m_Origin, which is initialized from it: members are built in the order of
    // their declaration.
    const std::string m_strPeer = "127.0.0.1";
    const SClientOrigin m_Origin{m_strPeer, "", ""};
    CMessageLoop m_Loop;
    CLoginCache m_LoginCache;
    CDataConnection m_Data;
};
