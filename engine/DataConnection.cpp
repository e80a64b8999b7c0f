#include "engine/CommandSocket.h"
#include "engine/ConnectThread.h"
#include "engine/Replies.h"
#include "engine/TransferSocket.h"

#include <cerrno>

bool CCommandSocket::OpenDataConnection(int nKind, const std::string& strData)
{
    if (m_bPassiveMode) {
        m_pDataSocket->m_nRestartOffset = static_cast<uint64_t>(m_nRestartOffset);
        m_pDataSocket->SetData(strData);
        m_pDataSocket->StartTransfer(nKind, true);
        return true;
    }
    // A passive socket left by an earlier PASV, or a transfer still under
    // way, gives way to the new active connection; the set-up stays.
    m_pDataSocket.reset();
    m_pDataSocket = std::make_unique<CTransferSocket>(this, nKind);
    m_pDataSocket->m_nRestartOffset = static_cast<uint64_t>(m_nRestartOffset);
    m_pDataSocket->SetData(strData);
    // An active data connection goes only to the client that gave the PORT.
    if (m_strDataHost != m_pThread->m_strPeerAddress || m_nDataPort < 0 || m_nDataPort > 65535) {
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
    m_strDataHost.clear();
    m_nDataPort = -1;
    m_nRestartOffset = 0;
    m_bPassiveMode = false;
}
