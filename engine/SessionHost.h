#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class CAccountStore;
class CLoginCache;
class CTransferLimits;
struct SConfiguration;
enum class ELoginFailure;

// What a control connection knows of the thread that serves it: the
// accounts, the texts, the trace, the counters, and the requests to release
// the data socket or to end. The connection thread is the one
// implementation; every call comes from that thread.
class CSessionHost
{
public:
    virtual const CAccountStore& Accounts() const = 0;
    virtual CLoginCache& LoginCache() = 0;
    virtual std::string GetGoodbyeMessage() const = 0;
    virtual int32_t GetFailedLoginDelay() const = 0;
    // The extended settings as they were when this connection started.
    virtual const SConfiguration& Extensions() const = 0;
    // When a reply begun now must have been taken by the client: one it
    // does not read ends the connection there.
    virtual std::chrono::steady_clock::time_point ReplyDeadline() const = 0;

    // A line of this connection's trace; the host puts the connection's id
    // in front ("[%u] %s").
    virtual void Trace(int nType, const std::string& strText) = 0;
    // A client sent USER.
    virtual void UserNamed(const std::string& strUserName, const std::string& strPeerAddress) = 0;
    // The client's address is banned after failed logins.
    virtual bool IsBanned(const std::string& strAddress) const = 0;
    // A refused login (traced, and counted towards a ban when it guessed).
    virtual void LoginFailed(const std::string& strUserName, const std::string& strAddress, ELoginFailure eReason) = 0;
    virtual std::shared_ptr<CTransferLimits> TransferLimits() const = 0;

    // Bytes of a data connection: transfer progress (activity) and
    // statistics.
    virtual void NoteBytesSent(int64_t nBytes) = 0;
    virtual void NoteBytesReceived(int64_t nBytes) = 0;
    // Bytes of the control connection (COUNTER_BYTES_SENT or
    // COUNTER_BYTES_RECEIVED): statistics only. There a complete command line
    // is the activity, never a partial one or a reply.
    virtual void CountControlBytes(int nCounter, int64_t nBytes) = 0;
    virtual void NoteCommandLine() = 0;
    virtual void NoteTransferEvent(int nEvent) = 0;

    // The connection control message (CONTROL_RELEASE_DATA, CONTROL_QUIT),
    // acted on once the current notification has returned. A release names
    // the data socket it is meant for (CTransferSocket::Id), so that one
    // still queued when a newer PASV has replaced that socket leaves the new
    // one alone.
    virtual void PostControl(int nControl, uint64_t nDataSocketId) = 0;

protected:
    ~CSessionHost() = default;
};
