#include "engine/LineAssembler.h"

#include <cstring>

namespace {

const std::string LINE_END = "\r\n";

} // namespace

void CLineAssembler::AppendChunk(const char* pData, size_t nLength)
{
    m_strBuffer.append(pData, strnlen(pData, nLength));
}

// Throws away the rest of an over-long line up to and including its CR LF.
// TRUE when the end of that line was found.
bool CLineAssembler::DiscardLongLine()
{
    size_t nEnd = m_strBuffer.find(LINE_END);
    if (nEnd == std::string::npos) {
        // Keep a trailing CR: its LF may come with the next chunk.
        bool bTrailingCR = !m_strBuffer.empty() && m_strBuffer.back() == '\r';
        m_strBuffer.assign(bTrailingCR ? "\r" : "");
        return false;
    }
    m_strBuffer.erase(0, nEnd + LINE_END.size());
    m_bDiscarding = false;
    return true;
}

CLineAssembler::EResult CLineAssembler::Next(std::string& strLine)
{
    for (;;) {
        if (m_bDiscarding && !DiscardLongLine())
            return EResult::None;
        size_t nEnd = m_strBuffer.find(LINE_END);
        if (nEnd == std::string::npos) {
            if (m_strBuffer.size() <= MAX_LINE_LENGTH)
                return EResult::None;
            m_bDiscarding = true;
            return EResult::TooLong;
        }
        if (nEnd > MAX_LINE_LENGTH) {
            m_strBuffer.erase(0, nEnd + LINE_END.size());
            return EResult::TooLong;
        }
        strLine.assign(m_strBuffer, 0, nEnd);
        m_strBuffer.erase(0, nEnd + LINE_END.size());
        if (!strLine.empty())
            return EResult::Line;
    }
}

void CLineAssembler::Discard()
{
    m_strBuffer.clear();
    m_bDiscarding = false;
}
