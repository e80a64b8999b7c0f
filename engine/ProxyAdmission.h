#pragma once
#include <chrono>
#include <functional>
#include <string>

struct SConfiguration;

// Whom a connection is for. A client that reaches the server directly is
// the connection's peer; one relayed by a trusted load balancer is the
// address the balancer's PROXY header names, and that address is the
// client's for everything the server decides by address (the filter, bans,
// the limits per address, the trace, the passive peer check, PORT's rule).
struct SClientOrigin
{
    std::string strClient;
    // The balancer the connection came from; empty for a direct client.
    std::string strBalancer;
    // The address the client reached the balancer at (the header's
    // destination): what PASV names to a client behind it. Empty when the
    // header does not say.
    std::string strBalancerFront;

    bool IsRelayed() const { return !strBalancer.empty(); }
};

// What the start of a control connection says.
enum class EProxyAdmission
{
    Admitted,    // a client, direct or relayed (see the origin)
    HealthCheck, // the balancer's own connection: answered once, not traced
    Refused,     // closed without a greeting, traced with the reason
};

struct SProxyAdmission
{
    EProxyAdmission eResult = EProxyAdmission::Admitted;
    SClientOrigin origin;
    std::string strReason; // for Refused
};

// How long a balancer has for its header: it sends it as soon as it has
// connected, so this is only the bound on a balancer that misbehaves.
inline constexpr std::chrono::seconds PROXY_HEADER_WAIT{3};

// An address ProxyProtocolFrom lists.
bool IsTrustedBalancer(const SConfiguration& configuration, const std::string& strAddress);

// The start of a control connection from strPeer, before any greeting. From
// a listed balancer the PROXY header must come within PROXY_HEADER_WAIT
// (waited for in short slices, so a quit of the thread, IsQuitRequested,
// ends the wait); it is taken off the connection, and what follows it
// stays. A balancer that closes without sending a byte, or sends the
// version 2 LOCAL command, is a health check. From any other address a
// header already there is refused; nothing is waited for.
SProxyAdmission AdmitControlConnection(int hSocket, const std::string& strPeer, const SConfiguration& configuration,
                                       const std::function<bool()>& IsQuitRequested);

// A passive data connection from a balancer that puts a PROXY header before
// it too (ProxyProtocolOnData): the client the header names, or FALSE with
// the reason. Waits at most PROXY_HEADER_WAIT.
bool ReadDataConnectionClient(int hSocket, std::string& strClient, std::string& strReason);

// The one check of a passive data connection from strPeer for a session
// that came as origin tells: a direct client's must come from its address.
// A relayed client's may come from it directly, or through the session's
// balancer: with ProxyProtocolOnData its header must name the client, as
// for a direct one; without, the balancer's word is taken that it is the
// client's (the balancer forwards the port to this server alone). FALSE
// with the trace line of the refusal.
bool IsSessionDataPeer(int hAccepted, const std::string& strPeer, const SClientOrigin& origin,
                       const SConfiguration& configuration, std::string& strRefusal);
