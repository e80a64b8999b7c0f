#pragma once
#include "engine/ConnectionContext.h"

#include <chrono>
#include <cstdint>
#include <string>

class CLoginCache;
enum class ELoginFailure;

// What a control connection knows of the thread that serves it beyond the
// context it shares with its data socket: the login's helpers, the texts,
// the reply deadline, and the requests to release the data socket or to end.
// The connection thread is the one implementation; every call comes from
// that thread.
class CSessionHost : public CConnectionContext
{
public:
    virtual CLoginCache& LoginCache() = 0;
    virtual std::string GetGoodbyeMessage() const = 0;
    virtual int32_t GetFailedLoginDelay() const = 0;
    // When a reply begun now must have been taken by the client: one it
    // does not read ends the connection there.
    virtual std::chrono::steady_clock::time_point ReplyDeadline() const = 0;

    // A client sent USER.
    virtual void UserNamed(const std::string& strUserName, const std::string& strPeerAddress) = 0;
    // The client's address is banned after failed logins.
    virtual bool IsBanned(const std::string& strAddress) const = 0;
    // A refused login (traced, and counted towards a ban when it guessed).
    virtual void LoginFailed(const std::string& strUserName, const std::string& strAddress, ELoginFailure eReason) = 0;

    // A complete command line arrived: the connection's activity.
    virtual void NoteCommandLine() = 0;

    // The connection's control messages, acted on once the current
    // notification has returned. A release names the data socket it is
    // meant for (CTransferSocket::Id), so that one still queued when a newer
    // PASV has replaced that socket leaves the new one alone.
    virtual void RequestDataRelease(uint64_t nDataSocketId) = 0;
    virtual void RequestQuit() = 0;

protected:
    ~CSessionHost() = default;
};
