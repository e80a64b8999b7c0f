#include "tests/support/TextLines.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

std::vector<std::string> SplitLines(const std::string& strText)
{
    std::vector<std::string> lines;
    size_t nStart = 0;
    while (nStart < strText.size()) {
        size_t nEnd = strText.find("\r\n", nStart);
        if (nEnd == std::string::npos) {
            lines.push_back(strText.substr(nStart));
            break;
        }
        lines.push_back(strText.substr(nStart, nEnd - nStart));
        nStart = nEnd + 2;
    }
    return lines;
}

bool SetModifiedTime(const std::string& strPath, time_t tWhen)
{
    struct timespec times[2] = {{tWhen, 0}, {tWhen, 0}};
    return ::utimensat(AT_FDCWD, strPath.c_str(), times, 0) == 0;
}

bool HasControlBytes(const std::string& strText)
{
    for (char c : strText) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

std::string PrintableText(const std::string& strText)
{
    std::string strOut;
    for (char c : strText) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            strOut += hex;
        } else {
            strOut += c;
        }
    }
    return strOut;
}
