#pragma once
#include <string>

// A path as it stands between the quotes of a 257 reply (RFC 959): every
// quote inside it doubled, so that a client finds where the path ends.
inline std::string QuotedPath(const std::string& strPath)
{
    std::string strQuoted;
    for (char c : strPath) {
        strQuoted += c;
        if (c == '"')
            strQuoted += c;
    }
    return strQuoted;
}
