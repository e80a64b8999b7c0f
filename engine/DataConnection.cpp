#include "engine/DataConnection.h"

#include "engine/ConnectionContext.h"
#include "engine/ExtensionConfig.h"
#include "engine/PortArgument.h"
#include "engine/Replies.h"
#include "engine/TransferOwner.h"

namespace {

constexpr int32_t MAX_PORT = 65535;
// A client answers the close_notify of a finished TLS data connection at
// once, so a few seconds are plenty.
constexpr std::chrono::milliseconds CLOSING_DEADLINE{3000};
// Ports below this one belong to the system's services: a PORT naming one
// would make the server a bounce for attacks on them (RFC 2577).
constexpr int32_t FIRST_UNPRIVILEGED_PORT = 1024;
const char ANY_IPV4[] = "0.0.0.0";
const char ANY_IPV6[] = "::";

} // namespace

CDataConnection::CDataConnection(CMessageLoop& loop, CConnectionContext& context, CTransferOwner& owner)
    : m_Loop(loop), m_Context(context), m_Owner(owner), m_Closing(loop, MAX_CLOSING, CLOSING_DEADLINE)
{
}

CDataConnection::~CDataConnection() = default;

std::unique_ptr<CTransferSocket> CDataConnection::NewSocket(ETransferKind eKind)
{
    auto pSocket = std::make_unique<CTransferSocket>(m_Loop, m_Context, m_Owner, m_Closing, eKind);
    pSocket->SetLimits(m_Context.TransferLimits());
    return pSocket;
}

// The listener takes connections on the address the control connection came
// to (so that servers on one machine, each on an address of its own, can
// each have their passive ports, and a balancer forwards each range to its
// server), or on every address of the connection's network protocol when
// that cannot be read; the data socket lets only the client in
// (AdmitsPassivePeer).
bool CDataConnection::ListenPassive(const std::string& strLocalAddress, bool bIPv6)
{
    Release();
    m_pSocket = NewSocket(TRANSFER_NONE);
    const SConfiguration& configuration = m_Context.Extensions();
    const std::string strAddress = !strLocalAddress.empty() ? strLocalAddress : bIPv6 ? ANY_IPV6 : ANY_IPV4;
    if (!m_pSocket->ListenPassive(strAddress, configuration.m_nPassivePortMin, configuration.m_nPassivePortMax)) {
        Release();
        return false;
    }
    return true;
}

uint16_t CDataConnection::PassivePort() const
{
    return m_pSocket ? m_pSocket->GetLocalPort() : 0;
}

void CDataConnection::SetPort(const std::string& strArgument)
{
    ApplyPortArgument(strArgument, m_strDataHost, m_nDataPort);
    m_bPassiveMode = false;
}

void CDataConnection::SetActive(const std::string& strHost, uint16_t nPort)
{
    m_strDataHost = strHost;
    m_nDataPort = nPort;
    m_bPassiveMode = false;
}

bool CDataConnection::IsSetUp() const
{
    return m_bPassiveMode || (!m_strDataHost.empty() && m_nDataPort != -1);
}

bool CDataConnection::Start(ETransferKind eKind, const std::string& strData, bool bAppend)
{
    const uint64_t nRestartOffset = static_cast<uint64_t>(m_nRestartOffset);
    if (m_bPassiveMode) {
        m_pSocket->SetRestartOffset(nRestartOffset);
        m_pSocket->SetAppend(bAppend);
        m_pSocket->SetData(strData);
        m_pSocket->StartTransfer(eKind);
        return true;
    }
    // A passive socket left by an earlier PASV, or a transfer still under
    // way, gives way to the new active connection; the set-up stays.
    m_pSocket.reset();
    m_pSocket = NewSocket(eKind);
    m_pSocket->SetRestartOffset(nRestartOffset);
    m_pSocket->SetAppend(bAppend);
    m_pSocket->SetData(strData);
    // An active data connection goes only to the client that gave the PORT,
    // and never to a service's port there.
    if (!m_Owner.IsClientAddress(m_strDataHost) || m_nDataPort < FIRST_UNPRIVILEGED_PORT || m_nDataPort > MAX_PORT) {
        m_Owner.TransferReply(Reply::CANT_OPEN_DATA);
        return false;
    }
    m_pSocket->StartTransfer(eKind);
    if (!m_pSocket->ConnectActive(m_strDataHost, static_cast<uint16_t>(m_nDataPort))) {
        m_Owner.TransferReply(Reply::DATA_SOCKET_FAILED);
        return false;
    }
    m_Owner.TransferReply(eKind == TRANSFER_LIST ? Reply::OPENING_LIST : Reply::OPENING_FILE);
    return true;
}

bool CDataConnection::IsBusy() const
{
    return m_pSocket && !m_pSocket->IsIdle();
}

void CDataConnection::Abort()
{
    if (!m_pSocket)
        return;
    // Nothing more of the transfer may go out before the release runs.
    m_pSocket->Abort();
    m_Owner.TransferEnded(m_pSocket->Id());
}

void CDataConnection::Release(uint64_t nDataSocketId)
{
    if (m_pSocket && m_pSocket->Id() == nDataSocketId)
        Release();
}

void CDataConnection::Release()
{
    if (!m_pSocket)
        return;
    m_pSocket.reset();
    ClearSetUp();
}

void CDataConnection::Forget()
{
    m_pSocket.reset();
    ClearSetUp();
}

void CDataConnection::ClearSetUp()
{
    m_strDataHost.clear();
    m_nDataPort = -1;
    m_nRestartOffset = 0;
    m_bPassiveMode = false;
}
