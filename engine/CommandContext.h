#pragma once
#include "accounts/MachineListing.h"

#include <chrono>
#include <cstdint>
#include <string>

class CDataConnection;
class CSessionHost;
struct SClientOrigin;

// The state of one client's FTP dialogue that the commands change: the
// login, the working directory, the pending rename, the facts chosen for
// the machine listings, and the protection asked for data connections.
struct SDialogue
{
    bool m_bLoggedIn = false;
    std::string m_strUserName; // lower case
    std::string m_strCurrentDir;

    // The pending rename: the local path RNFR named, whether it is a file
    // (else a folder), and its virtual path (what RNTO's replies show in
    // extended mode).
    bool m_bRenameFile = false;
    std::string m_strRenameSource;
    std::string m_strRenameSourcePath;

    // The facts the client chose for MLSD and MLST.
    uint32_t m_nMachineFacts = FACTS_ALL;

    // TLS: PBSZ given, and PROT P asked for data connections.
    bool m_bProtectionBufferSet = false;
    bool m_bProtectData = false;
};

// What a command handler may reach of its session: the replies, the
// dialogue, the thread's services, the data connection, and the few facts
// and acts of the control connection that commands need. The control socket
// is the implementation; tests give handlers their own.
class CCommandContext
{
public:
    // Formats, then delivers as Deliver does.
    bool SendReply(const char* pFormat, ...) __attribute__((format(printf, 2, 3)));
    // Sends one reply with CR LF and traces it. FALSE when the client could
    // not be reached; the connection has then been asked to end.
    virtual bool Deliver(const std::string& strText) = 0;

    virtual SDialogue& Dialogue() = 0;
    virtual CSessionHost& Host() = 0;
    virtual const CSessionHost& Host() const = 0;
    virtual CDataConnection& Data() = 0;

    // The client's address as it was when the connection was opened, and
    // the control connection's own; and how the client reached the server
    // (through a load balancer or not).
    virtual const std::string& PeerAddress() const = 0;
    virtual std::string LocalAddress() const = 0;
    virtual const SClientOrigin& Origin() const = 0;
    virtual bool IsIPv6() const = 0;

    // Waits on the connection's loop; FALSE when a quit came first.
    virtual bool Pause(std::chrono::milliseconds duration) = 0;
    // Closes the control connection and asks its thread to end.
    virtual void CloseAndQuit() = 0;

    // TLS on the control connection: begun (AUTH TLS accepted), and
    // established; StartTls begins it once its 234 has gone out.
    virtual bool HasTls() const = 0;
    virtual bool IsSecured() const = 0;
    virtual void StartTls() = 0;

    // In extended mode the replies that the RFCs word otherwise (MKD, PWD,
    // QUIT, RNTO) are given as they say.
    bool RfcReplies() const;

protected:
    ~CCommandContext() = default;
};
