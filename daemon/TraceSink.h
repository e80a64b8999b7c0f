#pragma once
#include "engine/ServerEventSink.h"

#include <atomic>
#include <cstdio>
#include <mutex>

class CLogFile;

// Where the headless program's trace goes: to standard output as it happens,
// and to the trace file by its level. Standard output follows the level as
// the file does, except that the server's own lines (its start, stop and
// settings, those that name no connection) and errors always show: at
// LogLevel 0 to 2 only those, at 3 everything. Trace lines arrive on many
// threads at once; each is written whole.
class CTraceSink : public CServerEventSink
{
public:
    CTraceSink(std::FILE* pOutput, CLogFile& log) : m_pOutput(pOutput), m_Log(log) {}

    void SetLevel(int nLogLevel) { m_nLevel = nLogLevel; }
    void OnTraceLine(int nType, const std::string& strText) override;

private:
    bool ShowsOnOutput(int nType, const std::string& strText) const;

    std::FILE* m_pOutput;
    CLogFile& m_Log;
    std::atomic<int> m_nLevel{0};
    std::mutex m_OutputLock;
};
