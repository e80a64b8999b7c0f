#pragma once
#include "engine/ServerEventSink.h"

#include <cstdio>
#include <mutex>

class CLogFile;

// Where the headless program's trace goes: every line to standard output as
// it happens, and to the trace file by its level. Trace lines arrive on many
// threads at once; each is written whole.
class CTraceSink : public CServerEventSink
{
public:
    CTraceSink(std::FILE* pOutput, CLogFile& log) : m_pOutput(pOutput), m_Log(log) {}

    void OnTraceLine(int nType, const std::string& strText) override;

private:
    std::FILE* m_pOutput;
    CLogFile& m_Log;
    std::mutex m_OutputLock;
};
