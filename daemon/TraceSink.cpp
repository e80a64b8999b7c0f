#include "daemon/TraceSink.h"

#include "engine/EngineTypes.h"
#include "log/LogFile.h"

// A connection's lines begin with its id in brackets ("[1234] ..."); the
// server's own do not.
bool CTraceSink::ShowsOnOutput(int nType, const std::string& strText) const
{
    if (m_nLevel.load() >= LOG_TRACE || nType == TRACE_ERROR)
        return true;
    return nType == TRACE_SERVER && (strText.empty() || strText.front() != '[');
}

void CTraceSink::OnTraceLine(int nType, const std::string& strText)
{
    if (ShowsOnOutput(nType, strText)) {
        // Flushed per line so a reader on a pipe (a terminal, journald, a
        // test) sees each line the moment it is traced.
        std::lock_guard<std::mutex> lock(m_OutputLock);
        std::fwrite(strText.data(), 1, strText.size(), m_pOutput);
        std::fputc('\n', m_pOutput);
        std::fflush(m_pOutput);
    }
    // The log has its own lock; it is not taken while ours is held.
    m_Log.TraceLine(nType, strText);
}
