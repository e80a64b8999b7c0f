#include "settings/IniScan.h"

namespace {

std::string_view Trimmed(std::string_view strText)
{
    const size_t nFirst = strText.find_first_not_of(" \t\r");
    if (nFirst == std::string_view::npos)
        return {};
    return strText.substr(nFirst, strText.find_last_not_of(" \t\r") - nFirst + 1);
}

bool ContinuesOnNextLine(std::string_view strLine)
{
    size_t nBackslashes = 0;
    while (nBackslashes < strLine.size() && strLine[strLine.size() - 1 - nBackslashes] == '\\')
        ++nBackslashes;
    return nBackslashes % 2 == 1;
}

// "%XX" in a key stands for that byte, as the store writes keys it must
// escape.
std::string UnescapedKey(std::string_view strKey)
{
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string strOut;
    for (size_t i = 0; i < strKey.size(); ++i) {
        if (strKey[i] == '%' && i + 2 < strKey.size() && hex(strKey[i + 1]) >= 0 && hex(strKey[i + 2]) >= 0) {
            strOut += static_cast<char>(hex(strKey[i + 1]) * 16 + hex(strKey[i + 2]));
            i += 2;
        } else {
            strOut += strKey[i];
        }
    }
    return strOut;
}

} // namespace

SIniScan ScanIni(std::string_view strText)
{
    SIniScan scan;
    int nLine = 0;
    bool bContinued = false;
    size_t nStart = 0;
    while (nStart < strText.size()) {
        size_t nEnd = strText.find('\n', nStart);
        if (nEnd == std::string_view::npos)
            nEnd = strText.size();
        const std::string_view strRaw = strText.substr(nStart, nEnd - nStart);
        nStart = nEnd + 1;
        ++nLine;
        const std::string_view strLine = Trimmed(strRaw);
        if (bContinued) {
            bContinued = ContinuesOnNextLine(strLine);
            continue;
        }
        if (strLine.empty() || strLine.front() == ';' || strLine.front() == '#')
            continue;
        if (strLine.front() == '[') {
            const size_t nClose = strLine.find(']');
            if (nClose == std::string_view::npos) {
                scan.m_BadLines.push_back({nLine, std::string(strLine)});
                continue;
            }
            scan.m_Groups.push_back({nLine, UnescapedKey(strLine.substr(1, nClose - 1))});
            continue;
        }
        const size_t nEquals = strLine.find('=');
        const std::string_view strKey =
            nEquals == std::string_view::npos ? std::string_view() : Trimmed(strLine.substr(0, nEquals));
        if (strKey.empty()) {
            scan.m_BadLines.push_back({nLine, std::string(strLine)});
            continue;
        }
        scan.m_Entries.push_back({nLine, UnescapedKey(strKey), static_cast<int>(scan.m_Groups.size()) - 1});
        bContinued = ContinuesOnNextLine(strLine);
    }
    return scan;
}
