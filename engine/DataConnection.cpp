// The data connection's life on the control connection's side: made by PASV
// or by a transfer command after PORT, released when the transfer is over.
#include "engine/CommandSocket.h"

#include "engine/ExtensionConfig.h"
#include "engine/Replies.h"
#include "engine/SessionHost.h"
#include "engine/TransferSocket.h"

namespace {

constexpr int32_t MAX_PORT = 65535;
// Ports below this one belong to the system's services: a PORT naming one
// would make the server a bounce for attacks on them (RFC 2577).
constexpr int32_t FIRST_UNPRIVILEGED_PORT = 1024;
const char ANY_IPV4[] = "0.0.0.0";
const char ANY_IPV6[] = "::";

} // namespace

std::unique_ptr<CTransferSocket> CCommandSocket::NewDataSocket(int nKind)
{
    CTransferOwner& owner = *this;
    auto pSocket = std::make_unique<CTransferSocket>(Loop(), owner, nKind);
    pSocket->SetLimits(m_Host.TransferLimits());
    return pSocket;
}

void CCommandSocket::StartTransfer(int nKind, const std::string& strData, bool bAppend)
{
    if (DataProtectionRefused() || !OpenDataConnection(nKind, strData, bAppend))
        ReleaseDataSocket();
}

// The passive listener takes connections on the address the control
// connection came to (so that servers on one machine, each on an address of
// its own, can each have their passive ports, and a balancer forwards each
// range to its server), or on every address of the connection's network
// protocol when that cannot be read; the data socket lets only the client
// in (AdmitsPassivePeer).
bool CCommandSocket::OpenPassiveSocket()
{
    ReleaseDataSocket();
    m_pDataSocket = NewDataSocket(TRANSFER_NONE);
    const SConfiguration& configuration = m_Host.Extensions();
    std::string strLocalAddress;
    if (!GetLocalAddress(strLocalAddress))
        strLocalAddress = IsIPv6() ? ANY_IPV6 : ANY_IPV4;
    if (!m_pDataSocket->ListenPassive(strLocalAddress, configuration.m_nPassivePortMin,
                                      configuration.m_nPassivePortMax)) {
        ReleaseDataSocket();
        SendReply(Reply::PASSIVE_SOCKET_FAILED);
        return false;
    }
    return true;
}

bool CCommandSocket::OpenDataConnection(int nKind, const std::string& strData, bool bAppend)
{
    const uint64_t nRestartOffset = static_cast<uint64_t>(m_nRestartOffset);
    if (m_bPassiveMode) {
        m_pDataSocket->SetRestartOffset(nRestartOffset);
        m_pDataSocket->SetAppend(bAppend);
        m_pDataSocket->SetData(strData);
        m_pDataSocket->StartTransfer(nKind, true);
        return true;
    }
    // A passive socket left by an earlier PASV, or a transfer still under
    // way, gives way to the new active connection; the set-up stays.
    m_pDataSocket.reset();
    m_pDataSocket = NewDataSocket(nKind);
    m_pDataSocket->SetRestartOffset(nRestartOffset);
    m_pDataSocket->SetAppend(bAppend);
    m_pDataSocket->SetData(strData);
    // An active data connection goes only to the client that gave the PORT,
    // and never to a service's port there.
    if (!IsClientAddress(m_strDataHost) || m_nDataPort < FIRST_UNPRIVILEGED_PORT || m_nDataPort > MAX_PORT) {
        SendReply(Reply::CANT_OPEN_DATA);
        return false;
    }
    if (!m_pDataSocket->ConnectActive(m_strDataHost, static_cast<uint16_t>(m_nDataPort))) {
        SendReply(Reply::DATA_SOCKET_FAILED);
        return false;
    }
    SendReply(nKind == TRANSFER_LIST ? Reply::OPENING_LIST : Reply::OPENING_FILE);
    return true;
}

void CCommandSocket::ReleaseDataSocket(uint64_t nDataSocketId)
{
    if (m_pDataSocket && m_pDataSocket->Id() == nDataSocketId)
        ReleaseDataSocket();
}

void CCommandSocket::ReleaseDataSocket()
{
    if (!m_pDataSocket)
        return;
    m_pDataSocket.reset();
    ClearDataSetUp();
}

void CCommandSocket::ClearDataSetUp()
{
    m_strDataHost.clear();
    m_nDataPort = -1;
    m_nRestartOffset = 0;
    m_bPassiveMode = false;
}
