#include "engine/FormatText.h"

#include "common/AsciiText.h"

#include <cstdio>

std::string FormatTextV(const char* pFormat, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    char buffer[512];
    int nLength = vsnprintf(buffer, sizeof buffer, pFormat, copy);
    va_end(copy);
    if (nLength < 0)
        return std::string();
    if (static_cast<size_t>(nLength) < sizeof buffer)
        return std::string(buffer, static_cast<size_t>(nLength));
    std::string strText(static_cast<size_t>(nLength) + 1, '\0');
    vsnprintf(strText.data(), strText.size(), pFormat, args);
    strText.resize(static_cast<size_t>(nLength));
    return strText;
}

std::string FormatText(const char* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    std::string strText = FormatTextV(pFormat, args);
    va_end(args);
    return strText;
}

std::string PrintableReply(const std::string& strText)
{
    std::string strOut = strText;
    for (size_t n = 0; n < strOut.size(); ++n) {
        if (strOut[n] == '\r' && n + 1 < strOut.size() && strOut[n + 1] == '\n') {
            ++n;
            continue;
        }
        if (IsControlByte(strOut[n]))
            strOut[n] = '?';
    }
    return strOut;
}
