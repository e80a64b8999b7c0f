#include "engine/CommandSocket.h"
#include "engine/TransferSocket.h"

bool CCommandSocket::OpenDataConnection(int /*nKind*/, const std::string& /*strData*/)
{
    return false;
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
