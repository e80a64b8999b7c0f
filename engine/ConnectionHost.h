#pragma once
#include "engine/ConnectRefusal.h"
#include "engine/EngineTypes.h"

#include <cstdint>
#include <memory>
#include <string>

class CAccountStore;
class CLoginCache;
class CThreadHandle;
class CTransferLimits;
struct SConfiguration;
enum class ELoginFailure;

// What a connection thread knows of the server that runs it; the engine is
// the one implementation. Every call comes from the connection's own thread.
class CConnectionHost
{
public:
    // The connection's start and end. Both return once the server has
    // counted and traced them, and its end is reported before the thread
    // object goes. The start says whether the connection is refused (and
    // why: its one reply), decided where connections are counted, so two
    // that arrive together are never both let in past a limit.
    // strClientAddress is the client's own; strBalancer the load balancer
    // that relayed it, empty for a direct client.
    virtual EConnectRefusal ClientConnected(uint32_t nThreadId, const std::string& strClientAddress,
                                            const std::string& strBalancer) = 0;
    // A connection whose start a load balancer did not say whom it is for
    // (or a PROXY header from an address that is no balancer): closed
    // without a greeting, and traced and counted as refused; it is never
    // among the connections, so no disconnect follows.
    virtual void ProxyHeaderRefused(uint32_t nThreadId, const std::string& strAddress,
                                    const std::string& strReason) = 0;
    // What a balancer's health check is answered: the greeting, or the
    // refusal of a server that is full. Neither traced nor counted.
    virtual std::string HealthCheckReply() const = 0;
    virtual void ClientDisconnected(uint32_t nThreadId) = 0;
    // A client sent USER (the name in lower case).
    virtual void UserNamed(uint32_t nThreadId, const std::string& strUserName, const std::string& strPeerAddress) = 0;

    // Banned after failed logins (the address's group: an IPv6 /64).
    virtual bool IsBanned(const std::string& strAddress) const = 0;
    // A refused login: traced, and counted towards a ban when it guessed.
    virtual void LoginFailed(const std::string& strUserName, const std::string& strAddress, ELoginFailure eReason) = 0;
    // The rate caps of file transfers (one object for the server's life).
    virtual std::shared_ptr<CTransferLimits> TransferLimits() const = 0;
    virtual std::string GetWelcomeMessage() const = 0;
    virtual std::string GetGoodbyeMessage() const = 0;
    // Minutes; read at every idle check, so a change applies at once.
    virtual int32_t GetTimeout() const = 0;
    virtual int32_t GetFailedLoginDelay() const = 0;
    // Seconds; 0: no limit. Read at every idle check.
    virtual int32_t GetLoginTimeout() const = 0;
    // What the extended settings turn on (commands, TLS, passive ports and
    // address), taken once when the connection starts.
    virtual std::shared_ptr<const SConfiguration> GetExtensionConfig() const = 0;

    virtual const CAccountStore& Accounts() const = 0;
    virtual CLoginCache& LoginCache() = 0;

    virtual void TraceLine(ETraceType eType, const std::string& strText) = 0;
    // Bytes of either direction (COUNTER_BYTES_SENT, COUNTER_BYTES_RECEIVED)
    // and transfer outcomes (COUNTER_EVENT). Never wait.
    virtual void AddBytes(ECounterReport eDirection, int64_t nBytes) = 0;
    virtual void CountTransferEvent(ETransferEvent eEvent) = 0;

    // The thread leaves the server's list of threads as it exits...
    virtual void RemoveThread(const CThreadHandle& handle) = 0;
    // ...and this is its very last call: after it the server may be gone.
    virtual void ThreadExited() = 0;

protected:
    ~CConnectionHost() = default;
};
