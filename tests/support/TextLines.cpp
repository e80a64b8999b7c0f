#include "tests/support/TextLines.h"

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
