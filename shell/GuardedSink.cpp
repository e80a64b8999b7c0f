#include "shell/GuardedSink.h"

#include "log/LogFile.h"

#include <mutex>

void CGuardedSink::Attach(CServerEventSink* pTarget)
{
    std::unique_lock lock(m_Lock);
    m_pTarget = pTarget;
}

void CGuardedSink::OnUserName(uint32_t nThreadId, const std::string& strUserName, const std::string& strPeerAddress)
{
    Forward(&CServerEventSink::OnUserName, nThreadId, strUserName, strPeerAddress);
}

void CGuardedSink::OnClientDisconnected(uint32_t nThreadId, const std::string& strUserName)
{
    Forward(&CServerEventSink::OnClientDisconnected, nThreadId, strUserName);
}

void CGuardedSink::OnTraceLine(int nType, const std::string& strText)
{
    std::shared_lock lock(m_Lock);
    if (m_pTarget)
        m_pTarget->OnTraceLine(nType, strText);
    else
        m_Log.TraceLine(nType, strText);
}

void CGuardedSink::OnBytesReceived(uint64_t nTotal)
{
    Forward(&CServerEventSink::OnBytesReceived, nTotal);
}

void CGuardedSink::OnBytesSent(uint64_t nTotal)
{
    Forward(&CServerEventSink::OnBytesSent, nTotal);
}

void CGuardedSink::OnCounter(int nIndex, int64_t nValue)
{
    Forward(&CServerEventSink::OnCounter, nIndex, nValue);
}
