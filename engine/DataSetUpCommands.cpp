// The data connection's set-up (PORT and PASV, and for IPv4 and IPv6 alike
// EPRT and EPSV of RFC 2428), REST and ABOR, and the start of a transfer.
// EPSV names only a port; EPRT must name the client's address, as PORT
// must.
#include "engine/CommandHandlers.h"

#include "common/AsciiText.h"
#include "engine/CommandContext.h"
#include "engine/CommandTable.h"
#include "engine/DataConnection.h"
#include "engine/ExtendedAddress.h"
#include "engine/ExtensionConfig.h"
#include "engine/PassiveAddress.h"
#include "engine/ProxyAdmission.h"
#include "engine/Replies.h"
#include "engine/SessionHost.h"
#include "platform/AddressText.h"

#include <cstdint>
#include <string>

namespace {

// The largest restart offset a file position can hold.
constexpr int64_t MAX_RESTART_OFFSET = INT64_MAX;

// Digits only; FALSE when the value is beyond a file position.
bool ParseOffset(const std::string& strDigits, int64_t& nOffset)
{
    int64_t nValue = 0;
    for (char c : strDigits) {
        int nDigit = c - '0';
        if (nValue > (MAX_RESTART_OFFSET - nDigit) / 10)
            return false;
        nValue = nValue * 10 + nDigit;
    }
    nOffset = nValue;
    return true;
}

// What the client is connected by.
ENetProtocol ConnectionProtocol(const CCommandContext& context)
{
    return context.IsIPv6() ? NET_PROTOCOL_IPV6 : NET_PROTOCOL_IPV4;
}

// After EPSV ALL only EPSV sets up data connections; TRUE with the refusal
// sent.
bool RefusedAfterEpsvAll(CCommandContext& context)
{
    if (!context.Data().IsEpsvAll())
        return false;
    context.SendReply(Reply::EPSV_ALL_IN_FORCE);
    return true;
}

// A passive listener for PASV and EPSV on the connection's own network
// protocol, in the configured range of ports; FALSE with the reply sent.
bool OpenPassiveSocket(CCommandContext& context)
{
    if (context.Data().ListenPassive(context.LocalAddress(), context.IsIPv6()))
        return true;
    context.SendReply(Reply::PASSIVE_SOCKET_FAILED);
    return false;
}

// Refuses a transfer (with the reply) that RequireTls wants protected.
bool DataProtectionRefused(CCommandContext& context)
{
    if (!context.Host().Extensions().m_bRequireTls || context.Dialogue().m_bProtectData)
        return false;
    context.SendReply(Reply::DATA_PROTECTION_REQUIRED);
    return true;
}

} // namespace

void StartTransfer(CCommandContext& context, ETransferKind eKind, const std::string& strData, bool bAppend)
{
    CDataConnection& data = context.Data();
    if (DataProtectionRefused(context) || !data.Start(eKind, strData, bAppend))
        data.Release();
}

// Answers 200 to every IPv4 client; the host is compared with the client's
// address only when a transfer connects to it. PORT names IPv4 addresses
// only: a client on IPv6 is told to use EPRT (RFC 2428).
void OnPort(CCommandContext& context, const SCommandRequest& request)
{
    if (RefusedAfterEpsvAll(context))
        return;
    if (context.IsIPv6()) {
        context.SendReply(Reply::PORT_NEEDS_IPV4);
        return;
    }
    context.Data().SetPort(request.strArgument);
    context.SendReply(Reply::PORT_OK);
}

// PASV names an IPv4 address: a client on IPv6 is told to use EPSV (RFC
// 2428). A server behind a router announces the configured passive address
// to clients from outside.
void OnPasv(CCommandContext& context, const SCommandRequest&)
{
    if (RefusedAfterEpsvAll(context))
        return;
    if (context.IsIPv6()) {
        context.SendReply(Reply::PASV_NEEDS_IPV4);
        return;
    }
    if (!OpenPassiveSocket(context))
        return;
    // The address the client reached the server on (the balancer's, for a
    // client a balancer relays), unless it is announced otherwise.
    std::string strLocalAddress = context.Origin().strBalancerFront;
    if (const std::string strOwn = context.LocalAddress(); !IsIPv4Address(strLocalAddress) && !strOwn.empty())
        strLocalAddress = strOwn;
    std::string strAddress = AnnouncedPassiveAddress(strLocalAddress, context.PeerAddress(),
                                                     context.Host().Extensions().m_strPassiveAddress);
    for (char& c : strAddress) {
        if (c == '.')
            c = ',';
    }
    uint16_t nPort = context.Data().PassivePort();
    context.SendReply(Reply::PASSIVE_MODE, strAddress.c_str(), nPort / 256, nPort % 256);
    context.Data().SetPassive();
}

// "EPSV", "EPSV <protocol>" (only the connection's own), "EPSV ALL".
void OnEpsv(CCommandContext& context, const SCommandRequest& request)
{
    const std::string& strArgument = request.strArgument;
    if (EqualsNoCase(strArgument, "ALL")) {
        context.Data().SetEpsvAll();
        context.SendReply(Reply::EPSV_ALL_OK);
        return;
    }
    // Any number names a protocol; only the connection's own is served.
    if (!AllAsciiDigits(strArgument)) {
        context.SendReply(Reply::INVALID_PARAMETER);
        return;
    }
    if (!strArgument.empty() && strArgument != std::to_string(ConnectionProtocol(context))) {
        context.SendReply(Reply::NETWORK_PROTOCOL_NOT_SUPPORTED, ConnectionProtocol(context));
        return;
    }
    if (!OpenPassiveSocket(context))
        return;
    context.SendReply(Reply::EXTENDED_PASSIVE_MODE, unsigned{context.Data().PassivePort()});
    context.Data().SetPassive();
}

// Like PORT, the set-up waits for the transfer, which connects only when the
// address is the client's own. A client that names no address (lftp on
// IPv6 sends "::") means the address it is connected from.
void OnEprt(CCommandContext& context, const SCommandRequest& request)
{
    if (RefusedAfterEpsvAll(context))
        return;
    SExtendedAddress address;
    EExtendedAddress eResult = ParseExtendedAddress(request.strArgument, address);
    if (eResult == EExtendedAddress::BadSyntax) {
        context.SendReply(Reply::INVALID_PARAMETER);
        return;
    }
    if (eResult == EExtendedAddress::UnknownProtocol || address.nProtocol != ConnectionProtocol(context)) {
        context.SendReply(Reply::NETWORK_PROTOCOL_NOT_SUPPORTED, ConnectionProtocol(context));
        return;
    }
    context.Data().SetActive(IsUnspecifiedAddress(address.strAddress) ? context.PeerAddress() : address.strAddress,
                             address.nPort);
    context.SendReply(Reply::EPRT_OK);
}

void OnRest(CCommandContext& context, const SCommandRequest& request)
{
    int64_t nOffset = 0;
    if (!AllAsciiDigits(request.strArgument) || !ParseOffset(request.strArgument, nOffset)) {
        context.SendReply(Reply::INVALID_PARAMETER);
        return;
    }
    context.Data().SetRestartOffset(nOffset);
    context.SendReply(Reply::RESTARTING_AT, static_cast<long long>(nOffset));
}

// During a transfer: 426, then 226, and no completion or event follows.
void OnAbor(CCommandContext& context, const SCommandRequest&)
{
    if (context.Data().IsBusy())
        context.SendReply(Reply::ABOR_DATA_CLOSED);
    context.Data().Abort();
    context.SendReply(Reply::ABOR_OK);
}
