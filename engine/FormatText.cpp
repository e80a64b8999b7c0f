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

namespace {

bool IsLineBreakAt(const std::string& strText, size_t n)
{
    return strText[n] == '\r' && n + 1 < strText.size() && strText[n + 1] == '\n';
}

// U+0080 to U+009F: 0xC2 followed by 0x80 to 0x9F.
bool IsC1ControlAt(const std::string& strText, size_t n)
{
    return static_cast<unsigned char>(strText[n]) == 0xC2 && n + 1 < strText.size() &&
           static_cast<unsigned char>(strText[n + 1]) >= 0x80 && static_cast<unsigned char>(strText[n + 1]) <= 0x9F;
}

void AppendEscaped(std::string& strOut, char c)
{
    static const char HEX[] = "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(c);
    strOut.append("\\x").push_back(HEX[byte >> 4]);
    strOut.push_back(HEX[byte & 0x0F]);
}

} // namespace

std::string PrintableReply(const std::string& strText)
{
    std::string strOut = strText;
    for (size_t n = 0; n < strOut.size(); ++n) {
        if (IsLineBreakAt(strOut, n))
            ++n;
        else if (IsControlByte(strOut[n]))
            strOut[n] = '?';
    }
    return strOut;
}

std::string EscapedTraceText(const std::string& strText)
{
    std::string strOut;
    strOut.reserve(strText.size());
    for (size_t n = 0; n < strText.size(); ++n) {
        if (IsLineBreakAt(strText, n)) {
            strOut.append("\r\n");
            ++n;
        } else if (IsC1ControlAt(strText, n)) {
            AppendEscaped(strOut, strText[n]);
            AppendEscaped(strOut, strText[++n]);
        } else if (IsControlByte(strText[n])) {
            AppendEscaped(strOut, strText[n]);
        } else {
            strOut.push_back(strText[n]);
        }
    }
    return strOut;
}
