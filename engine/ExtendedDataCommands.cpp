// EPSV and EPRT (RFC 2428): the data connection's set-up for IPv4 and IPv6
// alike. The address is the connection's own: EPSV names only a port, and
// EPRT must name the client's address, as PORT must.
#include "engine/CommandSocket.h"

#include "common/AsciiText.h"
#include "engine/CommandTable.h"
#include "engine/ExtendedAddress.h"
#include "engine/Replies.h"
#include "engine/TransferSocket.h"
#include "platform/AddressText.h"

ENetProtocol CCommandSocket::ConnectionProtocol() const
{
    return IsIPv6() ? NET_PROTOCOL_IPV6 : NET_PROTOCOL_IPV4;
}

bool CCommandSocket::RefusedAfterEpsvAll()
{
    if (!m_Data.IsEpsvAll())
        return false;
    SendReply(Reply::EPSV_ALL_IN_FORCE);
    return true;
}

// "EPSV", "EPSV <protocol>" (only the connection's own), "EPSV ALL".
void CCommandSocket::OnEpsv(const SCommandRequest& request)
{
    const std::string& strArgument = request.strArgument;
    if (EqualsNoCase(strArgument, "ALL")) {
        m_Data.SetEpsvAll();
        SendReply(Reply::EPSV_ALL_OK);
        return;
    }
    // Any number names a protocol; only the connection's own is served.
    if (!AllAsciiDigits(strArgument)) {
        SendReply(Reply::INVALID_PARAMETER);
        return;
    }
    if (!strArgument.empty() && strArgument != std::to_string(ConnectionProtocol())) {
        SendReply(Reply::NETWORK_PROTOCOL_NOT_SUPPORTED, ConnectionProtocol());
        return;
    }
    if (!OpenPassiveSocket())
        return;
    SendReply(Reply::EXTENDED_PASSIVE_MODE, unsigned{m_Data.PassivePort()});
    m_Data.SetPassive();
}

// Like PORT, the set-up waits for the transfer, which connects only when the
// address is the client's own. A client that names no address (lftp on
// IPv6 sends "::") means the address it is connected from.
void CCommandSocket::OnEprt(const SCommandRequest& request)
{
    if (RefusedAfterEpsvAll())
        return;
    SExtendedAddress address;
    EExtendedAddress eResult = ParseExtendedAddress(request.strArgument, address);
    if (eResult == EExtendedAddress::BadSyntax) {
        SendReply(Reply::INVALID_PARAMETER);
        return;
    }
    if (eResult == EExtendedAddress::UnknownProtocol || address.nProtocol != ConnectionProtocol()) {
        SendReply(Reply::NETWORK_PROTOCOL_NOT_SUPPORTED, ConnectionProtocol());
        return;
    }
    m_Data.SetActive(IsUnspecifiedAddress(address.strAddress) ? m_strPeerAddress : address.strAddress, address.nPort);
    SendReply(Reply::EPRT_OK);
}
